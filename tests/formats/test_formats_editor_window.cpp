#include "tests/formats/FormatTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PlayingAudioThread.h"
#include "host/ScopedEnvironmentVariable.h"
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdlib>
#include <optional>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// The plug-in's editor in a real window, opened through the built VST3 and LV2
// wrappers as a host opens it. These need a display: CTest runs them in a
// virtual X server of their own (tests/support/run_in_xvfb.sh, label
// gui-window); without one they are skipped.
namespace
{
using formattest::Format;

// Fresh, private settings for the plug-in loaded into this process.
class PrivateSettings
{
public:
    PrivateSettings()
        : root (juce::File::createTempFile ("qel-editor-window")), // a random name: tests run side by side
          config ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toStdString()),
          data ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toStdString())
    {
        root.createDirectory();
    }

    ~PrivateSettings() { root.deleteRecursively(); }

    // The window scale the plug-in has stored in its settings file, as the
    // file writes it; empty while there is none.
    juce::String storedWindowScale() const
    {
        for (const auto& file : root.getChildFile ("config").findChildFiles (juce::File::findFiles, true, "*.ini"))
            if (const auto xml = juce::parseXML (file))
                for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                    if (value->getStringAttribute ("name") == "window_scalefactor")
                        return value->getStringAttribute ("val");
        return {};
    }

private:
    juce::File root;
    ScopedEnvironmentVariable config, data;
};

// A plain top-level window holding a plug-in's editor, as a host shows it.
struct HostWindow : juce::DocumentWindow
{
    explicit HostWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("host", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (editor, true);
        setVisible (true);
    }
    ~HostWindow() override { clearContentComponent(); }
};

// A bare virtual X server runs no window manager, so the window-manager atoms
// that the framework looks up "if they exist" do not, and it would set a
// property named by atom 0 (an X error that ends the program). They are made
// first, on a connection kept open for the whole run, as a desktop has them.
Display* testDisplay()
{
    static Display* const keeper = XOpenDisplay (nullptr);
    return keeper;
}

bool makeWindowManagerAtoms()
{
    auto* keeper = testDisplay();
    if (keeper == nullptr)
        return false;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                              "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
                              "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_MOTIF_WM_HINTS", "_XEMBED_INFO",
                              "_XEMBED" })
        XInternAtom (keeper, name, False);
    XSync (keeper, False);
    return true;
}

// Whether the X server shows the window (its map request has been carried
// out), asked on the tests' own connection.
bool isMapped (juce::Component& window)
{
    auto* peer = window.getPeer();
    XWindowAttributes attributes {};
    return peer != nullptr && testDisplay() != nullptr
        && XGetWindowAttributes (testDisplay(), (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), &attributes) != 0
        && attributes.map_state == IsViewable;
}

// The first pointer button held down in the X server, as a user holds it
// dragging a window's frame, with the pointer away from every window (in the
// screen's far corner) so that no window takes the press.
struct HeldPointerButton
{
    HeldPointerButton()
    {
        auto* display = testDisplay();
        const auto root = DefaultRootWindow (display);
        XWarpPointer (display, None, root, 0, 0, 0, 0, DisplayWidth (display, 0) - 1, DisplayHeight (display, 0) - 1);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
    }

    ~HeldPointerButton()
    {
        XTestFakeButtonEvent (testDisplay(), 1, False, CurrentTime);
        XSync (testDisplay(), False);
    }
};

class PluginEditorWindow : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr || ! makeWindowManagerAtoms())
            GTEST_SKIP() << "needs a display (run under tests/support/run_in_xvfb.sh)";
    }

    PrivateSettings settings;
};
} // namespace

TEST_P (PluginEditorWindow, OpensResizesClosesAndReopens)
{
    auto plugin = formattest::loadBuiltPlugin (GetParam());
    ASSERT_TRUE (plugin.has_value());
    auto& instance = *plugin->instance;
    ASSERT_TRUE (instance.hasEditor());

    {
        auto* editor = instance.createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        HostWindow window (editor);
        EXPECT_TRUE (qeltest::pumpUntil ([&] { return editor->getWidth() == 880 && editor->getHeight() == 504; }))
            << editor->getWidth() << " x " << editor->getHeight();

        // The user drags the host window's frame: the button is held while
        // the host gives the editor its new size. Only a size the user made
        // is kept.
        {
            HeldPointerButton drag;
            editor->setSize (1100, 630);   // scale 1.25, within the virtual display (1280 x 1024)
            EXPECT_TRUE (qeltest::pumpUntil ([&] { return editor->getWidth() == 1100 && editor->getHeight() == 630; }))
                << editor->getWidth() << " x " << editor->getHeight();
        }
        // The scale is stored 300 ms after the last resize.
        EXPECT_TRUE (qeltest::pumpUntil ([&] { return settings.storedWindowScale() == "1.25"; }))
            << settings.storedWindowScale();

        window.clearContentComponent();
        delete editor;
    }
    qeltest::pumpPosted();   // the closed window's deferred work, before the next opens

    // The stored scale opens the next editor at the same size.
    {
        auto* editor = instance.createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        HostWindow window (editor);
        EXPECT_TRUE (qeltest::pumpUntil ([&] { return editor->getWidth() == 1100 && editor->getHeight() == 630; }))
            << editor->getWidth() << " x " << editor->getHeight();
        window.clearContentComponent();
        delete editor;
    }
    qeltest::pumpPosted();
}

TEST_P (PluginEditorWindow, TwoInstancesCloseInAnyOrderAndThePluginGoesAfterItsEditor)
{
    auto first = formattest::loadBuiltPlugin (GetParam());
    auto second = formattest::loadBuiltPlugin (GetParam());
    ASSERT_TRUE (first.has_value() && second.has_value());

    auto* a = first->instance->createEditorIfNeeded();
    auto* b = second->instance->createEditorIfNeeded();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    auto windowA = std::make_unique<HostWindow> (a);
    auto windowB = std::make_unique<HostWindow> (b);
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return isMapped (*windowA) && isMapped (*windowB); }))
        << "the windows were not mapped";

    windowA->clearContentComponent();
    delete a;
    windowA.reset();
    qeltest::pumpPosted();   // A's deferred deletions
    EXPECT_TRUE (b->isShowing());
    b->repaint();
    // Nothing to wait for: B's repaint, and the plug-in's own timers behind
    // it, must run without A; a fault shows as a crash within a few frames.
    qeltest::pumpFor (200);

    windowB->clearContentComponent();
    delete b;
    windowB.reset();
    qeltest::pumpPosted();

    first->instance.reset();
    second->instance.reset();
    // Nothing to wait for either: a timer or message the plug-in left behind
    // would run into freed code within this.
    qeltest::pumpFor (50);
}

// Opening and closing the editor through the wrapper while the plug-in plays
// on an audio thread of its own. (The in-process editor tests go through 200
// cycles; through the wrappers a few dozen prove the same path.) A JUCE
// assertion or a leak report inside the plug-in fails this program's CTest
// entry (its output is checked).
TEST_P (PluginEditorWindow, OpensAndClosesRepeatedlyWhileThePluginPlays)
{
    auto plugin = formattest::loadBuiltPlugin (GetParam());
    ASSERT_TRUE (plugin.has_value());
    auto& instance = *plugin->instance;

    PlayingAudioThread audio (instance);
    audio.start();
    const auto blocksBefore = audio.blocksPlayed();

    for (int i = 0; i < 15; ++i)
    {
        auto* editor = instance.createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        {
            HostWindow window (editor);
            // A time, not a condition, on purpose: most windows close before
            // their first frame, every tenth after a few.
            qeltest::pumpFor (i % 10 == 0 ? 100 : 5);
            window.clearContentComponent();
        }
        delete editor;
    }
    qeltest::pumpPosted();   // the last editor's deferred deletions
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return audio.blocksPlayed() > blocksBefore + 10; }))
        << "the audio thread kept playing";
    audio.stop();
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginEditorWindow, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& paramInfo) { return formattest::formatName (paramInfo.param).toStdString(); });
