#include <gtest/gtest.h>

#include "../support/MessagePump.h"
#include "../support/PersistenceSupport.h"
#include "gui/shell/Qeltrivexv2AudioProcessorEditor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

// The plug-in's clipboard against other programs on a real X display: the
// whole state (well over a megabyte) copied in the plug-in and read by
// `xclip`, a large clipboard from `xclip` pasted into the plug-in, and owners
// that misbehave or go away mid-transfer. Every wait is bounded: a reading `xclip` runs under `timeout`,
// an owning one is ended by the test.
namespace
{
using Editor = Qeltrivexv2AudioProcessorEditor;
using Clock = std::chrono::steady_clock;

constexpr int copyCommand = 100000015, pasteCommand = 100000016;

struct Instance
{
    Qeltrivexv2AudioProcessor processor;
    std::unique_ptr<Editor> editor { dynamic_cast<Editor*> (processor.createEditorIfNeeded()) };

    ~Instance()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    std::string stateText()
    {
        juce::XmlElement element (processor.stateTypeName);
        processor.buildStateXml (element);
        return element.toString().toStdString();
    }
};

// Runs `xclip` with its arguments under a time limit; its standard output as bytes.
std::string xclip (const juce::StringArray& arguments)
{
    juce::StringArray command { "timeout", "10", "xclip" };
    command.addArray (arguments);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    std::string output;
    char buffer[65536];
    for (int n; (n = process.readProcessOutput (buffer, sizeof (buffer))) > 0;)
        output.append (buffer, (size_t) n);
    process.waitForProcessToFinish (10000);
    return output;
}

// `xclip` owning the clipboard with a file's bytes, in the foreground, until
// it has served one request or is ended here.
struct XclipOwner
{
    XclipOwner (const juce::File& file, const char* target = "UTF8_STRING")
    {
        const auto before = owner();
        started = process.start (juce::StringArray { "xclip", "-quiet", "-loops", "1", "-selection",
                                                     "clipboard", "-target", target, "-i", file.getFullPathName() },
                                 0);

        // Owned once the owner changes; the test's own connection asks the server.
        owning = started && qeltest::pumpUntil ([&] { return owner() != before; }, 5000);
    }

    ~XclipOwner()
    {
        if (! process.waitForProcessToFinish (2000))
            process.kill();
    }

    static ::Window owner()
    {
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return 0;
        const auto window = XGetSelectionOwner (display, XInternAtom (display, "CLIPBOARD", False));
        XCloseDisplay (display);
        return window;
    }

    juce::ChildProcess process;
    bool started = false, owning = false;
};

// A clipboard owner of the test's own that never answers a request.
struct SilentOwner
{
    SilentOwner()
        : display (XOpenDisplay (nullptr)),
          window (XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0))
    {
        XSetSelectionOwner (display, XInternAtom (display, "CLIPBOARD", False), window, CurrentTime);
        XSync (display, False);
    }

    ~SilentOwner()
    {
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    Display* display;
    ::Window window;
};

// Another program asking for the clipboard as UTF-8 on an X connection of its
// own, which goes away mid-transfer the ways a killed or closing program
// does. Every wait is bounded.
struct IncrementalRequestor
{
    IncrementalRequestor()
        : display (XOpenDisplay (nullptr)),
          window (XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0)),
          clipboard (XInternAtom (display, "CLIPBOARD", False)),
          utf8 (XInternAtom (display, "UTF8_STRING", False)),
          incr (XInternAtom (display, "INCR", False)),
          property (XInternAtom (display, "QEL_TEST_TRANSFER", False))
    {
        XSelectInput (display, window, PropertyChangeMask);
    }

    ~IncrementalRequestor()
    {
        if (display == nullptr)
            return;
        if (window != 0)
            XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    // True once the owner announced an incremental transfer.
    bool ask()
    {
        XConvertSelection (display, clipboard, utf8, property, window, CurrentTime);
        XEvent event;
        return next (SelectionNotify, event) && event.xselection.property == property && pending().first == incr;
    }

    // Asks for the next chunk; true once one with bytes has come.
    bool takeChunk()
    {
        XDeleteProperty (display, window, property);
        XEvent event;
        while (next (PropertyNotify, event))
            if (event.xproperty.atom == property && event.xproperty.state == PropertyNewValue)
                return pending() == std::pair { utf8, true };
        return false;
    }

    // The window goes away right after asking: while the server is grabbed it
    // takes no request from the owner, whose answer then finds no window.
    void askThenVanish() { vanishAfter ([this] { XConvertSelection (display, clipboard, utf8, property, window, CurrentTime); }); }
    void askForNextChunkThenVanish() { vanishAfter ([this] { XDeleteProperty (display, window, property); }); }

    void disconnect()
    {
        XCloseDisplay (display);
        display = nullptr;
    }

    // Stops listening to its window, so that whether any client (the owner)
    // still does tells whether the owner still serves it.
    void stopListening()
    {
        XSelectInput (display, window, NoEventMask);
        XSync (display, False);
    }

    bool servedByOwner()
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        return (attributes.all_event_masks & PropertyChangeMask) != 0;
    }

    template <typename Request>
    void vanishAfter (Request&& request)
    {
        XGrabServer (display);
        request();
        XDestroyWindow (display, window);
        window = 0;
        XUngrabServer (display);
        XSync (display, False);
    }

    // The property's type and whether it holds any bytes.
    std::pair<Atom, bool> pending()
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, bytesAfter = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty (display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &items,
                            &bytesAfter, &data);
        if (data != nullptr)
            XFree (data);
        return { type, bytesAfter > 0 };
    }

    // The next event of the type, others skipped.
    bool next (int type, XEvent& event)
    {
        XFlush (display);
        for (const auto deadline = Clock::now() + std::chrono::seconds (5); Clock::now() < deadline;)
        {
            while (XPending (display) > 0)
            {
                XNextEvent (display, &event);
                if (event.type == type)
                    return true;
            }
            pollfd fd { ConnectionNumber (display), POLLIN, 0 };
            ::poll (&fd, 1, 50);
        }
        return false;
    }

    Display* display;
    ::Window window;
    Atom clipboard, utf8, incr, property;
};

// The process's open pipes and sockets: descriptor to what it is.
std::map<int, std::string> openPipesAndSockets()
{
    std::map<int, std::string> open;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
    {
        std::error_code error;
        const auto target = std::filesystem::read_symlink (entry.path(), error).string();
        if (! error && (target.starts_with ("pipe:") || target.starts_with ("socket:")))
            open[std::stoi (entry.path().filename().string())] = target;
    }
    return open;
}

juce::File writeTemp (const juce::File& folder, const char* name, const std::string& bytes)
{
    auto file = folder.getChildFile (name);
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}
} // namespace

//==============================================================================
TEST (SystemClipboard, FullStateReachesAnotherProcessWholeAndComesBackFromIt)
{
    ScopedSettingsFolders folders;
    Instance copying, pasting;

    copying.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.7f);
    copying.processor.settings.setPresetName (juce::String ("copied"));
    const auto copied = copying.stateText();
    ASSERT_GT (copied.size(), 1000000u) << "the state must be large enough for an incremental transfer";

    copying.editor->handleMainMenuResult (copyCommand);

    const auto read = xclip ({ "-o", "-selection", "clipboard" });
    EXPECT_EQ (read.size(), copied.size());
    EXPECT_TRUE (read == copied) << "the clipboard text differs from the state document";

    // Another program's large clipboard (sent incrementally by xclip) pasted
    // into a plug-in that holds something else.
    Instance source;
    source.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.2f);
    source.processor.settings.setPresetName (juce::String ("from xclip"));
    const auto pasted = source.stateText();
    ASSERT_NE (pasting.stateText(), pasted);
    ASSERT_NE (copied, pasted);

    XclipOwner owner (writeTemp (folders.root, "state.xml", pasted));
    ASSERT_TRUE (owner.owning);

    pasting.editor->handleMainMenuResult (pasteCommand);
    EXPECT_TRUE (pasting.stateText() == pasted) << "the pasted state was not restored";
}

TEST (SystemClipboard, InstancesInOneProcessAndTheFrameworksOwnClipboardPaste)
{
    ScopedSettingsFolders folders;
    Instance first, second;

    first.processor.setParamByIndex (paramIndex ("seqrow1_stp_vel5"), 0.1f);
    first.editor->handleMainMenuResult (copyCommand);

    second.editor->handleMainMenuResult (pasteCommand);
    EXPECT_TRUE (second.stateText() == first.stateText());

    // Text copied through the framework's own clipboard (a text field), whose
    // owner answers only on the message thread that the paste is holding:
    // asked through the X server, it would give nothing.
    Instance third;
    juce::SystemClipboard::copyTextToClipboard (juce::String (third.stateText()));

    first.editor->handleMainMenuResult (pasteCommand);
    EXPECT_TRUE (first.stateText() == third.stateText());
}

TEST (SystemClipboard, OwnersThatMisbehaveAreRefusedInBoundedTimeAndChangeNothing)
{
    ScopedSettingsFolders folders;
    Instance instance;
    Instance other;
    other.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.9f);
    const auto valid = other.stateText();

    instance.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.3f);

    std::string notUtf8 = valid;
    notUtf8.insert (notUtf8.size() / 2, "\xff\xfe\xc0");

    std::string tooLarge = valid;
    tooLarge.insert (tooLarge.find ("<QELTRIVEXV2") + 12, " pad=\"" + std::string (17 * 1024 * 1024, 'x') + "\"");

    struct Case { const char* name; std::string bytes; const char* target; };
    const Case cases[] {
        { "silent owner", {}, nullptr },
        { "not UTF-8", notUtf8, "UTF8_STRING" },
        { "above the size cap", tooLarge, "UTF8_STRING" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<SilentOwner> silent;
        std::unique_ptr<XclipOwner> xclipOwner;

        if (c.target == nullptr)
            silent = std::make_unique<SilentOwner>();
        else
        {
            xclipOwner = std::make_unique<XclipOwner> (writeTemp (folders.root, "case.bin", c.bytes), c.target);
            ASSERT_TRUE (xclipOwner->owning);
        }

        // Taken here: the editor's timers, run while waiting for xclip, may
        // have settled some of the view state since.
        const auto before = instance.stateText();
        const auto start = Clock::now();
        instance.editor->handleMainMenuResult (pasteCommand);
        EXPECT_LT (Clock::now() - start, std::chrono::seconds (10));
        EXPECT_TRUE (instance.stateText() == before);

        if (xclipOwner != nullptr)
            xclipOwner->process.kill();
    }
}

TEST (SystemClipboard, RequestorsThatGoAwayMidTransferLeaveTheProcessAndTheClipboardWorking)
{
    // Outside a standalone application the framework installs no X error
    // handler, so Xlib's default one is in place, which ends the process: as
    // in a host that keeps it.
    ASSERT_FALSE (juce::JUCEApplicationBase::isStandaloneApp());

    ScopedSettingsFolders folders;
    Instance copying, pasting;

    // The first copy makes the process's owner (this test runs in a process
    // of its own): a program started later must not inherit what it opened.
    const auto before = openPipesAndSockets();
    copying.editor->handleMainMenuResult (copyCommand);
    for (const auto& [fd, what] : openPipesAndSockets())
    {
        if (! before.contains (fd))
        {
            EXPECT_NE (::fcntl (fd, F_GETFD) & FD_CLOEXEC, 0) << what << " is inherited by programs started later";
        }
    }

    const auto copyAndRead = [&] (float value)
    {
        copying.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), value);
        copying.editor->handleMainMenuResult (copyCommand);
        return xclip ({ "-o", "-selection", "clipboard" }) == copying.stateText();
    };

    {
        SCOPED_TRACE ("window gone before the answer");
        IncrementalRequestor requestor;
        requestor.askThenVanish();
        EXPECT_TRUE (copyAndRead (0.1f));
    }

    {
        SCOPED_TRACE ("window gone after asking for the next chunk");
        IncrementalRequestor requestor;
        ASSERT_TRUE (requestor.ask());
        ASSERT_TRUE (requestor.takeChunk());
        requestor.askForNextChunkThenVanish();
        EXPECT_TRUE (copyAndRead (0.2f));
    }

    {
        SCOPED_TRACE ("connection closed mid-transfer, given up on by the owner");
        IncrementalRequestor closing, stalled;
        ASSERT_TRUE (closing.ask());
        ASSERT_TRUE (closing.takeChunk());
        ASSERT_TRUE (stalled.ask());
        closing.disconnect();
        stalled.stopListening();

        // The stalled transfer, younger than the closed one, is given up on
        // after it: once the owner stops serving it, it has dropped both.
        EXPECT_TRUE (qeltest::pumpUntil ([&] { return ! stalled.servedByOwner(); }, 20000));
        EXPECT_TRUE (copyAndRead (0.3f));
    }

    // Reading another program's clipboard works too.
    Instance source;
    source.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.6f);
    const auto pasted = source.stateText();
    XclipOwner owner (writeTemp (folders.root, "state.xml", pasted));
    ASSERT_TRUE (owner.owning);
    pasting.editor->handleMainMenuResult (pasteCommand);
    EXPECT_TRUE (pasting.stateText() == pasted);
}
