/*
 * Checks one step panel of rows 2 and 3: how its value text is formed, which parameters its
 * controls write, and how colours and the knob style reach them. The tests build a panel on the
 * fixture's parameter tree from a row number and a zero-based step index, while parameter ids
 * count from 1, so index 4 pairs with seqrow2_stp_val5. Data runs both ways: automate changes a
 * parameter and the label is read, or a simulated mouse acts on a control and the parameter is
 * read back. The mouse tests size the panel first and pump posted messages before they read.
 */
#include "rows_test_support.h"

#include "gui/rows/QelTrivexv2_SEQ_Row23StepPanel.h"

using namespace rowstest;

namespace
{
struct ValueSteps : RowsTest {};
} // namespace

TEST_F (ValueSteps, DisplayTruncatesToThreeDigits)
{
    QelTrivexv2_SEQ_Row23StepPanel step (tree(), 2, 4);
    struct Case { float value; const char* text; };
    // The text is the value times 100, cut to a whole number and padded to three digits. 0.999
    // gives 99.9 and reads 099; 0.29f is stored slightly below 0.29, so it stops short of 29 and
    // reads 028.
    for (auto c : { Case { 0.05f, "005" }, Case { 0.29f, "028" }, Case { 0.999f, "099" },
                    Case { 1.0f, "100" }, Case { 0.0f, "000" } })
    {
        automate (processor, "seqrow2_stp_val5", c.value);
        EXPECT_EQ (step.getValueLabel().getText(), c.text) << c.value;
    }
}

TEST_F (ValueSteps, BuiltOnAStoredValueShowsIt)
{
    // Set before the panel exists, so the constructor itself has to fetch the value; step 15
    // beside it keeps its default of 0.
    automate (processor, "seqrow3_stp_val16", 0.5f);
    QelTrivexv2_SEQ_Row23StepPanel stored (tree(), 3, 15);
    QelTrivexv2_SEQ_Row23StepPanel zero (tree(), 3, 14);
    EXPECT_EQ (stored.getValueLabel().getText(), "050");
    EXPECT_EQ (zero.getValueLabel().getText(), "000");
}

TEST_F (ValueSteps, NamesAndIds)
{
    struct Case { int row, index; const char* name; const char* valueId; const char* onOffId; };
    for (auto c : { Case { 2, 0, "1", "seqrow2_stp_val1", "seqrow2_stp_onoff1" },
                    Case { 2, 15, "16", "seqrow2_stp_val16", "seqrow2_stp_onoff16" },
                    Case { 3, 0, "1", "seqrow3_stp_val1", "seqrow3_stp_onoff1" },
                    Case { 3, 15, "16", "seqrow3_stp_val16", "seqrow3_stp_onoff16" } })
    {
        QelTrivexv2_SEQ_Row23StepPanel step (tree(), c.row, c.index);
        EXPECT_EQ (step.getValueKnob().getName(), c.name);
        EXPECT_EQ (step.getValueKnob().getComponentID(), c.valueId);
        EXPECT_EQ (step.getOnOffButton().getComponentID(), c.onOffId);
        EXPECT_TRUE (step.getLockButton().getComponentID().isEmpty());
        EXPECT_EQ (step.getOnOffButton().getButtonText(), "On/Off");
        EXPECT_TRUE (step.getOnOffButton().getToggleState());   // default on
    }
}

TEST_F (ValueSteps, ClicksWriteAndADisabledPanelIgnoresThem)
{
    QelTrivexv2_SEQ_Row23StepPanel step (tree(), 2, 2);
    step.setSize (40, 120);

    click (step.getLockButton());
    click (step.getOnOffButton());
    qeltest::pumpPosted();
    EXPECT_EQ (plain (processor, "seqrow2_stp_lock3"), 1.0f);
    EXPECT_EQ (plain (processor, "seqrow2_stp_onoff3"), 0.0f);

    // Lock is now 1 and on/off 0, so a click that got through would flip them back and show in the
    // checks below.
    step.setEnabled (false);
    click (step.getLockButton());
    click (step.getOnOffButton());
    dragUp (step.getValueKnob(), juce::ModifierKeys::leftButtonModifier);
    qeltest::pumpPosted();
    EXPECT_EQ (plain (processor, "seqrow2_stp_lock3"), 1.0f);
    EXPECT_EQ (plain (processor, "seqrow2_stp_onoff3"), 0.0f);
    EXPECT_EQ (plain (processor, "seqrow2_stp_val3"), 0.0f);

    step.setEnabled (true);
    // The same drag as before now works, which shows that it missed earlier because of the
    // disabled state.
    dragUp (step.getValueKnob(), juce::ModifierKeys::leftButtonModifier);
    qeltest::pumpPosted();
    EXPECT_GT (plain (processor, "seqrow2_stp_val3"), 0.0f);
}

TEST_F (ValueSteps, RightButtonChangesNothing)
{
    QelTrivexv2_SEQ_Row23StepPanel step (tree(), 2, 0);
    step.setSize (40, 120);
    dragUp (step.getValueKnob(), juce::ModifierKeys::rightButtonModifier);
    click (step.getOnOffButton(), juce::ModifierKeys::rightButtonModifier);
    qeltest::pumpPosted();
    EXPECT_EQ (plain (processor, "seqrow2_stp_val1"), 0.0f);
    EXPECT_EQ (plain (processor, "seqrow2_stp_onoff1"), 1.0f);
}

TEST_F (ValueSteps, ColoursFollowTheSection)
{
    QelTrivexv2_SEQ_Row23StepPanel step (tree(), 2, 0);
    const juce::Colour c (0xff59bed2);
    step.setBaseColour (c);

    EXPECT_EQ (step.getValueKnob().findColour (juce::Slider::thumbColourId), c);
    EXPECT_EQ (step.getValueKnob().findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xff707070));
    EXPECT_EQ (step.getOnOffButton().findColour (juce::TextButton::buttonOnColourId), c.withAlpha ((juce::uint8) 0x7f));
    EXPECT_EQ (step.getOnOffButton().findColour (juce::TextButton::textColourOnId), juce::Colour (0xff74c8d9));
    EXPECT_EQ (step.getLockButton().findColour (juce::TextButton::buttonOnColourId),
               c.darker (0.1f).withAlpha ((juce::uint8) 0xcc));
    EXPECT_EQ (step.getValueLabel().findColour (juce::Label::backgroundColourId), c.withAlpha ((juce::uint8) 0x1e));
}

TEST_F (ValueSteps, KnobStyleSharedByAllPanels)
{
    juce::SharedResourcePointer<QelTrivexv2_CLAF_CyberKnob> probe;
    // The probe holds a reference of its own, so the shared style outlives both panels and the
    // count can still be read at the end. Other holders may exist, so the checks are relative to
    // this number.
    const int before = probe.getReferenceCount();
    {
        QelTrivexv2_SEQ_Row23StepPanel a (tree(), 2, 0), b (tree(), 3, 0);
        EXPECT_EQ (probe.getReferenceCount(), before + 2);
        EXPECT_EQ (&a.getValueKnob().getLookAndFeel(), static_cast<juce::LookAndFeel*> (&probe.get()));
        EXPECT_EQ (&b.getValueKnob().getLookAndFeel(), static_cast<juce::LookAndFeel*> (&probe.get()));
    }
    EXPECT_EQ (probe.getReferenceCount(), before);
}
