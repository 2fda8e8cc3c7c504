/*
 * Checks the SEQ1 row panel from two sides. The first group of tests builds the panel alone over a
 * parameter tree, a step value and a scale state, then moves parameters, fakes colour picks or
 * calls callbacks and reads back areas, lit steps, box texts and colours. The last group opens the
 * whole editor, so that the same panel is driven by the engine, the learn hook and the settings
 * file. Parameter changes and colour picks take effect through posted messages, so a test pumps
 * the queue between the change and the check.
 */
#include "rows_test_support.h"
#include "editor_test_support.h"

#include "gui/rows/QelTrivexv2_SEQ_Row1PanelMain.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/settings/QelTrivexv2_Setting_SettingPanelMain.h"
#include "gui/settings/QelTrivexv2_Setting_SeqSettingPanel.h"

using namespace rowstest;

namespace
{
struct NoteRow : RowsTest
{
    // Each panel made by build() shares this object, so a test can raise its changed flag and see
    // which panel reacts. A panel meant to be independent needs a scale state of its own.
    std::shared_ptr<SharedScaleState> scale = std::make_shared<SharedScaleState>();
    // The playing step as the panel sees it. The light test feeds numbers and strings through it
    // without any engine.
    juce::Value step;

    // Parameters and tree properties that must be read during construction have to be set before
    // this call. The size gives the panel a first layout; tests that compare exact pixels set
    // their own size afterwards.
    std::unique_ptr<QelTrivexv2_SEQ_Row1PanelMain> build()
    {
        auto panel = std::make_unique<QelTrivexv2_SEQ_Row1PanelMain> (tree(), step, scale);
        panel->setSize (880, 182);
        return panel;
    }

    // Returns zero-based column indices in ascending order, so a window that wraps comes back
    // sorted and not in playing order.
    static std::vector<int> enabledSteps (QelTrivexv2_SEQ_Row1PanelMain& panel)
    {
        return stepsWhere ([&] (int k) { return panel.getStepColumn (k)->isEnabled(); });
    }
};

using R = juce::Rectangle<int>;
} // namespace

TEST_F (NoteRow, LayoutAt800By300)
{
    auto panel = build();
    panel->setSize (800, 300);
    auto& p = *panel;

    // The name is printed on failure, since a bare rectangle mismatch would not tell which area is
    // wrong.
    struct Case { const char* name; R actual, expected; };
    for (const auto& c : { Case { "header", p.headerArea, { 0, 0, 144, 300 } },
                           Case { "title", p.titleArea, { 57, 14, 35, 33 } },
                           Case { "power", p.powerArea, { 18, 17, 26, 26 } },
                           Case { "dir", p.dirArea, { 8, 63, 128, 30 } },
                           Case { "speedLabel", p.speedLabelArea, { 13, 109, 54, 25 } },
                           Case { "speed", p.speedArea, { 77, 109, 54, 25 } },
                           Case { "start", p.startArea, { 13, 152, 54, 25 } },
                           Case { "size", p.sizeArea, { 77, 152, 54, 25 } },
                           Case { "selector", p.selectorArea, { 14, 193, 116, 21 } },
                           Case { "tool", p.toolArea, { 4, 226, 135, 71 } },
                           Case { "colour", p.colourButtonArea, { 127, 9, 13, 13 } },
                           Case { "curve", p.curveArea, { 105, 17, 8, 27 } },
                           Case { "steps", p.stepArea, { 148, 2, 648, 296 } } })
        EXPECT_EQ (c.actual, c.expected) << c.name;

    // Columns are 40 wide on a pitch of 41, which leaves one pixel between neighbours. A light of
    // width 10 is centred over its column: 145 + (40 - 10) / 2 = 160 for the first one.
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ (p.columnAreas[(size_t) k], R (145 + 41 * k, 16, 40, 284)) << k;
        EXPECT_EQ (p.ledAreas[(size_t) k], R (160 + 41 * k, 7, 10, 7)) << k;
        EXPECT_EQ (p.getStepColumn (k)->getBounds(), p.columnAreas[(size_t) k]) << k;
        EXPECT_EQ (p.getStepLed (k).getBounds(), p.ledAreas[(size_t) k]) << k;
    }
    // The last column starts at 145 + 41 * 15 = 760 and ends at 800, flush with the panel. The
    // columns therefore reach past stepArea, which spans 148 to 796.
    EXPECT_EQ (p.columnAreas[15].getRight(), 800);
    EXPECT_EQ (p.getSpeedMenu().getBounds(), p.speedArea);
    EXPECT_EQ (p.getDirectionPanel()->getBounds(), p.dirArea);

    // A second layout at the same size changes nothing.
    const auto columns = p.columnAreas;
    const auto divider = p.dividerPath.getBounds();
    p.resized();
    EXPECT_EQ (p.columnAreas, columns);
    EXPECT_EQ (p.dividerPath.getBounds(), divider);
    // The separator is a vertical line, so its bounds have no width. It sits at x = 144, the right
    // edge of the header, over the full height.
    EXPECT_EQ (p.separatorPath.getBounds(), juce::Rectangle<float> (144.0f, 0.0f, 0.0f, 300.0f));
}

TEST_F (NoteRow, TinySizesKeepSizesAndGaps)
{
    auto panel = build();
    // The first element names its type so that the braces after it can be read as points. The
    // sizes include an empty panel and ones far smaller than the fixed gaps between the rows.
    for (auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 3, 2 }, { 12, 7 }, { 40, 3 } })
    {
        panel->setSize (size.x, size.y);
        auto& p = *panel;
        // Subtracting margins from a tiny panel could push a width or height below zero, so each
        // area is checked for being clamped.
        for (auto r : { p.headerArea, p.titleArea, p.powerArea, p.dirArea, p.speedArea, p.startArea, p.sizeArea,
                        p.selectorArea, p.toolArea, p.colourButtonArea, p.curveArea, p.stepArea })
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0) << size.toString() << " " << r.toString();
        for (int k = 0; k < 16; ++k)
        {
            EXPECT_GE (p.columnAreas[(size_t) k].getHeight(), 0);
            EXPECT_GE (p.ledAreas[(size_t) k].getWidth(), 0);
        }
        // The minimum gaps: direction row below the title, start row below speed.
        EXPECT_GE (p.dirArea.getY() - p.titleArea.getBottom(), 1) << size.toString();
        // The gap of one pixel holds even at height 0, where it cannot fit inside the panel.
        // Keeping the rows apart takes priority over keeping them within the bounds.
        EXPECT_GE (p.startArea.getY() - p.speedArea.getBottom(), 1) << size.toString();
        // No result is compared here. The step passes if painting gets through with empty or
        // nearly empty areas.
        paintToImage (p);
    }
}

TEST_F (NoteRow, StepWindowEnablesTheColumnsInside)
{
    // 0 / 0 equals the boxes' initial values: applied once at construction.
    automate (processor, "seqrow1_seqsize", 0.0f);
    auto panel = build();
    // The size parameter counts from zero: size 0 still means one step, here step 0.
    EXPECT_EQ (enabledSteps (*panel), std::vector<int> { 0 });

    // Start 14 with size 3 covers four steps, 14, 15, 16 and 17, and the last two wrap to 0 and 1.
    // The expected list is sorted, hence 0, 1, 14, 15.
    automate (processor, "seqrow1_seqstrt", 14.0f);
    automate (processor, "seqrow1_seqsize", 3.0f);
    qeltest::pumpPosted();
    EXPECT_EQ (enabledSteps (*panel), (std::vector<int> { 0, 1, 14, 15 }));

    // Size 15 means sixteen steps, so all columns are enabled wherever the window starts.
    automate (processor, "seqrow1_seqstrt", 7.0f);
    automate (processor, "seqrow1_seqsize", 15.0f);
    qeltest::pumpPosted();
    EXPECT_EQ (enabledSteps (*panel).size(), 16u);
}

TEST_F (NoteRow, LightsFollowTheStepValue)
{
    auto panel = build();

    // Each entry holds the value written, the steps that must be lit and that step's index, or -1
    // for none. Fractions are cut, so 7.9 lights step 7. Text is read as a leading integer, so
    // "12x" gives 12 and "abc" gives 0. A value of 16 lies past the last step and darkens the row
    // just as -1 does, and writing 15 twice leaves its light on.
    expectLightsFollow (step, *panel, {
        { 0, { 0 }, 0 },
        { 15, { 15 }, 15 },
        { 15, { 15 }, 15 },
        { -1, {}, -1 },
        { 4, { 4 }, 4 },
        { 16, {}, -1 },
        { 7.9, { 7 }, 7 },
        { "abc", { 0 }, 0 },
        { "", { 0 }, 0 },
        { "12x", { 12 }, 12 },
    });

    // A picked colour (opaque white is the int -1) never moves a light.
    auto& button = panel->getColourButton();
    // The pick is faked by writing both fields of the button and then pumping. White is the
    // telling choice because its int equals the "no step" value from the table: if it leaked into
    // the step value, the lights would go out.
    button.currentColour = juce::Colours::white;
    button.pickedValue = (int) juce::Colours::white.getARGB();
    qeltest::pumpPosted();
    EXPECT_EQ (panel->getBaseColour(), juce::Colours::white);
    EXPECT_EQ (litLeds (*panel), std::vector<int> { 9 });
}

TEST_F (NoteRow, BoxesShowAndWriteByPosition)
{
    auto panel = build();
    auto& curve = panel->getCurveMenu();
    auto& speed = panel->getSpeedMenu();
    EXPECT_EQ (curve.getNumItems(), 9);
    EXPECT_EQ (speed.getNumItems(), 24);
    EXPECT_EQ (speed.getText(), "1/16");

    // Item IDs are the parameter value plus one, because JUCE reserves ID 0 for "nothing
    // selected". Value 8 therefore selects ID 9. The curve box has nine items, so value 9 has no
    // item and must show as ID 0 with an empty text.
    struct Case { const char* id; juce::ComboBox* box; float value; juce::String text; int selectedId; };
    for (const auto& c : { Case { "seqrow1_clkcurv", &curve, 8.0f, "Curve8", 9 },
                           Case { "seqrow1_clkcurv", &curve, 0.0f, "-----", 1 },
                           Case { "seqrow1_clkcurv", &curve, 9.0f, "", 0 },
                           Case { "seqrow1_seqspd", &speed, 0.0f, "1/32", 1 },
                           Case { "seqrow1_seqspd", &speed, 23.0f, "16/1", 24 } })
    {
        automate (processor, c.id, c.value);
        qeltest::pumpPosted();
        EXPECT_EQ (c.box->getText(), c.text) << c.id << " " << c.value;
        EXPECT_EQ (c.box->getSelectedId(), c.selectedId) << c.id << " " << c.value;
        // Showing a value must not change it. Most of all, the out-of-range 9 has to stay 9 in the
        // parameter instead of being replaced by what the box can display.
        EXPECT_EQ (plain (processor, c.id), c.value) << "nothing written back";
    }
    // The placeholder is separate from the text: getText() stays empty for an unmatched value
    // while JUCE paints this string in the box.
    EXPECT_EQ (curve.getTextWhenNothingSelected(), "-----");

    // Now the other direction, from box to parameter. The curve box stands at ID 0 after the
    // table, so picking ID 9 is a real change and has to write 9 - 1 = 8.
    curve.setSelectedId (9, juce::sendNotificationSync);
    speed.setSelectedId (24, juce::sendNotificationSync);
    qeltest::pumpPosted();
    EXPECT_EQ (plain (processor, "seqrow1_clkcurv"), 8.0f);
    EXPECT_EQ (plain (processor, "seqrow1_seqspd"), 23.0f);

    // Header controls carry their parameter IDs.
    EXPECT_EQ (panel->getPowerButton().getComponentID(), "seqrow1_onoff");
    EXPECT_EQ (panel->getStartBox().getComponentID(), "seqrow1_seqstrt");
    EXPECT_EQ (panel->getSizeBox().getComponentID(), "seqrow1_seqsize");
    // The learn test further down identifies the clicked box by this component ID, so the ID has
    // to match the parameter's name exactly.
    EXPECT_EQ (speed.getComponentID(), "seqrow1_seqspd");
    EXPECT_EQ (panel->getStartBox().getName(), "Start ");

    // A single click must end at 0, which also shows that the row starts switched on.
    click (panel->getPowerButton());
    qeltest::pumpPosted();
    EXPECT_EQ (plain (processor, "seqrow1_onoff"), 0.0f);
}

TEST_F (NoteRow, ScaleChangeRefreshesOnlyItsOwnInstance)
{
    auto panel = build();
    auto otherScale = std::make_shared<SharedScaleState>();
    // Same tree and same step value but a different scale state, so the flag is the one thing that
    // separates the two panels.
    QelTrivexv2_SEQ_Row1PanelMain other (tree(), step, otherScale);

    // The columns name their pitches once after construction: let that pass.
    for (int k = 0; k < 16; ++k)
    {
        // The timers are stopped by hand so that a running timer later in the test can only come
        // from timerCallback(). The test does not pump messages after this, so a timer that gets
        // started is still running when it is checked.
        panel->getStepColumn (k)->stopTimer();
        other.getStepColumn (k)->stopTimer();
    }

    // With no change flagged, the callback must leave the column timers alone.
    panel->timerCallback();
    for (int k = 0; k < 16; ++k)
        EXPECT_FALSE (panel->getStepColumn (k)->isTimerRunning());

    // The other panel ticks first on purpose. If it consumed a flag that was not its own, the
    // right panel would miss the change on its next tick.
    scale->markChanged();
    other.timerCallback();
    EXPECT_TRUE (scale->changed.load()) << "the other instance leaves this flag alone";
    for (int k = 0; k < 16; ++k)
        EXPECT_FALSE (other.getStepColumn (k)->isTimerRunning()) << k;

    // The owning panel clears the flag and starts a timer of 50 ms in each column. Clearing it
    // keeps the next tick from starting the refresh again.
    panel->timerCallback();
    EXPECT_FALSE (scale->changed.load());
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_TRUE (panel->getStepColumn (k)->isTimerRunning()) << k;
        EXPECT_EQ (panel->getStepColumn (k)->getTimerInterval(), 50) << k;
    }
}

TEST_F (NoteRow, PickedColourReachesEveryPart)
{
    auto panel = build();
    const juce::Colour picked (0xffdb8063);
    auto& button = panel->getColourButton();
    button.currentColour = picked;
    button.pickedValue = (int) picked.getARGB();
    qeltest::pumpPosted();

    EXPECT_EQ (panel->getBaseColour(), picked);
    for (int k = 0; k < 16; ++k)
    {
        // A lit light is a brightened version of the picked colour, while the unlit shade is fixed
        // and must not take on the pick.
        EXPECT_EQ (panel->getStepLed (k).getOnColour(), picked.brighter (0.2f)) << k;
        EXPECT_EQ (panel->getStepLed (k).getOffColour(), juce::Colour (0xff181818)) << k;
        EXPECT_EQ (panel->getStepColumn (k)->getBaseColour(), picked) << k;
    }
    EXPECT_EQ (panel->getPowerButton().findColour (juce::TextButton::buttonOnColourId), picked.brighter (0.2f));
    EXPECT_EQ (panel->getPowerButton().findColour (juce::TextButton::textColourOnId), picked.brighter (0.35f));
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), picked.brighter (0.2f).withAlpha ((juce::uint8) 0xcc));
    EXPECT_EQ (panel->getDirectionPanel()->getBaseColour(), picked);
    // These two colours do not follow the pick. They are checked here to catch a change that would
    // tint the boxes as well.
    EXPECT_EQ (panel->getSpeedMenu().findColour (juce::ComboBox::textColourId), juce::Colour (0xffdddddd));
    EXPECT_EQ (panel->getSizeBox().findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0xffaaaaaa));
    EXPECT_EQ (panel->toolSelector->getBaseColour(), picked);
    // One tool panel is visible at a time, but the hidden ones must get the colour too, or
    // switching tools would bring up the old one.
    EXPECT_EQ (panel->rndPanel->getBaseColour(), picked);
    EXPECT_EQ (panel->setAllPanel->getBaseColour(), picked);
    EXPECT_EQ (panel->rotatePanel->getBaseColour(), picked);
}

TEST_F (NoteRow, TitleAndLinesPainted)
{
    auto panel = build();
    panel->setSize (800, 300);
    panel->setBaseColour (juce::Colour (0xff59bed2));
    const auto image = paintToImage (*panel);

    // The title box is filled in the section colour, brightened, at alpha 0xcc.
    const auto& t = panel->titleArea;
    // One pixel in from the corner keeps the sample on the fill, away from the centre of the
    // title. An alpha near 0xcc also shows that the panel paints nothing opaque behind the box.
    const auto corner = image.getPixelAt (t.getX() + 1, t.getY() + 1);
    const auto expected = juce::Colour (0xff59bed2).brighter (0.2f);
    // The fill is translucent and passes through 8-bit premultiplied pixels, so a channel can come
    // back off by a few units.
    EXPECT_NEAR (corner.getRed(), expected.getRed(), 3);
    EXPECT_NEAR (corner.getGreen(), expected.getGreen(), 3);
    EXPECT_NEAR (corner.getAlpha(), 0xcc, 3);
    // "SEQ1" in dark text somewhere in the box.
    bool darkText = false;
    // The fill's strongest channel is at least 0xd2, a brightness of about 0.82, so a pixel below
    // 0.3 cannot be plain fill.
    for (int x = t.getX(); x < t.getRight(); ++x)
        for (int y = t.getY(); y < t.getBottom(); ++y)
            darkText = darkText || image.getPixelAt (x, y).getBrightness() < 0.3f;
    EXPECT_TRUE (darkText);
}

TEST_F (NoteRow, ToolSelectorTakesTheStoredChoice)
{
    struct Case { juce::var stored; int tool; };
    for (const auto& c : { Case { 2, 2 }, Case { "1", 1 }, Case { "abc", 0 }, Case { 7, 0 }, Case { -1, 0 } })
    {
        // The choice is stored before the panel is built because the selector reads it during
        // construction. Numbers and numeric strings from 0 to 2 are accepted; 7, -1 and "abc" all
        // fall back to tool 0.
        tree().state.setProperty ("ui_seq1_bottompanel", c.stored, nullptr);
        auto panel = build();
        ASSERT_NE (panel->toolSelector, nullptr);
        EXPECT_EQ (panel->toolSelector->selectedTool, c.tool) << c.stored.toString();
        EXPECT_TRUE (panel->toolSelector->getToolButton (c.tool).getToggleState()) << c.stored.toString();
        EXPECT_EQ (panel->toolSelector->getBounds(), panel->selectorArea);
    }

    // One tool panel at a time, switched by the selector.
    tree().state.setProperty ("ui_seq1_bottompanel", 0, nullptr);
    auto panel = build();
    // Lists the visible tools by index and checks along the way that hidden tools are disabled as
    // well and that all three share one area. The casts give the three panel classes a common
    // pointer type for the list.
    auto shown = [&panel]
    {
        std::vector<int> v;
        int k = 0;
        for (juce::Component* tool : { static_cast<juce::Component*> (panel->rndPanel.get()),
                                       static_cast<juce::Component*> (panel->setAllPanel.get()),
                                       static_cast<juce::Component*> (panel->rotatePanel.get()) })
        {
            EXPECT_EQ (tool->isVisible(), tool->isEnabled()) << k;
            if (tool->isVisible())
                v.push_back (k);
            EXPECT_EQ (tool->getBounds(), panel->toolArea);
            ++k;
        }
        return v;
    };
    EXPECT_EQ (shown(), std::vector<int> { 0 });
    // Starting from tool 0, each click here picks a different tool. The switch happens within the
    // click, so no pumping is needed before looking.
    for (int k : { 2, 1, 0 })
    {
        click (panel->toolSelector->getToolButton (k));
        EXPECT_EQ (shown(), std::vector<int> { k });
    }
}

//==============================================================================
using NoteRowInEditor = EditorTestBase;

TEST_F (NoteRowInEditor, ColourReachesSettingsPanelAndFile)
{
    auto editor = openEditor();
    auto* main = editor->getMainComponent();
    auto& panel = *main->seq1Panel;

    const juce::Colour picked (0xff78d483);
    auto& button = panel.getColourButton();
    button.currentColour = picked;
    button.pickedValue = (int) picked.getARGB();
    qeltest::pumpPosted();

    EXPECT_EQ (panel.getBaseColour(), picked);
    // The pick has to travel up from the row and down again into the matching settings panel.
    EXPECT_EQ (main->settingsPanel->seqSettingPanel->seq1Panel->getBaseColour(), picked);
    // The settings entry is the colour as eight hex digits, alpha first and without a prefix.
    EXPECT_EQ (settingsEntries()["color_seq1"], "ff78d483");
}

TEST_F (NoteRowInEditor, LearnClickOnTheSpeedBoxOpensTheLearnMenuOnly)
{
    auto editor = openEditor();
    auto& speed = editor->getMainComponent()->seq1Panel->getSpeedMenu();
    ASSERT_NE (dynamic_cast<QelLearnSafeComboBox*> (&speed), nullptr);

    juce::String learnt;
    // The hook is replaced by a recorder, so no real menu opens. It keeps the ID of the component
    // that was pressed.
    editor->openMidiLearnMenu = [&] (const juce::MouseEvent& e, juce::Rectangle<int>) {
        learnt = e.eventComponent != nullptr ? e.eventComponent->getComponentID() : juce::String();
    };

    const auto before = plain (*processor, "seqrow1_seqspd");
    // Both learn gestures are tried. JUCE treats ctrl with the left button as a popup click on
    // macOS but as a plain left click elsewhere, so the box has to recognise that gesture itself
    // to keep its list closed.
    for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                       juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier) })
    {
        // Cleared on each pass so that the second gesture cannot succeed on the ID left by the
        // first.
        learnt = {};
        const auto centre = speed.getLocalBounds().getCentre().toFloat();
        const auto e = mouseEvent (speed, centre, mods, centre);
        // The press is handed to the editor and then to the box by direct calls, with the box as
        // the event's component in both.
        editor->mouseDown (e);
        speed.mouseDown (e);
        speed.mouseUp (mouseEvent (speed, centre, mods.withoutMouseButtons(), centre));
        qeltest::pumpPosted();
        EXPECT_EQ (learnt, "seqrow1_seqspd");
        EXPECT_FALSE (speed.isPopupActive());
    }
    EXPECT_EQ (plain (*processor, "seqrow1_seqspd"), before);
}

TEST_F (NoteRowInEditor, LightsFollowTheEngineAndColumnsSitInTheWindow)
{
    auto editor = openEditor();
    auto& panel = *editor->getMainComponent()->seq1Panel;
    EXPECT_GT (panel.getStepColumn (15)->getWidth(), 0);
    EXPECT_TRUE (panel.getStepColumn (15)->isShowing() || panel.getStepColumn (15)->isVisible());

    // Covers a move to the next step, a stop at -1, where no index matches and all lights must be
    // dark, and a restart at step 0.
    for (int played : { 5, 6, -1, 0 })
    {
        processor->engine->getRow (0)->currentStep = played;   // as the audio thread writes it
        // The lights catch up some time after the write, so the test waits for the full pattern.
        // The loop below repeats the comparison to name the step and the played value if the wait
        // ran out.
        qeltest::pumpUntil ([&] {
            for (int k = 0; k < 16; ++k)
                if (panel.getStepLed (k).isOn() != (k == played))
                    return false;
            return true;
        });
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ (panel.getStepLed (k).isOn(), k == played) << played << " " << k;
    }
}
