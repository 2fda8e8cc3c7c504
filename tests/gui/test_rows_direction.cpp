/*
 * Checks the six-button direction selector of the sequencer rows against a live processor. A test
 * binds a panel to a row's direction parameter, changes the parameter by automation or a button by
 * click, and compares the texts of the lit buttons with the plain parameter value. On an open
 * panel, automation and undo show only after the posted messages are pumped, while a click lights
 * its button at once. Undo, MIDI learn and colours have tests of their own.
 */
#include "rows_test_support.h"

#include "gui/rows/QelTrivexv2_SEQ_SeqDirPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_Row23PanelMain.h"
#include "processor/QelMidiLearnHandler.h"

using namespace rowstest;

namespace
{
struct Direction : RowsTest
{
    // The size is the one the selector gets in a value row of 880 x 115, and gives each button 23
    // pixels. The tests here pass filled as true for the note row and false for the value rows.
    std::unique_ptr<QelTrivexv2_SEQ_SeqDirPanel> build (bool filled, const juce::String& id)
    {
        auto dir = std::make_unique<QelTrivexv2_SEQ_SeqDirPanel> (filled);
        dir->attachParameter (tree(), id);
        dir->setSize (140, 15);
        return dir;
    }

    // The texts of the buttons that are on.
    static juce::StringArray lit (QelTrivexv2_SEQ_SeqDirPanel& dir)
    {
        // A list rather than an index, so that two lit buttons, or none, fail a comparison with a
        // single text.
        juce::StringArray on;
        for (int k = 0; k < 6; ++k)
            if (dir.getDirectionButton (k).getToggleState())
                on.add (dir.getDirectionButton (k).getButtonText());
        return on;
    }
};
} // namespace

TEST_F (Direction, OpensOnTheStoredDirection)
{
    QelTrivexv2_SEQ_SeqDirPanel unbound (false);
    EXPECT_TRUE (lit (unbound).isEmpty());

    // Set before the panels exist, so no pump is needed: a panel shows the stored value as soon as
    // it is attached. Row 2 stays at 0, which is the button ">".
    automate (processor, "seqrow3_seqdir", 3.0f);
    auto seq2 = build (false, "seqrow2_seqdir");
    auto seq3 = build (false, "seqrow3_seqdir");
    EXPECT_EQ (lit (*seq2), juce::StringArray (">"));
    EXPECT_EQ (lit (*seq3), juce::StringArray ("><2"));
    EXPECT_EQ (plain (processor, "seqrow3_seqdir"), 3.0f);
}

TEST_F (Direction, AutomationLightsWithoutWritingBack)
{
    auto dir = build (false, "seqrow2_seqdir");
    automate (processor, "seqrow2_seqdir", 4.0f);
    // Created after the automation, so it counts only what the panel itself would write while it
    // catches up.
    HostSpy spy (processor, "seqrow2_seqdir");
    qeltest::pumpPosted();
    EXPECT_EQ (lit (*dir), juce::StringArray ("R1"));
    EXPECT_EQ (dir->getSelectedDirection(), 4);
    EXPECT_EQ (spy.changes, 0);

    // Two changes before the update runs: only the last is shown.
    automate (processor, "seqrow2_seqdir", 1.0f);
    automate (processor, "seqrow2_seqdir", 5.0f);
    EXPECT_EQ (lit (*dir), juce::StringArray ("R1"));
    // The two automations are parameter changes too, so the count starts again from 0.
    spy.changes = 0;
    qeltest::pumpPosted();
    EXPECT_EQ (lit (*dir), juce::StringArray ("R2"));
    EXPECT_EQ (spy.changes, 0);
}

TEST_F (Direction, ClickWritesOnceAsOneUndoStep)
{
    auto dir = build (false, "seqrow2_seqdir");
    HostSpy spy (processor, "seqrow2_seqdir");

    click (dir->getDirectionButton (5));
    EXPECT_EQ (lit (*dir), juce::StringArray ("R2"));
    qeltest::pumpPosted();
    EXPECT_EQ (plain (processor, "seqrow2_seqdir"), 5.0f);
    EXPECT_EQ (spy.changes, 1);
    // The spy holds the normalised value: 5 is the top of the range 0 to 5, so 1.0.
    EXPECT_FLOAT_EQ (spy.lastValue, 1.0f);

    // A click on the lit button neither switches it off nor writes again.
    click (dir->getDirectionButton (5));
    qeltest::pumpPosted();
    EXPECT_EQ (spy.changes, 1);
    EXPECT_EQ (lit (*dir), juce::StringArray ("R2"));
    EXPECT_EQ (plain (processor, "seqrow3_seqdir"), 0.0f);   // SEQ2 never touches SEQ3

    // The tree takes the parameter's value on its own timer (up to 500 ms when idle); undo works
    // on the tree, so it waits for that copy.
    auto stored = processor.valueTreeState->state.getChildWithProperty ("id", "seqrow2_seqdir");
    // Ends as soon as the tree holds 5. Each pump counts as 30 ms, so the limit is 3000 / 30 = 100
    // pumps.
    for (int waited = 0; waited < 3000 && (float) stored.getProperty ("value") != 5.0f; waited += 30)
        qeltest::pumpPosted();
    processor.undoManager.undo();
    qeltest::pumpPosted();
    EXPECT_EQ (plain (processor, "seqrow2_seqdir"), 0.0f);
    EXPECT_EQ (lit (*dir), juce::StringArray (">"));
}

TEST_F (Direction, SuccessiveClicksAreSuccessiveUndoSteps)
{
    // Two clicks well inside the time the framework takes to copy parameters
    // into the tree: each must still be an undo step of its own.
    auto seq2 = build (false, "seqrow2_seqdir");
    auto seq3 = build (false, "seqrow3_seqdir");
    click (seq2->getDirectionButton (5));
    click (seq3->getDirectionButton (2));
    click (seq3->getDirectionButton (4));
    ASSERT_EQ (plain (processor, "seqrow2_seqdir"), 5.0f);
    ASSERT_EQ (plain (processor, "seqrow3_seqdir"), 4.0f);

    struct Step { float seq2, seq3; };
    // Undo runs backwards through the clicks: row 3 goes from 4 to 2 and then to 0, and row 2 goes
    // from 5 to 0 last.
    for (auto expected : { Step { 5.0f, 2.0f }, Step { 5.0f, 0.0f }, Step { 0.0f, 0.0f } })
    {
        ASSERT_TRUE (processor.undoManager.undo());
        EXPECT_EQ (plain (processor, "seqrow2_seqdir"), expected.seq2);
        EXPECT_EQ (plain (processor, "seqrow3_seqdir"), expected.seq3);
    }
    qeltest::pumpPosted();
    EXPECT_EQ (lit (*seq2), juce::StringArray (">"));
    EXPECT_EQ (lit (*seq3), juce::StringArray (">"));
}

TEST_F (Direction, LearnableOnlyOnTheNoteRow)
{
    auto seq1 = build (true, "seqrow1_seqdir");
    auto seq2 = build (false, "seqrow2_seqdir");
    for (int k = 0; k < 6; ++k)
    {
        // An index of 0 or more marks a learnable control, a negative one a control that cannot be
        // learnt.
        EXPECT_GE (QelMidiLearnHandler::learnableIndexForComponent (&seq1->getDirectionButton (k)), 0) << k;
        EXPECT_LT (QelMidiLearnHandler::learnableIndexForComponent (&seq2->getDirectionButton (k)), 0) << k;
    }

    // The learn gestures change nothing.
    LearnOnParent editor;
    editor.addAndMakeVisible (*seq1);
    click (seq1->getDirectionButton (3), juce::ModifierKeys::rightButtonModifier);
    click (seq1->getDirectionButton (4), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                             | juce::ModifierKeys::ctrlModifier));
    qeltest::pumpPosted();
    EXPECT_EQ (lit (*seq1), juce::StringArray (">"));
    EXPECT_EQ (plain (processor, "seqrow1_seqdir"), 0.0f);
    editor.removeChildComponent (seq1.get());
}

TEST_F (Direction, LitTextFollowsTheRowColour)
{
    auto filled = build (true, "seqrow1_seqdir");
    auto outlined = build (false, "seqrow2_seqdir");
    const juce::Colour c (0xff59bed2);
    for (auto* dir : { filled.get(), outlined.get() })
    {
        dir->setBaseColour (c);
        EXPECT_EQ (dir->getDirectionButton (2).findColour (juce::TextButton::buttonOnColourId), c);
        EXPECT_EQ (dir->getDirectionButton (2).findColour (juce::TextButton::buttonColourId), juce::Colour (0xff424242));
    }
    EXPECT_EQ (filled->getDirectionButton (0).findColour (juce::TextButton::textColourOnId), juce::Colour (0xff000000));
    // The outlined style lightens the row colour as brighter (0.1f) would: red 0x59 is 89, and 255
    // - (255 - 89) / 1.1 gives 104, or 0x68.
    EXPECT_EQ (outlined->getDirectionButton (0).findColour (juce::TextButton::textColourOnId), juce::Colour (0xff68c3d6));
}
