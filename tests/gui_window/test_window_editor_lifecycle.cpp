#include <gtest/gtest.h>

#include "../support/MessagePump.h"
#include "../support/PersistenceSupport.h"
#include "../support/PlayingAudioThread.h"
#include "../support/SanitizerBuild.h"
#include "window_test_support.h"
#include "gui/shell/Qeltrivexv2AudioProcessorEditor.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/QelGuiSharedResources.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1PanelMain.h"
#include "gui/modulation/QelStepLfo_Main.h"

#include <atomic>
#include <fstream>
#include <iostream>
#include <set>

// The editor in a real window while the sequencer plays from an audio thread
// of its own, as a musician uses it in a host: opened and closed many times,
// two instances side by side, closed while a menu, dialog or pop-up is open,
// resized across its whole range, switched to OpenGL and back. Any JUCE
// assertion fails the test (Debug builds log them through juce::Logger).
namespace
{
using Editor = Qeltrivexv2AudioProcessorEditor;

constexpr bool underAddressSanitizer = QEL_UNDER_ADDRESS_SANITIZER;

// Resident memory of this process in kB.
long residentKb()
{
    std::ifstream status ("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
    {
        if (key == "VmRSS:")
        {
            status >> value;
            return value;
        }
        status.ignore (1 << 16, '\n');
    }
    return 0;
}

// Counts JUCE assertions from any thread; the test checks the count at its end.
struct AssertionCounter : juce::Logger
{
    AssertionCounter() { juce::Logger::setCurrentLogger (this); }
    ~AssertionCounter() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        if (! message.startsWith ("JUCE Assertion failure"))
            return;
        const juce::ScopedLock lock (mutex);
        messages.add (message);
    }

    juce::StringArray taken()
    {
        const juce::ScopedLock lock (mutex);
        return std::exchange (messages, {});
    }

    juce::CriticalSection mutex;
    juce::StringArray messages;
};

template <typename T>
T* findDescendant (juce::Component& root, const std::function<bool (T&)>& matches = {})
{
    for (auto* child : root.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child); t != nullptr && (! matches || matches (*t)))
            return t;
        if (auto* found = findDescendant<T> (*child, matches))
            return found;
    }
    return nullptr;
}

template <typename T>
T* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* t = dynamic_cast<T*> (desktop.getComponent (i)))
            return t;
        if (auto* t = findDescendant<T> (*desktop.getComponent (i)))
            return t;
    }
    return nullptr;
}

juce::Component* topModal() { return juce::ModalComponentManager::getInstance()->getModalComponent (0); }

// Closes whatever a test left open: menus, alerts, choosers, call-out boxes.
void dismissEverything()
{
    juce::PopupMenu::dismissAllActiveMenus();
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    qeltest::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    qeltest::pumpPosted();   // the dismissed ones' callbacks and deletions
}

// A plain top-level window holding the editor and following its size, as a
// host shows it: the frame and title bar around it are the host's, not the
// framework's. (On X11 the framework closes an open call-out box or menu on
// any configure event of a window with its own native title bar, as if that
// title bar were dragged; such an event from the window's own opening, handled
// late, closed a picker the test had just opened.)
struct HostWindow : juce::Component
{
    // Counts the paints of the window over the editor's top-left pixel: a real
    // window paints from the server's exposures and the framework's own
    // repaint timer, which tell nobody when they have run.
    struct PaintProbe : juce::Component
    {
        PaintProbe() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    };

    explicit HostWindow (juce::Component& content) : editor (content)
    {
        addAndMakeVisible (editor);
        addAndMakeVisible (probe);
        probe.setBounds (0, 0, 1, 1);
        setSize (editor.getWidth(), editor.getHeight());
        setWantsKeyboardFocus (true);
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
        // Active, as a host's window is: a menu of a process without focus closes at once.
        toFront (true);
    }
    ~HostWindow() override { removeChildComponent (&editor); }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == &editor)
            setSize (editor.getWidth(), editor.getHeight());
    }

    juce::Component& editor;
    PaintProbe probe;
};

// One plug-in instance: its processor playing from its own thread, and its
// editor in a window while open.
struct Instance
{
    Qeltrivexv2AudioProcessor processor;
    PlayingAudioThread audio { processor };
    std::unique_ptr<Editor> editor;
    std::unique_ptr<HostWindow> window;

    Editor& open()
    {
        editor.reset (dynamic_cast<Editor*> (processor.createEditorIfNeeded()));
        window = std::make_unique<HostWindow> (*editor);
        EXPECT_TRUE (qeltest::pumpUntil ([this] { return editor->isShowing() && windowtest::isMapped (*window); }))
            << "the window was not mapped";
        return *editor;
    }

    void close()
    {
        window.reset();
        // As a host's wrapper does before it deletes the editor.
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    ~Instance()
    {
        close();
        audio.stop();
    }
};

// The SEQ1 step light that is lit, or -1.
int litStep (Editor& editor)
{
    auto& row = *editor.getMainComponent()->seq1Panel;
    for (int i = 0; i < 16; ++i)
        if (row.getStepLed (i).isOn())
            return i;
    return -1;
}

// How many different SEQ1 steps light up within the time, watched until
// `enough` have (then the time need not run out). The time is counted in
// 10 ms turns of the message loop: on a loaded machine a turn that delivers
// a long paint lasts longer, and the lights still get as many turns.
int stepsLitWithin (Editor& editor, int ms, int enough)
{
    std::set<int> seen;
    const auto sawEnough = [&]
    {
        if (const int s = litStep (editor); s >= 0)
            seen.insert (s);
        return (int) seen.size() >= enough;
    };
    for (int turn = 0; turn < ms / 10 && ! sawEnough(); ++turn)
        qeltest::pumpUntil (sawEnough, 10);
    return (int) seen.size();
}

class EditorLifecycle : public ::testing::Test
{
protected:
    void TearDown() override
    {
        dismissEverything();
        const auto assertions = asserts.taken();
        EXPECT_TRUE (assertions.isEmpty()) << assertions.joinIntoString ("\n");
    }

    ScopedSettingsFolders folders;
    AssertionCounter asserts;
};
} // namespace

TEST_F (EditorLifecycle, OpensAndCloses200TimesWhilePlayingWithSteadyMemory)
{
    Instance plugin;
    plugin.audio.start();

    long memoryAfterWarmUp = 0;
    const auto blocksBefore = plugin.audio.blocksPlayed();

    for (int i = 0; i < 200; ++i)
    {
        // Every fifth window stays open a while on purpose, so it is painted
        // and its timers run (a paint costs more than the rest of the cycle
        // in a Debug build).
        plugin.open();
        if (i % 5 == 0)
            qeltest::pumpFor (i % 20 == 0 ? 100 : 10);
        plugin.close();

        if (i == 30)
            memoryAfterWarmUp = residentKb();
    }
    qeltest::pumpPosted();   // the closed windows' deferred deletions, before memory is read
    qeltest::pumpUntil ([&] { return plugin.audio.blocksPlayed() > blocksBefore + 100; });

    EXPECT_GT (plugin.audio.blocksPlayed(), blocksBefore + 100) << "the audio thread kept playing";

    // The sanitizer's quarantine holds freed memory back, so there memory grows anyway.
    if (! underAddressSanitizer)
    {
        EXPECT_LT (residentKb() - memoryAfterWarmUp, 24 * 1024)
            << "kB before " << memoryAfterWarmUp << ", after " << residentKb();
    }

    // The last editor still follows the playing rows.
    auto& editor = plugin.open();
    EXPECT_GE (stepsLitWithin (editor, 1500, 4), 4);
}

TEST_F (EditorLifecycle, TwoInstancesKeepTheirOwnScaleModeAndColoursAndShareTheSkin)
{
    Instance a, b;
    a.processor.settings.setWindowScaleFactor (1.25f);   // fits the virtual display (1280 wide)
    a.processor.settings.setWindowMode (true);
    b.processor.settings.setWindowScaleFactor (0.75f);
    a.audio.start();
    b.audio.start();

    auto& editorA = a.open();
    auto& editorB = b.open();
    qeltest::pumpPosted();   // each editor fits itself to the display once more on a posted message
    EXPECT_EQ (editorA.getBounds().getWidth(), 1100);
    EXPECT_EQ (editorA.getHeight(), 353);
    EXPECT_EQ (editorB.getWidth(), 660);
    EXPECT_EQ (editorB.getHeight(), 378);

    // A colour picked in A's SEQ1 row is A's alone.
    const auto coloursOfB = b.processor.settings.sectionColours();
    auto& button = editorA.getMainComponent()->seq1Panel->getColourButton();
    button.triggerClick();
    ASSERT_TRUE (qeltest::pumpUntil ([] { return findOnDesktop<juce::ColourSelector>() != nullptr; }));
    // The host moves its window: the picker stays open.
    a.window->setTopLeftPosition (a.window->getX() + 40, a.window->getY() + 30);
    // The server's configure event for the move comes when it comes, and
    // nothing shows it has been handled: the picker must stay open past it.
    qeltest::pumpFor (300);
    ASSERT_NE (findOnDesktop<juce::ColourSelector>(), nullptr) << "the picker closed as the window moved";
    findOnDesktop<juce::ColourSelector>()->setCurrentColour (juce::Colour (0xff2080e0));
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return a.processor.settings.sectionColour (0) == "ff2080e0"; })) << a.processor.settings.sectionColour (0);
    dismissEverything();
    EXPECT_EQ (b.processor.settings.sectionColours(), coloursOfB);
    EXPECT_NE (editorB.getMainComponent()->seq1Panel->getColourButton().currentColour, juce::Colour (0xff2080e0));

    // Each stores its own scale once the resize settles (its timer, 300 ms after the last resize).
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! editorA.isTimerRunning (0) && ! editorB.isTimerRunning (0); }));
    EXPECT_FLOAT_EQ (a.processor.settings.windowScaleFactor(), 1.25f);
    EXPECT_FLOAT_EQ (b.processor.settings.windowScaleFactor(), 0.75f);
    EXPECT_TRUE (a.processor.settings.windowMode());
    EXPECT_FALSE (b.processor.settings.windowMode());

    // The skin is one for the process: B follows A's choice at once.
    const auto pixelOf = [] (Editor& e) { return e.createComponentSnapshot ({ e.getWidth() / 2, 0, 1, 1 }).getPixelAt (0, 0); };
    editorA.selectSkin (1);
    qeltest::pumpPosted();   // B hears of the skin through a change message
    EXPECT_EQ (b.processor.settings.skinTheme(), 1);
    EXPECT_EQ (pixelOf (editorB), juce::Colour (0xffcfcfcf));

    // A closes while B stays open and playing; B goes on and can switch back.
    a.close();
    qeltest::pumpPosted();
    const auto paintsBefore = b.window->probe.paints;
    editorB.repaint();
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return b.window->probe.paints > paintsBefore; })) << "B's window painted again";
    editorB.selectSkin (0);
    qeltest::pumpPosted();
    EXPECT_EQ (pixelOf (editorB), juce::Colour (0xff2a2a2a));
    EXPECT_GE (stepsLitWithin (editorB, 1000, 3), 3);
}

// Each asynchronous thing the editor opens, opened and then left open while
// the window closes. Once the editor is gone, the thing is answered as a user
// would (first menu item, "yes", a colour, a shape) where it still exists, and
// then everything is dismissed: nothing may reach the deleted editor.
TEST_F (EditorLifecycle, ClosingWhileSomethingAsynchronousIsOpenCallsNothingOnTheDeletedEditor)
{
    struct Step
    {
        const char* name;
        std::function<void (Instance&, Editor&, const ScopedSettingsFolders&)> open;
        std::function<bool()> isOpen;
        std::function<void()> answer;
    };

    const auto menuIsOpen = [] { return topModal() != nullptr; };
    const auto chooseFirstItem = []
    {
        if (auto* menu = topModal())
        {
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
            menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        }
    };
    const auto pressYes = []
    {
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (topModal()))
            if (auto* yes = findDescendant<juce::TextButton> (*alert, [] (juce::TextButton& t) { return t.getButtonText() == "yes"; }))
                yes->triggerClick();
    };

    const std::vector<Step> steps {
        { "plug-in menu",
          [] (Instance&, Editor& e, auto&) { e.getTopBar()->menuButton.triggerClick(); },
          menuIsOpen, chooseFirstItem },
        { "preset chooser menu",
          [] (Instance& p, Editor& e, auto& homeFolders)
          {
              homeFolders.presetFolder().createDirectory();
              homeFolders.presetFolder().getChildFile ("first.zip").replaceWithText ("not a preset");
              p.processor.settings.setPresetFolder (homeFolders.presetFolder().getFullPathName());
              e.getTopBar()->presetButton.triggerClick();
          },
          menuIsOpen, chooseFirstItem },
        { "save-as file chooser",
          [] (Instance&, Editor& e, auto&) { e.getTopBar()->saveAsButton.triggerClick(); },
          menuIsOpen, [] { if (auto* m = topModal()) m->exitModalState (1); } },
        { "overwrite question",
          [] (Instance& p, Editor& e, auto& homeFolders)
          {
              auto file = homeFolders.root.getChildFile ("current.qelpreset");
              file.replaceWithText ("x");
              p.processor.settings.setLastPresetFolder (file.getFullPathName());
              e.getTopBar()->saveButton.triggerClick();
          },
          [] { return dynamic_cast<juce::AlertWindow*> (topModal()) != nullptr; }, pressYes },
        { "colour picker",
          [] (Instance&, Editor& e, auto&) { e.getMainComponent()->seq1Panel->getColourButton().triggerClick(); },
          [] { return findOnDesktop<juce::ColourSelector>() != nullptr; },
          [] { if (auto* s = findOnDesktop<juce::ColourSelector>()) s->setCurrentColour (juce::Colours::red); } },
        { "step-shape pop-up",
          [] (Instance&, Editor& e, auto&)
          {
              auto* main = findDescendant<QelStepLfo_Main> (e);
              ASSERT_NE (main, nullptr);
              auto& row = main->stepPanel;
              row.modifiersForTest = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
              const auto at = row.stepSliders[3]->getBounds().getCentre().toFloat();
              const auto now = juce::Time::getCurrentTime();
              row.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                               *row.modifiersForTest, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                               &row, &row, now, at, now, 1, false));
          },
          [] { return findOnDesktop<qelModulator_PopupWaveSelector>() != nullptr || findOnDesktop<juce::CallOutBox>() != nullptr; },
          [] { if (auto* p = findOnDesktop<qelModulator_PopupWaveSelector>()) p->getShapeButton (5).triggerClick(); } },
        { "MIDI-learn menu",
          [] (Instance&, Editor& e, auto&)
          {
              auto* target = findDescendant<juce::Component> (e, [] (juce::Component& c) { return c.getComponentID() == "seqrow1_stp_vel3"; });
              ASSERT_NE (target, nullptr);
              const auto now = juce::Time::getCurrentTime();
              e.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                             juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, target, target, now, {}, now, 1, false));
          },
          menuIsOpen, chooseFirstItem },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        Instance plugin;
        plugin.audio.start();
        auto& editor = plugin.open();
        qeltest::pumpPosted();

        // A menu shown from a synthetic click on a loaded machine now and
        // then closes at once (it sees no mouse); it is asked for again.
        bool opened = false;
        for (int attempt = 0; attempt < 3 && ! opened; ++attempt)
        {
            step.open (plugin, editor, folders);
            opened = qeltest::pumpUntil (step.isOpen, 60000);
        }
        EXPECT_TRUE (opened) << "did not open";

        plugin.close();
        qeltest::pumpPosted();
        step.answer();
        qeltest::pumpPosted();   // the answer's callbacks, which must not reach the deleted editor
        dismissEverything();
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        const auto assertions = asserts.taken();
        EXPECT_TRUE (assertions.isEmpty()) << assertions.joinIntoString ("\n");
    }
}

// Every window mode at sizes across the whole scale range, while playing:
// the editor takes the size, every visible part lies inside the window, and
// the step lights keep moving.
TEST_F (EditorLifecycle, ResizedAcrossTheScaleRangeInEveryModeTheLayoutStaysInsideAndTheLightsKeepUp)
{
    Instance plugin;
    plugin.audio.start();
    auto& editor = plugin.open();

    for (const bool compact : { false, true })
    {
        plugin.processor.settings.setWindowMode (compact);
        editor.applyWindowMode();

        for (const float scale : { 0.4f, 0.55f, 0.77f, 1.0f, 1.33f, 2.0f, 3.5f, 5.0f, 8.0f })
        {
            SCOPED_TRACE ((compact ? "compact, scale " : "full, scale ") + std::to_string (scale));
            const int w = Editor::widthForScale (scale), h = Editor::heightForScale (scale, compact);
            editor.setSize (w, h);
            qeltest::pumpPosted();
            ASSERT_EQ (editor.getWidth(), w);
            ASSERT_EQ (editor.getHeight(), h);

            // The sixteen step columns are centred on their area one pixel
            // apart, so at small sizes they overhang it by up to a pixel.
            const auto window = editor.getLocalBounds().withTrimmedRight (-1);
            std::function<void (juce::Component&)> checkInside = [&] (juce::Component& c)
            {
                for (auto* child : c.getChildren())
                {
                    if (! child->isVisible() || child->getBounds().isEmpty())
                        continue;
                    const auto inEditor = editor.getLocalArea (child->getParentComponent(), child->getBounds());
                    EXPECT_TRUE (window.contains (inEditor))
                        << child->getName() << " [" << typeid (*child).name() << "] " << inEditor.toString()
                        << " outside " << window.toString();
                    // What a viewport shows of its content is the viewport's own
                    // area; the content itself may be larger and scrolled.
                    if (dynamic_cast<juce::Viewport*> (child) == nullptr)
                        checkInside (*child);
                }
            };
            checkInside (editor);
        }

        // Scale 0.55 and 2 once more, with time for the lights.
        for (const float scale : { 0.55f, 2.0f })
        {
            editor.setSize (Editor::widthForScale (scale), Editor::heightForScale (scale, compact));
            EXPECT_GE (stepsLitWithin (editor, 800, 3), 3) << "scale " << scale << (compact ? " compact" : " full");
        }
    }
}

static bool openGLTicked (Editor& editor)
{
    const auto menu = editor.buildTopBarPluginMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == QelMainMenuHandler::cmdUseOpenGL)
            return it.getItem().isTicked;
    return false;
}

// Under a virtual X server OpenGL may or may not come up (software renderer,
// or no GLX at all). Either way, switching it on and off never crashes, the
// menu's tick and the switch say whether OpenGL really draws the window, and
// the window goes on drawing.
TEST_F (EditorLifecycle, OpenGLSwitchedOnAndOffShowsTheRealStateAndNeverCrashes)
{
    Instance plugin;
    plugin.audio.start();
    auto& editor = plugin.open();

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        editor.handleTopBarMenuResult (QelMainMenuHandler::cmdUseOpenGL);
        ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! editor.isOpenGLStarting(); }, Editor::openGLGiveUpMs + 3000));
        EXPECT_EQ (plugin.processor.settings.openGlOn(), editor.isOpenGLRendering());
        EXPECT_EQ (plugin.processor.settings.openGlOn(), editor.isOpenGLAttached());
        EXPECT_EQ (openGLTicked (editor), editor.isOpenGLRendering());
        if (round == 0)
            std::cout << "[ note     ] OpenGL under this display: " << (plugin.processor.settings.openGlOn() ? "on" : "cannot be made") << std::endl;
        editor.repaint();
        // With OpenGL on, the editor draws on the context's render thread,
        // which publishes no frame count: it is given a moment to draw.
        qeltest::pumpFor (50);

        // Ticked, the command switches it off; unticked it is off already.
        if (openGLTicked (editor))
            editor.handleTopBarMenuResult (QelMainMenuHandler::cmdUseOpenGL);
        qeltest::pumpPosted();
        EXPECT_FALSE (plugin.processor.settings.openGlOn());
        EXPECT_FALSE (editor.isOpenGLAttached());
        EXPECT_FALSE (openGLTicked (editor));
    }

    // An editor opening with the setting on comes up either way too, and its
    // tick shows what draws.
    plugin.processor.settings.setOpenGlOn (true);
    plugin.close();
    auto& reopened = plugin.open();
    qeltest::pumpPosted();
    EXPECT_GE (stepsLitWithin (reopened, 800, 3), 3);
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! reopened.isOpenGLStarting(); }, Editor::openGLGiveUpMs + 3000));
    EXPECT_EQ (openGLTicked (reopened), reopened.isOpenGLRendering());
    EXPECT_EQ (reopened.isOpenGLAttached(), reopened.isOpenGLRendering());
    plugin.close();
}

// Where no OpenGL context can be made (the run under gui_window.opengl_unavailable),
// the stored switch stays on but the tick stays off while software draws, and
// switching it on never holds the message thread while the context fails.
TEST_F (EditorLifecycle, OpenGLOnAtOpeningButUnavailableShowsNoTickAndKeepsTheSetting)
{
    Instance plugin;
    plugin.audio.start();
    plugin.processor.settings.setOpenGlOn (true);
    auto& editor = plugin.open();
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! editor.isOpenGLStarting(); }, Editor::openGLGiveUpMs + 3000));

    if (editor.isOpenGLRendering())
    {
        std::cout << "[ note     ] OpenGL works under this display: nothing to check here" << std::endl;
        EXPECT_TRUE (openGLTicked (editor));
        return;
    }

    EXPECT_FALSE (openGLTicked (editor)) << "the tick shows what draws";
    EXPECT_TRUE (plugin.processor.settings.openGlOn()) << "the stored setting stays for a display that has OpenGL";
    EXPECT_FALSE (editor.isOpenGLAttached());
    EXPECT_GE (stepsLitWithin (editor, 800, 3), 3) << "software goes on drawing";

    // Unticked, the command tries again. It returns without waiting for the
    // outcome: the context is still starting (its failure comes later, from
    // the render thread), or it was refused at once (no pixel format at all).
    editor.handleTopBarMenuResult (QelMainMenuHandler::cmdUseOpenGL);
    EXPECT_TRUE (editor.isOpenGLStarting() || ! editor.isOpenGLAttached());
    std::cout << "[ note     ] the start was " << (editor.isOpenGLStarting() ? "pending" : "refused at once") << std::endl;
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! editor.isOpenGLStarting(); }, Editor::openGLGiveUpMs + 3000));
    EXPECT_FALSE (openGLTicked (editor));
    EXPECT_FALSE (editor.isOpenGLAttached());
    EXPECT_FALSE (plugin.processor.settings.openGlOn()) << "a switch the user asked for that failed goes back off";
    EXPECT_GE (stepsLitWithin (editor, 800, 3), 3);
}

// A stored scale too big for the display opens the largest window that fits
// the display's user area (here a display of the test's own); the user may
// still make it bigger afterwards.
TEST_F (EditorLifecycle, AStoredScaleTooBigForTheDisplayOpensAWindowThatFits)
{
    struct FakeDisplay
    {
        Editor::DisplayAreaFinder saved = Editor::displayUserAreaFinder();
        FakeDisplay() { Editor::displayUserAreaFinder() = [] (juce::Rectangle<int>) { return juce::Rectangle<int> (0, 0, 1600, 1000); }; }
        ~FakeDisplay() { Editor::displayUserAreaFinder() = saved; }
    } display;

    struct Case { float stored; bool compact; };
    for (const auto c : { Case { 8.0f, false }, Case { 8.0f, true }, Case { 2.5f, false }, Case { 1.0f, false } })
    {
        SCOPED_TRACE (juce::String (c.stored) + (c.compact ? " compact" : " full"));
        Instance plugin;
        plugin.processor.settings.setWindowScaleFactor (c.stored);
        plugin.processor.settings.setWindowMode (c.compact);
        auto& editor = plugin.open();
        qeltest::pumpPosted();   // the second fitting, on a posted message

        const float fitted = c.stored == 1.0f ? 1.0f : 1600.0f / 880.0f;
        EXPECT_NEAR ((float) editor.getWidth(), 880.0f * fitted, 1.0f);
        EXPECT_LE (plugin.window->getWidth(), 1600);
        EXPECT_LE (plugin.window->getHeight(), 1000);
        EXPECT_EQ (editor.getHeight(), Editor::heightForScale ((float) editor.getWidth() / 880.0f, c.compact));

        editor.setSize (Editor::widthForScale (2.0f), Editor::heightForScale (2.0f, c.compact));
        qeltest::pumpPosted();
        EXPECT_EQ (editor.getWidth(), 1760) << "only the opening is fitted";
        editor.timerCallback (0);
        EXPECT_FLOAT_EQ (plugin.processor.settings.windowScaleFactor(), c.stored)
            << "the fitted size is for this display only, and no size was the user's";
        plugin.close();
    }
}
