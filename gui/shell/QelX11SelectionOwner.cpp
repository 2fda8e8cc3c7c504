// The selection owner's worker thread and its X connection, and the taking of
// the clipboard for a copy.
#include "gui/shell/QelX11FrameworkDeclarations.h"

#include "gui/shell/QelX11SelectionOwner.h"

#if JUCE_LINUX
 #include <fcntl.h>
 #include <poll.h>
 #include <pthread.h>
 #include <signal.h>
 #include <unistd.h>

 #include <xcb/xcbext.h>

 #include <algorithm>
 #include <cstring>

namespace
{
constexpr auto ownTimeout = std::chrono::milliseconds (1000);
constexpr auto readIdleTimeout = std::chrono::milliseconds (2000);
constexpr auto readTotalTimeout = std::chrono::milliseconds (5000);
constexpr auto transferIdleTimeout = std::chrono::milliseconds (5000);
} // namespace

// The owner, made on first use; nullptr without an X display.
QelX11SelectionOwner* QelX11SelectionOwner::get()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (instance != nullptr)
        return instance;

    // Only beside the framework's own X connection: where it has none,
    // its clipboard is the one used.
    if (! frameworkOnX11())
        return nullptr;

    auto owner = std::unique_ptr<QelX11SelectionOwner> (new QelX11SelectionOwner());
    if (! owner->start())
        return nullptr;

    instance = owner.release();
    return instance;
}

bool QelX11SelectionOwner::frameworkOnX11()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr && windowSystem->getDisplay() != nullptr;
}

QelX11SelectionOwner::~QelX11SelectionOwner()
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
bool QelX11SelectionOwner::own (const juce::String& text)
{
    syncFrameworkConnection();

    auto bytes = std::make_shared<const std::string> (text.toStdString());
    std::unique_lock<std::mutex> lock (mutex);
    const auto serial = ++offerSerial;
    offered = std::move (bytes);
    lock.unlock();
    wake();
    lock.lock();

    // Answered, committed to or withdrawn is settled here, under the lock
    // the worker answers and commits under: the predicate is read once more
    // at the time-out.
    const auto answered = [&] { return offerAnswered >= serial; };

    if (! changed.wait_for (lock, ownTimeout, answered))
    {
        // Told as failed, so it must never take the clipboard later, and
        // must leave what the clipboard holds: an offer the worker has not
        // asked the server for yet is withdrawn. Every earlier offer not
        // answered was withdrawn too (copies are made one at a time).
        if (offerCommitted != serial)
        {
            offered = nullptr;
            withdrawnUpTo = serial;
            return false;
        }

        // Once asked for, the selections are the server's to give, and
        // what it did decides what the copy is told. Its answer comes after
        // those requests (a server grabbed by another client holds it, as it
        // holds the framework's own requests).
        changed.wait (lock, answered);
    }

    return offerAnswered == serial && offerTaken;
}

// The clipboard's text (the primary selection's when the clipboard has no
// owner); `framework` when the framework's own window owns it.
QelX11SelectionOwner::ReadResult QelX11SelectionOwner::read()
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

// A copy through the framework's own clipboard may still sit in its
// connection's output buffer, and the server orders no requests across
// connections: only once it has answered one on the framework's does it
// know that copy's owner, before ours is asked for or made.
void QelX11SelectionOwner::syncFrameworkConnection()
{
    if (auto* frameworkDisplay = juce::XWindowSystem::getInstance()->getDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        juce::X11Symbols::getInstance()->xSync (frameworkDisplay, False);
    }
}

//==============================================================================
bool QelX11SelectionOwner::start()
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
bool QelX11SelectionOwner::connect()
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
                        { "QEL_CLIPBOARD_TIME", &timeProperty, {} } };

    // A server of its own may have other atoms: the read properties are
    // asked for anew as they are needed.
    readProperties.clear();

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

bool QelX11SelectionOwner::createWindow()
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

    // No owner of an abandoned read writes to a window made after it.
    for (auto& p : readProperties)
        p.abandonedBy = XCB_NONE;

    return true;
}

// Our window made anew, with nothing of any earlier read's owner on it. A
// selection the old one holds goes over to the new one before the old one
// is destroyed: nothing of ours is lost with it. False, the old one kept,
// where that cannot be done.
bool QelX11SelectionOwner::makeWindowAnew()
{
    const auto old = window, former = formerWindow;
    const auto properties = readProperties;

    if (createWindow())
    {
        // From here on: serverTime() may take requests made of it.
        formerWindow = old;

        if (const auto time = serverTime())
        {
            // Under a grab of the server, so that no other program's copy
            // comes between asking and passing on. The old window's
            // SelectionClear is no loss: lose() asks the server.
            xcb_grab_server (connection);

            for (const auto selection : { clipboardAtom, (xcb_atom_t) XCB_ATOM_PRIMARY })
                if (owns (selection) && selectionOwner (selection) == old)
                    xcb_set_selection_owner (connection, window, selection, *time);

            xcb_destroy_window (connection, old);
            xcb_ungrab_server (connection);
            return true;
        }

        xcb_destroy_window (connection, window);
    }

    window = old;
    formerWindow = former;
    readProperties = properties;
    return false;
}

void QelX11SelectionOwner::disconnect()
{
    if (connection != nullptr)
        xcb_disconnect (connection);
    connection = nullptr;
    window = formerWindow = XCB_NONE;
    connectionLost = true;
}

// The window's id is public: any client can destroy it, or have the
// server close the connection that made it (xkill). Before each copy and
// read the window is checked (one round trip) and, where it or the
// connection is gone, made anew. False when the server cannot be reached.
bool QelX11SelectionOwner::renew()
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

void QelX11SelectionOwner::wake()
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
}

//==============================================================================
// The worker: X events (errors of its own requests among them), requests
// from the message thread and time-outs, until asked to quit.
void QelX11SelectionOwner::run()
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
void QelX11SelectionOwner::loseConnection()
{
    connectionLost = true;
    transfers.clear();
    forgetContent();

    if (reading != ReadPhase::idle)
        finishRead (ReadStatus::failed);
}

void QelX11SelectionOwner::forgetContent()
{
    content = nullptr;
    ownsClipboard = ownsPrimary = false;
}

// Acts on what the message thread asked for; false to quit.
bool QelX11SelectionOwner::takeRequests()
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
// (told as failed) meanwhile. Nothing is asked of the server for an offer
// withdrawn, and one the server is asked for is never withdrawn (commit()):
// a copy told as failed leaves the clipboard as it was, whoever's it is.
void QelX11SelectionOwner::takeOwnership (Bytes bytes, std::uint64_t offerId)
{
    bool taken = false;

    if (renew() && ! withdrawn (offerId))
        if (const auto time = serverTime(); time && commit (offerId))
            taken = takeSelections (*time);

    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (offerId > withdrawnUpTo)
        {
            offerAnswered = offerId;
            offerTaken = taken;
            changed.notify_all();
        }
    }

    if (taken)
    {
        content = std::move (bytes);
        ownsClipboard = ownsPrimary = true;
    }
}

bool QelX11SelectionOwner::withdrawn (std::uint64_t offerId)
{
    const std::lock_guard<std::mutex> lock (mutex);
    return offerId <= withdrawnUpTo;
}

// False for an offer withdrawn; otherwise it no longer can be, and its copy
// waits for the answer. Under the lock the message thread withdraws under.
bool QelX11SelectionOwner::commit (std::uint64_t offerId)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (offerId <= withdrawnUpTo)
        return false;

    offerCommitted = offerId;
    return true;
}

// Both selections for our window at `time`; whether the clipboard is ours.
// The primary selection only once the clipboard is: a copy that did not get
// the clipboard (another program took it after `time`) takes nothing.
bool QelX11SelectionOwner::takeSelections (xcb_timestamp_t time)
{
    xcb_set_selection_owner (connection, window, clipboardAtom, time);

    if (selectionOwner (clipboardAtom) != window)
        return false;

    xcb_set_selection_owner (connection, window, XCB_ATOM_PRIMARY, time);
    return true;
}

// The server's time now: that of the notice of a change to a property of
// our window. Replaced with nothing of a type of our choosing, which every
// value the property may hold allows (another program may set it to
// anything: an append to it would then fail). Nothing when the notice did
// not come (the window or connection went away).
std::optional<xcb_timestamp_t> QelX11SelectionOwner::serverTime()
{
    xcb_change_property (connection, XCB_PROP_MODE_REPLACE, window, timeProperty, XCB_ATOM_STRING, 8, 0, nullptr);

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
void QelX11SelectionOwner::roundTrip()
{
    xcb_generic_error_t* error = nullptr;
    std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), &error));
    std::free (error);
}

// The selection's owner as the server has it; none when it cannot say.
xcb_window_t QelX11SelectionOwner::selectionOwner (xcb_atom_t selection)
{
    xcb_generic_error_t* error = nullptr;
    const XcbPtr<xcb_get_selection_owner_reply_t> reply (
        xcb_get_selection_owner_reply (connection, xcb_get_selection_owner (connection, selection), &error));
    std::free (error);
    return reply != nullptr ? reply->owner : (xcb_window_t) XCB_NONE;
}

void QelX11SelectionOwner::handle (const xcb_generic_event_t& event)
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

void QelX11SelectionOwner::lose (xcb_atom_t selection)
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
void QelX11SelectionOwner::expire()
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
void QelX11SelectionOwner::takeEventsQueuedForUs()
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

int QelX11SelectionOwner::nextTimeoutMs() const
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
#endif
