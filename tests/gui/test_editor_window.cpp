/*
 * Checks the editor window: where its bands lie, which sizes it allows, and when its size, scale
 * and other settings are written. The tests put values into the processor's settings, open an
 * editor that reads them, then resize it, switch its mode or close it. The delay before a size is
 * stored is skipped by calling timerCallback (0) directly. What was saved is read back from the
 * settings file, which closing the editor writes as well. PointerButton plays the user's hand,
 * since the editor tells a drag from a size imposed by the system through the pointer button.
 */
#include "editor_test_support.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/QelTrivexv2_CenterPanelMain.h"
#include "gui/settings/QelTrivexv2_Setting_SettingPanelMain.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1PanelMain.h"

#include <cmath>

namespace
{
using Rect = juce::Rectangle<int>;
using EditorWindow = EditorTestBase;

// The scale and mode are the input; the rest is what the opened editor must report for them.
struct LayoutCase
{
    float scale;
    bool compact;
    int width, height;
    Rect main, bottom, title, topBar, infoIcon, helpLine;
    float divider;
};
} // namespace

TEST_F (EditorWindow, BandsFollowTheWorkedLayouts)
{
    // The main area starts where the top band ends and the bottom strip closes the height: 24 +
    // 459 + 21 = 504, and 24 + 239 + 20 = 283 in compact mode. Scale 2 is not the first case
    // doubled, because positions become whole pixels after scaling: the main area is 917 high, not
    // 918, and the strip 43, not 42.
    const LayoutCase cases[] {
        { 1.0f, false, 880, 504, { 0, 24, 880, 459 }, { 0, 483, 880, 21 }, { 11, 2, 858, 18 },
          { 125, 3, 594, 16 }, { 3, 486, 15, 15 }, { 25, 488, 591, 11 }, 1.26f },
        { 1.0f, true, 880, 283, { 0, 24, 880, 239 }, { 0, 263, 880, 20 }, { 11, 2, 858, 18 },
          { 125, 2, 594, 18 }, { 3, 266, 14, 14 }, { 24, 268, 592, 10 }, 1.1f },
        { 2.0f, false, 1760, 1008, { 0, 48, 1760, 917 }, { 0, 965, 1760, 43 }, { 23, 5, 1714, 36 },
          { 252, 8, 1186, 30 }, { 6, 971, 31, 31 }, { 51, 975, 1181, 23 }, 2.52f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // Both settings must be in place before the editor opens, as it takes its first size from
        // them.
        processor->settings.setWindowScaleFactor (c.scale);
        processor->settings.setWindowMode (c.compact);
        auto editor = openEditor();

        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_EQ (editor->getMainArea(), c.main);
        EXPECT_EQ (editor->getBottomStrip(), c.bottom);
        EXPECT_EQ (editor->getTitleArea(), c.title);
        EXPECT_EQ (editor->getTopBarArea(), c.topBar);
        EXPECT_EQ (editor->getInfoIconArea(), c.infoIcon);
        EXPECT_EQ (editor->getHelpLineArea(), c.helpLine);
        EXPECT_FLOAT_EQ (editor->getDividerThickness(), c.divider);
        // The reported areas are not enough: the components must really lie there.
        EXPECT_EQ (editor->getMainComponent()->getBounds(), c.main);
        EXPECT_EQ (editor->getTopBar()->getBounds(), c.topBar);
    }
}

TEST_F (EditorWindow, TitleFontIs10PointsAtScaleOneInEitherSkin)
{
    for (int skin : { 0, 1 })
    {
        processor->settings.setSkinTheme (skin);
        auto editor = openEditor();
        EXPECT_EQ (editor->getTitleFontHeight(), 10) << skin;
    }
}

TEST_F (EditorWindow, ATinyWindowGivesNoNegativeSizes)
{
    auto editor = openEditor();
    // setSize goes past the resize limits, so the layout meets sizes that a user could not drag
    // to, such as 0 x 0.
    for (auto [w, h] : { std::pair { 1, 1 }, { 0, 0 }, { 30, 5 }, { 3, 200 } })
    {
        editor->setSize (w, h);
        for (auto r : { editor->getMainArea(), editor->getBottomStrip(), editor->getTitleArea(),
                        editor->getTopBarArea(), editor->getInfoIconArea(), editor->getHelpLineArea() })
        {
            EXPECT_GE (r.getWidth(), 0) << w << "x" << h;
            EXPECT_GE (r.getHeight(), 0) << w << "x" << h;
        }
        for (auto* child : editor->getTopBar()->getChildren())
            EXPECT_GE (child->getHeight(), 0);
    }
}

TEST_F (EditorWindow, ResizeLimitsAndRatioFollowTheWindowMode)
{
    processor->settings.setWindowScaleFactor (1.5f);
    auto editor = openEditor();
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);

    EXPECT_TRUE (editor->isResizable());
    // 1.5 x 880 = 1320 and 1.5 x 504 = 756.
    EXPECT_EQ (editor->getWidth(), 1320);
    EXPECT_EQ (editor->getHeight(), 756);
    // The rectangle just carries four numbers for one comparison: smallest width and height, then
    // largest. They are 880 x 504 at scales 0.4 and 8, cut to whole pixels: 0.4 x 504 = 201.6
    // gives 201.
    EXPECT_EQ (Rect (limits->getMinimumWidth(), limits->getMinimumHeight(), limits->getMaximumWidth(), limits->getMaximumHeight()),
               Rect (352, 201, 7040, 4032));
    // The ratio is that of the unscaled window, 880 / 504; in compact mode it is 880 / 283.
    EXPECT_NEAR (limits->getFixedAspectRatio(), 1.7460318, 1e-6);

    // Changing the setting does not touch the open window; applyWindowMode carries it over.
    processor->settings.setWindowMode (true);
    editor->applyWindowMode();
    EXPECT_EQ (editor->getWidth(), 1320) << "a mode switch keeps the width";
    // 424.5 is cut to 424, not rounded up.
    EXPECT_EQ (editor->getHeight(), (int) (1.5f * 283.0f));
    EXPECT_EQ (Rect (limits->getMinimumWidth(), limits->getMinimumHeight(), limits->getMaximumWidth(), limits->getMaximumHeight()),
               Rect (352, 113, 7040, 2264));
    EXPECT_NEAR (limits->getFixedAspectRatio(), 3.1095407, 1e-6);
    // The mode has to reach the main component, its settings panel and the state of the button
    // there.
    EXPECT_TRUE (editor->getMainComponent()->compactMode);
    EXPECT_TRUE (editor->getMainComponent()->settingsPanel->compactMode);
    EXPECT_TRUE (editor->getMainComponent()->settingsPanel->minMaxButton->getToggleState());

    processor->settings.setWindowMode (false);
    editor->applyWindowMode();
    EXPECT_EQ (editor->getHeight(), 756);
}

TEST_F (EditorWindow, WithoutTheCornerResizerTheWindowStaysFixedAndStoresNothing)
{
    processor->settings.setResizeCornerOn (false);
    auto editor = openEditor();
    EXPECT_FALSE (editor->isResizable());

    processor->settings.setWindowMode (true);
    editor->applyWindowMode();
    EXPECT_FALSE (editor->isResizable()) << "a mode change does not make it resizable";

    // Neither the resize nor the timer step that follows may store anything. This test sets no
    // width, so 838 is simply the value from before the resize.
    editor->setSize (1000, 300);
    editor->timerCallback (0);
    EXPECT_EQ (processor->settings.windowWidth(), 838);
    EXPECT_FLOAT_EQ (processor->settings.windowScaleFactor(), 1.0f);
    // Checked while the editor is still open, because closing it saves the settings.
    EXPECT_FALSE (folders.settingsFile().exists());
}

TEST_F (EditorWindow, OpensInCompactModeAtScaleOne)
{
    processor->settings.setWindowMode (true);
    auto editor = openEditor();
    EXPECT_EQ (editor->getWidth(), 880);
    // Compact mode takes its height away from the centre panel, which is hidden.
    EXPECT_EQ (editor->getHeight(), 283);
    EXPECT_TRUE (editor->getMainComponent()->compactMode);
    EXPECT_FALSE (editor->getMainComponent()->centrePanel->isVisible());
}

// The scale a window opens at on a display area: the stored one when it fits,
// else the largest whose truncated size fits, never below the smallest.
TEST (EditorOpeningScale, AStoredScaleTooBigForTheAreaGivesTheLargestThatFits)
{
    using E = Qeltrivexv2AudioProcessorEditor;
    // The area is w by h; expected is the scale to open at.
    struct Case { float stored; bool compact; int w, h; float expected; };
    // The tighter side decides. On 1600 x 1000 the width allows 1600 / 880 = 1.818, at which the
    // height is 916 and fits. On 1600 x 900 that would be too high, so 900 / 504 = 1.786 wins.
    // Empty and negative areas end at the lower limit of 0.4.
    const Case cases[] {
        { 1.0f, false, 1600, 1000, 1.0f },        // fits: unchanged
        { 8.0f, false, 1600, 1000, 1600.0f / 880.0f },
        { 8.0f, false, 1600, 900, 900.0f / 504.0f },   // the height decides
        { 8.0f, true, 1600, 1000, 1600.0f / 880.0f },  // compact: only the width
        { 8.0f, true, 3000, 500, 500.0f / 283.0f },
        { 2.0f, false, 1760, 1008, 2.0f },        // exactly the area
        { 2.0f, false, 1759, 1008, 1759.0f / 880.0f },
        { 8.0f, false, 200, 100, 0.4f },          // a tiny display: the smallest window
        { 8.0f, false, 0, 0, 0.4f },
        { 0.5f, false, -10, -10, 0.4f },
    };
    for (const auto& c : cases)
    {
        const float s = E::scaleFittingArea (c.stored, c.compact, c.w, c.h);
        EXPECT_NEAR (s, c.expected, 1.0e-6f) << c.stored << " on " << c.w << "x" << c.h;
        // At 0.4 the window may be larger than the area, 352 x 201 on 200 x 100 for instance, so
        // fitting is not asked for there.
        if (c.expected > 0.4f)
        {
            EXPECT_LE (E::widthForScale (s), c.w);
            EXPECT_LE (E::heightForScale (s, c.compact), c.h);
            // One side must come within a pixel of its bound, the area or the stored size,
            // whichever is smaller. The pixel allows for truncation, when the float scale lands
            // just below the exact quotient.
            EXPECT_TRUE (E::widthForScale (s) + 1 >= juce::jmin (c.w, E::widthForScale (c.stored))
                         || E::heightForScale (s, c.compact) + 1 >= juce::jmin (c.h, E::heightForScale (c.stored, c.compact)))
                << "as large as fits";
        }
    }
}

// Off-screen nothing is fitted: the window keeps the stored scale until it shows.
TEST_F (EditorWindow, OffScreenTheStoredScaleIsKept)
{
    // 8 x 880 = 7040 and 8 x 504 = 4032: the full stored size, however small the display is.
    processor->settings.setWindowScaleFactor (8.0f);
    auto editor = openEditor();
    EXPECT_EQ (editor->getWidth(), 7040);
    EXPECT_EQ (editor->getHeight(), 4032);
}

namespace
{
// Stands in for the window system's answer to "is a pointer button held?".
struct PointerButton
{
    bool held = false;
    // Initialised before the constructor body replaces the query, so this is the real one.
    Qeltrivexv2AudioProcessorEditor::PointerButtonQuery saved = Qeltrivexv2AudioProcessorEditor::pointerButtonHeld();
    // The query is shared by all editors and now points into this object. Declare it before the
    // editor, so that it outlives the editor, which may ask while closing.
    PointerButton() { Qeltrivexv2AudioProcessorEditor::pointerButtonHeld() = [this] { return held; }; }
    // Puts the real query back for the tests that follow.
    ~PointerButton() { Qeltrivexv2AudioProcessorEditor::pointerButtonHeld() = saved; }
};
} // namespace

TEST_F (EditorWindow, AfterADragTheSizeAndTheTruncatedScaleAreStored)
{
    PointerButton button;
    processor->settings.setWindowScaleFactor (0.77f);
    auto editor = openEditor();
    // 0.77 x 880 = 677.6 is cut to 677. Working back gives 677 / 880 = 0.7693182, so storing on
    // opening would change the user's scale a little without any resize.
    EXPECT_EQ (editor->getWidth(), 677);
    editor->timerCallback (0);
    EXPECT_FLOAT_EQ (processor->settings.windowScaleFactor(), 0.77f) << "opening is no resize of the user's";

    // The corner dragged: the sizes come while the button is held, the last
    // one may come after it was let go.
    button.held = true;
    // This size starts the drag. The next comes with the button up and must still count as part of
    // it, since the timer has not fired yet.
    editor->setBoundsConstrained ({ 0, 0, 700, 400 });
    button.held = false;
    editor->setBoundsConstrained ({ 0, 0, 677, 388 });
    EXPECT_TRUE (editor->isTimerRunning (0));
    // Does the storing at once instead of waiting, and stops the timer.
    editor->timerCallback (0);
    EXPECT_FALSE (editor->isTimerRunning (0));
    EXPECT_FLOAT_EQ (processor->settings.windowScaleFactor(), 0.7693182f);
    EXPECT_EQ (processor->settings.windowWidth(), 677);
    EXPECT_EQ (processor->settings.windowHeight(), 388);

    // Read from the file, which shows that the timer step saved as well as changing the settings
    // in memory.
    auto entries = settingsEntries();
    EXPECT_EQ (entries["window_width"], "677");
    EXPECT_NEAR (entries["window_scalefactor"].getDoubleValue(), 0.7693182, 1e-6);

    // A scale that is not a number counts as different.
    processor->settings.setWindowScaleFactor (std::nanf (""));
    button.held = true;
    // One pixel of height makes a resize while the width stays 677, so the scale comes out as
    // before. Comparisons by size with a NaN are false, so a plain test for a large enough
    // difference would take it as unchanged and leave it there.
    editor->setSize (editor->getWidth(), editor->getHeight() + 1);
    editor->timerCallback (0);
    EXPECT_FLOAT_EQ (processor->settings.windowScaleFactor(), 0.7693182f);

    // Closed within the timer's 300 ms of a drag: the size is kept all the same.
    editor->setBoundsConstrained ({ 0, 0, 1760, 1008 });
    // No timer call here: closing has to store the pending size itself, 1760 / 880 = 2.
    editor.reset();
    EXPECT_NEAR (settingsEntries()["window_scalefactor"].getDoubleValue(), 2.0, 1e-6);
    EXPECT_EQ (settingsEntries()["window_width"], "1760");
}

// While the window opens, a window system or host may first give it sizes of
// its own (a frame of 128 x 128, a size at another display scale), then the
// editor's. A quit at any of those moments keeps the stored size and scale.
TEST_F (EditorWindow, SizesImposedWhileTheWindowOpensAreNeverStored)
{
    // The button stays up throughout, which marks the sizes below as not the user's.
    PointerButton button;
    struct Case { float stored; std::vector<Rect> given; };
    const Case cases[] {
        { 1.0f, { { 0, 0, 120, 94 }, { 0, 0, 874, 498 }, { 0, 0, 880, 504 } } },
        { 1.0f, { { 0, 0, 584, 324 }, { 0, 0, 880, 504 } } },      // the scale-1 frame on a display of 1.5
        { 0.77f, { { 0, 0, 677, 387 }, { 0, 0, 120, 94 }, { 0, 0, 677, 388 } } },
        { 2.0f, { { 0, 0, 2000, 2000 }, { 0, 0, 1760, 1008 } } },
    };

    // Three given sizes make four passes: closing before the first one and after each of them.
    for (const auto& c : cases)
        for (size_t quitAfter = 0; quitAfter <= c.given.size(); ++quitAfter)
        {
            SCOPED_TRACE (juce::String (c.stored) + ", quit after " + juce::String ((int) quitAfter) + " sizes");
            // A new processor per pass, so that nothing in memory carries over. The editor of the
            // pass before is closed by now and no longer refers to the old one.
            processor = std::make_unique<Qeltrivexv2AudioProcessor>();
            processor->settings.setWindowScaleFactor (c.stored);
            // 838 x 497 matches none of the given sizes, so a stored one would show up in the
            // file.
            processor->settings.setWindowWidth (838);
            processor->settings.setWindowHeight (497);
            processor->saveGlobalSettings();

            auto editor = openEditor();
            editor->timerCallback (0);
            for (size_t k = 0; k < quitAfter; ++k)
            {
                editor->setBoundsConstrained (c.given[k]);
                editor->timerCallback (0);     // each size held longer than the timer
            }
            editor.reset();

            // Closing saves too, so the file is read after it; the settings in memory must agree.
            auto entries = settingsEntries();
            EXPECT_FLOAT_EQ (entries["window_scalefactor"].getFloatValue(), c.stored);
            EXPECT_EQ (entries["window_width"], "838");
            EXPECT_EQ (entries["window_height"], "497");
            EXPECT_FLOAT_EQ (processor->settings.windowScaleFactor(), c.stored);
        }
}

// The menu's sizes and Reset Window Size are the user's own.
TEST_F (EditorWindow, SizesPickedFromTheMenuAreStored)
{
    processor->settings.setWindowScaleFactor (1.5f);
    auto editor = openEditor();

    // 0.7 x 880 = 616. The command counts as the user's choice with no pointer button involved.
    editor->handleMainMenuResult (QelMainMenuHandler::cmdResizeFirst + 2);   // 0.7
    editor->timerCallback (0);
    EXPECT_EQ (settingsEntries()["window_width"], "616");
    EXPECT_NEAR (settingsEntries()["window_scalefactor"].getDoubleValue(), 0.7, 1e-6);

    editor->handleMainMenuResult (QelMainMenuHandler::cmdResetWindowSize);
    // Closed without a timer call, so the reset size must be stored on the way out.
    editor.reset();
    EXPECT_EQ (settingsEntries()["window_width"], "880");
    EXPECT_EQ (settingsEntries()["window_height"], "504");
    EXPECT_FLOAT_EQ (settingsEntries()["window_scalefactor"].getFloatValue(), 1.0f);
}

TEST_F (EditorWindow, ViewStateKeysSkipEmptyKeysAndUnchangedValues)
{
    auto editor = openEditor();
    auto& state = processor->valueTreeState->state;

    // Counts the changes that listeners of the tree see; setting a property to the value it has
    // must not add one.
    struct Counter : juce::ValueTree::Listener
    {
        int changes = 0;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    } counter;
    state.addListener (&counter);

    const auto before = state.getNumProperties();
    // An empty key must leave no property behind. The final count of 1 covers this call too.
    editor->setUiStateProperty ({}, 3);
    EXPECT_EQ (state.getNumProperties(), before);

    editor->setUiStateProperty ("ui_centerpanel", 2);
    EXPECT_EQ ((int) state.getProperty ("ui_centerpanel"), 2);
    editor->setUiStateProperty ("ui_centerpanel", 2);
    EXPECT_EQ (counter.changes, 1);
    // The tree belongs to the processor and outlives this local listener, so it must let go of it
    // here.
    state.removeListener (&counter);
}

TEST_F (EditorWindow, ThemeColoursAreSavedOnlyWhenTheTextChanges)
{
    auto editor = openEditor();
    // The same text again must not cause a save, so no file appears.
    editor->setThemeColour (1, processor->settings.sectionColour (1));
    EXPECT_FALSE (folders.settingsFile().exists());

    editor->setThemeColour (1, "ff102030");
    EXPECT_EQ (processor->settings.sectionColour (1), "ff102030");
    // Index 1 is saved under the key with 2: indices count from 0, the keys from 1.
    EXPECT_EQ (settingsEntries()["color_seq2"], "ff102030");
}

TEST_F (EditorWindow, OffScreenTheOnlyRendererIsOpenGL)
{
    auto editor = openEditor();
    EXPECT_EQ (editor->getRenderingEngines(), juce::StringArray { "OpenGL Renderer" });
    // The list has one entry, so 5 lies outside it and must attach nothing.
    editor->setRenderingEngine (5);
    EXPECT_FALSE (editor->isOpenGLAttached());
}

TEST_F (EditorWindow, ClosingSavesTheSettingsBeforeAnyChildGoes)
{
    auto editor = openEditor();
    // Changed in memory only. A 1 in the file can therefore come from nothing but the save on
    // closing.
    processor->settings.setSkinTheme (1);

    // Looks into the settings file as each child of the editor is deleted.
    struct Watcher : juce::ComponentListener
    {
        ScopedSettingsFolders& folders;
        juce::StringArray skinsSeen;
        explicit Watcher (ScopedSettingsFolders& f) : folders (f) {}

        void componentBeingDeleted (juce::Component& c) override
        {
            // Leaves the component's listener list during the callback, since this is the last
            // call wanted from it.
            c.removeComponentListener (this);
            // Stays "none" if the file or the entry is missing, which makes the comparison with
            // "1" fail.
            juce::String skin = "none";
            if (auto xml = juce::parseXML (folders.settingsFile()))
                for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                    if (e->getStringAttribute ("name") == "skintheme")
                        skin = e->getStringAttribute ("val");
            skinsSeen.add (skin);
        }
    } watcher (folders);

    for (auto* child : editor->getChildren())
        child->addComponentListener (&watcher);
    // Counted before closing. Without this number the loop at the end would also pass if no child
    // had reported.
    const int children = editor->getNumChildComponents();

    editor.reset();
    EXPECT_EQ (watcher.skinsSeen.size(), children);
    for (auto& skin : watcher.skinsSeen)
        EXPECT_EQ (skin, "1");
}

TEST_F (EditorWindow, EachRowEditIsOneUndoStep)
{
    auto editor = openEditor();
    // Reads the value from the tree, where undo acts, rather than from a control.
    auto stored = [&] {
        return (double) processor->valueTreeState->state.getChildWithProperty ("id", "seqrow1_stp_vel1").getProperty ("value");
    };
    const double before = stored();

    editor->setAllSteps (0, 3, 0.2f);
    const double first = stored();
    editor->setAllSteps (0, 3, 0.9f);
    // The three values must differ, or the undo checks below would prove nothing.
    ASSERT_NE (stored(), first);
    ASSERT_NE (first, before);

    // If both edits had shared one transaction, this undo would go straight back to the first
    // value.
    processor->undoManager.undo();
    EXPECT_DOUBLE_EQ (stored(), first);
    processor->undoManager.undo();
    EXPECT_DOUBLE_EQ (stored(), before);
}
