#pragma once

// The plug-in's clipboard against other programs on a real X display: the
// whole state (well over a megabyte) copied in the plug-in and read by
// `xclip`, a large clipboard from `xclip` pasted into the plug-in, owners
// that misbehave or go away mid-transfer, and programs that flood the
// clipboard's window or take it away. Every wait is bounded: a reading
// `xclip` runs under `timeout`, an owning one is ended by the test.
//
// What the clipboard tests share: the plug-in's instances, other programs
// (xclip, owners and requestors of the tests' own) and the hold on the
// owner's requests. The X headers come after the test framework's, whose
// names they would take as macros.
#include <gtest/gtest.h>

#include "../support/MessagePump.h"
#include "../support/PersistenceSupport.h"
#include "window_test_support.h"
#include "gui/shell/Qeltrivexv2AudioProcessorEditor.h"
#include "gui/shell/QelUserInteraction.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace clipboardtest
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
std::string xclip (const juce::StringArray& arguments, int seconds = hangSeconds);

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

// Another program asking for the clipboard (or another selection) as UTF-8
// on an X connection of its own, which goes away mid-transfer the ways a
// killed or closing program does. Every wait is bounded.
struct IncrementalRequestor
{
    explicit IncrementalRequestor (const char* selectionName = "CLIPBOARD")
        : display (XOpenDisplay (nullptr)),
          window (XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0)),
          selectionAsked (XInternAtom (display, selectionName, False)),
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
        sendRequest();
        return announced();
    }

    // The request, carried out by the server (passed on to the owner) on return.
    void sendRequest()
    {
        XConvertSelection (display, selectionAsked, utf8, property, window, CurrentTime);
        XSync (display, False);
    }

    // True once the answer to the request came, announcing an incremental transfer.
    bool announced()
    {
        XEvent event;
        return next (SelectionNotify, event) && event.xselection.property == property && pending().first == incr;
    }

    // The announced transfer's bytes, chunk by chunk up to the empty one that
    // ends it.
    std::string takeAll()
    {
        std::string bytes;
        for (;;)
        {
            XDeleteProperty (display, window, property);
            XEvent event;
            do
            {
                if (! next (PropertyNotify, event))
                    return bytes;
            } while (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue);

            Atom type = None;
            int format = 0;
            unsigned long items = 0, bytesAfter = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty (display, window, property, 0, 1 << 20, False, AnyPropertyType, &type, &format, &items,
                                &bytesAfter, &data);
            const std::string chunk (reinterpret_cast<const char*> (data), data != nullptr ? items : 0);
            if (data != nullptr)
                XFree (data);
            if (chunk.empty())
                return bytes;
            bytes += chunk;
        }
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
    void askThenVanish() { vanishAfter ([this] { XConvertSelection (display, selectionAsked, utf8, property, window, CurrentTime); }); }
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
    Atom selectionAsked, utf8, incr, property;
};

xcb_atom_t internAtom (xcb_connection_t* connection, const char* name);

// Sends an event of the core protocol (32 bytes) to a window, as any program can.
template <typename Event>
void sendEventTo (xcb_connection_t* connection, xcb_window_t destination, const Event& event)
{
    char bytes[32] {};
    std::memcpy (bytes, &event, sizeof (event));
    xcb_send_event (connection, 0, destination, XCB_EVENT_MASK_NO_EVENT, bytes);
}

// The answer to a selection request; no property (a refusal) until one is set.
xcb_selection_notify_event_t answerTo (const xcb_selection_request_event_t& request);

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
size_t allocatedBytes();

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
std::map<int, std::string> openPipesAndSockets();

juce::File writeTemp (const juce::File& folder, const char* name, const std::string& bytes);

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
::Window clipboardWindow();

// Whether any client listens for property changes on the window (which must
// exist), asked on a connection of the test's own.
bool listensForPropertyChanges (::Window window);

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

extern RequestHold requestHold;

// Runs a test's action on the owner's thread right before its next grab of
// the server, once armed: it grabs only to move its selections to a window
// made anew.
struct BeforeServerGrab
{
    void reach()
    {
        if (armed.exchange (false))
        {
            action();
            ran = true;
        }
    }

    std::function<void()> action;
    std::atomic<bool> armed { false }, ran { false };
};

extern BeforeServerGrab beforeServerGrab;
} // namespace clipboardtest
