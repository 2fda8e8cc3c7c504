#include <gtest/gtest.h>

#include "../support/MessagePump.h"
#include "../support/PersistenceSupport.h"
#include "../support/SanitizerBuild.h"
#include "window_test_support.h"
#include "gui/modulation/QelStepLfo_Main.h"
#include "gui/settings/QelTrivexv2_Setting_PatternSnapPanel.h"
#include "gui/shell/Qeltrivexv2AudioProcessorEditor.h"
#include "gui/shell/QelPresetFiles.h"
#include "gui/shell/QelUserInteraction.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#if QEL_UNDER_SANITIZER
 #include <sanitizer/allocator_interface.h>
#else
 #include <malloc.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The plug-in's clipboard against other programs on a real X display: the
// whole state (well over a megabyte) copied in the plug-in and read by
// `xclip`, a large clipboard from `xclip` pasted into the plug-in, owners
// that misbehave or go away mid-transfer, and programs that flood the
// clipboard's window or take it away. Every wait is bounded: a reading
// `xclip` runs under `timeout`, an owning one is ended by the test.
namespace
{
using Editor = Qeltrivexv2AudioProcessorEditor;
using Clock = std::chrono::steady_clock;

// The bound of every wait for another program, the server or the owner's
// thread, unless it checks a bound the plug-in promises: it only ends a hang
// (well inside the test's time-out). A helper program slow to start, to take
// the clipboard or to answer on a busy machine is waited for.
constexpr int hangSeconds = 120;
constexpr int hangMs = hangSeconds * 1000;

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
std::string xclip (const juce::StringArray& arguments, int seconds = hangSeconds)
{
    juce::StringArray command { "timeout", juce::String (seconds), "xclip" };
    command.addArray (arguments);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    std::string output;
    char buffer[65536];
    for (int n; (n = process.readProcessOutput (buffer, sizeof (buffer))) > 0;)
        output.append (buffer, (size_t) n);
    // Its output ends as it exits.
    process.waitForProcessToFinish (hangMs);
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
        owning = started && qeltest::pumpUntil ([&] { return owner() != before; }, hangMs);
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

    // Sends `owner` a request for the selection's targets, as the server
    // passes one on; true when it answers as the selection's owner.
    bool answeredAsOwnerBy (::Window owner, const char* selection)
    {
        XEvent event {};
        event.xselectionrequest.type = SelectionRequest;
        event.xselectionrequest.owner = owner;
        event.xselectionrequest.requestor = window;
        event.xselectionrequest.selection = XInternAtom (display, selection, False);
        event.xselectionrequest.target = XInternAtom (display, "TARGETS", False);
        event.xselectionrequest.property = property;
        event.xselectionrequest.time = CurrentTime;
        XSendEvent (display, owner, False, NoEventMask, &event);
        return next (SelectionNotify, event) && event.xselection.property == property;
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
        for (const auto deadline = Clock::now() + std::chrono::seconds (hangSeconds); Clock::now() < deadline;)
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

xcb_atom_t internAtom (xcb_connection_t* connection, const char* name)
{
    auto* reply = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr);
    const auto atom = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_NONE;
    std::free (reply);
    return atom;
}

// Sends an event of the core protocol (32 bytes) to a window, as any program can.
template <typename Event>
void sendEventTo (xcb_connection_t* connection, xcb_window_t destination, const Event& event)
{
    char bytes[32] {};
    std::memcpy (bytes, &event, sizeof (event));
    xcb_send_event (connection, 0, destination, XCB_EVENT_MASK_NO_EVENT, bytes);
}

// The answer to a selection request; no property (a refusal) until one is set.
xcb_selection_notify_event_t answerTo (const xcb_selection_request_event_t& request)
{
    xcb_selection_notify_event_t reply {};
    reply.response_type = XCB_SELECTION_NOTIFY;
    reply.time = request.time;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    return reply;
}

// A clipboard owner of the test's own, on an XCB connection and a thread of
// its own: it takes the CLIPBOARD and hands every event to `handle` on that
// thread. The owners below start serving once they are built and stop before
// they go.
struct ClipboardOwnerOnThread
{
    ClipboardOwnerOnThread()
    {
        const auto root = xcb_setup_roots_iterator (xcb_get_setup (connection)).data->root;
        xcb_create_window (connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                           XCB_COPY_FROM_PARENT, 0, nullptr);
        const auto clipboard = internAtom (connection, "CLIPBOARD");
        xcb_set_selection_owner (connection, window, clipboard, XCB_CURRENT_TIME);
        auto* owner = xcb_get_selection_owner_reply (connection, xcb_get_selection_owner (connection, clipboard), nullptr);
        owning = owner != nullptr && owner->owner == window;
        std::free (owner);
    }

    virtual ~ClipboardOwnerOnThread() { xcb_disconnect (connection); }

    virtual void handle (const xcb_generic_event_t& event) = 0;

    void startServing() { server = std::thread ([this] { serve(); }); }

    void stopServing()
    {
        stop = true;
        if (server.joinable())
            server.join();
    }

    void serve()
    {
        while (! stop)
        {
            pollfd fd { xcb_get_file_descriptor (connection), POLLIN, 0 };
            ::poll (&fd, 1, 20);

            while (auto* event = xcb_poll_for_event (connection))
            {
                handle (*event);
                std::free (event);
                xcb_flush (connection);
            }
        }
    }

    xcb_connection_t* connection = xcb_connect (nullptr, nullptr);
    xcb_window_t window = xcb_generate_id (connection);
    bool owning = false;
    std::atomic<bool> stop { false };
    std::thread server;
};

// Has its text only as Latin-1: it refuses every target but STRING, and
// serves that in one property.
struct Latin1Owner : ClipboardOwnerOnThread
{
    explicit Latin1Owner (std::string latin1) : text (std::move (latin1)) { startServing(); }
    ~Latin1Owner() override { stopServing(); }

    void handle (const xcb_generic_event_t& event) override
    {
        if ((event.response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return;

        const auto& request = reinterpret_cast<const xcb_selection_request_event_t&> (event);
        auto reply = answerTo (request);

        if (request.target == XCB_ATOM_STRING)
        {
            xcb_change_property (connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                 XCB_ATOM_STRING, 8, (uint32_t) text.size(), text.data());
            reply.property = request.property;
        }

        sendEventTo (connection, request.requestor, reply);
    }

    std::string text;
};

// Serves its text as UTF-8 by incremental transfer and, at the step asked
// for, does what another program can do to the reader: destroy its window or
// have the server close its connection (each while the server is grabbed, so
// the reader's next request finds them gone), or send it a notice of a chunk
// that has not been written.
struct IncrementalOwner : ClipboardOwnerOnThread
{
    enum class Act
    {
        none,
        destroyAtAnnouncement, killAtAnnouncement,
        destroyAfterFirstChunk, killAfterFirstChunk,
        falseChunkNotice
    };

    IncrementalOwner (std::string utf8, Act actToDo = Act::none) : text (std::move (utf8)), act (actToDo)
    {
        startServing();
    }

    ~IncrementalOwner() override { stopServing(); }

    void handle (const xcb_generic_event_t& event) override
    {
        if ((event.response_type & 0x7f) == XCB_SELECTION_REQUEST)
            announce (reinterpret_cast<const xcb_selection_request_event_t&> (event));
        else if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
            sendChunk (reinterpret_cast<const xcb_property_notify_event_t&> (event));
    }

    void announce (const xcb_selection_request_event_t& request)
    {
        auto reply = answerTo (request);

        const bool acting = act == Act::destroyAtAnnouncement || act == Act::killAtAnnouncement;
        if (acting)
            xcb_grab_server (connection);

        // A new request replaces the transfer under way.
        if (request.target == utf8Atom)
        {
            reader = request.requestor;
            property = request.property;
            offset = 0;
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes (connection, reader, XCB_CW_EVENT_MASK, &mask);
            const auto size = (uint32_t) text.size();
            xcb_change_property (connection, XCB_PROP_MODE_REPLACE, reader, property, incrAtom, 32, 1, &size);
            reply.property = property;
        }

        sendEventTo (connection, request.requestor, reply);

        if (acting && reader != XCB_NONE)
            takeReaderAway();
        if (acting)
            xcb_ungrab_server (connection);
    }

    void sendChunk (const xcb_property_notify_event_t& event)
    {
        if (event.window != reader || event.atom != property || event.state != XCB_PROPERTY_DELETE)
            return;

        const bool first = offset == 0;
        const bool acting = first && (act == Act::destroyAfterFirstChunk || act == Act::killAfterFirstChunk);

        if (first && act == Act::falseChunkNotice)
        {
            xcb_property_notify_event_t notice {};
            notice.response_type = XCB_PROPERTY_NOTIFY;
            notice.window = reader;
            notice.atom = property;
            notice.state = XCB_PROPERTY_NEW_VALUE;
            sendEventTo (connection, reader, notice);
            acted = true;
        }

        if (acting)
            xcb_grab_server (connection);

        const auto count = std::min<size_t> (64 * 1024, text.size() - offset);
        xcb_change_property (connection, XCB_PROP_MODE_REPLACE, reader, property, utf8Atom, 8, (uint32_t) count,
                             text.data() + offset);
        offset += count;
        ++chunksSent;

        if (acting)
        {
            takeReaderAway();
            xcb_ungrab_server (connection);
        }
    }

    void takeReaderAway()
    {
        if (act == Act::destroyAtAnnouncement || act == Act::destroyAfterFirstChunk)
            xcb_destroy_window (connection, reader);
        else
            xcb_kill_client (connection, reader);
        acted = true;
        reader = XCB_NONE;
    }

    std::string text;
    Act act;
    xcb_atom_t utf8Atom = internAtom (connection, "UTF8_STRING"), incrAtom = internAtom (connection, "INCR");
    std::atomic<bool> acted { false };
    std::atomic<int> chunksSent { 0 };

    // The one transfer, the server thread's own.
    xcb_window_t reader = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    size_t offset = 0;
};

// Another program's large clipboard served incrementally, whose transfer the
// paste abandons (refused at its announced size, or given up on once the
// owner stalls), and which stays ready to write the chunk it owes for each
// deletion of the transfer's property. It then takes the clipboard anew on a
// second window, with a text it serves whole, and under one grab of the
// server with that answer writes the chunk it owes, if any: a paste then
// reads the abandoned transfer's bytes where they share a property.
struct AbandonedIncrementalOwner : ClipboardOwnerOnThread
{
    AbandonedIncrementalOwner (std::string abandonedText, uint32_t announcedSize, int chunksBeforeStalling)
        : text (std::move (abandonedText)), announced (announcedSize), chunksLeft (chunksBeforeStalling)
    {
        // The later text goes in one property, beyond the core request size.
        xcb_get_maximum_request_length (connection);
        startServing();
    }

    ~AbandonedIncrementalOwner() override { stopServing(); }

    bool takeClipboardWith (std::string laterText)
    {
        later = std::move (laterText);
        const auto root = xcb_setup_roots_iterator (xcb_get_setup (connection)).data->root;
        const auto second = xcb_generate_id (connection);
        xcb_create_window (connection, XCB_COPY_FROM_PARENT, second, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                           XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner (connection, second, clipboard, XCB_CURRENT_TIME);
        laterWindow = second;
        auto* owner = xcb_get_selection_owner_reply (connection, xcb_get_selection_owner (connection, clipboard), nullptr);
        const bool taken = owner != nullptr && owner->owner == second;
        std::free (owner);
        return taken;
    }

    void handle (const xcb_generic_event_t& event) override
    {
        if ((event.response_type & 0x7f) == XCB_SELECTION_REQUEST)
        {
            const auto& request = reinterpret_cast<const xcb_selection_request_event_t&> (event);
            auto reply = answerTo (request);

            if (request.target == utf8Atom && request.owner == window)
            {
                // A new request replaces the transfer under way.
                reader = request.requestor;
                property = request.property;
                offset = 0;
                owed = false;
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes (connection, reader, XCB_CW_EVENT_MASK, &mask);
                xcb_change_property (connection, XCB_PROP_MODE_REPLACE, reader, property, incrAtom, 32, 1, &announced);
                reply.property = property;
                sendEventTo (connection, request.requestor, reply);
            }
            else if (request.target == utf8Atom && request.owner == laterWindow)
            {
                xcb_grab_server (connection);
                xcb_change_property (connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, utf8Atom, 8,
                                     (uint32_t) later.size(), later.data());
                reply.property = request.property;
                sendEventTo (connection, request.requestor, reply);
                if (owed)
                    writeChunk();
                xcb_ungrab_server (connection);
            }
            else
            {
                sendEventTo (connection, request.requestor, reply);
            }
        }
        else if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
        {
            const auto& notice = reinterpret_cast<const xcb_property_notify_event_t&> (event);
            if (notice.window != reader || notice.atom != property || notice.state != XCB_PROPERTY_DELETE)
                return;
            if (chunksLeft > 0)
            {
                --chunksLeft;
                writeChunk();
            }
            else
            {
                owed = true;
            }
        }
    }

    void writeChunk()
    {
        const auto count = std::min<size_t> (64 * 1024, text.size() - offset);
        xcb_change_property (connection, XCB_PROP_MODE_REPLACE, reader, property, utf8Atom, 8, (uint32_t) count,
                             text.data() + offset);
        offset += count;
        owed = false;
    }

    std::string text, later;
    uint32_t announced;
    int chunksLeft;
    xcb_atom_t clipboard = internAtom (connection, "CLIPBOARD"), utf8Atom = internAtom (connection, "UTF8_STRING"),
               incrAtom = internAtom (connection, "INCR");
    std::atomic<xcb_window_t> laterWindow { XCB_NONE };

    // The abandoned transfer, the server thread's own.
    xcb_window_t reader = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    size_t offset = 0;
    bool owed = false;
};

// Another program sending the owner's window SelectionClear events for both
// selections as fast as the server takes them, on a connection and a thread
// of its own, until `done` holds for the number sent.
struct SelectionClearFlood
{
    SelectionClearFlood (::Window owner, std::function<bool (std::uint64_t sent)> doneWhen)
        : window ((xcb_window_t) owner), done (std::move (doneWhen))
    {
        clipboard = internAtom (connection, "CLIPBOARD");
        sender = std::thread ([this] { send(); });
    }

    ~SelectionClearFlood() { finish(); }

    // Once every event sent has been passed on by the server.
    void finish()
    {
        if (sender.joinable())
            sender.join();
        if (connection != nullptr)
            xcb_disconnect (std::exchange (connection, nullptr));
    }

    void send()
    {
        while (! done (sent))
        {
            for (int i = 0; i < 1000; ++i)
            {
                xcb_selection_clear_event_t clear {};
                clear.response_type = XCB_SELECTION_CLEAR;
                clear.owner = window;
                clear.selection = i % 2 == 0 ? clipboard : (xcb_atom_t) XCB_ATOM_PRIMARY;
                sendEventTo (connection, window, clear);
            }
            xcb_flush (connection);
            sent += 1000;
        }

        std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
    }

    xcb_window_t window;
    std::function<bool (std::uint64_t)> done;
    xcb_connection_t* connection = xcb_connect (nullptr, nullptr);
    xcb_atom_t clipboard = XCB_NONE;
    std::atomic<std::uint64_t> sent { 0 };
    std::thread sender;
};

// The bytes the process's allocator has handed out and not had back (under
// the address sanitizer, without what it holds back from reuse).
size_t allocatedBytes()
{
#if QEL_UNDER_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Every connection the X server still takes, held until released: a server
// at its limit of clients.
struct ServerAtItsClientLimit
{
    ServerAtItsClientLimit()
    {
        while (taken.size() < 10000)
        {
            auto* connection = xcb_connect (nullptr, nullptr);
            if (xcb_connection_has_error (connection) != 0)
            {
                xcb_disconnect (connection);
                full = true;
                return;
            }
            taken.push_back (connection);
        }
    }

    ~ServerAtItsClientLimit()
    {
        for (auto* connection : taken)
            xcb_disconnect (connection);
    }

    std::vector<xcb_connection_t*> taken;
    bool full = false;
};

template <typename T>
T* findDescendant (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child))
            return t;
        if (auto* found = findDescendant<T> (*child))
            return found;
    }
    return nullptr;
}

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

// The real clipboard, with the notices the editor shows kept here instead of
// opening alert windows.
struct NoticeRecorder : QelUserInteraction
{
    void showNotice (juce::Component*, const juce::String& message, const juce::String&, juce::MessageBoxIconType) override
    {
        notices.add (message);
    }

    juce::StringArray notices;
    ScopedReplacement installed { *this };
};

// The plug-in's clipboard window: the clipboard's owner once it has copied.
::Window clipboardWindow()
{
    return XclipOwner::owner();
}

// Whether any client listens for property changes on the window (which must
// exist), asked on a connection of the test's own.
bool listensForPropertyChanges (::Window window)
{
    static Display* const display = XOpenDisplay (nullptr);
    XWindowAttributes attributes {};
    return display != nullptr && XGetWindowAttributes (display, window, &attributes) != 0
        && (attributes.all_event_masks & PropertyChangeMask) != 0;
}

// Holds the owner's thread at one of its requests to the server, as a slow
// server or another client's grab at that moment would: once armed, the
// first such request grabs the server (on the framework's connection, so
// the message thread goes on) before it is sent, until released.
struct RequestHold
{
    enum class At { nothing, serverTime, clipboard };

    // Called by the request's function on whichever thread makes it.
    void reach (At at)
    {
        auto expected = at;
        if (at == At::nothing || ! armed.compare_exchange_strong (expected, At::nothing))
            return;
        grab = std::make_unique<windowtest::FrameworkServerGrab>();
        heldAt = Clock::now();
        held = true;
    }

    void release()
    {
        if (held.exchange (false))
            grab.reset();
    }

    std::atomic<At> armed { At::nothing };
    std::atomic<bool> held { false };
    std::unique_ptr<windowtest::FrameworkServerGrab> grab;
    Clock::time_point heldAt;
    std::atomic<xcb_atom_t> timeProperty { XCB_NONE }, clipboard { XCB_NONE };
};

RequestHold requestHold;

template <typename Function>
Function* libraryFunction (const char* name)
{
    return reinterpret_cast<Function*> (::dlsym (RTLD_NEXT, name));
}
} // namespace

// The owner's requests pass through these on their way to the library's
// (the program's own definitions come first), where a test may hold them.
extern "C" xcb_void_cookie_t xcb_change_property (xcb_connection_t* c, uint8_t mode, xcb_window_t window,
                                                  xcb_atom_t property, xcb_atom_t type, uint8_t format,
                                                  uint32_t length, const void* data)
{
    static auto* const library = libraryFunction<decltype (xcb_change_property)> ("xcb_change_property");
    if (property == requestHold.timeProperty)
        requestHold.reach (RequestHold::At::serverTime);
    return library (c, mode, window, property, type, format, length, data);
}

extern "C" xcb_void_cookie_t xcb_set_selection_owner (xcb_connection_t* c, xcb_window_t owner, xcb_atom_t selection,
                                                      xcb_timestamp_t time)
{
    static auto* const library = libraryFunction<decltype (xcb_set_selection_owner)> ("xcb_set_selection_owner");
    if (owner != XCB_NONE && selection == requestHold.clipboard)
        requestHold.reach (RequestHold::At::clipboard);
    return library (c, owner, selection, time);
}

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

// A copy whose owner could not take the clipboard in time is told as failed;
// it must not take it once the owner gets through, over what was there. A
// musician told so tries again: each try that fails stays off the clipboard.
TEST (SystemClipboard, ACopyToldAsFailedNeverTakesTheClipboardLater)
{
    for (const int failedCopies : { 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << failedCopies << " failed copies in a row");
        ScopedSettingsFolders folders;
        NoticeRecorder notices;
        Instance kept, failing, pasting;

        kept.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.15f);
        kept.editor->handleMainMenuResult (copyCommand);
        failing.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.85f);
        ASSERT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");

        {
            // The owner's connection waits while the framework's goes on.
            windowtest::FrameworkServerGrab grab;
            for (int i = 0; i < failedCopies; ++i)
                failing.editor->handleMainMenuResult (copyCommand);
        }

        juce::StringArray toldFailed;
        for (int i = 0; i < failedCopies; ++i)
            toldFailed.add ("State could not be copied to the clipboard");
        EXPECT_EQ (notices.notices.joinIntoString ("; "), toldFailed.joinIntoString ("; "));

        // The owner deals with the late offers before this read.
        pasting.editor->handleMainMenuResult (pasteCommand);
        EXPECT_TRUE (pasting.stateText() == kept.stateText()) << "a copy told as failed took the clipboard";
        EXPECT_TRUE (xclip ({ "-o", "-selection", "clipboard" }) == kept.stateText()) << "another program reads another text";
    }
}

// Held at its request for the server's time past its bound, a copy is told
// as failed and must leave the clipboard as it was; held once it has asked
// for the clipboard, the server's answer decides, and the copy is told what
// the clipboard then holds. Either way the clipboard holds what the copy
// was told.
TEST (SystemClipboard, ACopyHeldUpByTheServerIsToldWhatTheClipboardHolds)
{
    ScopedSettingsFolders folders;

    {
        xcb_connection_t* connection = xcb_connect (nullptr, nullptr);
        requestHold.timeProperty = internAtom (connection, "QEL_CLIPBOARD_TIME");
        requestHold.clipboard = internAtom (connection, "CLIPBOARD");
        xcb_disconnect (connection);
    }

    using At = RequestHold::At;
    struct Case { const char* name; At at; bool earlierCopyOurs; bool toldFailed; };
    const Case cases[] {
        { "held asking the server's time, over a copy of ours", At::serverTime, true, true },
        { "held asking the server's time, over another program's", At::serverTime, false, true },
        { "held asking for the clipboard, over a copy of ours", At::clipboard, true, false },
        { "held asking for the clipboard, over another program's", At::clipboard, false, false },
    };

    float value = 0.05f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoticeRecorder notices;
        Instance earlier, failing, pasting;
        std::unique_ptr<Latin1Owner> another;

        earlier.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), value += 0.1f);
        failing.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), value += 0.1f);

        if (c.earlierCopyOurs)
        {
            earlier.editor->handleMainMenuResult (copyCommand);
        }
        else
        {
            another = std::make_unique<Latin1Owner> ("another program's text");
            ASSERT_TRUE (another->owning);
        }

        ASSERT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");

        // Released once the copy has been told, or once it has waited for
        // the server well past its own bound (about a second).
        std::atomic<bool> copied { false };
        requestHold.armed = c.at;
        std::thread releaser ([&]
        {
            const auto end = Clock::now() + std::chrono::seconds (hangSeconds);
            while (! copied && Clock::now() < end
                   && ! (requestHold.held && Clock::now() - requestHold.heldAt > std::chrono::seconds (5)))
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            requestHold.release();
        });

        failing.editor->handleMainMenuResult (copyCommand);
        copied = true;
        releaser.join();
        const bool held = requestHold.armed == At::nothing;
        requestHold.armed = At::nothing;
        ASSERT_TRUE (held) << "the owner did not make the request held";

        const bool toldFailed = ! notices.notices.isEmpty();
        EXPECT_EQ (toldFailed, c.toldFailed) << notices.notices.joinIntoString ("; ");

        // The owner deals with the held copy before this read.
        pasting.editor->handleMainMenuResult (pasteCommand);

        if (! toldFailed)
        {
            EXPECT_TRUE (pasting.stateText() == failing.stateText()) << "a copy told as done did not paste";
            EXPECT_TRUE (xclip ({ "-o", "-selection", "clipboard" }) == failing.stateText()) << "another program reads another text";
        }
        else if (c.earlierCopyOurs)
        {
            EXPECT_TRUE (pasting.stateText() == earlier.stateText()) << "the copy before a failed one is gone";
            EXPECT_TRUE (xclip ({ "-o", "-selection", "clipboard" }) == earlier.stateText()) << "another program reads another text";
        }
        else
        {
            EXPECT_EQ (XclipOwner::owner(), (::Window) another->window) << "another program's copy is gone";
        }
    }
}

// Any program can set the properties of the owner's window, among them the
// one whose notices tell it the server's time.
TEST (SystemClipboard, AnotherProgramSettingTheOwnersTimePropertyStopsNoLaterCopy)
{
    ScopedSettingsFolders folders;
    NoticeRecorder notices;
    Instance copying;

    copying.editor->handleMainMenuResult (copyCommand);
    const auto window = clipboardWindow();
    ASSERT_NE (window, (::Window) None);

    struct Case { const char* name; const char* type; int format; };
    const Case cases[] { { "another type", "INTEGER", 32 }, { "another format", "STRING", 32 } };
    float value = 0.1f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            Display* display = XOpenDisplay (nullptr);
            ASSERT_NE (display, nullptr);
            const long data[] { 1 };
            XChangeProperty (display, window, XInternAtom (display, "QEL_CLIPBOARD_TIME", False),
                             XInternAtom (display, c.type, False), c.format, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (data), 1);
            XSync (display, False);
            XCloseDisplay (display);
        }

        for (int copy = 0; copy < 2; ++copy)
        {
            copying.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), value += 0.1f);
            copying.editor->handleMainMenuResult (copyCommand);
            EXPECT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");
            EXPECT_TRUE (xclip ({ "-o", "-selection", "clipboard" }) == copying.stateText()) << "the copy did not arrive";
            notices.notices.clear();
        }
    }
}

// An owner whose transfer a paste abandoned may still write to the property
// it was asked to write to: no later paste takes those bytes, and none is
// refused for them. The primary selection, still the plug-in's copy, stays.
TEST (SystemClipboard, APasteNeverTakesBytesOfATransferAbandonedBeforeIt)
{
    ScopedSettingsFolders folders;
    NoticeRecorder notices;
    Instance source, copying;
    source.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.45f);
    const auto later = source.stateText();
    const std::string abandoned (200 * 1024, 'x');
    const juce::String unread = "State could not be pasted\n(the clipboard could not be read)";

    copying.editor->handleMainMenuResult (copyCommand);
    ASSERT_NE (copying.stateText(), later);

    // Refused at its size a dozen times over: more reads abandoned than the
    // owner has properties for, with their owner still there.
    struct Case { const char* name; uint32_t announced; int chunksBeforeStalling; int pastes; juce::String told; };
    const Case cases[] {
        { "refused at its announced size", (uint32_t) QelPresetFiles::maxStateTextBytes + 1, 0, 12, {} },
        { "given up on when its owner stalled", (uint32_t) abandoned.size(), 1, 1, unread },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Instance pasting;
        const auto before = pasting.stateText();
        ASSERT_NE (before, later);

        AbandonedIncrementalOwner owner (abandoned, c.announced, c.chunksBeforeStalling);
        ASSERT_TRUE (owner.owning);

        for (int i = 0; i < c.pastes; ++i)
        {
            pasting.editor->handleMainMenuResult (pasteCommand);
            EXPECT_TRUE (pasting.stateText() == before);
            EXPECT_EQ (notices.notices.joinIntoString ("|"), c.told);
            notices.notices.clear();
        }

        EXPECT_TRUE (xclip ({ "-o", "-selection", "primary" }) == copying.stateText()) << "the primary selection was lost";

        ASSERT_TRUE (owner.takeClipboardWith (later));
        pasting.editor->handleMainMenuResult (pasteCommand);
        EXPECT_TRUE (pasting.stateText() == later) << "the pasted state was not restored";
        EXPECT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");
    }
}

TEST (SystemClipboard, OwnersThatMisbehaveAreRefusedInBoundedTimeAndChangeNothing)
{
    ScopedSettingsFolders folders;
    NoticeRecorder notices;
    Instance instance;
    Instance other;
    other.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.9f);
    const auto valid = other.stateText();

    instance.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.3f);

    std::string notUtf8 = valid;
    notUtf8.insert (notUtf8.size() / 2, "\xff\xfe\xc0");

    std::string tooLarge = valid;
    tooLarge.insert (tooLarge.find ("<QELTRIVEXV2") + 12, " pad=\"" + std::string (17 * 1024 * 1024, 'x') + "\"");

    // Above the cap, an owner that announces its size is refused before its
    // first chunk. xclip announces none, so the cap's worth comes first:
    // 16 MiB through the server. An xclip slower than the read's bound (on
    // a busy core) has the paste told that the clipboard could not be read:
    // the test does not count on a helper program being quick. Either way
    // nothing changes, in bounded time.
    enum class Owner { silent, xclip, announcingIncrementally };
    struct Case { const char* name; std::string bytes; Owner owner; };
    const Case cases[] {
        { "silent owner", {}, Owner::silent },
        { "not UTF-8", notUtf8, Owner::xclip },
        { "above the size cap", tooLarge, Owner::announcingIncrementally },
        { "above the size cap, no size announced", tooLarge, Owner::xclip },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<SilentOwner> silent;
        std::unique_ptr<XclipOwner> xclipOwner;
        std::unique_ptr<IncrementalOwner> incremental;

        if (c.owner == Owner::silent)
            silent = std::make_unique<SilentOwner>();
        else if (c.owner == Owner::xclip)
        {
            xclipOwner = std::make_unique<XclipOwner> (writeTemp (folders.root, "case.bin", c.bytes));
            ASSERT_TRUE (xclipOwner->owning);
        }
        else
        {
            incremental = std::make_unique<IncrementalOwner> (c.bytes);
            ASSERT_TRUE (incremental->owning);
        }

        // Taken here: the editor's timers, run while waiting for xclip, may
        // have settled some of the view state since.
        const auto before = instance.stateText();
        const auto start = Clock::now();
        instance.editor->handleMainMenuResult (pasteCommand);
        EXPECT_LT (Clock::now() - start, std::chrono::seconds (10));
        EXPECT_TRUE (instance.stateText() == before);

        // Only an owner that does not answer makes the paste fail; the others'
        // text is just not a state.
        const juce::String unread = "State could not be pasted\n(the clipboard could not be read)";
        const auto told = notices.notices.joinIntoString ("|");
        if (c.owner == Owner::xclip && told == unread)
            std::cout << "[ note ] " << c.name << ": the read outran its bound" << std::endl;
        else
            EXPECT_EQ (told, c.owner == Owner::silent ? unread : juce::String());
        notices.notices.clear();

        if (incremental != nullptr)
        {
            EXPECT_EQ (incremental->chunksSent, 0) << "chunks were asked for past the announced size";
        }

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
        EXPECT_TRUE (qeltest::pumpUntil ([&] { return ! stalled.servedByOwner(); }, hangMs));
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

TEST (SystemClipboard, AFullStateOfferedOnlyAsLatin1PastesWithinTheReadBounds)
{
    ScopedSettingsFolders folders;
    NoticeRecorder notices;
    Instance source;
    source.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.4f);
    source.processor.settings.setPresetName (juce::String::fromUTF8 ("Caf\xc3\xa9 d\xc3\xa9j\xc3\xa0 vu"));
    const auto state = source.stateText();
    ASSERT_GT (state.size(), 1000000u);

    // The state written here is ASCII, its name's letters as references;
    // another program's text has them as they are, here in Latin-1.
    auto latin1 = state;
    for (const auto& [reference, letter] : { std::pair { "&#233;", '\xe9' }, std::pair { "&#224;", '\xe0' } })
        for (size_t at; (at = latin1.find (reference)) != std::string::npos;)
            latin1.replace (at, std::strlen (reference), 1, letter);
    ASSERT_LT (latin1.size(), state.size());

    const auto stateFile = writeTemp (folders.root, "latin1.txt", latin1);

    for (const auto* owner : { "refusing UTF-8, whole in one property", "xclip: STRING for every target, incrementally" })
    {
        SCOPED_TRACE (owner);
        Instance pasting;
        ASSERT_NE (pasting.stateText(), state);

        std::unique_ptr<Latin1Owner> refusing;
        std::unique_ptr<XclipOwner> xclipOwner;

        if (juce::String (owner).startsWith ("xclip"))
        {
            xclipOwner = std::make_unique<XclipOwner> (stateFile, "STRING");
            ASSERT_TRUE (xclipOwner->owning);
        }
        else
        {
            refusing = std::make_unique<Latin1Owner> (latin1);
            ASSERT_TRUE (refusing->owning);
        }

        const auto start = Clock::now();
        pasting.editor->handleMainMenuResult (pasteCommand);
        const auto took = Clock::now() - start;

        // The read gives up after five seconds; what follows it is linear.
        EXPECT_LT (took, std::chrono::seconds (10));
        EXPECT_TRUE (pasting.stateText() == state) << "the pasted state was not restored";
        EXPECT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");
        std::cout << "[ measured ] Latin-1 paste of " << latin1.size() << " bytes, " << owner << ": "
                  << std::chrono::duration_cast<std::chrono::milliseconds> (took).count() << " ms" << std::endl;

        if (xclipOwner != nullptr)
            xclipOwner->process.kill();
    }
}

TEST (SystemClipboard, ARequestNamingTheOwnersOwnWindowIsRefusedAndLaterCopiesAndPastesWork)
{
    ScopedSettingsFolders folders;
    NoticeRecorder notices;
    Instance copying, pasting;

    copying.editor->handleMainMenuResult (copyCommand);
    const auto window = clipboardWindow();
    ASSERT_NE (window, (::Window) None);
    ASSERT_TRUE (listensForPropertyChanges (window));

    // Any program can name the owner's window as the requestor of the whole
    // state; sent here as the server would pass it on.
    {
        Display* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        XEvent event {};
        event.xselectionrequest.type = SelectionRequest;
        event.xselectionrequest.owner = window;
        event.xselectionrequest.requestor = window;
        event.xselectionrequest.selection = XInternAtom (display, "CLIPBOARD", False);
        event.xselectionrequest.target = XInternAtom (display, "UTF8_STRING", False);
        event.xselectionrequest.property = XInternAtom (display, "QEL_TEST_SELF", False);
        event.xselectionrequest.time = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        XSync (display, False);
        XCloseDisplay (display);
    }

    // A refused request shows nothing, so the owner's time for a transfer
    // that stalls (five seconds) is waited out: one taken on would have been
    // given up on by then, its window no longer listened to.
    EXPECT_FALSE (qeltest::pumpUntil ([&] { return ! listensForPropertyChanges (window); }, 7000));

    copying.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.8f);
    copying.editor->handleMainMenuResult (copyCommand);
    EXPECT_TRUE (xclip ({ "-o", "-selection", "clipboard" }) == copying.stateText());

    // A large paste is read incrementally, on the owner's own window's events.
    Instance source;
    source.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.15f);
    const auto pasted = source.stateText();
    ASSERT_NE (pasting.stateText(), pasted);
    XclipOwner owner (writeTemp (folders.root, "state.xml", pasted));
    ASSERT_TRUE (owner.owning);
    pasting.editor->handleMainMenuResult (pasteCommand);
    EXPECT_TRUE (pasting.stateText() == pasted) << "the pasted state was not restored";
    EXPECT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");
}

TEST (SystemClipboard, AWindowDestroyedOrAConnectionKilledByAnotherProgramIsMadeAnewForTheNextCopyAndPaste)
{
    ScopedSettingsFolders folders;
    NoticeRecorder notices;
    Instance copying;

    struct Case { const char* name; void (*take) (Display*, ::Window); bool pasteFirst; };
    const Case cases[] {
        { "window destroyed, then copy", [] (Display* d, ::Window w) { XDestroyWindow (d, w); }, false },
        { "window destroyed, then paste", [] (Display* d, ::Window w) { XDestroyWindow (d, w); }, true },
        { "connection killed (xkill), then copy", [] (Display* d, ::Window w) { XKillClient (d, w); }, false },
        { "connection killed (xkill), then paste", [] (Display* d, ::Window w) { XKillClient (d, w); }, true },
    };

    float value = 0.05f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        copying.editor->handleMainMenuResult (copyCommand);
        const auto window = clipboardWindow();
        ASSERT_NE (window, (::Window) None);

        {
            Display* display = XOpenDisplay (nullptr);
            ASSERT_NE (display, nullptr);
            c.take (display, window);
            XSync (display, False);
            XCloseDisplay (display);
        }

        // Either way the server gives the clipboard to no one.
        ASSERT_TRUE (qeltest::pumpUntil ([] { return clipboardWindow() == None; }, hangMs));

        const auto copy = [&]
        {
            copying.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), value += 0.1f);
            copying.editor->handleMainMenuResult (copyCommand);
            EXPECT_TRUE (xclip ({ "-o", "-selection", "clipboard" }) == copying.stateText()) << "the copy did not arrive";
        };

        const auto paste = [&]
        {
            Instance source, pasting;
            source.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), value += 0.1f);
            const auto pasted = source.stateText();
            ASSERT_NE (pasting.stateText(), pasted);
            XclipOwner owner (writeTemp (folders.root, "state.xml", pasted));
            ASSERT_TRUE (owner.owning);
            pasting.editor->handleMainMenuResult (pasteCommand);
            EXPECT_TRUE (pasting.stateText() == pasted) << "the paste was not restored";
        };

        if (c.pasteFirst)
        {
            paste();
            copy();
        }
        else
        {
            copy();
            paste();
        }

        EXPECT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");
        notices.notices.clear();
    }
}

TEST (SystemClipboard, ASelectionClearTheServerDidNotSendLeavesTheCopyServed)
{
    ScopedSettingsFolders folders;
    Instance copying, pasting;

    copying.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.35f);
    copying.editor->handleMainMenuResult (copyCommand);
    const auto window = clipboardWindow();
    ASSERT_NE (window, (::Window) None);

    // Any program can send the owner the event that says it lost both
    // selections; the server still has it as their owner.
    {
        Display* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        for (const auto* selection : { "CLIPBOARD", "PRIMARY" })
        {
            XEvent event {};
            event.xselectionclear.type = SelectionClear;
            event.xselectionclear.window = window;
            event.xselectionclear.selection = XInternAtom (display, selection, False);
            event.xselectionclear.time = CurrentTime;
            XSendEvent (display, window, False, NoEventMask, &event);
        }
        XSync (display, False);
        XCloseDisplay (display);
    }

    ASSERT_EQ (clipboardWindow(), window);
    EXPECT_TRUE (xclip ({ "-o", "-selection", "clipboard" }) == copying.stateText()) << "another program got nothing";

    pasting.editor->handleMainMenuResult (pasteCommand);
    EXPECT_TRUE (pasting.stateText() == copying.stateText()) << "the copy did not paste";
}

TEST (SystemClipboard, AFloodOfSelectionClearsFromAnotherProgramCostsNoMemoryAndTheCopyStaysServed)
{
    ScopedSettingsFolders folders;
    NoticeRecorder notices;
    Instance copying;

    copying.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.55f);
    copying.editor->handleMainMenuResult (copyCommand);
    const auto window = clipboardWindow();
    ASSERT_NE (window, (::Window) None);
    IncrementalRequestor asking;
    ASSERT_TRUE (asking.answeredAsOwnerBy (window, "CLIPBOARD"));

    // Any program can send the owner SelectionClear events, hundreds of
    // thousands a second: none may cost a wait, or the events behind it pile
    // up in the process. Its allocations are watched from before the flood
    // until the copy has been served after it.
    const auto copied = copying.stateText();
    const auto before = allocatedBytes();
    std::atomic<size_t> peak { before };
    std::atomic<bool> watching { true };
    std::thread watcher ([&]
    {
        while (watching)
        {
            peak = std::max (peak.load(), allocatedBytes());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // Each step of the transfer waits behind the events the server queued
    // before it: with six copies of this test on one busy core under the
    // address sanitizer, the reading took more than ten seconds. The flood
    // itself is bounded.
    SelectionClearFlood flood (window, [] (std::uint64_t sent) { return sent >= 400000; });
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return flood.sent > 0; }, hangMs));
    const bool servedDuring = xclip ({ "-o", "-selection", "clipboard" }) == copied;
    flood.finish();
    // Answered only once every event before the request has been taken.
    const bool servedAfter = xclip ({ "-o", "-selection", "clipboard" }) == copied;
    watching = false;
    watcher.join();

    EXPECT_TRUE (servedDuring) << "the copy was not served during the flood";
    EXPECT_TRUE (servedAfter) << "the copy was not served after the flood";
    // The flood's events alone are 12 MB, held in a queue more than twice
    // that; reading the copy here takes about 3 MB.
    EXPECT_LT (peak - before, (size_t) 8 * 1024 * 1024) << "the flood's events piled up in the process";

    copying.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.65f);
    copying.editor->handleMainMenuResult (copyCommand);
    EXPECT_TRUE (xclip ({ "-o", "-selection", "clipboard" }) == copying.stateText()) << "a copy after the flood did not arrive";
    EXPECT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");
    EXPECT_TRUE (asking.answeredAsOwnerBy (window, "PRIMARY"));

    // The server's own SelectionClear, sent when another program takes the
    // clipboard, still counts; the primary selection stays the owner's.
    SilentOwner other;
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return ! asking.answeredAsOwnerBy (window, "CLIPBOARD"); }, hangMs));
    EXPECT_TRUE (asking.answeredAsOwnerBy (window, "PRIMARY"));
}

TEST (SystemClipboard, APasteWhoseReaderIsTakenAwayMidTransferIsTold)
{
    ScopedSettingsFolders folders;
    NoticeRecorder notices;
    Instance pasting, source;

    using Act = IncrementalOwner::Act;
    struct Case { const char* name; Act act; bool pastes; };
    const Case cases[] {
        { "window destroyed with the size announcement", Act::destroyAtAnnouncement, false },
        { "connection killed with the size announcement", Act::killAtAnnouncement, false },
        { "window destroyed with the first chunk", Act::destroyAfterFirstChunk, false },
        { "connection killed with the first chunk", Act::killAfterFirstChunk, false },
        { "a chunk announced by another program", Act::falseChunkNotice, true },
        { "nothing in the way", Act::none, true },
    };

    float value = 0.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        source.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), value += 0.15f);
        const auto text = source.stateText();
        const auto before = pasting.stateText();
        ASSERT_NE (before, text);

        IncrementalOwner owner (text, c.act);
        ASSERT_TRUE (owner.owning);
        pasting.editor->handleMainMenuResult (pasteCommand);
        EXPECT_EQ (owner.acted.load(), c.act != Act::none);

        if (c.pastes)
        {
            EXPECT_TRUE (pasting.stateText() == text) << "the paste was not restored";
            EXPECT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");
        }
        else
        {
            EXPECT_TRUE (pasting.stateText() == before);
            EXPECT_EQ (notices.notices.joinIntoString ("|"), "State could not be pasted\n(the clipboard could not be read)");
        }

        notices.notices.clear();
    }
}

TEST (SystemClipboard, APasteWhenTheServerTakesNoFurtherConnectionIsToldByEveryPaste)
{
    ScopedSettingsFolders folders;
    NoticeRecorder notices;
    Instance copying, source;
    auto* stepLfo = findDescendant<QelStepLfo_Main> (*copying.editor);
    auto* snapshot = findDescendant<QelTrivexv2_SnapCopyPasteButton> (*copying.editor);
    ASSERT_NE (stepLfo, nullptr);
    ASSERT_NE (snapshot, nullptr);

    float value = 0.1f;
    const auto pasteEverywhere = [&]
    {
        const auto before = copying.stateText();
        copying.editor->handleMainMenuResult (pasteCommand);
        stepLfo->handlePresetMenuResult (QelStepLfo_PresetMenuHandler::resultPaste, stepLfo);
        snapshot->buttonClicked (&snapshot->pasteButton);
        EXPECT_TRUE (copying.stateText() == before);
        EXPECT_EQ (notices.notices, (juce::StringArray { "State could not be pasted\n(the clipboard could not be read)",
                                                         "Step-LFO preset could not be pasted\n(the clipboard could not be read)",
                                                         "Snapshot could not be pasted\n(the clipboard could not be read)" }));
        notices.notices.clear();
    };

    {
        SCOPED_TRACE ("the process's first paste");
        source.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), value += 0.2f);
        IncrementalOwner owner (source.stateText());
        ASSERT_TRUE (owner.owning);
        ServerAtItsClientLimit full;
        ASSERT_TRUE (full.full);
        pasteEverywhere();
    }

    {
        SCOPED_TRACE ("a paste after the clipboard's connection was killed");
        copying.editor->handleMainMenuResult (copyCommand);
        const auto window = clipboardWindow();
        ASSERT_NE (window, (::Window) None);

        source.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), value += 0.2f);
        const auto text = source.stateText();
        IncrementalOwner owner (text);
        ASSERT_TRUE (owner.owning);

        {
            Display* display = XOpenDisplay (nullptr);
            ASSERT_NE (display, nullptr);
            XKillClient (display, window);
            XSync (display, False);
            XCloseDisplay (display);
        }

        {
            ServerAtItsClientLimit full;
            ASSERT_TRUE (full.full);
            pasteEverywhere();

            // A copy small enough for the framework's clipboard goes there,
            // and pastes back from it.
            auto* step = copying.processor.valueTreeState->getParameter ("seqrow1_stp_ptch3");
            step->setValueNotifyingHost (0.25f);
            snapshot->buttonClicked (&snapshot->copyButton);
            step->setValueNotifyingHost (0.75f);
            snapshot->buttonClicked (&snapshot->pasteButton);
            EXPECT_NEAR (step->getValue(), 0.25f, 1e-6f);
            EXPECT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");
        }

        // Once the server takes connections again, the next paste makes one.
        IncrementalOwner again (text);
        ASSERT_TRUE (again.owning);
        copying.editor->handleMainMenuResult (pasteCommand);
        EXPECT_TRUE (copying.stateText() == text) << "the paste was not restored";
        EXPECT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");
    }
}
