// The framework's X11 declarations (its symbol table and windowing class)
// come with its module header only when asked for.
#if defined(__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "gui/shell/QelSystemClipboard.h"

#include "gui/shell/QelPresetFiles.h"
#include "processor/Utf8Text.h"

#if JUCE_LINUX
 #include <fcntl.h>
 #include <poll.h>
 #include <pthread.h>
 #include <signal.h>
 #include <unistd.h>

 #include <xcb/xcb.h>
 #include <xcb/xcbext.h>
 #include <xcb/xproto.h>

 #include <algorithm>
 #include <chrono>
 #include <condition_variable>
 #include <cstdlib>
 #include <cstring>
 #include <memory>
 #include <mutex>
 #include <optional>
 #include <string>
 #include <thread>
 #include <vector>

namespace juce
{
// The framework's hidden message window, the owner of what the framework's
// own clipboard copied (text fields). Defined in its X11 windowing code.
extern ::Window juce_messageWindowHandle;
}

namespace
{
using Clock = std::chrono::steady_clock;
using Bytes = std::shared_ptr<const std::string>;

// Texts up to this size go to the requestor in one property; larger ones in
// chunks of incrChunkBytes. Both stay far below the smallest request size an
// X server must accept (256 KiB).
constexpr size_t directLimitBytes = 128 * 1024;
constexpr size_t incrChunkBytes = 64 * 1024;

constexpr auto ownTimeout = std::chrono::milliseconds (1000);
constexpr auto readIdleTimeout = std::chrono::milliseconds (2000);
constexpr auto readTotalTimeout = std::chrono::milliseconds (5000);
constexpr auto transferIdleTimeout = std::chrono::milliseconds (5000);

// The framework's clipboard hands other programs no text of this many bytes or more.
constexpr size_t frameworkLimitBytes = 1000000;

// refused: the clipboard holds no text we take (none, not text, too large);
// failed: it could not be read (its owner did not answer in time, or our
// window or connection went away meanwhile); unreachable: no connection to
// the server could be made for it (the server takes no more clients).
enum class ReadStatus { done, framework, refused, failed, unreachable };

struct ReadResult
{
    ReadStatus status = ReadStatus::refused;
    std::string bytes;
    bool latin1 = false;
};

// Empty text for bytes that are no text, or more than the state reader's cap.
juce::String textFromBytes (const ReadResult& result)
{
    if (! result.latin1)
        return Utf8Text::read (result.bytes).value_or (juce::String());

    // Latin-1 becomes UTF-8 in one pass, each byte from 0x80 up as two bytes:
    // the size is known, and checked, before anything is converted.
    const auto high = (size_t) std::count_if (result.bytes.begin(), result.bytes.end(),
                                              [] (char c) { return (unsigned char) c >= 0x80; });
    if (result.bytes.size() + high > (size_t) QelPresetFiles::maxStateTextBytes)
        return {};

    std::string utf8;
    utf8.reserve (result.bytes.size() + high);

    for (const auto c : result.bytes)
    {
        const auto byte = (unsigned char) c;

        if (byte < 0x80)
        {
            utf8 += c;
        }
        else
        {
            utf8 += (char) (0xc0 | (byte >> 6));
            utf8 += (char) (0x80 | (byte & 0x3f));
        }
    }

    return Utf8Text::read (utf8).value_or (juce::String());
}

// Replies, events and errors that XCB hands over are the caller's to free.
struct FreeWithStdFree
{
    void operator() (void* p) const noexcept { std::free (p); }
};

template <typename T>
using XcbPtr = std::unique_ptr<T, FreeWithStdFree>;

//==============================================================================
// The process's selection owner. Everything X11 happens on its own thread, on
// an XCB connection of its own: the framework's event dispatch never sees its
// events, and a busy message thread never keeps another program waiting.
//
// XCB, not Xlib, so that no error of this connection can reach a process-wide
// handler (inside a host that is the host's, and Xlib's default one ends the
// process): every request either hands its error to the code that made it
// (requests with a reply) or sends it back as an event on this connection,
// where the worker deals with it. A requestor's window that goes away during a
// transfer is the usual cause.
class X11SelectionOwner : private juce::DeletedAtShutdown
{
public:
    // The owner, made on first use; nullptr without an X display.
    static X11SelectionOwner* get()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (instance != nullptr)
            return instance;

        // Only beside the framework's own X connection: where it has none,
        // its clipboard is the one used.
        if (! frameworkOnX11())
            return nullptr;

        auto owner = std::unique_ptr<X11SelectionOwner> (new X11SelectionOwner());
        if (! owner->start())
            return nullptr;

        instance = owner.release();
        return instance;
    }

    static bool frameworkOnX11()
    {
        auto* windowSystem = juce::XWindowSystem::getInstance();
        return windowSystem != nullptr && windowSystem->getDisplay() != nullptr;
    }

    ~X11SelectionOwner() override
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quitRequested = true;
        }
        wake();

        if (worker.joinable())
            worker.join();

        // The server destroys the connection's window, and with it both
        // selections are given up.
        disconnect();

        for (auto& fd : wakePipe)
            if (fd >= 0)
                ::close (fd);

        if (instance == this)
            instance = nullptr;
    }

    // Makes `text` the clipboard (and primary selection) content; false when
    // the ownership could not be taken in time.
    bool own (const juce::String& text)
    {
        syncFrameworkConnection();

        auto bytes = std::make_shared<const std::string> (text.toStdString());
        std::unique_lock<std::mutex> lock (mutex);
        const auto serial = ++offerSerial;
        offered = std::move (bytes);
        lock.unlock();
        wake();
        lock.lock();

        // Answered or withdrawn is settled here, under the lock the worker
        // answers under: the predicate is read once more at the time-out.
        if (! changed.wait_for (lock, ownTimeout, [&] { return offerAnswered >= serial; }))
        {
            // Told as failed, so it must never take the clipboard later: an
            // offer the worker has not taken up is withdrawn, and one it is
            // taking up is given back once taken. Every earlier offer not
            // answered was withdrawn too (copies are made one at a time).
            offered = nullptr;
            withdrawnUpTo = serial;
            return false;
        }

        return offerAnswered == serial && offerTaken;
    }

    // The clipboard's text (the primary selection's when the clipboard has no
    // owner); `framework` when the framework's own window owns it.
    ReadResult read()
    {
        syncFrameworkConnection();

        std::unique_lock<std::mutex> lock (mutex);
        const auto serial = ++readSerial;
        readFrameworkWindow = (xcb_window_t) juce::juce_messageWindowHandle;
        lock.unlock();
        wake();
        lock.lock();

        const auto answered = changed.wait_for (lock, readTotalTimeout + std::chrono::milliseconds (500),
                                                [&] { return readAnswered >= serial; });

        if (! answered || readAnswered != serial)
            return { ReadStatus::failed, {}, false };

        return std::move (readResult);
    }

private:
    X11SelectionOwner() = default;

    // A copy through the framework's own clipboard may still sit in its
    // connection's output buffer, and the server orders no requests across
    // connections: only once it has answered one on the framework's does it
    // know that copy's owner, before ours is asked for or made.
    static void syncFrameworkConnection()
    {
        if (auto* frameworkDisplay = juce::XWindowSystem::getInstance()->getDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            juce::X11Symbols::getInstance()->xSync (frameworkDisplay, False);
        }
    }

    //==============================================================================
    bool start()
    {
        // Close-on-exec: a program the host starts must not keep the pipe.
        if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            wakePipe[0] = wakePipe[1] = -1;
            return false;
        }

        if (! connect())
            return false;

        worker = std::thread ([this] { run(); });
        return true;
    }

    // A new connection with its window; false, with no connection, when the
    // server cannot be reached or refuses.
    bool connect()
    {
        int screenNumber = 0;
        connection = xcb_connect (nullptr, &screenNumber);

        if (xcb_connection_has_error (connection) != 0)
        {
            disconnect();
            return false;
        }

        auto screens = xcb_setup_roots_iterator (xcb_get_setup (connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next (&screens);

        if (screens.rem <= 0)
        {
            disconnect();
            return false;
        }

        root = screens.data->root;

        struct NamedAtom { const char* name; xcb_atom_t* atom; xcb_intern_atom_cookie_t cookie; };
        NamedAtom atoms[] { { "CLIPBOARD", &clipboardAtom, {} }, { "UTF8_STRING", &utf8Atom, {} },
                            { "TEXT", &textAtom, {} }, { "text/plain;charset=utf-8", &plainUtf8Atom, {} },
                            { "TARGETS", &targetsAtom, {} }, { "INCR", &incrAtom, {} },
                            { "QEL_CLIPBOARD_READ", &readProperty, {} }, { "QEL_CLIPBOARD_TIME", &timeProperty, {} } };

        for (auto& a : atoms)
            a.cookie = xcb_intern_atom (connection, 0, (uint16_t) std::strlen (a.name), a.name);

        bool ready = true;

        for (auto& a : atoms)
        {
            xcb_generic_error_t* error = nullptr;
            const XcbPtr<xcb_intern_atom_reply_t> reply (xcb_intern_atom_reply (connection, a.cookie, &error));
            std::free (error);
            ready = ready && reply != nullptr;
            *a.atom = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_NONE;
        }

        if (! ready || ! createWindow())
        {
            disconnect();
            return false;
        }

        connectionLost = false;
        return true;
    }

    bool createWindow()
    {
        // Values in the order of their bits: override-redirect, event mask.
        const uint32_t values[] { 1, XCB_EVENT_MASK_PROPERTY_CHANGE };
        window = xcb_generate_id (connection);
        const auto created = xcb_create_window_checked (connection, XCB_COPY_FROM_PARENT, window, root,
                                                        -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                                                        XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                                                        values);

        if (XcbPtr<xcb_generic_error_t> error { xcb_request_check (connection, created) })
        {
            window = XCB_NONE;
            return false;
        }

        return true;
    }

    void disconnect()
    {
        if (connection != nullptr)
            xcb_disconnect (connection);
        connection = nullptr;
        window = XCB_NONE;
        connectionLost = true;
    }

    // The window's id is public: any client can destroy it, or have the
    // server close the connection that made it (xkill). Before each copy and
    // read the window is checked (one round trip) and, where it or the
    // connection is gone, made anew. False when the server cannot be reached.
    bool renew()
    {
        if (! connectionLost)
        {
            xcb_generic_error_t* error = nullptr;
            const XcbPtr<xcb_get_window_attributes_reply_t> reply (
                xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window), &error));
            std::free (error);

            if (reply != nullptr)
                return true;

            if (xcb_connection_has_error (connection) == 0)
            {
                // Only the window went; the server gave its selections to no one.
                forgetContent();
                return createWindow();
            }

            loseConnection();
        }

        disconnect();
        return connect();
    }

    void wake()
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
    }

    //==============================================================================
    // The worker: X events (errors of its own requests among them), requests
    // from the message thread and time-outs, until asked to quit.
    void run()
    {
        // A write to a connection the server has just closed raises SIGPIPE on
        // the writing thread, and the host's disposition of it may end the
        // process. Blocked for this thread alone: the write then fails and the
        // connection reads as lost.
        sigset_t pipeSignal;
        sigemptyset (&pipeSignal);
        sigaddset (&pipeSignal, SIGPIPE);
        pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);

        for (;;)
        {
            if (! takeRequests())
                return;

            if (! connectionLost)
            {
                while (const XcbPtr<xcb_generic_event_t> event { xcb_poll_for_event (connection) })
                    handle (*event);

                expire();
                xcb_flush (connection);

                if (xcb_connection_has_error (connection) != 0)
                {
                    loseConnection();
                    continue;
                }

                // Flushing may have read events in.
                if (const XcbPtr<xcb_generic_event_t> event { xcb_poll_for_queued_event (connection) })
                {
                    handle (*event);
                    continue;
                }
            }

            // Without a connection, only the message thread's requests are waited for.
            pollfd fds[2] { { wakePipe[0], POLLIN, 0 }, { connectionLost ? -1 : xcb_get_file_descriptor (connection), POLLIN, 0 } };
            ::poll (fds, connectionLost ? 1 : 2, connectionLost ? -1 : nextTimeoutMs());

            char drain[64];
            while (::read (wakePipe[0], drain, sizeof (drain)) > 0) {}
        }
    }

    // The server closed the connection (it went away, was told to close it,
    // or took a request as broken): nothing is served or read over it any
    // more. The next copy or read makes a new one; where none can be made,
    // copies go through the framework's clipboard, and a read takes only
    // what the framework's own window holds.
    void loseConnection()
    {
        connectionLost = true;
        transfers.clear();
        forgetContent();

        if (reading != ReadPhase::idle)
            finishRead (ReadStatus::failed);
    }

    void forgetContent()
    {
        content = nullptr;
        ownsClipboard = ownsPrimary = false;
    }

    // Acts on what the message thread asked for; false to quit.
    bool takeRequests()
    {
        Bytes offer;
        std::uint64_t offerId = 0, newReadId = 0;
        xcb_window_t frameworkWindow = XCB_NONE;

        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (quitRequested)
                return false;

            if (offered != nullptr)
            {
                offer = std::move (offered);
                offered = nullptr;
                offerId = offerSerial;
            }

            if (readSerial != readStarted)
            {
                newReadId = readStarted = readSerial;
                frameworkWindow = readFrameworkWindow;
            }
        }

        if (offer != nullptr)
            takeOwnership (std::move (offer), offerId);

        if (newReadId != 0)
            startRead (newReadId, frameworkWindow);

        return true;
    }

    // Puts the offered text up and answers the offer, unless it was withdrawn
    // (told as failed) meanwhile. Which of the two is decided under one hold
    // of the lock, the one under which the message thread withdraws it.
    void takeOwnership (Bytes bytes, std::uint64_t offerId)
    {
        std::optional<xcb_timestamp_t> askedAt;
        bool taken = false;

        // The checks before asking keep what the clipboard holds where the
        // offer was withdrawn while this waited for the server.
        if (renew() && ! withdrawn (offerId))
            if ((askedAt = serverTime()) && ! withdrawn (offerId))
                taken = takeSelections (*askedAt);

        // Not taken: anything of it the server did take goes back before
        // the copy is told, so nothing of a failed copy stays.
        if (askedAt && ! taken)
            giveBack (*askedAt);

        bool answered = false;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            answered = offerId > withdrawnUpTo;

            if (answered)
            {
                offerAnswered = offerId;
                offerTaken = taken;
                changed.notify_all();
            }
        }

        if (answered && taken)
        {
            content = std::move (bytes);
            ownsClipboard = ownsPrimary = true;
        }
        else if (taken)
        {
            // What the clipboard held before is gone with its owner's loss:
            // it is left with none rather than a copy told as failed.
            giveBack (*askedAt);
        }
    }

    bool withdrawn (std::uint64_t offerId)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return offerId <= withdrawnUpTo;
    }

    // Both selections for our window at `time`; whether the clipboard is ours.
    bool takeSelections (xcb_timestamp_t time)
    {
        xcb_set_selection_owner (connection, window, clipboardAtom, time);
        xcb_set_selection_owner (connection, window, XCB_ATOM_PRIMARY, time);
        return selectionOwner (clipboardAtom) == window;
    }

    // Gives up both selections taken at `time`: the server ignores this for
    // one another program took since, whose text stays. Done once the server
    // has carried it out (one round trip), so a copy made after it (the
    // framework's, say) is not undone by it.
    void giveBack (xcb_timestamp_t time)
    {
        for (const auto selection : { clipboardAtom, (xcb_atom_t) XCB_ATOM_PRIMARY })
            xcb_set_selection_owner (connection, XCB_NONE, selection, time);

        roundTrip();
        forgetContent();
    }

    // The server's time now: that of the notice of an empty append to a
    // property of our window. Nothing when the notice did not come (the
    // window or connection went away).
    std::optional<xcb_timestamp_t> serverTime()
    {
        xcb_change_property (connection, XCB_PROP_MODE_APPEND, window, timeProperty, XCB_ATOM_STRING, 8, 0, nullptr);

        // Its notice comes before the answer to a request made after it.
        roundTrip();

        std::optional<xcb_timestamp_t> time;

        while (const XcbPtr<xcb_generic_event_t> event { xcb_poll_for_queued_event (connection) })
        {
            const auto& notice = reinterpret_cast<const xcb_property_notify_event_t&> (*event);

            // Only the server's own notice counts (see handle()).
            if (event->response_type == XCB_PROPERTY_NOTIFY && notice.window == window && notice.atom == timeProperty)
                time = notice.time;
            else
                handle (*event);
        }

        return time;
    }

    // Waits until the server has carried out every request made before.
    void roundTrip()
    {
        xcb_generic_error_t* error = nullptr;
        std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), &error));
        std::free (error);
    }

    // The selection's owner as the server has it; none when it cannot say.
    xcb_window_t selectionOwner (xcb_atom_t selection)
    {
        xcb_generic_error_t* error = nullptr;
        const XcbPtr<xcb_get_selection_owner_reply_t> reply (
            xcb_get_selection_owner_reply (connection, xcb_get_selection_owner (connection, selection), &error));
        std::free (error);
        return reply != nullptr ? reply->owner : (xcb_window_t) XCB_NONE;
    }

    void handle (const xcb_generic_event_t& event)
    {
        // The top bit marks events that another client sent. Only the server
        // makes a true SelectionClear or PropertyNotify: one that any program
        // can send, hundreds of thousands a second, is dropped here without a
        // request, so a flood of them costs nothing and queues nothing.
        const bool sentByClient = (event.response_type & 0x80) != 0;

        switch (event.response_type & 0x7f)
        {
            case 0:                     requestFailed (reinterpret_cast<const xcb_generic_error_t&> (event)); break;
            case XCB_SELECTION_REQUEST: serve (reinterpret_cast<const xcb_selection_request_event_t&> (event)); break;
            case XCB_SELECTION_NOTIFY:  selectionArrived (reinterpret_cast<const xcb_selection_notify_event_t&> (event)); break;
            case XCB_SELECTION_CLEAR:
                if (! sentByClient)
                    lose (reinterpret_cast<const xcb_selection_clear_event_t&> (event).selection);
                break;
            case XCB_PROPERTY_NOTIFY:
                if (! sentByClient)
                    propertyChanged (reinterpret_cast<const xcb_property_notify_event_t&> (event));
                break;
            default: break;
        }
    }

    // An error the server sent back for one of the worker's requests that have
    // no reply. One made for a transfer's latest step (the requestor's window
    // went away, or it named a property that cannot be set) ends that
    // transfer. Others need nothing: an answer to a requestor that is gone
    // has no one to reach, and a read that gets no answer runs into its
    // time-out.
    void requestFailed (const xcb_generic_error_t& error)
    {
        for (const auto& transfer : transfers)
        {
            if (error.full_sequence - transfer.firstRequest <= transfer.lastRequest - transfer.firstRequest)
            {
                dropTransfer (transfer.requestor, transfer.property);
                return;
            }
        }
    }

    void lose (xcb_atom_t selection)
    {
        // The server's own may arrive after a copy that took the selection
        // back: the server decides.
        if (selectionOwner (selection) == window)
            return;

        if (selection == clipboardAtom)    ownsClipboard = false;
        if (selection == XCB_ATOM_PRIMARY) ownsPrimary = false;

        // Transfers under way keep their own reference to the text.
        if (! ownsClipboard && ! ownsPrimary)
            content = nullptr;
    }

    //==============================================================================
    // Serving the text to other programs.
    struct Transfer
    {
        xcb_window_t requestor;
        xcb_atom_t property, type;
        Bytes bytes;
        size_t offset;
        Clock::time_point lastActivity;
        // The sequence numbers of the requests of its latest step, first to last.
        uint32_t firstRequest, lastRequest;
    };

    bool owns (xcb_atom_t selection) const
    {
        return content != nullptr && ((selection == clipboardAtom && ownsClipboard)
                                       || (selection == XCB_ATOM_PRIMARY && ownsPrimary));
    }

    void serve (const xcb_selection_request_event_t& request)
    {
        // A request naming our own window as the requestor is none of ours
        // (we read our own text without asking the server), and answering it
        // would make our window a transfer's: it gets no answer at all, since
        // one sent to our window could pass for the answer to a read of ours.
        if (request.requestor == window)
            return;

        xcb_selection_notify_event_t reply {};
        reply.response_type = XCB_SELECTION_NOTIFY;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = XCB_NONE;

        // Clients from before the ICCCM name no property: use the target.
        const auto property = request.property != XCB_NONE ? request.property : request.target;

        if (request.owner == window && owns (request.selection))
        {
            if (request.target == targetsAtom)
            {
                const uint32_t targets[] { targetsAtom, utf8Atom, plainUtf8Atom, textAtom, XCB_ATOM_STRING };
                xcb_change_property (connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                     (uint32_t) std::size (targets), targets);
                reply.property = property;
            }
            else if (request.target == utf8Atom || request.target == plainUtf8Atom
                     || request.target == textAtom || request.target == XCB_ATOM_STRING)
            {
                // The text goes as UTF-8 whatever was asked, as the framework's
                // own clipboard does.
                const auto type = request.target == plainUtf8Atom ? plainUtf8Atom : utf8Atom;
                sendText (request.requestor, property, type);
                reply.property = property;
            }
        }

        // An event goes out as the protocol's 32 bytes, more than the struct holds.
        char event[32] {};
        std::memcpy (event, &reply, sizeof (reply));
        xcb_send_event (connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
    }

    void sendText (xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type)
    {
        const auto& text = *content;

        if (text.size() <= directLimitBytes)
        {
            xcb_change_property (connection, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                                 (uint32_t) text.size(), text.data());
            return;
        }

        // Incremental transfer: the requestor deletes the property to ask for
        // each next chunk. Its deletions must be seen from before the first.
        dropTransfer (requestor, property);
        const uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        const auto first = xcb_change_window_attributes (connection, requestor, XCB_CW_EVENT_MASK, &eventMask).sequence;
        const auto size = (uint32_t) text.size();
        const auto last = xcb_change_property (connection, XCB_PROP_MODE_REPLACE, requestor, property, incrAtom, 32,
                                               1, &size).sequence;
        transfers.push_back ({ requestor, property, type, content, 0, Clock::now(), first, last });
    }

    void propertyChanged (const xcb_property_notify_event_t& event)
    {
        if (event.window == window)
        {
            if (event.atom == readProperty && event.state == XCB_PROPERTY_NEW_VALUE && reading == ReadPhase::incremental)
                readNextChunk();
            return;
        }

        if (event.state != XCB_PROPERTY_DELETE)
            return;

        for (auto& transfer : transfers)
        {
            if (transfer.requestor != event.window || transfer.property != event.atom)
                continue;

            const auto& text = *transfer.bytes;
            const auto count = std::min (incrChunkBytes, text.size() - transfer.offset);

            // A last chunk of nothing tells the requestor the text is complete.
            const auto sent = xcb_change_property (connection, XCB_PROP_MODE_REPLACE, transfer.requestor,
                                                   transfer.property, transfer.type, 8, (uint32_t) count,
                                                   text.data() + transfer.offset).sequence;
            transfer.offset += count;
            transfer.lastActivity = Clock::now();
            transfer.firstRequest = transfer.lastRequest = sent;

            if (count == 0)
                dropTransfer (transfer.requestor, transfer.property);
            return;
        }
    }

    void dropTransfer (xcb_window_t requestor, xcb_atom_t property)
    {
        std::erase_if (transfers, [&] (const Transfer& t) { return t.requestor == requestor && t.property == property; });

        const bool stillUsed = std::any_of (transfers.begin(), transfers.end(),
                                            [&] (const Transfer& t) { return t.requestor == requestor; });

        // On a window that is gone this fails too, which the worker ignores.
        // Our own window's events are our reads' and are never given up.
        if (! stillUsed && requestor != window)
        {
            const uint32_t noEvents = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes (connection, requestor, XCB_CW_EVENT_MASK, &noEvents);
        }
    }

    //==============================================================================
    // Reading another program's text.
    enum class ReadPhase { idle, waitingForUtf8, waitingForString, incremental };

    void startRead (std::uint64_t id, xcb_window_t frameworkWindow)
    {
        // A read the message thread stopped waiting for is not carried on.
        reading = ReadPhase::idle;
        readId = id;
        received.clear();
        receivedLatin1 = false;

        if (! renew())
            return finishRead (ReadStatus::unreachable);

        readSelection = clipboardAtom;
        auto owner = selectionOwner (readSelection);

        if (owner == XCB_NONE)
        {
            readSelection = XCB_ATOM_PRIMARY;
            owner = selectionOwner (readSelection);
        }

        // No owner, or no answer: the connection was closed meanwhile.
        if (owner == XCB_NONE)
            return finishRead (xcb_connection_has_error (connection) != 0 ? ReadStatus::failed : ReadStatus::refused);

        if (owner == window)
        {
            if (content == nullptr)
                return finishRead (ReadStatus::refused);
            received = *content;
            return finishRead (ReadStatus::done);
        }

        if (owner == frameworkWindow)
            return finishRead (ReadStatus::framework);

        readStartedAt = readProgressAt = Clock::now();
        request (utf8Atom, ReadPhase::waitingForUtf8);
    }

    void request (xcb_atom_t target, ReadPhase phase)
    {
        reading = phase;
        xcb_delete_property (connection, window, readProperty);
        xcb_convert_selection (connection, window, readSelection, target, readProperty, XCB_CURRENT_TIME);
    }

    void selectionArrived (const xcb_selection_notify_event_t& event)
    {
        if (event.requestor != window || event.selection != readSelection
            || (reading != ReadPhase::waitingForUtf8 && reading != ReadPhase::waitingForString))
            return;

        readProgressAt = Clock::now();

        if (event.property == XCB_NONE)
        {
            // Some owners offer only the older Latin-1 form.
            if (reading == ReadPhase::waitingForUtf8)
                return request (XCB_ATOM_STRING, ReadPhase::waitingForString);
            return finishRead (ReadStatus::refused);
        }

        receivedLatin1 = reading == ReadPhase::waitingForString;

        xcb_atom_t type = XCB_NONE;
        if (const auto taken = takeReadProperty (type); taken != ReadStatus::done)
            return finishRead (taken);

        if (type == incrAtom)
        {
            // Deleting the size announcement asks for the first chunk.
            reading = ReadPhase::incremental;
            received.clear();
            xcb_delete_property (connection, window, readProperty);
            return;
        }

        finishRead (ReadStatus::done);
    }

    void readNextChunk()
    {
        readProgressAt = Clock::now();
        const auto before = received.size();
        xcb_atom_t type = XCB_NONE;

        if (const auto taken = takeReadProperty (type); taken != ReadStatus::done)
            return finishRead (taken);

        if (type == incrAtom)
            return finishRead (ReadStatus::refused);

        // An empty chunk ends the transfer.
        if (received.size() == before)
            finishRead (ReadStatus::done);
    }

    // Appends the read property's bytes (8-bit items only) to `received` and
    // deletes it: `done`; `refused` when it is missing, of another format or
    // too large; `failed` when it cannot be asked for, because our window or
    // connection is gone (another program destroyed or killed them).
    ReadStatus takeReadProperty (xcb_atom_t& type)
    {
        uint32_t offset = 0;

        for (;;)
        {
            // Lengths and offsets count 32-bit units.
            xcb_generic_error_t* error = nullptr;
            const auto cookie = xcb_get_property (connection, 0, window, readProperty, XCB_GET_PROPERTY_TYPE_ANY,
                                                  offset, (uint32_t) (incrChunkBytes / 4));
            const XcbPtr<xcb_get_property_reply_t> reply (xcb_get_property_reply (connection, cookie, &error));
            std::free (error);

            if (reply == nullptr)
                return ReadStatus::failed;

            type = reply->type;

            if (type == XCB_NONE)
                return ReadStatus::refused;

            auto items = (size_t) reply->value_len;

            if (type == incrAtom)
            {
                // Its size announcement is a lower bound: one past the cap is
                // refused before a chunk is asked for, not after the cap's
                // worth of chunks has come.
                if (reply->format == 32 && reply->value_len >= 1
                    && *static_cast<const uint32_t*> (xcb_get_property_value (reply.get()))
                           > (uint32_t) QelPresetFiles::maxStateTextBytes)
                    return ReadStatus::refused;
                items = 0;
            }
            else if (reply->format != 8)
                return ReadStatus::refused;
            else if (received.size() + items > (size_t) QelPresetFiles::maxStateTextBytes)
                return ReadStatus::refused;
            else
                received.append (static_cast<const char*> (xcb_get_property_value (reply.get())), items);

            // Some owners answer every target with their Latin-1 text, typed as such.
            if (items > 0 && type == XCB_ATOM_STRING)
                receivedLatin1 = true;

            offset += (uint32_t) (items / 4);

            if (reply->bytes_after == 0 || type == incrAtom)
                break;
        }

        if (type != incrAtom)
            xcb_delete_property (connection, window, readProperty);

        return ReadStatus::done;
    }

    void finishRead (ReadStatus status)
    {
        reading = ReadPhase::idle;

        ReadResult result;
        result.status = status;
        result.latin1 = receivedLatin1;
        if (status == ReadStatus::done)
            result.bytes = std::move (received);
        received = {};

        const std::lock_guard<std::mutex> lock (mutex);
        readResult = std::move (result);
        readAnswered = readId;
        changed.notify_all();
    }

    //==============================================================================
    void expire()
    {
        const auto readIdle = [&] { return reading != ReadPhase::idle && Clock::now() - readProgressAt > readIdleTimeout; };
        const auto transferIdle = [] (const Transfer& t) { return Clock::now() - t.lastActivity > transferIdleTimeout; };

        // The other side's answer may still wait behind other events the
        // server has for us (a flood of them from another program, on a busy
        // machine): those are taken first, so only its own silence counts.
        if (readIdle() || std::any_of (transfers.begin(), transfers.end(), transferIdle))
            takeEventsQueuedForUs();

        if (readIdle() || (reading != ReadPhase::idle && Clock::now() - readStartedAt > readTotalTimeout))
            finishRead (ReadStatus::failed);

        // A requestor that stopped asking (or went away) is given up on.
        for (size_t i = transfers.size(); i-- > 0;)
            if (transferIdle (transfers[i]))
                dropTransfer (transfers[i].requestor, transfers[i].property);
    }

    // Handles every event the server queued for this connection before now,
    // as they arrive (one round trip): taken in all at once, a flood's could
    // pile up here.
    void takeEventsQueuedForUs()
    {
        const auto sequence = xcb_get_input_focus (connection).sequence;
        xcb_flush (connection);

        for (;;)
        {
            while (const XcbPtr<xcb_generic_event_t> event { xcb_poll_for_event (connection) })
                handle (*event);

            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            const bool answered = xcb_poll_for_reply (connection, sequence, &reply, &error) != 0;
            std::free (reply);
            std::free (error);

            if (answered || xcb_connection_has_error (connection) != 0)
                return;

            pollfd fd { xcb_get_file_descriptor (connection), POLLIN, 0 };
            ::poll (&fd, 1, 100);
        }
    }

    int nextTimeoutMs() const
    {
        using namespace std::chrono;
        auto next = Clock::time_point::max();

        if (reading != ReadPhase::idle)
            next = std::min (readProgressAt + readIdleTimeout, readStartedAt + readTotalTimeout);

        for (const auto& t : transfers)
            next = std::min (next, t.lastActivity + transferIdleTimeout);

        if (next == Clock::time_point::max())
            return -1;

        const auto ms = duration_cast<milliseconds> (next - Clock::now()).count() + 1;
        return (int) std::clamp<long long> (ms, 0, 10000);
    }

    //==============================================================================
    static inline X11SelectionOwner* instance = nullptr;

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE, window = XCB_NONE;
    int wakePipe[2] { -1, -1 };
    xcb_atom_t clipboardAtom = XCB_NONE, utf8Atom = XCB_NONE, textAtom = XCB_NONE, plainUtf8Atom = XCB_NONE,
               targetsAtom = XCB_NONE, incrAtom = XCB_NONE, readProperty = XCB_NONE, timeProperty = XCB_NONE;
    std::thread worker;

    // Shared with the message thread, under `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    bool quitRequested = false;
    Bytes offered;
    std::uint64_t offerSerial = 0, offerAnswered = 0, withdrawnUpTo = 0;
    bool offerTaken = false;
    std::uint64_t readSerial = 0, readStarted = 0, readAnswered = 0;
    xcb_window_t readFrameworkWindow = XCB_NONE;
    ReadResult readResult;

    // The worker's own (the message thread's until the worker starts).
    bool connectionLost = true;
    Bytes content;
    bool ownsClipboard = false, ownsPrimary = false;
    std::vector<Transfer> transfers;
    ReadPhase reading = ReadPhase::idle;
    std::uint64_t readId = 0;
    xcb_atom_t readSelection = XCB_NONE;
    std::string received;
    bool receivedLatin1 = false;
    Clock::time_point readStartedAt, readProgressAt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (X11SelectionOwner)
};
} // namespace
#endif

#if JUCE_LINUX
namespace
{
// Without a connection of our own, only what the framework's own window holds
// can be read (through the framework); another program's text could be a
// state, which the framework's clipboard cannot carry, so that is a read that
// failed, and an empty clipboard is empty. Asked on the framework's connection.
std::optional<juce::String> readWithoutOwnConnection()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    ::Window owner = None;

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        auto* x11 = juce::X11Symbols::getInstance();
        owner = x11->xGetSelectionOwner (windowSystem->getDisplay(), windowSystem->getAtoms().clipboard);
        if (owner == None)
            owner = x11->xGetSelectionOwner (windowSystem->getDisplay(), XA_PRIMARY);
    }

    if (owner == None)
        return juce::String();

    if (owner == juce::juce_messageWindowHandle)
        return juce::SystemClipboard::getTextFromClipboard();

    return std::nullopt;
}
} // namespace
#endif

bool QelSystemClipboard::copyTextToClipboard (const juce::String& text)
{
#if JUCE_LINUX
    if (auto* owner = X11SelectionOwner::get(); owner != nullptr && owner->own (text))
        return true;

    // Other programs would get nothing of it: the clipboard keeps what it had.
    if (X11SelectionOwner::frameworkOnX11() && text.getNumBytesAsUTF8() >= frameworkLimitBytes)
        return false;
#endif

    juce::SystemClipboard::copyTextToClipboard (text);
    return true;
}

std::optional<juce::String> QelSystemClipboard::getTextFromClipboard()
{
#if JUCE_LINUX
    auto* owner = X11SelectionOwner::get();

    if (owner == nullptr && X11SelectionOwner::frameworkOnX11())
        return readWithoutOwnConnection();

    if (owner != nullptr)
    {
        const auto result = owner->read();

        switch (result.status)
        {
            case ReadStatus::done:        return textFromBytes (result);
            case ReadStatus::framework:   return juce::SystemClipboard::getTextFromClipboard();
            case ReadStatus::unreachable: return readWithoutOwnConnection();
            case ReadStatus::failed:      return std::nullopt;
            case ReadStatus::refused:     break;
        }

        return juce::String();
    }
#endif

    return juce::SystemClipboard::getTextFromClipboard();
}
