#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <xcb/xcb.h>

 #include <chrono>
 #include <condition_variable>
 #include <cstdint>
 #include <cstdlib>
 #include <memory>
 #include <mutex>
 #include <optional>
 #include <string>
 #include <thread>
 #include <vector>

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
//
// The worker, its connection and the copy's ownership are in
// QelX11SelectionOwner.cpp; serving the text to other programs and reading
// theirs in QelX11SelectionTransfers.cpp. QelSystemClipboard is what the
// plug-in calls.
class QelX11SelectionOwner : private juce::DeletedAtShutdown
{
public:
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

    // The owner, made on first use; nullptr without an X display.
    static QelX11SelectionOwner* get();
    static bool frameworkOnX11();

    ~QelX11SelectionOwner() override;

    // Makes `text` the clipboard (and primary selection) content; false, with
    // both left as they were, when the ownership could not be taken in time.
    bool own (const juce::String& text);

    // The clipboard's text (the primary selection's when the clipboard has no
    // owner); `framework` when the framework's own window owns it.
    ReadResult read();

private:
    using Clock = std::chrono::steady_clock;
    using Bytes = std::shared_ptr<const std::string>;

    // Replies, events and errors that XCB hands over are the caller's to free.
    struct FreeWithStdFree
    {
        void operator() (void* p) const noexcept { std::free (p); }
    };

    template <typename T>
    using XcbPtr = std::unique_ptr<T, FreeWithStdFree>;

    QelX11SelectionOwner() = default;

    // The worker and its connection (QelX11SelectionOwner.cpp).
    static void syncFrameworkConnection();
    bool start();
    bool connect();
    bool createWindow();
    bool makeWindowAnew();
    void disconnect();
    bool renew();
    void wake();
    void run();
    void loseConnection();
    void forgetContent();
    bool takeRequests();
    void takeOwnership (Bytes bytes, std::uint64_t offerId);
    bool withdrawn (std::uint64_t offerId);
    bool commit (std::uint64_t offerId);
    bool takeSelections (xcb_timestamp_t time);
    std::optional<xcb_timestamp_t> serverTime();
    void roundTrip();
    xcb_window_t selectionOwner (xcb_atom_t selection);
    void handle (const xcb_generic_event_t& event);
    void lose (xcb_atom_t selection);
    void expire();
    void takeEventsQueuedForUs();
    int nextTimeoutMs() const;

    // Serving the text to other programs (QelX11SelectionTransfers.cpp).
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

    void requestFailed (const xcb_generic_error_t& error);
    bool owns (xcb_atom_t selection) const;
    void serve (const xcb_selection_request_event_t& request);
    void sendText (xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type);
    void propertyChanged (const xcb_property_notify_event_t& event);
    void dropTransfer (xcb_window_t requestor, xcb_atom_t property);

    // Reading another program's text (QelX11SelectionTransfers.cpp).
    enum class ReadPhase { idle, waitingForUtf8, waitingForString, incremental };

    void startRead (std::uint64_t id, xcb_window_t frameworkWindow);
    bool takeReadPropertyOfItsOwn();
    std::vector<bool> windowsExist (const std::vector<xcb_window_t>& windows);
    void request (xcb_atom_t target, ReadPhase phase);
    void selectionArrived (const xcb_selection_notify_event_t& event);
    void readNextChunk();
    ReadStatus takeReadProperty (xcb_atom_t& type);
    void finishRead (ReadStatus status);

    //==============================================================================
    static inline QelX11SelectionOwner* instance = nullptr;

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE, window = XCB_NONE;
    // The window the last one made anew replaced: requests the server passed
    // on to it before the selections moved are still ours to answer.
    xcb_window_t formerWindow = XCB_NONE;
    int wakePipe[2] { -1, -1 };
    xcb_atom_t clipboardAtom = XCB_NONE, utf8Atom = XCB_NONE, textAtom = XCB_NONE, plainUtf8Atom = XCB_NONE,
               targetsAtom = XCB_NONE, incrAtom = XCB_NONE, timeProperty = XCB_NONE;
    std::thread worker;

    // Shared with the message thread, under `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    bool quitRequested = false;
    Bytes offered;
    std::uint64_t offerSerial = 0, offerAnswered = 0, withdrawnUpTo = 0, offerCommitted = 0;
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

    // The properties of our window that reads are answered in, one for each
    // read, with the owner of a read that ended before its owner was done
    // (it may still write there).
    struct ReadProperty
    {
        xcb_atom_t atom;
        xcb_window_t abandonedBy;
    };

    std::vector<ReadProperty> readProperties;
    xcb_atom_t readProperty = XCB_NONE;
    xcb_window_t readOwner = XCB_NONE;
    xcb_timestamp_t readTime = XCB_CURRENT_TIME;
    bool readOwnerDone = true;
    std::string received;
    bool receivedLatin1 = false;
    Clock::time_point readStartedAt, readProgressAt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelX11SelectionOwner)
};
#endif
