// The framework's X11 declarations (its symbol table and windowing class)
// come with its module header only when asked for.
#if defined(__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "gui/shell/QelSystemClipboard.h"

#include "gui/shell/QelPresetFiles.h"
#include "processor/Utf8Text.h"

#if JUCE_LINUX
 #include <poll.h>
 #include <unistd.h>
 #include <fcntl.h>

 #include <chrono>
 #include <condition_variable>
 #include <memory>
 #include <mutex>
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

enum class ReadStatus { pending, done, framework, refused };

struct ReadResult
{
    ReadStatus status = ReadStatus::refused;
    std::string bytes;
    bool latin1 = false;
};

juce::String textFromBytes (const ReadResult& result)
{
    if (result.latin1)
    {
        juce::String text;
        text.preallocateBytes (result.bytes.size() * 2);
        for (const auto c : result.bytes)
            text += (juce::juce_wchar) (unsigned char) c;
        return text;
    }

    return Utf8Text::read (result.bytes).value_or (juce::String());
}

//==============================================================================
// The process's selection owner. Everything X11 happens on its own thread, on
// its own connection: the framework's event dispatch never sees its events,
// and a busy message thread never keeps another program waiting.
class X11SelectionOwner : private juce::DeletedAtShutdown
{
public:
    // The owner, made on first use; nullptr without an X display.
    static X11SelectionOwner* get()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (instance != nullptr)
            return instance;

        // The framework's connection first: it sets up Xlib for threads and
        // installs the error handler that keeps a vanished requestor window
        // from ending the process.
        auto* windowSystem = juce::XWindowSystem::getInstance();
        if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
            return nullptr;

        auto owner = std::unique_ptr<X11SelectionOwner> (new X11SelectionOwner());
        if (! owner->start())
            return nullptr;

        instance = owner.release();
        return instance;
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

        closeConnection();

        if (instance == this)
            instance = nullptr;
    }

    // Makes `text` the clipboard (and primary selection) content; false when
    // the ownership could not be taken in time.
    bool own (const juce::String& text)
    {
        auto bytes = std::make_shared<const std::string> (text.toStdString());
        std::unique_lock<std::mutex> lock (mutex);
        const auto serial = ++offerSerial;
        offered = std::move (bytes);
        lock.unlock();
        wake();
        lock.lock();

        if (! changed.wait_for (lock, ownTimeout, [&] { return offerAnswered >= serial; }))
            return false;

        return offerAnswered == serial && offerTaken;
    }

    // The clipboard's text (the primary selection's when the clipboard has no
    // owner); `framework` when the framework's own window owns it.
    ReadResult read()
    {
        // A copy through the framework's own clipboard may still sit in its
        // connection's output buffer; the server must know its new owner.
        if (auto* frameworkDisplay = juce::XWindowSystem::getInstance()->getDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            juce::X11Symbols::getInstance()->xFlush (frameworkDisplay);
        }

        std::unique_lock<std::mutex> lock (mutex);
        const auto serial = ++readSerial;
        readFrameworkWindow = juce::juce_messageWindowHandle;
        lock.unlock();
        wake();
        lock.lock();

        const auto answered = changed.wait_for (lock, readTotalTimeout + std::chrono::milliseconds (500),
                                                [&] { return readAnswered >= serial; });

        if (! answered || readAnswered != serial)
            return {};

        return std::move (readResult);
    }

private:
    X11SelectionOwner() = default;

    //==============================================================================
    bool start()
    {
        auto* x = juce::X11Symbols::getInstance();
        display = x->xOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        if (::pipe (wakePipe) != 0)
        {
            wakePipe[0] = wakePipe[1] = -1;
            closeConnection();
            return false;
        }

        for (auto fd : wakePipe)
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);

        XSetWindowAttributes attributes {};
        attributes.event_mask = PropertyChangeMask;
        attributes.override_redirect = True;
        window = x->xCreateWindow (display, x->xDefaultRootWindow (display), -10, -10, 1, 1, 0, CopyFromParent,
                                   InputOnly, nullptr, CWEventMask | CWOverrideRedirect, &attributes);

        const auto atom = [&] (const char* name) { return x->xInternAtom (display, name, False); };
        clipboardAtom = atom ("CLIPBOARD");
        utf8Atom = atom ("UTF8_STRING");
        textAtom = atom ("TEXT");
        plainUtf8Atom = atom ("text/plain;charset=utf-8");
        targetsAtom = atom ("TARGETS");
        incrAtom = atom ("INCR");
        readProperty = atom ("QEL_CLIPBOARD_READ");
        x->xSync (display, False);

        worker = std::thread ([this] { run(); });
        return true;
    }

    void closeConnection()
    {
        auto* x = juce::X11Symbols::getInstance();

        if (display != nullptr)
        {
            // Destroying the window gives up both selections.
            if (window != 0)
                x->xDestroyWindow (display, window);

            x->xCloseDisplay (display);
            display = nullptr;
        }

        for (auto& fd : wakePipe)
        {
            if (fd >= 0)
                ::close (fd);
            fd = -1;
        }
    }

    void wake()
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
    }

    //==============================================================================
    // The worker: X events, requests from the message thread and time-outs,
    // until asked to quit.
    void run()
    {
        auto* x = juce::X11Symbols::getInstance();
        const int xFd = x->xConnectionNumber (display);

        for (;;)
        {
            if (! takeRequests())
                return;

            while (x->xPending (display) > 0)
            {
                XEvent event;
                x->xNextEvent (display, &event);
                handle (event);
            }

            expire();
            x->xFlush (display);

            if (x->xEventsQueued (display, QueuedAlready) > 0)
                continue;

            pollfd fds[2] { { xFd, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
            ::poll (fds, 2, nextTimeoutMs());

            char drain[64];
            while (::read (wakePipe[0], drain, sizeof (drain)) > 0) {}
        }
    }

    // Acts on what the message thread asked for; false to quit.
    bool takeRequests()
    {
        Bytes offer;
        std::uint64_t offerId = 0, newReadId = 0;
        ::Window frameworkWindow = 0;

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
        {
            const bool taken = takeOwnership (std::move (offer));
            const std::lock_guard<std::mutex> lock (mutex);
            offerAnswered = offerId;
            offerTaken = taken;
            changed.notify_all();
        }

        if (newReadId != 0)
            startRead (newReadId, frameworkWindow);

        return true;
    }

    bool takeOwnership (Bytes bytes)
    {
        auto* x = juce::X11Symbols::getInstance();
        content = std::move (bytes);
        ownsClipboard = ownsPrimary = true;
        x->xSetSelectionOwner (display, clipboardAtom, window, CurrentTime);
        x->xSetSelectionOwner (display, XA_PRIMARY, window, CurrentTime);
        return x->xGetSelectionOwner (display, clipboardAtom) == window;
    }

    void handle (XEvent& event)
    {
        switch (event.type)
        {
            case SelectionRequest: serve (event.xselectionrequest); break;
            case SelectionClear:   lose (event.xselectionclear.selection); break;
            case SelectionNotify:  selectionArrived (event.xselection); break;
            case PropertyNotify:   propertyChanged (event.xproperty); break;
            default: break;
        }
    }

    void lose (Atom selection)
    {
        if (selection == clipboardAtom) ownsClipboard = false;
        if (selection == XA_PRIMARY)    ownsPrimary = false;

        // Transfers under way keep their own reference to the text.
        if (! ownsClipboard && ! ownsPrimary)
            content = nullptr;
    }

    //==============================================================================
    // Serving the text to other programs.
    struct Transfer
    {
        ::Window requestor;
        Atom property, type;
        Bytes bytes;
        size_t offset;
        Clock::time_point lastActivity;
    };

    bool owns (Atom selection) const
    {
        return content != nullptr && ((selection == clipboardAtom && ownsClipboard)
                                       || (selection == XA_PRIMARY && ownsPrimary));
    }

    void serve (const XSelectionRequestEvent& request)
    {
        auto* x = juce::X11Symbols::getInstance();

        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;

        // Clients from before the ICCCM name no property: use the target.
        const auto property = request.property != None ? request.property : request.target;

        if (request.owner == window && owns (request.selection))
        {
            if (request.target == targetsAtom)
            {
                const long targets[] { (long) targetsAtom, (long) utf8Atom, (long) plainUtf8Atom,
                                       (long) textAtom, (long) XA_STRING };
                x->xChangeProperty (display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*> (targets), (int) std::size (targets));
                reply.property = property;
            }
            else if (request.target == utf8Atom || request.target == plainUtf8Atom
                     || request.target == textAtom || request.target == XA_STRING)
            {
                // The text goes as UTF-8 whatever was asked, as the framework's
                // own clipboard does.
                const auto type = request.target == plainUtf8Atom ? plainUtf8Atom : utf8Atom;
                sendText (request.requestor, property, type);
                reply.property = property;
            }
        }

        x->xSendEvent (display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*> (&reply));
    }

    void sendText (::Window requestor, Atom property, Atom type)
    {
        auto* x = juce::X11Symbols::getInstance();
        const auto& text = *content;

        if (text.size() <= directLimitBytes)
        {
            x->xChangeProperty (display, requestor, property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*> (text.data()), (int) text.size());
            return;
        }

        // Incremental transfer: the requestor deletes the property to ask for
        // each next chunk. Its deletions must be seen from before the first.
        dropTransfer (requestor, property);
        x->xSelectInput (display, requestor, PropertyChangeMask);
        const long size = (long) text.size();
        x->xChangeProperty (display, requestor, property, incrAtom, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*> (&size), 1);
        transfers.push_back ({ requestor, property, type, content, 0, Clock::now() });
    }

    void propertyChanged (const XPropertyEvent& event)
    {
        if (event.window == window)
        {
            if (event.atom == readProperty && event.state == PropertyNewValue && reading == ReadPhase::incremental)
                readNextChunk();
            return;
        }

        if (event.state != PropertyDelete)
            return;

        for (auto& transfer : transfers)
        {
            if (transfer.requestor != event.window || transfer.property != event.atom)
                continue;

            auto* x = juce::X11Symbols::getInstance();
            const auto& text = *transfer.bytes;
            const auto count = std::min (incrChunkBytes, text.size() - transfer.offset);

            // A last chunk of nothing tells the requestor the text is complete.
            x->xChangeProperty (display, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*> (text.data() + transfer.offset), (int) count);
            transfer.offset += count;
            transfer.lastActivity = Clock::now();

            if (count == 0)
                dropTransfer (transfer.requestor, transfer.property);
            return;
        }
    }

    void dropTransfer (::Window requestor, Atom property)
    {
        std::erase_if (transfers, [&] (const Transfer& t) { return t.requestor == requestor && t.property == property; });

        const bool stillUsed = std::any_of (transfers.begin(), transfers.end(),
                                            [&] (const Transfer& t) { return t.requestor == requestor; });
        if (! stillUsed)
            juce::X11Symbols::getInstance()->xSelectInput (display, requestor, NoEventMask);
    }

    //==============================================================================
    // Reading another program's text.
    enum class ReadPhase { idle, waitingForUtf8, waitingForString, incremental };

    void startRead (std::uint64_t id, ::Window frameworkWindow)
    {
        auto* x = juce::X11Symbols::getInstance();
        readId = id;
        received.clear();
        receivedLatin1 = false;

        readSelection = clipboardAtom;
        auto owner = x->xGetSelectionOwner (display, readSelection);

        if (owner == None)
        {
            readSelection = XA_PRIMARY;
            owner = x->xGetSelectionOwner (display, readSelection);
        }

        if (owner == None)
            return finishRead (ReadStatus::refused);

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

    void request (Atom target, ReadPhase phase)
    {
        auto* x = juce::X11Symbols::getInstance();
        reading = phase;
        x->xDeleteProperty (display, window, readProperty);
        x->xConvertSelection (display, readSelection, target, readProperty, window, CurrentTime);
    }

    void selectionArrived (const XSelectionEvent& event)
    {
        if (event.requestor != window || event.selection != readSelection
            || (reading != ReadPhase::waitingForUtf8 && reading != ReadPhase::waitingForString))
            return;

        readProgressAt = Clock::now();

        if (event.property == None)
        {
            // Some owners offer only the older Latin-1 form.
            if (reading == ReadPhase::waitingForUtf8)
                return request (XA_STRING, ReadPhase::waitingForString);
            return finishRead (ReadStatus::refused);
        }

        receivedLatin1 = reading == ReadPhase::waitingForString;

        Atom type = None;
        if (! takeReadProperty (type))
            return finishRead (ReadStatus::refused);

        if (type == incrAtom)
        {
            // Deleting the size announcement asks for the first chunk.
            reading = ReadPhase::incremental;
            received.clear();
            juce::X11Symbols::getInstance()->xDeleteProperty (display, window, readProperty);
            return;
        }

        finishRead (ReadStatus::done);
    }

    void readNextChunk()
    {
        readProgressAt = Clock::now();
        const auto before = received.size();
        Atom type = None;

        if (! takeReadProperty (type) || type == incrAtom)
            return finishRead (ReadStatus::refused);

        // An empty chunk ends the transfer.
        if (received.size() == before)
            finishRead (ReadStatus::done);
    }

    // Appends the read property's bytes (8-bit items only) to `received` and
    // deletes it; false when it is missing, of another format or too large.
    bool takeReadProperty (Atom& type)
    {
        auto* x = juce::X11Symbols::getInstance();
        long offset = 0;

        for (;;)
        {
            int format = 0;
            unsigned long items = 0, bytesAfter = 0;
            unsigned char* data = nullptr;

            // Lengths and offsets count 32-bit units.
            const auto status = x->xGetWindowProperty (display, window, readProperty, offset, (long) (incrChunkBytes / 4),
                                                       False, AnyPropertyType, &type, &format, &items, &bytesAfter, &data);

            if (status != Success || type == None)
            {
                if (data != nullptr)
                    x->xFree (data);
                return false;
            }

            bool fits = true;

            if (type == incrAtom)
                items = 0;
            else if (format != 8)
                fits = false;
            else if (received.size() + items > (size_t) QelPresetFiles::maxStateTextBytes)
                fits = false;
            else
                received.append (reinterpret_cast<const char*> (data), items);

            if (data != nullptr)
                x->xFree (data);

            if (! fits)
                return false;

            offset += (long) (items / 4);

            if (bytesAfter == 0 || type == incrAtom)
                break;
        }

        if (type != incrAtom)
            x->xDeleteProperty (display, window, readProperty);

        return true;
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
        const auto now = Clock::now();

        if (reading != ReadPhase::idle
            && (now - readProgressAt > readIdleTimeout || now - readStartedAt > readTotalTimeout))
            finishRead (ReadStatus::refused);

        // A requestor that stopped asking (or went away) is given up on.
        for (size_t i = transfers.size(); i-- > 0;)
            if (now - transfers[i].lastActivity > transferIdleTimeout)
                dropTransfer (transfers[i].requestor, transfers[i].property);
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

    ::Display* display = nullptr;
    ::Window window = 0;
    int wakePipe[2] { -1, -1 };
    Atom clipboardAtom = None, utf8Atom = None, textAtom = None, plainUtf8Atom = None,
         targetsAtom = None, incrAtom = None, readProperty = None;
    std::thread worker;

    // Shared with the message thread, under `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    bool quitRequested = false;
    Bytes offered;
    std::uint64_t offerSerial = 0, offerAnswered = 0;
    bool offerTaken = false;
    std::uint64_t readSerial = 0, readStarted = 0, readAnswered = 0;
    ::Window readFrameworkWindow = 0;
    ReadResult readResult;

    // The worker's own.
    Bytes content;
    bool ownsClipboard = false, ownsPrimary = false;
    std::vector<Transfer> transfers;
    ReadPhase reading = ReadPhase::idle;
    std::uint64_t readId = 0;
    Atom readSelection = None;
    std::string received;
    bool receivedLatin1 = false;
    Clock::time_point readStartedAt, readProgressAt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (X11SelectionOwner)
};
} // namespace
#endif

void QelSystemClipboard::copyTextToClipboard (const juce::String& text)
{
#if JUCE_LINUX
    if (auto* owner = X11SelectionOwner::get())
        if (owner->own (text))
            return;
#endif

    juce::SystemClipboard::copyTextToClipboard (text);
}

juce::String QelSystemClipboard::getTextFromClipboard()
{
#if JUCE_LINUX
    if (auto* owner = X11SelectionOwner::get())
    {
        const auto result = owner->read();

        if (result.status == ReadStatus::framework)
            return juce::SystemClipboard::getTextFromClipboard();

        return result.status == ReadStatus::done ? textFromBytes (result) : juce::String();
    }
#endif

    return juce::SystemClipboard::getTextFromClipboard();
}
