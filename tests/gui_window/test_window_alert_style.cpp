#include "tests/gui/widget_style_test_support.h"

#include "gui/shell/QelUserInteraction.h"
#include "tests/support/MessagePump.h"
#include "window_test_support.h"

#include <dlfcn.h>

// Alert windows are top-level windows, so these tests need a display. A bare
// virtual X server runs no window manager: the window-manager atoms that the
// framework looks up "if they exist" are missing, and it would set a property
// named by atom 0, an X error that ends the program. They are made first, on
// a connection kept open for the whole run (libX11 is loaded the way the
// framework loads it).
namespace
{
bool makeWindowManagerAtoms()
{
    static const bool made = []
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (x11 == nullptr || std::getenv ("DISPLAY") == nullptr)
            return false;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Sync = int (*) (void*, int);
        const auto openDisplay = (OpenDisplay) dlsym (x11, "XOpenDisplay");
        const auto internAtom = (InternAtom) dlsym (x11, "XInternAtom");
        const auto sync = (Sync) dlsym (x11, "XSync");
        void* keeper = openDisplay != nullptr ? openDisplay (nullptr) : nullptr;

        if (keeper == nullptr || internAtom == nullptr || sync == nullptr)
            return false;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
                                  "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_MOTIF_WM_HINTS",
                                  "_XEMBED_INFO", "_XEMBED" })
            internAtom (keeper, name, 0);

        sync (keeper, 0);
        return true;
    }();

    return made;
}

class AlertStyleWindow : public WidgetStyleTest
{
protected:
    void SetUp() override
    {
        if (! makeWindowManagerAtoms())
            GTEST_SKIP() << "needs a display (run under tests/support/run_in_xvfb.sh)";

        WidgetStyleTest::SetUp();
    }

    static juce::Array<juce::TextButton*> buttonsOf (juce::AlertWindow& w)
    {
        juce::Array<juce::TextButton*> buttons;
        for (auto* c : w.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (c))
                buttons.add (b);
        return buttons;
    }
};
}

TEST_F (AlertStyleWindow, ButtonsAndShortcutsAsTheClassicLook)
{
    for (int count : { 0, 4 })
    {
        std::unique_ptr<juce::AlertWindow> w (mainStyle.createAlertWindow ("t", "m", "a", "b", "c",
                                                                            juce::MessageBoxIconType::NoIcon, count, nullptr));
        EXPECT_EQ (w->getNumButtons(), 0) << count;
    }

    // the second button's letter is dropped when it equals the first one's
    std::unique_ptr<juce::AlertWindow> two (mainStyle.createAlertWindow ("Overwrite existing file?", "m", "Yes", "yes", {},
                                                                          juce::MessageBoxIconType::WarningIcon, 2, nullptr));
    auto buttons = buttonsOf (*two);
    ASSERT_EQ (buttons.size(), 2);
    EXPECT_TRUE (buttons[0]->isRegisteredForShortcut (juce::KeyPress ('y')));
    EXPECT_TRUE (buttons[0]->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (buttons[1]->isRegisteredForShortcut (juce::KeyPress ('y')));
    EXPECT_TRUE (buttons[1]->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (two->findColour (juce::TextButton::buttonColourId), juce::Colour (0x00000000));
    EXPECT_EQ (two->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0x00000000));

    std::unique_ptr<juce::AlertWindow> three (mainStyle.createAlertWindow ("t", "m", "Save", "Discard", "Cancel",
                                                                            juce::MessageBoxIconType::QuestionIcon, 3, nullptr));
    buttons = buttonsOf (*three);
    ASSERT_EQ (buttons.size(), 3);
    EXPECT_TRUE (buttons[0]->isRegisteredForShortcut (juce::KeyPress ('s')));
    EXPECT_TRUE (buttons[1]->isRegisteredForShortcut (juce::KeyPress ('d')));
    EXPECT_TRUE (buttons[2]->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (AlertStyleWindow, TextMovesRightOnlyBesideAnIcon)
{
    for (auto [type, offset] : { std::pair { juce::MessageBoxIconType::NoIcon, 0 }, { juce::MessageBoxIconType::InfoIcon, 80 } })
    {
        std::unique_ptr<juce::AlertWindow> w (mainStyle.createAlertWindow ("t", "m", "OK", {}, {}, type, 1, nullptr));
        w->setColour (juce::AlertWindow::textColourId, juce::Colours::white);
        w->setSize (300, 60);

        juce::AttributedString text;
        text.append ("IIIIIIIIII", juce::Font (20.0f), juce::Colours::white);
        juce::TextLayout layout;
        layout.createLayout (text, 200.0f);

        const auto image = draw (300, 60, [&] (juce::Graphics& g)
        {
            mainStyle.drawAlertBox (g, *w, { 0, 20, 200, 30 }, layout);
        });

        // leftmost white text pixel of the row through the text
        int left = -1;
        for (int x = 0; x < 300 && left < 0; ++x)
            if (image.getPixelAt (x, 32).getBrightness() > 0.95f)
                left = x;

        EXPECT_GE (left, offset) << (int) type;
        EXPECT_LT (left, offset + 10) << (int) type;
    }
}

// The editor's notices go through its one seam; the framework's side of it
// opens the alert with the icon each notice asks for.
TEST_F (AlertStyleWindow, NoticesOpenWithTheIconTheyAskFor)
{
    const auto findAlert = []() -> juce::AlertWindow*
    {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* w = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                return w;
        return nullptr;
    };

    for (auto icon : { juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::NoIcon })
    {
        QelUserInteraction::get().showNotice (nullptr, "Preset folder not found", "OK", icon);
        qeltest::pumpUntil ([&] { return findAlert() != nullptr; }, 60000);

        auto* alert = findAlert();
        ASSERT_NE (alert, nullptr) << (int) icon;
        EXPECT_EQ (alert->getAlertType(), icon);
        EXPECT_EQ (alert->getNumButtons(), 1);

        alert->exitModalState (0);
        qeltest::pumpUntil ([&] { return findAlert() == nullptr; }, 60000);
        EXPECT_EQ (findAlert(), nullptr);
    }
}

namespace
{
// The main style, noting where its alert box draws the message and where each
// laid-out line falls, in the alert's coordinates.
struct AlertTextRecorder : QelCLAF_Trivexv2_Main
{
    juce::Rectangle<float> drawnArea;
    juce::Array<juce::Range<float>> lines;

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& layout) override
    {
        QelCLAF_Trivexv2_Main::drawAlertBox (g, alert, textArea, layout);

        // Beside an icon the text is drawn 80 px to the right, from the top
        // left; without one, centred (the framework's layout and
        // TextMovesRightOnlyBesideAnIcon).
        const auto besideIcon = alert.getAlertType() != juce::MessageBoxIconType::NoIcon;
        drawnArea = textArea.withTrimmedLeft (besideIcon ? 80 : 0).toFloat();
        const auto origin = juce::Justification (besideIcon ? juce::Justification::topLeft : juce::Justification::centredTop)
                                .appliedToRectangle (juce::Rectangle<float> (layout.getWidth(), layout.getHeight()), drawnArea)
                                .getPosition();
        lines.clearQuick();
        for (const auto& line : layout)
            lines.add (line.getLineBoundsX() + origin.x);
    }
};

// One display of the given logical size and scale, in place of the server's,
// while this lives: the alert's parent width is its width.
struct PretendDisplay
{
    PretendDisplay (int width, int height, double scale)
    {
        auto main = displays().displays.getFirst();
        main.totalArea = main.userArea = { width, height };
        main.topLeftPhysical = {};
        main.scale = scale;
        main.isMain = true;
        displays().displays = { main };
    }

    ~PretendDisplay() { displays().displays = kept; }

    static juce::Displays& displays() { return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()); }

    const juce::Array<juce::Displays::Display> kept = displays().displays;
};

juce::AlertWindow* findAlert()
{
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* w = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            return w;
    return nullptr;
}

// An editor embedded in a host's window, as an LV2 or VST3 host on Linux embeds it.
struct EmbeddedEditor : juce::Component
{
    explicit EmbeddedEditor (windowtest::HostWindow& host)
    {
        setSize (400, 300);
        setOpaque (true);
        setVisible (true);
        addToDesktop (0, host.handle());
    }

    ~EmbeddedEditor() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};
} // namespace

// The text of an alert with a long path, or a long paragraph, lies inside the
// area its box draws text in, on 1024 and 1366 pixel screens at display
// scales 1, 1.5 and 2, with an icon or without.
TEST_F (AlertStyleWindow, MessageLinesLieWhereTheAlertDrawsText)
{
    AlertTextRecorder recorder;
    juce::LookAndFeel::setDefaultLookAndFeel (&recorder);

    juce::String name;
    for (int i = 0; i < 300; ++i)
        name += (juce::juce_wchar) ('a' + (i * 7) % 26);

    juce::String paragraph;
    for (int i = 0; i < 40; ++i)
        paragraph << "the pattern was kept as it was ";

    const juce::String messages[] {
        "Saved state could not be read\n(its text is not a state the plug-in can read)\nIts bytes are kept in\n"
            + juce::String ("/home/musician/Music/live sets/winter tour 2026 (2nd leg)/rehearsal room 12/.config/Qelwerk/"
                            "QEL-Trivexv2 refused states/\nstate 2026-12-17 10-00-00.bin").replaceCharacter (' ', 0x00a0),
        "Its bytes are kept in\n" + name,
        paragraph
    };

    for (const auto screen : { 1024, 1366 })
    {
        for (const auto scale : { 1.0, 1.5, 2.0 })
        {
            const PretendDisplay display ((int) (screen / scale), (int) (768 / scale), scale);

            for (const auto icon : { juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::NoIcon })
            {
                for (const auto& message : messages)
                {
                    const auto where = juce::String (screen) + " at " + juce::String (scale) + ", icon "
                                       + juce::String ((int) icon) + ": " + message.substring (0, 30);

                    std::unique_ptr<juce::AlertWindow> alert (recorder.createAlertWindow ({}, message, "ok", {}, {}, icon, 1, nullptr));
                    ASSERT_EQ (alert->getParentWidth(), (int) (screen / scale)) << where;

                    recorder.lines.clearQuick();
                    const auto image = paint (*alert);
                    ASSERT_FALSE (recorder.lines.isEmpty()) << where;
                    EXPECT_FALSE (isBlank (image)) << where;
                    EXPECT_LE (recorder.drawnArea.getRight(), (float) alert->getWidth()) << where;

                    for (const auto& line : recorder.lines)
                    {
                        EXPECT_GE (line.getStart(), recorder.drawnArea.getX() - 0.5f) << where;
                        EXPECT_LE (line.getEnd(), recorder.drawnArea.getRight() + 0.5f) << where;
                    }
                }
            }
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel (&mainStyle);
}

// The framework has an embedded window where its parent was when it last
// heard of it: the host's window moved since, the alert stands centred over
// where the editor is.
TEST_F (AlertStyleWindow, AnAlertStandsOverAnEmbeddedEditorWhoseHostMoved)
{
    windowtest::HostWindow host ({ 60, 40, 400, 300 }, true);
    EmbeddedEditor editor (host);
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return windowtest::isMapped (editor); })) << "the editor's window was not mapped";

    host.moveTo ({ 520, 300 });
    const auto editorOnScreen = windowtest::serversBounds (editor);
    ASSERT_EQ (editorOnScreen, juce::Rectangle<int> (520, 300, 400, 300));
    // What shows the fault: the framework still has the editor elsewhere.
    EXPECT_NE (editor.getScreenBounds(), editorOnScreen);

    QelUserInteraction::get().showNotice (&editor, "Preset folder not found", "ok", juce::MessageBoxIconType::WarningIcon);
    ASSERT_TRUE (qeltest::pumpUntil ([] { return findAlert() != nullptr && windowtest::isMapped (*findAlert()); }));

    auto* alert = findAlert();
    const auto alertOnScreen = windowtest::serversBounds (*alert);
    EXPECT_NEAR (alertOnScreen.getCentreX(), editorOnScreen.getCentreX(), 1);
    EXPECT_NEAR (alertOnScreen.getCentreY(), editorOnScreen.getCentreY(), 1);

    alert->exitModalState (0);
    EXPECT_TRUE (qeltest::pumpUntil ([] { return findAlert() == nullptr; }));
}

// A host may embed the editor before it shows its own window, and the editor
// tells a notice as it opens: the alert comes over the editor once the host's
// window is shown, wherever that is.
TEST_F (AlertStyleWindow, AnAlertOpenedBeforeTheHostShowsItsWindowComesOverTheEditor)
{
    windowtest::HostWindow host ({ 0, 0, 400, 300 }, false);
    EmbeddedEditor editor (host);

    QelUserInteraction::get().showNotice (&editor, "Saved state could not be read", "ok", juce::MessageBoxIconType::WarningIcon);
    ASSERT_TRUE (qeltest::pumpUntil ([] { return findAlert() != nullptr && windowtest::isMapped (*findAlert()); }));
    auto* alert = findAlert();

    host.moveTo ({ 600, 340 });
    host.map();
    const auto editorOnScreen = windowtest::serversBounds (editor);
    ASSERT_EQ (editorOnScreen, juce::Rectangle<int> (600, 340, 400, 300));

    EXPECT_TRUE (qeltest::pumpUntil ([&]
    {
        const auto alertOnScreen = windowtest::serversBounds (*alert);
        return std::abs (alertOnScreen.getCentreX() - editorOnScreen.getCentreX()) <= 1
            && std::abs (alertOnScreen.getCentreY() - editorOnScreen.getCentreY()) <= 1
            && windowtest::isStackedAbove (*alert, host);
    })) << "the alert is at " << windowtest::serversBounds (*alert).toString() << ", the editor at " << editorOnScreen.toString();

    alert->exitModalState (0);
    EXPECT_TRUE (qeltest::pumpUntil ([] { return findAlert() == nullptr; }));
}
