/*
 * Drives the randomize, set-all and rotate/duplicate tools of the three sequencer rows by clicking
 * their buttons in a real editor and comparing the step parameters before and after. A typical
 * test fills a row with known values, sets a window and a lock, takes a snapshot, clicks, pumps
 * the messages and checks which steps moved. The selector tests cover how the chosen tool is
 * stored in the state tree and read back. The remaining tests build tool panels without an editor
 * to check their exact layout and their colours under both skins.
 */
#include "editor_test_support.h"
#include "rows_test_support.h"
#include "../support/ProcessorSettled.h"

#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/QelTrivexv2_CenterPanelMain.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1PanelMain.h"
#include "gui/rows/QelTrivexv2_SEQ_Row23PanelMain.h"

using rowstest::click;

namespace
{
// Each row's step families: the first one is continuous (a randomize moves it).
const std::vector<juce::String> rowFamilies[] = {
    { "seqrow1_stp_ptch", "seqrow1_stp_oct", "seqrow1_stp_vel", "seqrow1_stp_gate", "seqrow1_stp_prob",
      "seqrow1_stp_tie", "seqrow1_stp_mute", "seqrow1_stp_lock" },
    { "seqrow2_stp_val", "seqrow2_stp_onoff", "seqrow2_stp_lock" },
    { "seqrow3_stp_val", "seqrow3_stp_onoff", "seqrow3_stp_lock" }
};

// Rows count from 0 in these tests and from 1 in the parameter IDs, so row 0 gives "seqrow1".
juce::String rowPrefix (int row) { return "seqrow" + juce::String (row + 1); }
} // namespace

// A real processor and its editor off screen; the tools find the editor as
// their ancestor, so every test runs the path from the click to the parameters.
struct RowTools : EditorTestBase
{
    // Declared before the editor so that it is destroyed after it: members go in reverse order,
    // and the editor's components may still refer to the look while they are torn down.
    rowstest::ScopedDefaultLook look;
    std::unique_ptr<Qeltrivexv2AudioProcessorEditor> editor;

    void SetUp() override
    {
        // A fixed seed makes each run draw the same numbers. Without it, a check that a step has
        // moved could fail now and then by chance.
        processor->rowRandom.setSeed (4711);
        editor = openEditor();
        qeltest::pumpPosted();
    }

    QelTrivexv2_GuiCommon& rowPanel (int row)
    {
        auto* main = editor->getMainComponent();
        if (row == 0)
            return *main->seq1Panel;
        return *main->centrePanel->rowPanels[row - 1];
    }

    // Row 0 lives in its own panel; rows 1 and 2 are entries 0 and 1 of the centre panel's array,
    // hence row - 1.
    QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton& selector (int row)
    {
        if (row == 0)
            return *dynamic_cast<QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton*> (editor->getMainComponent()->seq1Panel->toolSelector.get());
        return *editor->getMainComponent()->centrePanel->rowPanels[row - 1]->getToolSelector();
    }

    // The three tool panels of a row, in selector order.
    std::array<juce::Component*, 3> tools (int row)
    {
        if (row == 0)
        {
            auto& p = *editor->getMainComponent()->seq1Panel;
            return { p.rndPanel.get(), p.setAllPanel.get(), p.rotatePanel.get() };
        }
        auto& p = *editor->getMainComponent()->centrePanel->rowPanels[row - 1];
        return { p.getRandomizePanel(), p.getSetAllPanel(), p.getRotateDuplicatePanel() };
    }

    // T has to be the class that fits the row: the Row1 classes for row 0, the Row23 classes for
    // rows 1 and 2. A mismatch throws, which GoogleTest reports as a failure of this test instead
    // of a crash on a null pointer.
    template <typename T>
    T& tool (int row, int index)
    {
        auto* t = dynamic_cast<T*> (tools (row)[(size_t) index]);
        if (t == nullptr)
            throw std::runtime_error ("wrong tool class");
        return *t;
    }

    // Goes through the selector button as a user would, so the choice is also written to the state
    // tree.
    void choose (int row, int toolIndex)
    {
        click (selector (row).getToolButton (toolIndex));
        qeltest::pumpPosted();
    }

    float get (const juce::String& id) { return rowstest::plain (*processor, id); }

    // Writes through the processor's own setter (tree and parameter at once).
    void set (const juce::String& id, float plainValue)
    {
        const int index = processor->parameterIds.indexOf (id);
        // An ASSERT in a helper leaves only the helper. With an unknown ID the write is skipped
        // and the test carries on, already marked as failed.
        ASSERT_GE (index, 0) << id;
        // The setter takes a value from 0 to 1. Dividing by the range end is enough as long as the
        // range starts at 0: with an end of 4, a plain 2 goes in as 0.5.
        processor->setParamByIndex (index, plainValue / processor->rangeEnds[(size_t) index]);
    }

    // Holds the step families only, which makes 128 values for row 0 and 48 for each of the
    // others. Window, range and target parameters are left out, so equal snapshots say nothing
    // about those.
    std::map<juce::String, float> snapshot (int row)
    {
        std::map<juce::String, float> values;
        for (auto& family : rowFamilies[row])
            for (int k = 1; k <= 16; ++k)
                values[family + juce::String (k)] = get (family + juce::String (k));
        return values;
    }

    // Distinct, mid-range values in every continuous family of a row.
    void fillRow (int row)
    {
        // Pitches run from 0.03 to 0.48 and row values from 0.05 to 0.8 without repeats, so a
        // moved value can be traced to its source step. Octaves cycle through 1, 2, 3, 4, 0, and
        // the on/off flags are 1 for odd steps. Locks are not touched here, so a test that sets
        // one has to clear it itself before reusing the row.
        for (int k = 1; k <= 16; ++k)
        {
            if (row == 0)
            {
                set ("seqrow1_stp_ptch" + juce::String (k), 0.03f * (float) k);
                set ("seqrow1_stp_vel" + juce::String (k), 0.02f * (float) k + 0.1f);
                set ("seqrow1_stp_oct" + juce::String (k), (float) (k % 5));
            }
            else
            {
                set (rowPrefix (row) + "_stp_val" + juce::String (k), 0.05f * (float) k);
                set (rowPrefix (row) + "_stp_onoff" + juce::String (k), (float) (k % 2));
            }
        }
    }

    // Both numbers count from zero while step IDs count from one. Start 14 with size 3 therefore
    // means the four steps 15, 16, 1 and 2.
    void setWindow (int row, int start, int size)
    {
        set (rowPrefix (row) + "_seqstrt", (float) start);
        set (rowPrefix (row) + "_seqsize", (float) size);
    }

    // The families whose value moved for step k (1..16).
    std::vector<juce::String> changedAt (int row, const std::map<juce::String, float>& before, int k)
    {
        // Compares floats exactly on purpose: a step that a tool must leave alone has to keep its
        // value bit for bit.
        std::vector<juce::String> changed;
        for (auto& family : rowFamilies[row])
            if (get (family + juce::String (k)) != before.at (family + juce::String (k)))
                changed.push_back (family);
        return changed;
    }
};

//==============================================================================
TEST_F (RowTools, RandomizeTouchesOnlyUnlockedWindowStepsAndUndoesInOneStep)
{
    for (int row = 0; row < 3; ++row)
    {
        SCOPED_TRACE (row);
        fillRow (row);
        setWindow (row, 14, 3);   // steps 15, 16, 1, 2
        // Step 16 lies inside the window, so if it stays put, the lock is the reason and not its
        // position.
        set (rowPrefix (row) + "_stp_lock16", 1.0f);
        qeltest::pumpPosted();
        const auto before = snapshot (row);

        // The two panel classes are unrelated as far as the conditional operator is concerned, so
        // both branches are cast to the common base.
        auto& rnd = row == 0 ? static_cast<juce::Component&> (tool<QelTrivexv2_SEQ_Row1RndPanel> (0, 0))
                             : static_cast<juce::Component&> (tool<QelTrivexv2_SEQ_Row23RndPanel> (row, 0));
        auto& rButton = row == 0 ? tool<QelTrivexv2_SEQ_Row1RndPanel> (0, 0).rndRstButtons.randomizeButton
                                 : tool<QelTrivexv2_SEQ_Row23RndPanel> (row, 0).rndRstButtons.randomizeButton;
        // The randomize tool is shown without a choice having been made, since it is the default.
        ASSERT_TRUE (rnd.isVisible());
        click (rButton);
        // Until the framework has copied the values into the tree and the
        // undo step has closed: snapped octaves must not become an undo step
        // of their own.
        ASSERT_TRUE (qeltest::pumpUntil ([&] { return qeltest::processorSettled (*processor); }));

        // Movement is checked on the continuous family alone. An on/off flag or an octave can be
        // drawn with the value it already had.
        const auto& continuous = rowFamilies[row].front();
        for (int k : { 15, 1, 2 })
            EXPECT_NE (get (continuous + juce::String (k)), before.at (continuous + juce::String (k))) << k;
        for (int k = 3; k <= 14; ++k)
            EXPECT_TRUE (changedAt (row, before, k).empty()) << k;
        EXPECT_TRUE (changedAt (row, before, 16).empty()) << "locked step";

        // A single undo must bring back the whole snapshot, however many parameters the click
        // changed.
        processor->undoManager.undo();
        qeltest::pumpPosted();
        EXPECT_EQ (snapshot (row), before);

        // Clear, then the other rows are untouched by this row's tool.
        click (row == 0 ? tool<QelTrivexv2_SEQ_Row1RndPanel> (0, 0).rndRstButtons.clearButton
                        : tool<QelTrivexv2_SEQ_Row23RndPanel> (row, 0).rndRstButtons.clearButton);
        qeltest::pumpPosted();
        // Step 1 is in the window and goes to 0. Step 16 is locked and step 5 lies outside, so
        // both keep the values they had before.
        EXPECT_EQ (get (continuous + "1"), 0.0f);
        EXPECT_EQ (get (continuous + "16"), before.at (continuous + "16"));
        EXPECT_EQ (get (continuous + "5"), before.at (continuous + "5"));
        if (row > 0)
        {
            // Clearing switches a step on. Filling had set step 2 to 2 % 2 = 0, so the 1 found
            // here was written by the clear button.
            EXPECT_EQ (get (rowPrefix (row) + "_stp_onoff2"), 1.0f);
        }
    }
}

TEST_F (RowTools, RandomizeRangeAndTargetsComeFromTheBoundControls)
{
    fillRow (0);
    auto& rnd = tool<QelTrivexv2_SEQ_Row1RndPanel> (0, 0);
    // The starting state matters for the rest of the test: full range and all targets on, so that
    // each click below switches a target off.
    EXPECT_EQ (rnd.rangeBox.getValue(), 1.0);
    for (auto& b : rnd.targetStrip.targetButtons)
        EXPECT_TRUE (b.getToggleState());

    // Range 0 moves nothing.
    set ("seqrow1_rndrng", 0.0f);
    qeltest::pumpPosted();
    auto before = snapshot (0);
    click (rnd.rndRstButtons.randomizeButton);
    qeltest::pumpPosted();
    EXPECT_EQ (snapshot (0), before);

    // Only "V" on: clear resets velocities only. The toggles are clicked.
    for (int k = 0; k < 7; ++k)
        if (k != 2)
            click (rnd.targetStrip.targetButtons[(size_t) k]);
    qeltest::pumpPosted();
    EXPECT_EQ (get ("seqrow1_rndtarget_n"), 0.0f);
    EXPECT_EQ (get ("seqrow1_rndtarget_v"), 1.0f);
    click (rnd.rndRstButtons.clearButton);
    qeltest::pumpPosted();
    for (int k = 1; k <= 16; ++k)
    {
        // Clearing returns a velocity to 0.7890625 and not to 0. The filled velocities lie between
        // 0.12 and 0.42, so each step must have been written. No window is set in this test, and
        // all sixteen steps are reached.
        EXPECT_FLOAT_EQ (get ("seqrow1_stp_vel" + juce::String (k)), 0.7890625f);
        EXPECT_EQ (get ("seqrow1_stp_ptch" + juce::String (k)), before.at ("seqrow1_stp_ptch" + juce::String (k)));
    }

    // A right-click neither fires "C" nor toggles a target.
    before = snapshot (0);
    click (rnd.rndRstButtons.clearButton, juce::ModifierKeys::rightButtonModifier);
    click (rnd.targetStrip.targetButtons[0], juce::ModifierKeys::rightButtonModifier);
    qeltest::pumpPosted();
    // This target was switched off by a left click above, so a toggle by the right button would
    // show up as 1.
    EXPECT_EQ (get ("seqrow1_rndtarget_n"), 0.0f);

    // The value rows' range box is bound to its own row.
    auto& rnd3 = tool<QelTrivexv2_SEQ_Row23RndPanel> (2, 0);
    set ("seqrow3_rndrng", 0.25f);
    qeltest::pumpPosted();
    EXPECT_DOUBLE_EQ (rnd3.rangeBox.getValue(), 0.25);
    // Row index 2 must come out as "seqrow3" in the IDs of the strip, since one class serves both
    // value rows.
    EXPECT_EQ (rnd3.targetStrip.targetButtons[1].getComponentID(), "seqrow3_rndtarget_b");
}

//==============================================================================
TEST_F (RowTools, SetAllWritesTheKnobValueIntoUnlockedWindowSteps)
{
    // Here target is the menu's item ID, counted from 1, knob is in the knob's own units, and
    // expected is the plain parameter value.
    struct Case { int row; int target; double knob; juce::String family; float expected; };
    const Case cases[] = {
        { 0, 2, 2.0, "seqrow1_stp_oct", 2.0f },     // "0" -> middle of five
        { 0, 2, 0.0, "seqrow1_stp_oct", 0.0f },     // "-2"
        { 0, 2, 4.0, "seqrow1_stp_oct", 4.0f },     // "2"
        { 0, 4, 0.25, "seqrow1_stp_gate", 0.25f },
        { 1, 1, 0.75, "seqrow2_stp_val", 0.75f },
        { 2, 2, 0.0, "seqrow3_stp_onoff", 0.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.family + " " + juce::String (c.knob));
        fillRow (c.row);
        // The starting values differ from the expected ones in each case, such as octave 1 against
        // 2, 0 or 4 and gate 0.5 against 0.25. A button that wrote nothing could not pass.
        for (int k = 1; k <= 16; ++k)
            set (c.family + juce::String (k), c.row == 0 && c.target == 2 ? 1.0f : (c.family.contains ("onoff") ? 1.0f : 0.5f));
        setWindow (c.row, 14, 3);
        set (rowPrefix (c.row) + "_stp_lock16", 1.0f);
        choose (c.row, 1);
        const auto before = snapshot (c.row);
        // Taken for row 2 alone, to show that the class shared by both value rows writes to its
        // own row and leaves row 1 untouched.
        const auto otherRow = c.row == 2 ? snapshot (1) : std::map<juce::String, float>();

        juce::ComboBox* menu;
        juce::Slider* knob;
        juce::Button* setButton;
        if (c.row == 0)
        {
            // There is one knob per target, stored from 0, so the target with ID 2 uses
            // valueKnobs[1].
            auto& p = tool<QelTrivexv2_SEQ_Row1SetAllPanel> (0, 1);
            menu = &p.targetMenu; knob = &p.valueKnobs[(size_t) c.target - 1]; setButton = &p.setButton;
        }
        else
        {
            auto& p = tool<QelTrivexv2_SEQ_Row23SetAllPanel> (c.row, 1);
            menu = &p.targetMenu; knob = &p.valueKnobs[(size_t) c.target - 1]; setButton = &p.setButton;
        }
        // With a synchronous notification the panel has already swapped the knobs when the next
        // line looks at them.
        menu->setSelectedId (c.target, juce::sendNotificationSync);
        EXPECT_TRUE (knob->isVisible() && knob->isEnabled());
        knob->setValue (c.knob);
        click (*setButton);
        qeltest::pumpPosted();

        for (int k : { 15, 1, 2 })
            EXPECT_EQ (get (c.family + juce::String (k)), c.expected) << k;
        // The locked step is inside the window and must still hold its starting value.
        EXPECT_EQ (get (c.family + "16"), before.at (c.family + "16")) << "locked";
        for (int k = 3; k <= 14; ++k)
            EXPECT_TRUE (changedAt (c.row, before, k).empty()) << k;
        EXPECT_EQ (get (rowPrefix (c.row) + "_stp_lock16"), 1.0f);
        if (c.row == 2)
        {
            EXPECT_EQ (snapshot (1), otherRow);
        }

        // All cases share one processor and fillRow() does not reset locks, so the lock is removed
        // here before the next case starts.
        set (rowPrefix (c.row) + "_stp_lock16", 0.0f);
    }
}

TEST_F (RowTools, SetAllMenuAndKnobs)
{
    choose (0, 1);
    auto& p = tool<QelTrivexv2_SEQ_Row1SetAllPanel> (0, 1);
    // The menu starts with no selection, and without a target there is no knob to show.
    EXPECT_EQ (p.targetMenu.getText(), "");
    for (auto& k : p.valueKnobs)
        EXPECT_FALSE (k.isVisible());

    // "----" sends target 0: nothing is written.
    fillRow (0);
    auto before = snapshot (0);
    click (p.setButton);
    qeltest::pumpPosted();
    EXPECT_EQ (snapshot (0), before);

    // "Valo" shows the velocity knob reading "063".
    p.targetMenu.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (p.targetMenu.getText(), "Valo");
    EXPECT_EQ (p.valueKnobs[2].getName(), "Vel");
    // The factor just below 128 maps 0 to 1 onto 0 to 127: a knob at 0.5 gives 63.99995, cut to
    // 63, and one at 1.0 gives 127 instead of 128.
    EXPECT_EQ ((int) (p.valueKnobs[2].getValue() * 127.9999), 63);

    // A hidden knob keeps its value; double-click returns the default.
    p.targetMenu.setSelectedId (4, juce::sendNotificationSync);
    // The value is set, the knob hidden by choosing target 5 and shown again with target 4. It
    // must still read 0.9, so switching targets may not reset it.
    p.valueKnobs[3].setValue (0.9);
    p.targetMenu.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_FALSE (p.valueKnobs[3].isVisible());
    p.targetMenu.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (p.valueKnobs[3].getValue(), 0.9);
    EXPECT_TRUE (p.valueKnobs[3].isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (p.valueKnobs[3].getDoubleClickReturnValue(), 0.5);
    // The octave knob counts positions 0 to 4, so its default of 2 is the middle position and not
    // a fraction like 0.5.
    EXPECT_DOUBLE_EQ (p.valueKnobs[1].getDoubleClickReturnValue(), 2.0);

    // The mouse wheel steps the target and writes nothing.
    before = snapshot (0);
    const auto centre = p.targetMenu.getLocalBounds().getCentre().toFloat();
    juce::MouseWheelDetails wheel { 0.0f, -0.25f, false, false, false };   // one item down
    // The wheel moves the menu from ID 4 to ID 5, which brings up the fifth knob. Parameters
    // change on the set button alone, so the snapshot must stay equal.
    p.targetMenu.mouseWheelMove (qeltest::mouseEventAt (p.targetMenu, centre, {}), wheel);
    qeltest::pumpPosted();
    EXPECT_EQ (p.targetMenu.getSelectedId(), 5);
    EXPECT_TRUE (p.valueKnobs[4].isVisible());
    EXPECT_EQ (snapshot (0), before);

    // The octave position is scaled to the range from 0 to 1, so 3 of 4 gives 0.75. Target 0 gives
    // 0 whatever the knob says.
    EXPECT_FLOAT_EQ (QelTrivexv2_SEQ_Row1SetAllPanel::valueToSend (2, 3.0), 0.75f);
    EXPECT_FLOAT_EQ (QelTrivexv2_SEQ_Row1SetAllPanel::valueToSend (0, 3.0), 0.0f);
}

//==============================================================================
TEST_F (RowTools, RotateRightMovesWindowDataAndLocks)
{
    // One row for each of the two rotate panel classes.
    for (int row : { 0, 1 })
    {
        SCOPED_TRACE (row);
        fillRow (row);
        setWindow (row, 14, 3);
        // The lock is set before the snapshot, so the lock flags take part in the comparison after
        // undo.
        set (rowPrefix (row) + "_stp_lock15", 1.0f);
        choose (row, 2);
        const auto& family = rowFamilies[row].front();
        const auto before = snapshot (row);

        auto& right = row == 0 ? static_cast<juce::Button&> (tool<QelTrivexv2_SEQ_Row1RotatePanel> (0, 2).rightButton)
                               : static_cast<juce::Button&> (tool<QelTrivexv2_SEQ_Row23RotDupPanel> (row, 2).rightButton);
        click (right);
        qeltest::pumpPosted();

        // Each pair is destination, then source. Inside the window 15, 16, 1, 2 each step takes
        // the value of the one before it, and the first takes the value of the last: step 15
        // receives step 2.
        const std::pair<int, int> moves[] = { { 16, 15 }, { 1, 16 }, { 2, 1 }, { 15, 2 } };
        for (auto [to, from] : moves)
            EXPECT_EQ (get (family + juce::String (to)), before.at (family + juce::String (from))) << to;
        // Rotation moves the lock together with the data instead of being stopped by it: the flag
        // from step 15 arrives at 16, and step 15 takes the unlocked state of step 2.
        EXPECT_EQ (get (rowPrefix (row) + "_stp_lock16"), 1.0f);
        EXPECT_EQ (get (rowPrefix (row) + "_stp_lock15"), 0.0f);
        for (int k = 3; k <= 14; ++k)
            EXPECT_TRUE (changedAt (row, before, k).empty()) << k;

        processor->undoManager.undo();
        qeltest::pumpPosted();
        // One undo must put back the values and the locks together.
        EXPECT_EQ (snapshot (row), before);
        set (rowPrefix (row) + "_stp_lock15", 0.0f);

        // A one-step window stays as it is.
        setWindow (row, 4, 0);
        // With size 0 the window is a single step, which has no neighbour to trade with. Even its
        // own data must come back unchanged.
        const auto single = snapshot (row);
        click (right);
        qeltest::pumpPosted();
        EXPECT_EQ (snapshot (row), single);
    }
}

TEST_F (RowTools, DuplicateRepeatsTheFirstSteps)
{
    fillRow (0);
    set ("seqrow1_stp_lock5", 1.0f);
    choose (0, 2);
    auto& p = tool<QelTrivexv2_SEQ_Row1RotatePanel> (0, 2);
    const auto before = snapshot (0);

    // "----" and "--" send nothing.
    for (int id : { 0, 1 })
    {
        // Both entries stand for "no length chosen": ID 0 clears the selection and ID 1 is the
        // dash entry.
        p.sizeMenu.setSelectedId (id, juce::sendNotificationSync);
        click (p.triggerButton);
        qeltest::pumpPosted();
        EXPECT_EQ (snapshot (0), before);
    }

    // From here on the item ID equals the number of steps to repeat. With 2, step 6 takes step (6
    // - 1) % 2 + 1 = 2 and step 15 takes step 1. Step 5 is locked and keeps its pitch.
    p.sizeMenu.setSelectedId (2, juce::sendNotificationSync);
    click (p.triggerButton);
    qeltest::pumpPosted();
    EXPECT_EQ (get ("seqrow1_stp_ptch5"), before.at ("seqrow1_stp_ptch5"));
    EXPECT_EQ (get ("seqrow1_stp_ptch6"), before.at ("seqrow1_stp_ptch2"));
    EXPECT_EQ (get ("seqrow1_stp_ptch15"), before.at ("seqrow1_stp_ptch1"));

    p.sizeMenu.setSelectedId (3, juce::sendNotificationSync);
    click (p.triggerButton);
    qeltest::pumpPosted();
    // With three steps repeated, step 16 takes step (16 - 1) % 3 + 1 = 1.
    EXPECT_EQ (get ("seqrow1_stp_ptch16"), get ("seqrow1_stp_ptch1"));

    // Value rows overwrite locked steps and keep the lock flags.
    fillRow (1);
    set ("seqrow2_stp_lock12", 1.0f);
    choose (1, 2);
    auto& p2 = tool<QelTrivexv2_SEQ_Row23RotDupPanel> (1, 2);
    // Length 8 copies the first half over the second. The locked step 12 is not spared: it takes
    // the value of step 4, which is 0.05 * 4 = 0.2.
    p2.sizeMenu.setSelectedId (8, juce::sendNotificationSync);
    click (p2.triggerButton);
    qeltest::pumpPosted();
    for (int k = 9; k <= 16; ++k)
        EXPECT_EQ (get ("seqrow2_stp_val" + juce::String (k)), get ("seqrow2_stp_val" + juce::String (k - 8))) << k;
    EXPECT_EQ (get ("seqrow2_stp_lock12"), 1.0f);
}

//==============================================================================
TEST_F (RowTools, StoredChoiceReadsAsOneOfTheThreeTools)
{
    struct Case { juce::var stored; int expected; };
    // Leading blanks and trailing letters are ignored, so " 1abc" reads as 1. Text without a
    // number, values outside 0 to 2 and a number too long for an int all give tool 0. The void
    // entry stands for a property that does not exist.
    const Case cases[] = { { juce::var(), 0 }, { 2, 2 }, { "2", 2 }, { " 1abc", 1 }, { "x", 0 },
                           { 5, 0 }, { -1, 0 }, { "99999999999999999999", 0 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        // The selector takes its choice when it is built, so the editor is closed before the
        // properties change and opened again afterwards.
        editor.reset();
        for (auto key : { "ui_seq1_bottompanel", "ui_seq2_bottompanel", "ui_seq3_bottompanel" })
        {
            if (c.stored.isVoid())
                processor->valueTreeState->state.removeProperty (key, nullptr);
            else
                processor->valueTreeState->state.setProperty (key, c.stored, nullptr);
        }
        editor = openEditor();
        qeltest::pumpPosted();

        for (int row = 0; row < 3; ++row)
        {
            EXPECT_EQ (selector (row).selectedTool, c.expected) << row;
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ (selector (row).getToolButton (k).getToggleState(), k == c.expected);
                // Button, visibility and enablement must agree: a hidden tool that stayed enabled
                // could still take input.
                EXPECT_EQ (tools (row)[(size_t) k]->isVisible(), k == c.expected);
                EXPECT_EQ (tools (row)[(size_t) k]->isEnabled(), k == c.expected);
            }
        }
        // Nothing is written until the user clicks.
        EXPECT_EQ (processor->valueTreeState->state.getProperty ("ui_seq2_bottompanel"), c.stored);
    }
}

TEST_F (RowTools, ClickShowsOneToolAndTheChoiceSurvivesEditorAndState)
{
    auto& state = processor->valueTreeState->state;
    choose (1, 1);
    choose (2, 2);
    // Each row writes under its own key: row index 1 goes to seq2 and row index 2 to seq3, while
    // row 0 keeps its default.
    EXPECT_EQ ((int) state.getProperty ("ui_seq2_bottompanel"), 1);
    EXPECT_EQ ((int) state.getProperty ("ui_seq3_bottompanel"), 2);
    EXPECT_EQ (selector (0).selectedTool, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (tools (1)[(size_t) k]->isVisible(), k == 1);

    // The lit button writes nothing.
    state.setProperty ("ui_seq2_bottompanel", 7, nullptr);
    // Tool 1 is already lit. The 7 placed in the tree acts as a marker: had the click stored its
    // choice again, it would have become 1.
    choose (1, 1);
    EXPECT_EQ ((int) state.getProperty ("ui_seq2_bottompanel"), 7);
    // A valid choice is put back, because the reopened editor would read the 7 as tool 0.
    state.setProperty ("ui_seq2_bottompanel", 1, nullptr);

    // Closing and reopening the editor, and a host-state round trip.
    editor.reset();
    editor = openEditor();
    qeltest::pumpPosted();
    EXPECT_EQ (selector (1).selectedTool, 1);
    EXPECT_EQ (selector (2).selectedTool, 2);

    // The choice lives in the processor's state tree, so it has to travel in the saved state to a
    // second processor that has never had an editor.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    editor.reset();
    auto other = std::make_unique<Qeltrivexv2AudioProcessor>();
    other->setStateInformation (saved.getData(), (int) saved.getSize());
    auto otherEditor = openEditor (*other);
    qeltest::pumpPosted();
    // The value rows are stored from 0, so entry 1 is the third row.
    auto* otherRow3 = otherEditor->getMainComponent()->centrePanel->rowPanels[1];
    EXPECT_EQ (otherRow3->getToolSelector()->selectedTool, 2);
    EXPECT_TRUE (otherRow3->getRotateDuplicatePanel()->isVisible());
    // The editor has to go before the processor it belongs to.
    otherEditor.reset();
}

TEST_F (RowTools, SelectorWithoutKeySwitchesAndStoresNothing)
{
    // A selector built on its own, with no editor above it to reach a state tree through. The
    // click must still switch its own selection.
    QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton loose (false);
    loose.setSize (100, 20);
    click (loose.getToolButton (2));
    EXPECT_EQ (loose.selectedTool, 2);

    // A tool with no editor above it sends nothing and does not crash.
    QelTrivexv2_SEQ_Row23RotDupPanel orphan (0);
    orphan.setSize (200, 50);
    orphan.buttonClicked (&orphan.rightButton);
    // The handler also has to accept a null button, which matches none of its own.
    orphan.buttonClicked (nullptr);
    QelTrivexv2_SEQ_Row1RndPanel orphanRnd;
    orphanRnd.buttonClicked (&orphanRnd.rndRstButtons.randomizeButton);
}

//==============================================================================
TEST_F (RowTools, LayoutsOfTheWorkedExamples)
{
    using R = juce::Rectangle<int>;

    QelRndRstTargetButton strip;
    // Seven buttons share the width: 70 / 7 = 10 each, so the last starts at 60. A width of 75
    // still gives 10, and the remaining 5 pixels are split, which moves the first button to x = 2.
    strip.setSize (70, 18);
    EXPECT_EQ (strip.targetButtons[6].getBounds(), R (60, 0, 10, 18));
    strip.setSize (75, 18);
    EXPECT_EQ (strip.targetButtons[0].getBounds(), R (2, 0, 10, 18));

    QelRndRstButton pair;
    // Two buttons of 47 with a gap of 5 end at 99, which leaves the last pixel of the width
    // unused.
    pair.setSize (100, 20);
    EXPECT_EQ (pair.randomizeButton.getBounds(), R (0, 0, 47, 20));
    EXPECT_EQ (pair.clearButton.getBounds(), R (52, 0, 47, 20));

    QelTrivexv2_SEQ_Row1RndPanel rnd1;
    rnd1.setSize (150, 50);
    EXPECT_EQ (rnd1.labelBounds, R (4, 4, 31, 13));
    EXPECT_EQ (rnd1.rangeBox.getBounds(), R (40, 5, 74, 11));
    EXPECT_EQ (rnd1.targetStrip.getBounds(), R (4, 26, 111, 18));
    EXPECT_EQ (rnd1.rndRstButtons.getBounds(), R (121, 11, 24, 28));

    QelTrivexv2_SEQ_Row23RndPanel rnd2 (0);
    // Without a caption the parts sit in one line. The left and right margins are both 9, since
    // 226 + 65 = 291 of 300, and the strip is centred with 8 pixels above and below.
    rnd2.setSize (300, 40);
    EXPECT_EQ (rnd2.targetStrip.getBounds(), R (9, 8, 81, 24));
    EXPECT_EQ (rnd2.rangeBox.getBounds(), R (100, 9, 114, 22));
    EXPECT_EQ (rnd2.rndRstButtons.getBounds(), R (226, 8, 65, 24));

    struct SetAllCase { int w, h; R menu, caption, knobs, set; };
    // The three columns keep their width of 56 and stay centred while the gaps depend on the
    // height: 10 pixels at height 50 and 3 at height 100. At size 0 x 0 the controls still start
    // one pixel below the caption.
    const SetAllCase setAll[] = {
        { 200, 50, R (6, 21, 56, 16), R (6, 3, 56, 11), R (72, 21, 56, 16), R (138, 21, 56, 16) },
        { 200, 100, R (13, 45, 56, 33), R (13, 7, 56, 23), R (72, 45, 56, 33), R (131, 45, 56, 33) },
        { 0, 0, R (0, 1, 0, 0), R (0, 0, 0, 0), R (0, 1, 0, 0), R (0, 1, 0, 0) },
    };
    for (auto& c : setAll)
    {
        QelTrivexv2_SEQ_Row1SetAllPanel p;
        p.setBounds (0, 0, c.w, c.h);
        // Called directly because a new component is already 0 x 0. Setting the same bounds again
        // does not make JUCE call resized(), so the empty case would go unchecked.
        p.resized();
        EXPECT_EQ (p.targetMenuBounds, c.menu) << c.w << "x" << c.h;
        EXPECT_EQ (p.targetCaptionBounds, c.caption);
        EXPECT_EQ (p.valueKnobsBounds, c.knobs);
        EXPECT_EQ (p.setButtonBounds, c.set);
    }
    // The value rows have no caption line, so the controls take up 35 of the 50 pixels in height.
    QelTrivexv2_SEQ_Row23SetAllPanel set2 (1);
    set2.setSize (200, 50);
    EXPECT_EQ (set2.targetMenu.getBounds(), R (12, 7, 56, 35));
    EXPECT_EQ (set2.valueKnobs[0].getBounds(), R (72, 7, 56, 35));
    EXPECT_EQ (set2.setButton.getBounds(), R (132, 7, 56, 35));

    QelTrivexv2_SEQ_Row1RotatePanel rot1;
    // The arrow buttons touch at x = 51 and together are as wide as their caption, 42. The second
    // caption spans from the size menu to the end of the trigger button, 92 to 178.
    rot1.setSize (200, 50);
    EXPECT_EQ (rot1.rotateCaptionBounds, R (30, 1, 42, 15));
    EXPECT_EQ (rot1.leftButton.getBounds(), R (30, 21, 21, 19));
    EXPECT_EQ (rot1.rightButton.getBounds(), R (51, 21, 21, 19));
    EXPECT_EQ (rot1.duplicateCaptionBounds, R (92, 1, 86, 15));
    EXPECT_EQ (rot1.sizeMenu.getBounds(), R (92, 21, 36, 19));
    EXPECT_EQ (rot1.triggerButton.getBounds(), R (134, 21, 44, 19));

    QelTrivexv2_SEQ_Row23RotDupPanel rot2 (0);
    rot2.setSize (200, 50);
    EXPECT_EQ (rot2.leftButton.getBounds(), R (30, 7, 21, 34));
    EXPECT_EQ (rot2.rightButton.getBounds(), R (51, 7, 21, 34));
    EXPECT_EQ (rot2.sizeMenu.getBounds(), R (92, 7, 42, 34));
    EXPECT_EQ (rot2.triggerButton.getBounds(), R (137, 7, 42, 34));

    for (juce::Component* c : { (juce::Component*) &rot1, (juce::Component*) &rot2 })
    {
        c->setBounds (0, 0, 0, 0);
        c->resized();
        for (auto* child : c->getChildren())
            EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0);
    }

    QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton sel (true);
    // A third of 100 is 33, so button 2 starts at 66. At 101 the two spare pixels are shared out
    // and the first button moves to x = 1.
    sel.setSize (100, 12);
    EXPECT_EQ (sel.getToolButtonBounds (2), R (66, 0, 33, 12));
    sel.setSize (101, 12);
    EXPECT_EQ (sel.getToolButtonBounds (0), R (1, 0, 33, 12));

    // The strip and the selector skip an unchanged size; the tool panels lay out every time.
    strip.targetButtons[0].setBounds (0, 0, 1, 1);
    strip.resized();
    EXPECT_EQ (strip.targetButtonBounds[0], R (2, 0, 10, 18));
    // The rectangle is wiped while the size stays the same, so its return proves that this panel
    // recomputes its layout on each call.
    rnd1.labelBounds = {};
    rnd1.resized();
    EXPECT_EQ (rnd1.labelBounds, R (4, 4, 31, 13));
}

//==============================================================================
TEST_F (RowTools, ColoursFollowTheRowAndTheSkin)
{
    const juce::Colour unlit (0xff424242), pick (0xffdb8063);

    QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton sel1 (true), sel2 (false);
    for (auto* s : { &sel1, &sel2 })
        EXPECT_EQ (s->getToolButton (1).findColour (juce::TextButton::buttonColourId), unlit);
    // The two selector styles start with different lit text colours, black for the first and a
    // light blue for the second. Setting a base colour on the first turns its text dark grey and
    // its lit fill into the picked colour.
    EXPECT_EQ (sel1.getToolButton (0).findColour (juce::TextButton::textColourOnId), juce::Colour (0xff000000));
    sel1.setBaseColour (pick);
    EXPECT_EQ (sel1.getToolButton (0).findColour (juce::TextButton::textColourOnId), juce::Colour (0xff282828));
    EXPECT_EQ (sel1.getToolButton (0).findColour (juce::TextButton::buttonOnColourId), pick);
    EXPECT_EQ (sel2.getToolButton (0).findColour (juce::TextButton::textColourOnId), juce::Colour (0xff68c3d6));

    QelTrivexv2_SEQ_Row23RndPanel rnd2 (0);
    EXPECT_EQ (rnd2.targetStrip.targetButtons[0].findColour (juce::TextButton::textColourOnId), juce::Colour (0xff68c3d6));
    rnd2.setBaseColour (pick);
    // In the value rows the lit target's text takes a slightly brightened pick, while the lit fill
    // of the buttons takes the pick unchanged.
    EXPECT_EQ (rnd2.targetStrip.targetButtons[0].findColour (juce::TextButton::textColourOnId), pick.brighter (0.1f));
    EXPECT_EQ (rnd2.rndRstButtons.clearButton.findColour (juce::TextButton::buttonOnColourId), pick);

    // Light skin: SEQ1 caption, range box, menus and knobs follow; the value rows do not.
    editor.reset();
    auto& shared = *rnd2.sharedResources;
    // The skin is held in a shared object that outlives the panels below, so the old value is kept
    // and put back at the end. EXPECT checks do not leave the test, so a failed colour does not
    // skip that.
    const int oldSkin = shared.skin;
    shared.skin = 1;
    {
        // The inner scope destroys the panels built under the light skin before the old skin
        // returns.
        QelTrivexv2_SEQ_Row1RndPanel rnd1;
        rnd1.setSize (150, 50);
        rnd1.updateColours();
        EXPECT_EQ (rnd1.rangeBox.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xff121212));
        EXPECT_EQ (rnd1.rangeBox.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0xff202020));
        auto image = rowstest::paintToImage (rnd1);
        // Smoothed text has many in-between shades. One pixel that matches the caption colour
        // exactly is enough to show which colour was used.
        bool captionFound = false;
        for (int y = rnd1.labelBounds.getY(); y < rnd1.labelBounds.getBottom(); ++y)
            for (int x = rnd1.labelBounds.getX(); x < rnd1.labelBounds.getRight(); ++x)
                captionFound = captionFound || image.getPixelAt (x, y) == juce::Colour (0xff464646);
        EXPECT_TRUE (captionFound);

        QelTrivexv2_SEQ_Row1SetAllPanel set1;
        EXPECT_EQ (set1.targetMenu.findColour (juce::ComboBox::textColourId), juce::Colour (0xff202020));
        EXPECT_EQ (set1.valueKnobs[0].findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xff121212));
        QelTrivexv2_SEQ_Row1RotatePanel rot1;
        EXPECT_EQ (rot1.sizeMenu.findColour (juce::ComboBox::textColourId), juce::Colour (0xff202020));

        QelTrivexv2_SEQ_Row23RndPanel rndLight (1);
        rndLight.updateColours();
        // The skin is still 1 here, yet the value row keeps its light text, as do the menus and
        // knobs of the two other value-row tools below.
        EXPECT_EQ (rndLight.rangeBox.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffd0d0d0));
        QelTrivexv2_SEQ_Row23SetAllPanel set2 (1);
        EXPECT_EQ (set2.targetMenu.findColour (juce::ComboBox::textColourId), juce::Colour (0xffdddddd));
        EXPECT_EQ (set2.valueKnobs[0].findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffd0d0d0));
        QelTrivexv2_SEQ_Row23RotDupPanel rot2 (1);
        EXPECT_EQ (rot2.sizeMenu.findColour (juce::ComboBox::textColourId), juce::Colour (0xffdddddd));
    }
    shared.skin = oldSkin;
}
