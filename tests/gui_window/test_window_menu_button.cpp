#include <gtest/gtest.h>

#include "../support/MessagePump.h"
#include "../support/PersistenceSupport.h"
#include "window_test_support.h"
#include "gui/shell/Qeltrivexv2AudioProcessorEditor.h"

#include <set>
#include <utility>
#include <iostream>

// The top bar's Menu button in a real window, with the X server's pointer
// moved as a user's mouse moves it: what the window shows of the button once
// its menu is dismissed with Escape.
namespace
{
using Editor = Qeltrivexv2AudioProcessorEditor;

juce::Component* topModal() { return juce::ModalComponentManager::getInstance()->getModalComponent (0); }

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

int colourCount (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

// A plain window holding the editor, active as a host's window is (a menu of
// a process without focus closes at once).
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::Component& content) : editor (content)
    {
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
        setWantsKeyboardFocus (true);
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
        toFront (true);
    }
    ~HostWindow() override { removeChildComponent (&editor); }

    juce::Component& editor;
};
} // namespace

// The framework's loop wakes when the window system's connection has something
// to read. Events that a call elsewhere has already read into the connection's
// queue (OpenGL's render thread does on every frame) are acted on all the
// same, though nothing more arrives after them. The window draws with OpenGL:
// software drawing brings the server's completion events, which would wake
// the loop anyway.
TEST (MenuButtonWindow, APointerMoveReadIntoTheQueueElsewhereIsActedOn)
{
    ScopedSettingsFolders folders;
    Qeltrivexv2AudioProcessor processor;
    std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (processor.createEditorIfNeeded()));
    auto window = std::make_unique<HostWindow> (*editor);
    const auto closeEditor = [&] {
        window.reset();
        processor.editorBeingDeleted (editor.get());
    };
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return editor->isShowing() && windowtest::isMapped (*window); }));
    editor->handleTopBarMenuResult (QelMainMenuHandler::cmdUseOpenGL);
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! editor->isOpenGLStarting(); }, Editor::openGLGiveUpMs + 3000));
    if (! editor->isOpenGLRendering())
    {
        closeEditor();
        GTEST_SKIP() << "no OpenGL under this display";
    }

    // Asked without a round trip to the server, which would read events itself.
    const auto under = [] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(); };
    auto& button = editor->getTopBar()->menuButton;
    const auto screen = window->getScreenPosition();
    windowtest::movePointerTo (screen + window->getLocalBounds().getCentre());
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return under() != nullptr && under() != &button && window->isParentOf (under()); }));

    ASSERT_TRUE (windowtest::movePointerWithItsEventsReadElsewhere (screen + window->getLocalArea (&button, button.getLocalBounds()).getCentre()));
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return under() == &button; }));
    closeEditor();
}

TEST (MenuButtonWindow, AfterEscapeTheMenuButtonIsLitOnlyWhileThePointerIsOverIt)
{
    enum class Pointer { staysOverTheButton, goesOntoTheMenu, goesElsewhereInTheWindow };
    const std::pair<const char*, Pointer> cases[] {
        { "pointer stays over the button, then leaves", Pointer::staysOverTheButton },
        { "pointer goes onto the menu", Pointer::goesOntoTheMenu },
        { "pointer goes elsewhere in the window", Pointer::goesElsewhereInTheWindow },
    };

    for (const bool openGL : { false, true })
    {
        SCOPED_TRACE (openGL ? "OpenGL" : "software");
        ScopedSettingsFolders folders;
        Qeltrivexv2AudioProcessor processor;
        std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (processor.createEditorIfNeeded()));
        auto window = std::make_unique<HostWindow> (*editor);
        ASSERT_TRUE (qeltest::pumpUntil ([&] { return editor->isShowing() && windowtest::isMapped (*window); }));

        if (openGL)
        {
            editor->handleTopBarMenuResult (QelMainMenuHandler::cmdUseOpenGL);
            ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! editor->isOpenGLStarting(); }, Editor::openGLGiveUpMs + 3000));
            if (! editor->isOpenGLRendering())
            {
                std::cout << "[ note     ] no OpenGL under this display: the software case only" << std::endl;
                window.reset();
                processor.editorBeingDeleted (editor.get());
                break;
            }
        }

        auto& button = editor->getTopBar()->menuButton;
        const auto area = window->getLocalArea (&button, button.getLocalBounds());
        const auto screen = window->getScreenPosition();
        const auto overButton = screen + area.getCentre();
        const auto elsewhere = screen + window->getLocalBounds().getCentre();
        const auto shown = [&] { return windowtest::shownPixels (*window, area); };
        // OpenGL's software renderer on a busy machine may take its time.
        const int patienceMs = 20000;
        const auto shows = [&] (const juce::Image& look) { return qeltest::pumpUntil ([&] { return samePixels (shown(), look); }, patienceMs); };

        // The button unlit, once the window shows it drawn (its text on its
        // face) and the same twice running; lit while the pointer is over it,
        // and unlit again once it has left.
        windowtest::movePointerTo (elsewhere);
        ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! button.isMouseOver(); }));
        auto unlit = shown();
        ASSERT_TRUE (qeltest::pumpUntil ([&] {
            return samePixels (std::exchange (unlit, shown()), unlit) && colourCount (unlit) > 2;
        }, patienceMs)) << "the window shows the button";
        windowtest::movePointerTo (overButton);
        ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! samePixels (shown(), unlit); }, patienceMs)) << "lit under the pointer";
        const auto lit = shown();
        windowtest::movePointerTo (elsewhere);
        ASSERT_TRUE (shows (unlit));

        for (const auto& namedCase : cases)
        {
            const char* const name = namedCase.first;
            const Pointer pointer = namedCase.second;
            SCOPED_TRACE (name);
            windowtest::movePointerTo (overButton);
            ASSERT_TRUE (shows (lit));

            // A click opens the menu, which the button's own press and
            // release under the pointer stand for.
            auto* peer = window->getPeer();
            const auto at = (overButton - screen).toFloat();
            for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                        juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
            ASSERT_TRUE (qeltest::pumpUntil ([] { return topModal() != nullptr; })) << "the menu opened";
            auto* menu = topModal();

            if (pointer == Pointer::goesOntoTheMenu)
                windowtest::movePointerTo (menu->getScreenBounds().getCentre());
            else if (pointer == Pointer::goesElsewhereInTheWindow)
                windowtest::movePointerTo (elsewhere);
            ASSERT_TRUE (qeltest::pumpUntil ([&] { return button.isMouseOver() == (pointer == Pointer::staysOverTheButton); }));

            menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            ASSERT_TRUE (qeltest::pumpUntil ([] { return topModal() == nullptr; })) << "Escape closed the menu";

            if (pointer == Pointer::staysOverTheButton)
            {
                EXPECT_TRUE (shows (lit)) << "lit while the pointer is over it";
                windowtest::movePointerTo (elsewhere);
            }
            EXPECT_TRUE (shows (unlit)) << "unlit once the pointer is elsewhere";
        }

        window.reset();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}
