// The modulation section, its unit panels and the matrix on the real processor.
#include "gui/modulation/QelTrivex_Mod_MainPanel.h"
#include "gui/modulation/QelDrawableLfo_MainPanel.h"
#include "gui/modulation/QelProbLFO_MainPanel.h"
#include "gui/modulation/QelLfo_Main.h"
#include "gui/modulation/QelSAH_MainPanel.h"
#include "gui/settings/QelTrivexv2_SEQ23_AssignTargetButton.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/QelTrivexv2_CenterPanelMain.h"
#include "editor_test_support.h"
#include "panel_test_support.h"

#include <functional>

using paneltest::click;
using paneltest::plainValue;
using paneltest::setFromHost;

namespace
{
using Rect = juce::Rectangle<int>;

// Leaves the section unbuilt until build() is called, so a test can first set parameters and state
// for the constructor to pick up. As a member of the derived fixture, the section is destroyed
// before the inherited processor and state it refers to.
struct SectionTest : paneltest::PanelTest
{
    std::unique_ptr<QelTrivex_Mod_MainPanel> section;

    // Handles the messages posted during construction before returning, so that they can't be
    // mistaken later for the effect of a test's own action.
    void build (int w = 600, int h = 200)
    {
        section = std::make_unique<QelTrivex_Mod_MainPanel> (state, processor.modDisplayValues[0], processor.modDisplayValues[1]);
        section->setSize (w, h);
        qeltest::pumpPosted();
    }

    QelTrivex_Mod_UnitPanel& unit (int u) { return *section->unitPanels[u]; }
    QelTrivexv2_ModMatrix_AssignUnit& row (int i) { return *section->matrixView->viewPanel->rows[i]; }

    // Gives one flag per engine panel, in engine order. isVisible() reads a component's own flag
    // and not its parents', so the result also holds for a unit that is itself hidden.
    std::vector<bool> visibleEngines (int u)
    {
        std::vector<bool> v;
        for (auto* p : unit (u).enginePanels)
            v.push_back (p->isVisible());
        return v;
    }
};

TEST_F (SectionTest, LayoutsFollowTheWorkedExamples)
{
    // K to F follow the order of the area checks below. The areas are in the section's
    // coordinates, while mod1 and mod2 are relative to the unit selector. At 600 wide, A ends at 2
    // + 50 = 52, B runs from 56 to 418 and C from 423 to 597.
    struct Case { int w, h; Rect K, A, B, C, D, E, F, mod1, mod2; };
    const Case cases[] = {
        { 600, 200, { 10, 10, 10, 10 }, { 2, 2, 50, 196 }, { 56, 2, 362, 196 }, { 423, 3, 174, 194 }, { 9, 53, 36, 49 },
          { 11, 124, 32, 17 }, { 11, 145, 32, 17 }, { 1, 1, 34, 23 }, { 1, 24, 34, 23 } },
        { 880, 300, { 15, 15, 15, 15 }, { 2, 2, 76, 296 }, { 82, 2, 532, 296 }, { 619, 3, 258, 294 }, { 13, 80, 54, 74 },
          { 16, 186, 48, 25 }, { 16, 217, 48, 25 }, { 1, 1, 52, 36 }, { 1, 37, 52, 36 } },
    };
    // An empty section must give empty areas and not negative sizes. computeLayout() is called
    // directly because JUCE skips resized() when setSize() changes nothing.
    build (0, 0);
    section->computeLayout();
    EXPECT_TRUE (section->unitArea.isEmpty());
    EXPECT_TRUE (section->matrixArea.isEmpty());

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        section->setSize (c.w, c.h);
        EXPECT_EQ (section->colourButtonArea, c.K);
        EXPECT_EQ (section->leftArea, c.A);
        EXPECT_EQ (section->unitArea, c.B);
        EXPECT_EQ (section->matrixArea, c.C);
        EXPECT_EQ (section->unitSelectorArea, c.D);
        EXPECT_EQ (section->smoothCaptionArea, c.E);
        EXPECT_EQ (section->smoothArea, c.F);
        EXPECT_EQ (section->unitSelector.unitButtons[0].getBounds(), c.mod1);
        EXPECT_EQ (section->unitSelector.unitButtons[1].getBounds(), c.mod2);
        EXPECT_EQ (unit (0).getBounds(), c.B);
        EXPECT_EQ (section->matrixView->getBounds(), c.C);
    }
}

// Sizes each nested component directly, so these numbers depend on its own layout code and not on
// the share of space the section gives it.
TEST_F (SectionTest, UnitPanelAndMatrixLayouts)
{
    build();
    auto& u = unit (0);
    u.setSize (400, 200);
    EXPECT_EQ (u.engineArea, Rect (2, 2, 396, 164));
    EXPECT_EQ (u.selectorArea, Rect (6, 174, 388, 20));
    // Six buttons of 64 take 384 of the selector's 388 pixels. The 4 left over are split evenly,
    // so the first starts at 2 and button i at 2 + 64 * i.
    const int xs[] = { 2, 66, 130, 194, 258, 322 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (u.engineSelector.engineButtons[i].getBounds(), Rect (xs[i], 0, 64, 20));

    auto& m = *section->matrixView;
    m.setSize (400, 200);
    // The content keeps its full height of 520 in a view only 200 high, so it scrolls. Rows are 53
    // high and start 62 apart; the last one starts at 16 + 62 * 7 = 450 and ends at 503, inside
    // the content.
    EXPECT_EQ (m.viewArea, Rect (12, 0, 376, 520));
    EXPECT_EQ (m.viewport.getScrollBarThickness(), 5);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (m.viewPanel->rows[i]->getBounds(), Rect (9, 16 + 62 * i, 365, 53));
    // Only the height changes here, so the thinner scroll bar shows that its thickness follows the
    // height and not the width.
    m.setSize (400, 100);
    EXPECT_EQ (m.viewport.getScrollBarThickness(), 2);

    auto& r = row (0);
    r.setSize (400, 60);
    EXPECT_EQ (r.sourceBox.getBounds(), Rect (9, 17, 144, 16));
    EXPECT_EQ (r.minBox.getBounds(), Rect (9, 37, 67, 16));
    EXPECT_EQ (r.rangeBox.getBounds(), Rect (87, 37, 67, 16));
    EXPECT_EQ (r.targetTypeSelector->getBounds(), Rect (191, 17, 144, 16));
    EXPECT_EQ (r.ccTargetBox.getBounds(), Rect (191, 37, 144, 16));
    EXPECT_EQ (r.depthKnob.getBounds(), Rect (343, 6, 48, 48));
    // The arrow fills the gap between the source boxes, which end at 154, and the target boxes,
    // which start at 191. Its vertical middle is (19.6 + 36.4) / 2 = 28.
    const auto b = r.arrowPath.getBounds();
    EXPECT_FLOAT_EQ (b.getX(), 164.0f);
    EXPECT_FLOAT_EQ (b.getRight(), 180.0f);
    EXPECT_NEAR (b.getY(), 19.6f, 1e-4f);
    EXPECT_NEAR (b.getBottom(), 36.4f, 1e-4f);

    // The strip: four quarters centred in its width.
    auto& strip = *r.targetTypeSelector;
    strip.setSize (102, 16);
    // A quarter of 102 is 25.5, cut to 25. Four buttons take 100, which leaves one pixel on each
    // side.
    const int sx[] = { 1, 26, 51, 76 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (strip.buttons[i].getBounds(), Rect (sx[i], 0, 25, 16));
}

// The section reaches the editor's state only through the store it is given:
// without one a unit click and a colour change write nowhere; with one they
// write the view state and colour slot 4 there.
TEST_F (SectionTest, ViewStateAndColourGoToTheStoreItIsGiven)
{
    // Records each call as text, "key=value" for view state and "index:colour" for theme colours,
    // so a test can look for an exact write.
    struct Store : QelUiStateStore
    {
        juce::StringArray calls;
        void setUiStateProperty (const juce::String& key, int value) override { calls.add (key + "=" + juce::String (value)); }
        void setThemeColour (int index, const juce::String& text) override { calls.add (juce::String (index) + ":" + text); }
        void setWindowMode (bool) override {}
    } store;

    build();
    // Compared with a snapshot and not a fixed number, because the property may not exist yet.
    const auto storedUnit = state.state.getProperty ("ui_modunit");
    click (section->unitSelector.unitButtons[1]);
    section->setBaseColour (juce::Colour (0xff102030));
    EXPECT_EQ (state.state.getProperty ("ui_modunit"), storedUnit);

    section->setUiStateStore (&store);
    click (section->unitSelector.unitButtons[0]);
    section->setBaseColour (juce::Colour (0xffd2b7ee));
    EXPECT_TRUE (store.calls.contains ("ui_modunit=0"));
    EXPECT_TRUE (store.calls.contains ("4:ffd2b7ee"));
    // The colour set before the store was attached must not be sent to it afterwards.
    EXPECT_FALSE (store.calls.contains ("4:ff102030"));
}

TEST_F (SectionTest, ConstructionWritesNothingAndRestoresStoredChoices)
{
    setFromHost (processor, "mod1_engine", 3.0f);
    setFromHost (processor, "modmtrx_u3_dstmain", 2.0f);
    state.state.setProperty ("ui_modunit", 1, nullptr);
    // Drops the writes made by the setup above, so whatever the spy holds after build() comes from
    // construction.
    spy.clear();
    build();

    EXPECT_TRUE (spy.writtenIDs().isEmpty());
    EXPECT_TRUE (unit (0).engineSelector.engineButtons[3].getToggleState());
    // Engine values count from 0, so 3 shows the fourth of the five panels.
    EXPECT_EQ (visibleEngines (0), (std::vector<bool> { false, false, false, true, false }));
    EXPECT_TRUE (section->unitSelector.unitButtons[1].getToggleState());
    // The unit not shown is disabled as well as hidden, and its smoothing box goes with it.
    EXPECT_TRUE (unit (1).isVisible() && unit (1).isEnabled() && section->smoothSliders[1].isVisible());
    EXPECT_FALSE (unit (0).isVisible() || unit (0).isEnabled() || section->smoothSliders[0].isVisible());
    // Parameter names count rows from 1, so modmtrx_u3 is row 2 here. Target type 2 lights button
    // 2 and shows the MIDI box alone.
    EXPECT_TRUE (row (2).targetTypeSelector->buttons[2].getToggleState());
    EXPECT_TRUE (row (2).midiTargetBox.isVisible());
    EXPECT_FALSE (row (2).seqTargetBox.isVisible() || row (2).ccTargetBox.isVisible());
    EXPECT_EQ ((int) state.state.getProperty ("ui_modunit"), 1);
}

TEST_F (SectionTest, StoredUnitPropertyTable)
{
    // Only a value that converts to exactly 1 selects the second unit. Anything else falls back to
    // the first and is not clamped: 2 and 7 give 0, not 1. The text "1" must work too, since a
    // ValueTree read back from XML holds its properties as strings.
    const std::pair<juce::var, int> cases[] = { { juce::var(), 0 }, { 0, 0 }, { 1, 1 }, { 2, 0 }, { 7, 0 }, { -1, 0 },
                                                { "1", 1 }, { "abc", 0 }, { "", 0 } };
    for (auto& [stored, shown] : cases)
    {
        SCOPED_TRACE (stored.toString());
        EXPECT_EQ (QelTrivex_Mod_MainPanel::unitIndexFromState (stored), shown);
    }
    // The same fallback has to hold when the constructor reads the property, not just in the
    // static helper.
    state.state.setProperty ("ui_modunit", 7, nullptr);
    build();
    EXPECT_TRUE (unit (0).isVisible());
    EXPECT_FALSE (unit (1).isVisible());
}

TEST_F (SectionTest, EngineButtonsSwitchPanelsAndFollowTheHost)
{
    build();
    for (int u = 0; u < 2; ++u)
    {
        SCOPED_TRACE (u);
        const auto id = "mod" + juce::String (u + 1) + "_engine";
        // Selects the unit without a click, so no button handling or view state write is mixed
        // into the engine checks.
        section->unitSelector.currentUnit = u;
        section->showModUnit();
        auto& sel = unit (u).engineSelector;
        spy.clear();
        click (sel.engineButtons[2]);
        // Visible at once, before any message is handled.
        EXPECT_EQ (visibleEngines (u), (std::vector<bool> { false, false, true, false, false }));
        qeltest::pumpPosted();
        EXPECT_EQ (plainValue (processor, id), 2.0f);
        EXPECT_TRUE (spy.writtenIDs().contains (id));

        spy.clear();
        // Clicking the lit button again must not write the parameter, or the host would see an
        // edit that changes nothing.
        click (sel.engineButtons[2]);
        qeltest::pumpPosted();
        EXPECT_TRUE (spy.writtenIDs().isEmpty());

        setFromHost (processor, id, 4.0f);
        // Clearing between the host's change and the pump drops the host's own write but keeps any
        // the panel makes while it follows. A write here would mean the panel echoes the change
        // back to the host.
        spy.clear();
        qeltest::pumpPosted();
        EXPECT_TRUE (sel.engineButtons[4].getToggleState());
        EXPECT_FALSE (sel.engineButtons[2].getToggleState());
        EXPECT_EQ (visibleEngines (u), (std::vector<bool> { false, false, false, false, true }));
        EXPECT_TRUE (spy.writtenIDs().isEmpty());

        // The selector has a sixth button but there are only five panels, so value 5 hides them
        // all and must not index past the end.
        setFromHost (processor, id, 5.0f);
        qeltest::pumpPosted();
        EXPECT_EQ (visibleEngines (u), (std::vector<bool> (5, false)));
    }
}

TEST_F (SectionTest, EnginePanelsGetTheirUnitsDisplayValues)
{
    build();
    for (int u = 0; u < 2; ++u)
    {
        auto& p = unit (u).enginePanels;
        auto* dlfo = dynamic_cast<QelDrawableLfo_MainPanel*> (p[1]);
        auto* plfo = dynamic_cast<QelProbLFO_MainPanel*> (p[2]);
        ASSERT_NE (dlfo, nullptr);
        ASSERT_NE (plfo, nullptr);
        EXPECT_NE (dynamic_cast<QelLfo_Main*> (p[0]), nullptr);
        EXPECT_NE (dynamic_cast<QelSAH_MainPanel*> (p[4]), nullptr);
        // Compares the underlying source and not the current number. Two unrelated values that
        // both happened to be 0 would pass a plain comparison. The drawable panel takes the unit's
        // display value 0, the probability panel value 1.
        EXPECT_TRUE (dlfo->positionValue.refersToSameSourceAs (displayValue (u, 0)));
        EXPECT_FALSE (dlfo->positionValue.refersToSameSourceAs (displayValue (1 - u, 0)));
        EXPECT_TRUE (plfo->waveDisplay.displayValue.refersToSameSourceAs (displayValue (u, 1)));
    }
}

TEST_F (SectionTest, DrawAndProbabilityControlsBindTheirOwnUnit)
{
    build();
    // Each reader turns its control's state into a double, so knobs, toggles and lists can share
    // one comparison. Numbers in the suffixes count from 1: _dlfo_stp32 is slider 31 and _plfo_wp8
    // is slider 7.
    struct Case { const char* suffix; float value; std::function<double (QelDrawableLfo_MainPanel&, QelProbLFO_MainPanel&)> shown; };
    const Case cases[] = {
        { "_dlfo_rate", 0.25f, [] (auto& d, auto&) { return d.rateKnob.getValue(); } },
        { "_dlfo_phase", 0.75f, [] (auto& d, auto&) { return d.phaseKnob.getValue(); } },
        { "_dlfo_sync", 1.0f, [] (auto& d, auto&) { return (double) d.syncButton.getToggleState(); } },
        { "_dlfo_interp", 2.0f, [] (auto& d, auto&) { return (double) d.interpSelector.selectedIndex; } },
        { "_dlfo_size", 3.0f, [] (auto& d, auto&) { return (double) d.sizeBox.getSelectedItemIndex(); } },
        { "_dlfo_stp32", 0.125f, [] (auto& d, auto&) { return d.stepEditor.sliders[31]->getValue(); } },
        { "_plfo_rate", 0.25f, [] (auto&, auto& p) { return p.rateKnob.getValue(); } },
        { "_plfo_phase", 0.75f, [] (auto&, auto& p) { return p.phaseKnob.getValue(); } },
        { "_plfo_sync", 1.0f, [] (auto&, auto& p) { return (double) p.syncButton.getToggleState(); } },
        { "_plfo_raterngonoff", 1.0f, [] (auto&, auto& p) { return (double) p.rateRangeSwitch.getToggleState(); } },
        { "_plfo_phrngonoff", 1.0f, [] (auto&, auto& p) { return (double) p.phaseRangeSwitch.getToggleState(); } },
        { "_plfo_raterngmin", 0.25f, [] (auto&, auto& p) { return p.rateRangeSlider.getMinValue(); } },
        { "_plfo_raterngmax", 0.75f, [] (auto&, auto& p) { return p.rateRangeSlider.getMaxValue(); } },
        { "_plfo_phrngmin", 0.125f, [] (auto&, auto& p) { return p.phaseRangeSlider.getMinValue(); } },
        { "_plfo_phrngmax", 0.625f, [] (auto&, auto& p) { return p.phaseRangeSlider.getMaxValue(); } },
        { "_plfo_wp8", 0.875f, [] (auto&, auto& p) { return p.waveEditor->probSliders[7]->getValue(); } },
    };
    // Returns references to the live panels, so the names bound from it below read the controls
    // themselves and not copies.
    auto panels = [this] (int u)
    {
        return std::pair<QelDrawableLfo_MainPanel&, QelProbLFO_MainPanel&> (
            *dynamic_cast<QelDrawableLfo_MainPanel*> (unit (u).enginePanels[1]),
            *dynamic_cast<QelProbLFO_MainPanel*> (unit (u).enginePanels[2]));
    };
    for (int u = 0; u < 2; ++u)
        for (auto& c : cases)
        {
            auto [d, p] = panels (u);
            auto [otherD, otherP] = panels (1 - u);
            // Taken afresh for each case and not assumed to be a default: in the second pass the
            // other unit is the one the first pass has already changed.
            const double before = c.shown (otherD, otherP);
            setFromHost (processor, "mod" + juce::String (u + 1) + c.suffix, c.value);
            qeltest::pumpPosted();
            EXPECT_NEAR (c.shown (d, p), c.value, 1e-3) << u << c.suffix;
            EXPECT_EQ (c.shown (otherD, otherP), before) << u << c.suffix;
        }
}

TEST_F (SectionTest, SmoothBoxesBindTheirOwnUnit)
{
    // The two values differ so that swapped bindings would show, and both are exact in binary, so
    // going through float loses nothing.
    setFromHost (processor, "mod1_smth", 0.375f);
    setFromHost (processor, "mod2_smth", 0.75f);
    build();
    EXPECT_DOUBLE_EQ (section->smoothSliders[0].getValue(), 0.375);
    EXPECT_DOUBLE_EQ (section->smoothSliders[1].getValue(), 0.75);
    spy.clear();
    // setValue() notifies asynchronously by default, so the parameter write comes only with the
    // pump. The spy must then hold this one id and nothing from unit 2.
    section->smoothSliders[0].setValue (0.5);
    qeltest::pumpPosted();
    EXPECT_EQ (spy.writtenIDs(), juce::StringArray { "mod1_smth" });
}

TEST_F (SectionTest, EveryMatrixParameterMovesOnlyItsRow)
{
    build();
    // The three arrays and the switch in shown share the index k, so a suffix added or moved in
    // one must be changed in all of them.
    const char* suffixes[] = { "_src", "_srcmin", "_srcmax", "_dstseq", "_dstmidi", "_dstcc", "_dstdep", "_dstmain" };
    // Each value differs from the default below it, so a control that ignores its parameter fails.
    // The 128 is a list index, the last of 129 items.
    const double values[] = { 3, 0.25, 0.75, 5, 2, 128, 0.125, 3 };
    const double defaults[] = { 0, 0, 1, 0, 0, 0, 0.5, 0 };
    auto shown = [this] (int i, int k)
    {
        auto& r = row (i);
        switch (k)
        {
            case 0: return (double) r.sourceBox.getSelectedItemIndex();
            case 1: return r.minBox.getValue();
            case 2: return r.rangeBox.getValue();
            case 3: return (double) r.seqTargetBox.getSelectedItemIndex();
            case 4: return (double) r.midiTargetBox.getSelectedItemIndex();
            case 5: return (double) r.ccTargetBox.getSelectedItemIndex();
            case 6: return r.depthKnob.getValue();
            default: return (double) r.targetTypeSelector->selectedIndex;
        }
    };
    // Rows are set in order: row n's control follows, later rows keep their defaults.
    for (int n = 0; n < 8; ++n)
        for (int k = 0; k < 8; ++k)
        {
            setFromHost (processor, "modmtrx_u" + juce::String (n + 1) + suffixes[k], (float) values[k]);
            qeltest::pumpPosted();
            EXPECT_NEAR (shown (n, k), values[k], 1e-6) << "row " << n + 1 << suffixes[k];
            // Starts at n + 1 because the earlier rows already hold the test values. A binding
            // that points at an earlier row is still caught, in that row's own pass, where the
            // later row would move with it.
            for (int i = n + 1; i < 8; ++i)
                EXPECT_NEAR (shown (i, k), defaults[k], 1e-6) << "row " << i + 1 << " moved by row " << n + 1 << suffixes[k];
        }
    EXPECT_EQ (row (7).ccTargetBox.getText(), "CC127");
    // _dstmain is set last in each row, to 3, which is what brings the CC box into view.
    EXPECT_TRUE (row (7).ccTargetBox.isVisible());
}

TEST_F (SectionTest, MatrixItemListsAndTargetView)
{
    build();
    auto& r = row (0);
    EXPECT_EQ (r.sourceBox.getNumItems(), 5);
    EXPECT_EQ (r.seqTargetBox.getNumItems(), 14);
    EXPECT_EQ (r.midiTargetBox.getNumItems(), 5);
    // One leading item comes before the 128 controllers, so controller n sits at index n + 1. This
    // is asserted first because the texts at indices 1 and 128 are read next.
    ASSERT_EQ (r.ccTargetBox.getNumItems(), 129);
    EXPECT_EQ (r.ccTargetBox.getItemText (1), "CC0");
    EXPECT_EQ (r.ccTargetBox.getItemText (128), "CC127");

    // Pairs a target type with the box it shows. Type 0 has none, and -1 matches no index in the
    // loop below.
    const std::pair<int, int> table[] = { { 0, -1 }, { 1, 0 }, { 2, 1 }, { 3, 2 } };
    for (auto& [type, shownBox] : table)
    {
        SCOPED_TRACE (type);
        // Sets the index directly and then asks for the update, which tests the view rule apart
        // from parameters and messages.
        r.targetTypeSelector->selectedIndex = type;
        r.updateTargetView();
        juce::ComboBox* boxes[] = { &r.seqTargetBox, &r.midiTargetBox, &r.ccTargetBox };
        for (int b = 0; b < 3; ++b)
        {
            EXPECT_EQ (boxes[b]->isVisible(), b == shownBox);
            EXPECT_EQ (boxes[b]->isEnabled(), b == shownBox);
        }
    }
}

// Follows one target choice in both directions: a click must reach the parameter once, and a host
// change must reach the strip and the boxes without being written back.
TEST_F (SectionTest, TargetClicksWriteOnlyChanges)
{
    build();
    auto& strip = *row (0).targetTypeSelector;
    spy.clear();
    click (strip.buttons[3]);
    qeltest::pumpPosted();
    EXPECT_EQ (plainValue (processor, "modmtrx_u1_dstmain"), 3.0f);
    EXPECT_TRUE (row (0).ccTargetBox.isVisible());
    spy.clear();
    click (strip.buttons[3]);
    qeltest::pumpPosted();
    EXPECT_TRUE (spy.writtenIDs().isEmpty());

    setFromHost (processor, "modmtrx_u1_dstmain", 1.0f);
    // Drops the host's own write, so only an echo from the row could fill the spy during the pump.
    spy.clear();
    qeltest::pumpPosted();
    EXPECT_TRUE (strip.buttons[1].getToggleState());
    EXPECT_TRUE (row (0).seqTargetBox.isVisible());
    EXPECT_FALSE (row (0).ccTargetBox.isVisible());
    EXPECT_TRUE (spy.writtenIDs().isEmpty());
}

// Runs the section inside a whole editor, where view state and colours have a real place to go:
// the processor's state tree and its settings.
struct SectionInEditorTest : EditorTestBase
{
    paneltest::AssertionCatcher catcher;

    static QelTrivex_Mod_MainPanel& sectionOf (Qeltrivexv2AudioProcessorEditor& e)
    {
        return *e.getMainComponent()->centrePanel->modSection;
    }
};

TEST_F (SectionInEditorTest, UnitClicksWriteTheViewStateOnce)
{
    auto editor = openEditor();
    auto& s = sectionOf (*editor);
    int writes = 0;
    // Counts changes to this one property and ignores the rest of the tree. A ValueTree notifies
    // its listeners only when a value really changes, so writing an equal value adds nothing.
    struct Counter : juce::ValueTree::Listener
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { n += id == juce::Identifier ("ui_modunit"); }
    } counter (writes);
    processor->valueTreeState->state.addListener (&counter);

    click (s.unitSelector.unitButtons[1]);
    EXPECT_EQ ((int) processor->valueTreeState->state.getProperty ("ui_modunit"), 1);
    EXPECT_TRUE (s.unitPanels[1]->isVisible());
    EXPECT_FALSE (s.unitPanels[0]->isVisible());
    // Exactly one notice means the click is not passed on twice or written through an intermediate
    // value.
    EXPECT_EQ (writes, 1);

    // A lit button rewrites the same value (no change, so no property notice).
    processor->valueTreeState->state.setProperty ("ui_modunit", 0, nullptr);
    // The property was put back to 0 behind the section's back while button 1 stayed lit. The
    // click must still store 1, so the section can't skip the write just because that unit is
    // already shown.
    click (s.unitSelector.unitButtons[1]);
    EXPECT_EQ ((int) processor->valueTreeState->state.getProperty ("ui_modunit"), 1);
    // The counter is a local, while the processor's tree outlives it, so it has to be detached
    // before the test ends.
    processor->valueTreeState->state.removeListener (&counter);
}

TEST_F (SectionInEditorTest, SectionColourReachesChildrenAndSettings)
{
    auto editor = openEditor();
    auto& s = sectionOf (*editor);
    const juce::Colour c (0xffd2b7ee);
    s.setBaseColour (c);

    // Children get shades derived from the base colour, and the amount differs by control, so each
    // kind is checked with its own factor.
    EXPECT_EQ (s.smoothSliders[0].findColour (juce::Slider::textBoxTextColourId), c.brighter (0.2f));
    // The cast picks the overload of withAlpha() that takes 0 to 255, making 0xcc an alpha of 204.
    // The other overload expects a float from 0 to 1.
    EXPECT_EQ (s.colourButton.findColour (juce::TextButton::buttonOnColourId), c.brighter (0.2f).withAlpha ((juce::uint8) 0xcc));
    EXPECT_EQ (s.unitSelector.unitButtons[0].findColour (juce::TextButton::textColourOnId), c.brighter (0.1f));
    // The unlit background is a fixed grey and must not follow the section colour.
    EXPECT_EQ (s.unitSelector.unitButtons[0].findColour (juce::TextButton::buttonColourId), juce::Colour (0xff424242));
    auto& r = *s.matrixView->viewPanel->rows[5];
    EXPECT_EQ (r.ccTargetBox.findColour (juce::ComboBox::textColourId), c.brighter (0.2f));
    EXPECT_EQ (r.targetTypeSelector->buttons[0].findColour (juce::TextButton::buttonOnColourId), c);
    EXPECT_EQ (s.matrixView->viewport.getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId), c.brighter (0.3f));
    // Covers the engine panels of both units, hidden ones included, so that none shows an old
    // colour when it is switched to. They receive the base colour unchanged.
    for (auto* u : s.unitPanels)
        for (auto* p : u->enginePanels)
            EXPECT_EQ (p->panelColours[6], c);
    EXPECT_EQ (processor->settings.sectionColour (4), "ffd2b7ee");

    // A colour other than the stored one reaches the settings file.
    s.setBaseColour (juce::Colour (0xff3366cc));
    EXPECT_EQ (processor->settings.sectionColour (4), "ff3366cc");
    // Reads the file straight after the call, with no pump or shutdown between, so the colour has
    // to be saved at once.
    EXPECT_TRUE (folders.settingsFile().loadFileAsString().contains ("ff3366cc"));
}

// Outside an editor the section has no store. Changing its colour must then leave the processor's
// settings alone.
TEST (ModSectionStandalone, ColourWithoutEditorStoresNothing)
{
    paneltest::AssertionCatcher catcher;
    Qeltrivexv2AudioProcessor p;
    // Declared after the processor so that it is destroyed first, as it is built on the
    // processor's state tree and display values.
    QelTrivex_Mod_MainPanel s (*p.valueTreeState, p.modDisplayValues[0], p.modDisplayValues[1]);
    const auto before = p.settings.sectionColour (4);
    s.setBaseColour (juce::Colour (0xff3366cc));
    EXPECT_EQ (p.settings.sectionColour (4), before);
}
} // namespace
