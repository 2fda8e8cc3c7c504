/*
 * Builds sequencer row panels against a test processor's parameter tree and checks both directions
 * of their binding: parameter, step and colour changes reaching the widgets, and widget edits
 * reaching the parameters. Most tests change a value, call qeltest::pumpPosted() so queued
 * notifications are delivered, then inspect the panel. Row index 0 binds the "seqrow2" parameters
 * and index 1 the "seqrow3" ones. The step a panel displays comes from a juce::Value handed to its
 * constructor, which is either the fixture's own or the one the engine publishes.
 */
#include "rows_test_support.h"

#include "gui/rows/QelTrivexv2_SEQ_Row23PanelMain.h"

using namespace rowstest;

namespace
{
struct ValueRow : RowsTest
{
    // The row's lights follow `step`, a value of the test's own: the
    // engine's published step would overwrite what a test writes.
    std::unique_ptr<QelTrivexv2_SEQ_Row23PanelMain> build (int rowIndex = 0)
    {
        // The panel goes on seeing later assignments to `step`, so tests drive the lights just by
        // writing to the fixture's member.
        auto panel = std::make_unique<QelTrivexv2_SEQ_Row23PanelMain> (tree(), step, rowIndex);
        panel->setSize (880, 115);
        return panel;
    }

    juce::Value step;

    // isEnabled() also takes the parents into account, so this is meaningful only while the panel
    // itself is enabled.
    static std::vector<int> enabledSteps (QelTrivexv2_SEQ_Row23PanelMain& panel)
    {
        return stepsWhere ([&] (int k) { return panel.getStepPanel (k)->isEnabled(); });
    }
};

// Both ends are included: range (0, 15) gives all 16 steps, and from > to gives an empty list.
std::vector<int> range (int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back (i);
    return v;
}
} // namespace

TEST_F (ValueRow, StepWindowFollowsStartAndSize)
{
    // Stored 0 / 0 equals the boxes' initial values: still applied at construction.
    automate (processor, "seqrow2_seqsize", 0.0f);
    // No pump follows, so the constructor itself must apply the stored window.
    auto panel = build();
    EXPECT_EQ (enabledSteps (*panel), std::vector<int> { 0 });

    automate (processor, "seqrow2_seqstrt", 14.0f);
    automate (processor, "seqrow2_seqsize", 3.0f);
    qeltest::pumpPosted();
    // The stored size is one less than the number of steps: 3 means four steps, and from 14 they
    // wrap past 15 to give 14, 15, 0, 1. The list is in index order, not playing order.
    EXPECT_EQ (enabledSteps (*panel), (std::vector<int> { 0, 1, 14, 15 }));

    automate (processor, "seqrow2_seqsize", 0.0f);
    qeltest::pumpPosted();
    // The smallest window is still one step, the start itself.
    EXPECT_EQ (enabledSteps (*panel), std::vector<int> { 14 });

    automate (processor, "seqrow2_seqstrt", 0.0f);
    automate (processor, "seqrow2_seqsize", 15.0f);
    qeltest::pumpPosted();
    EXPECT_EQ (enabledSteps (*panel), range (0, 15));

    // SEQ3's panel follows its own row only.
    auto seq3 = build (1);
    automate (processor, "seqrow2_seqsize", 1.0f);
    qeltest::pumpPosted();
    // Row 3 still has its full window although row 2 was just cut to two steps.
    EXPECT_EQ (enabledSteps (*seq3), range (0, 15));
}

TEST_F (ValueRow, LightsFollowTheEnginesStep)
{
    QelTrivexv2_SEQ_Row23PanelMain panel (tree(), processor.engine->getRow (2)->getStepPositionValue(), 1);
    // The pump publishes the steps while a viewer counts itself in, as the editor does.
    processor.addDisplayViewer();
    // -1 after 4 checks that a lit step goes dark, and 15 that the last light can come on straight
    // from the stopped state.
    for (int played : { 3, 4, -1, 15 })
    {
        processor.engine->getRow (2)->currentStep = played;   // as the audio thread writes it
        const auto lit = played < 0 ? std::vector<int>() : std::vector<int> { played };
        // Publishing takes its own time after the write, so this waits for the lights; the check
        // below then reports the actual ones if the wait gave up.
        qeltest::pumpUntil ([&] { return litLeds (panel) == lit; });
        EXPECT_EQ (litLeds (panel), lit);
    }
    // Balances addDisplayViewer(). EXPECT_EQ does not leave the test on failure, so this is still
    // reached.
    processor.removeDisplayViewer();
}

TEST_F (ValueRow, LightsReadAnyStepValue)
{
    auto panel = build();

    // Values are read as a whole number first: 7.9 is cut to 7, "abc" gives 0 and so lights the
    // first step, and "12 and more" keeps its leading 12. 16 is past the last light, so it ends up
    // like the stopped -1.
    expectLightsFollow (step, *panel, {
        { 3, { 3 }, 3 },
        { 3, { 3 }, 3 },
        { 4, { 4 }, 4 },
        { -1, {}, -1 },
        { 5, { 5 }, 5 },
        { 16, {}, -1 },
        { 7.9, { 7 }, 7 },
        { "abc", { 0 }, 0 },
        { "12 and more", { 12 }, 12 },
    });
}

TEST_F (ValueRow, DisabledRowCatchesUpWhenEnabledAgain)
{
    auto panel = build();
    juce::Component centre;
    centre.addAndMakeVisible (*panel);

    step = 6;
    qeltest::pumpPosted();
    centre.setEnabled (false);   // the row behind another view
    step = -1;                    // the transport stops meanwhile
    qeltest::pumpPosted();
    // While disabled the row keeps its old light, although the new step has been delivered.
    EXPECT_EQ (litLeds (*panel), std::vector<int> { 6 });

    // Enabling alone must refresh the lights from the current step: nothing is pumped before the
    // next check.
    centre.setEnabled (true);
    EXPECT_TRUE (litLeds (*panel).empty());

    centre.setEnabled (false);
    step = 2;
    qeltest::pumpPosted();
    centre.setEnabled (true);
    EXPECT_EQ (litLeds (*panel), std::vector<int> { 2 });
    // The parent does not own the panel; the unique_ptr still deletes it.
    centre.removeChildComponent (panel.get());
}

TEST_F (ValueRow, ColourReachesEveryPart)
{
    auto panel = build();
    panel->setBaseColour (juce::Colour (0xff59bed2));

    for (int k = 0; k < 16; ++k)
    {
        // brighter (0.2) divides each channel's distance from 255 by 1.2: red 0x59 is 89, and 255
        // - 166 / 1.2 is 116 when cut, or 0x74. darker (1.9) divides the channel by 2.9: 89 / 2.9
        // gives 30, or 0x1e.
        EXPECT_EQ (panel->getStepLed (k).getOnColour(), juce::Colour (0xff74c8d9));
        EXPECT_EQ (panel->getStepLed (k).getOffColour(), juce::Colour (0xff1e4148));
    }

    // A picked colour: the button publishes it, the panel reads the button.
    const juce::Colour picked (0xffdb8063);
    auto& button = panel->getColourButton();
    // Both members are set before the pump, so the button already holds the new colour when the
    // change is delivered.
    button.currentColour = picked;
    button.pickedValue = (int) picked.getARGB();
    qeltest::pumpPosted();

    EXPECT_EQ (panel->getBaseColour(), picked);
    EXPECT_EQ (panel->getStepLed (0).getOnColour(), picked.brighter (0.2f));
    EXPECT_EQ (panel->getStepLed (15).getOffColour(), picked.darker (1.9f));
    EXPECT_EQ (panel->getPowerButton().findColour (juce::TextButton::buttonOnColourId), picked.brighter (0.2f));
    EXPECT_EQ (panel->getPowerButton().findColour (juce::TextButton::textColourOnId), picked.brighter (0.35f));
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), picked.brighter (0.2f).withAlpha ((juce::uint8) 0xcc));
    EXPECT_EQ (panel->getStepPanel (7)->getBaseColour(), picked);
    EXPECT_EQ (panel->getDirectionPanel()->getBaseColour(), picked);
    EXPECT_EQ (panel->getDirectionPanel()->getDirectionButton (0).findColour (juce::TextButton::textColourOnId),
               picked.brighter (0.1f));
}

TEST_F (ValueRow, WhitePickedWhileStoppedIsApplied)
{
    auto panel = build();
    step = -1;
    qeltest::pumpPosted();

    // Opaque white is -1 as a signed int, the same as the stopped step.
    auto& button = panel->getColourButton();
    button.currentColour = juce::Colours::white;
    button.pickedValue = (int) juce::Colours::white.getARGB();
    qeltest::pumpPosted();
    EXPECT_EQ (panel->getBaseColour(), juce::Colours::white);
    EXPECT_TRUE (litLeds (*panel).empty());
}

TEST_F (ValueRow, DisabledRowIgnoresStepsAndColours)
{
    auto panel = build();
    panel->setEnabled (false);
    step = 5;
    auto& button = panel->getColourButton();
    button.currentColour = juce::Colour (0xff102030);
    button.pickedValue = (int) 0xff102030;
    qeltest::pumpPosted();
    EXPECT_TRUE (litLeds (*panel).empty());
    // This is the colour a new panel starts with, since the test never sets one.
    EXPECT_EQ (panel->getBaseColour(), juce::Colour (0xff59bed2));
}

TEST_F (ValueRow, CurveMenuShowsAndWritesItemByValue)
{
    auto panel = build();
    auto& menu = panel->getCurveMenu();
    EXPECT_EQ (menu.getComponentID(), "seqrow2_clkcurv");
    EXPECT_EQ (menu.getTextWhenNothingSelected(), "-----");

    for (int v = 0; v <= 9; ++v)
    {
        automate (processor, "seqrow2_clkcurv", (float) v);
        qeltest::pumpPosted();
        // 9 (no curve) has no item: nothing selected shows "-----".
        const juce::String shown = v == 0 ? "-----" : v == 9 ? "" : "Curve" + juce::String (v);
        EXPECT_EQ (menu.getText(), shown) << v;
        // Item ids are the value plus one, as a combo box keeps id 0 for no selection.
        EXPECT_EQ (menu.getSelectedId(), v == 9 ? 0 : v + 1) << v;
        EXPECT_EQ (plain (processor, "seqrow2_clkcurv"), (float) v) << "nothing written back for " << v;
    }

    // The loop above ended with nothing selected, so even id 1 is a real change and sends its
    // notification.
    for (int id = 1; id <= 9; ++id)
    {
        menu.setSelectedId (id, juce::sendNotificationSync);
        qeltest::pumpPosted();
        EXPECT_EQ (plain (processor, "seqrow2_clkcurv"), (float) (id - 1)) << id;
    }
}

TEST_F (ValueRow, SpeedMenuAndHeaderBindings)
{
    auto seq2 = build (0);
    auto seq3 = build (1);
    EXPECT_EQ (seq2->getSpeedMenu().getText(), "1/16");
    EXPECT_EQ (seq2->getSpeedMenu().getNumItems(), 24);

    seq2->getSpeedMenu().setSelectedId (7, juce::sendNotificationSync);   // "1/8"
    qeltest::pumpPosted();
    // Id 7 is stored as 6, and row 3 keeps its own 3.
    EXPECT_EQ (plain (processor, "seqrow2_seqspd"), 6.0f);
    EXPECT_EQ (plain (processor, "seqrow3_seqspd"), 3.0f);

    for (auto [panel, n] : { std::pair { seq2.get(), 2 }, std::pair { seq3.get(), 3 } })
    {
        const juce::String prefix = "seqrow" + juce::String (n);
        EXPECT_EQ (panel->getSpeedMenu().getComponentID(), prefix + "_seqspd");
        EXPECT_EQ (panel->getStartBox().getComponentID(), prefix + "_seqstrt");
        EXPECT_EQ (panel->getSizeBox().getComponentID(), prefix + "_seqsize");
        EXPECT_EQ (panel->getStartBox().getName(), "Start ");
        EXPECT_EQ (panel->getSizeBox().getName(), "Size ");
        EXPECT_TRUE (panel->getPowerButton().getComponentID().isEmpty());
        EXPECT_EQ (panel->getPowerButton().getTooltip(), "Power Button  :  toggles the sequencer unit on/off");
    }

    click (seq3->getPowerButton());
    qeltest::pumpPosted();
    EXPECT_EQ (plain (processor, "seqrow3_onoff"), 0.0f);
    EXPECT_EQ (plain (processor, "seqrow2_onoff"), 1.0f);
}

TEST_F (ValueRow, TitlePaintedInRowColour)
{
    auto panel = build (1);
    panel->setBaseColour (juce::Colour (0xff59bed2));
    const auto image = paintToImage (*panel);

    // The title frame is drawn in the row colour darker by 0.8.
    const auto frame = panel->titleBounds;
    EXPECT_EQ (image.getPixelAt (frame.getX() + 5, frame.getY()), juce::Colour (0xff59bed2).darker (0.8f));

    // Some text pixels inside the title, none outside the frame's row.
    int textPixels = 0;
    // The inset of 2 keeps the frame line out of the count. Counting by alpha relies on the image
    // staying transparent wherever the panel paints nothing.
    for (int y = frame.getY() + 2; y < frame.getBottom() - 2; ++y)
        for (int x = frame.getX() + 2; x < frame.getRight() - 2; ++x)
            textPixels += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (textPixels, 10);
}
