// The selection owner's transfers: serving the copy to other programs (whole,
// or incrementally when large) and reading their text.
#include "gui/shell/QelX11FrameworkDeclarations.h"

#include "gui/shell/QelX11SelectionOwner.h"

#if JUCE_LINUX
 #include "gui/shell/QelPresetFiles.h"

 #include <algorithm>
 #include <cstring>

namespace
{
// Texts up to this size go to the requestor in one property; larger ones in
// chunks of incrChunkBytes. Both stay far below the smallest request size an
// X server must accept (256 KiB).
constexpr size_t directLimitBytes = 128 * 1024;
constexpr size_t incrChunkBytes = 64 * 1024;

// How many properties reads are answered in, at most: atoms are the
// server's for as long as it runs.
constexpr size_t maxReadProperties = 8;
} // namespace

// An error the server sent back for one of the worker's requests that have
// no reply. One made for a transfer's latest step (the requestor's window
// went away, or it named a property that cannot be set) ends that
// transfer. Others need nothing: an answer to a requestor that is gone
// has no one to reach, and a read that gets no answer runs into its
// time-out.
void QelX11SelectionOwner::requestFailed (const xcb_generic_error_t& error)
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

bool QelX11SelectionOwner::owns (xcb_atom_t selection) const
{
    return content != nullptr && ((selection == clipboardAtom && ownsClipboard)
                                   || (selection == XCB_ATOM_PRIMARY && ownsPrimary));
}

void QelX11SelectionOwner::serve (const xcb_selection_request_event_t& request)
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

    // One made of the window ours replaced was passed on before the
    // selections moved to ours: it is answered as ours.
    const bool madeOfUs = request.owner == window || (request.owner == formerWindow && formerWindow != XCB_NONE);

    if (madeOfUs && owns (request.selection))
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

void QelX11SelectionOwner::sendText (xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type)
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

void QelX11SelectionOwner::propertyChanged (const xcb_property_notify_event_t& event)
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

void QelX11SelectionOwner::dropTransfer (xcb_window_t requestor, xcb_atom_t property)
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

void QelX11SelectionOwner::startRead (std::uint64_t id, xcb_window_t frameworkWindow)
{
    // A read the message thread stopped waiting for is not carried on (its
    // answer reaches no one); its owner may still be answering it.
    if (reading != ReadPhase::idle)
        finishRead (ReadStatus::failed);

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

    if (! takeReadPropertyOfItsOwn())
        return finishRead (ReadStatus::failed);

    // The read's requests carry a time of their own, which the owner's
    // answers repeat: a refusal names no property, and only its time tells
    // it from an owner's late refusal of a read given up on.
    const auto time = serverTime();
    if (! time)
        return finishRead (ReadStatus::failed);

    readTime = *time;
    readOwner = owner;
    readStartedAt = readProgressAt = Clock::now();
    request (utf8Atom, ReadPhase::waitingForUtf8);
}

// Picks the property this read is answered in: never one an abandoned read's
// owner may still write to (an incremental transfer's owner writes its next
// chunk whenever the property is deleted, and a late owner its answer), so
// no read takes bytes of another. False when every one may still be written
// to and no window could be made anew.
bool QelX11SelectionOwner::takeReadPropertyOfItsOwn()
{
    const auto isFree = [] (const ReadProperty& p) { return p.abandonedBy == XCB_NONE; };
    auto found = std::find_if (readProperties.begin(), readProperties.end(), isFree);

    if (found == readProperties.end() && readProperties.size() < maxReadProperties)
    {
        const auto name = "QEL_CLIPBOARD_READ_" + std::to_string (readProperties.size());
        xcb_generic_error_t* error = nullptr;
        const XcbPtr<xcb_intern_atom_reply_t> reply (
            xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) name.size(), name.data()), &error));
        std::free (error);

        if (reply == nullptr)
            return false;

        readProperties.push_back ({ reply->atom, XCB_NONE });
        found = std::prev (readProperties.end());
    }

    if (found == readProperties.end())
    {
        // An owner serves its transfers from its window: with that gone,
        // so are they.
        std::vector<xcb_window_t> owners;
        for (const auto& p : readProperties)
            owners.push_back (p.abandonedBy);

        const auto exist = windowsExist (owners);
        for (size_t i = 0; i < readProperties.size(); ++i)
            if (! exist[i])
                readProperties[i].abandonedBy = XCB_NONE;

        found = std::find_if (readProperties.begin(), readProperties.end(), isFree);
    }

    if (found == readProperties.end())
    {
        // Every owner is still there: a window made anew has nothing of theirs.
        if (! makeWindowAnew())
            return false;

        found = readProperties.begin();
    }

    readProperty = found->atom;
    return true;
}

// Whether each window exists, asked all at once (one round trip).
std::vector<bool> QelX11SelectionOwner::windowsExist (const std::vector<xcb_window_t>& windows)
{
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (const auto w : windows)
        cookies.push_back (xcb_get_window_attributes (connection, w));

    std::vector<bool> exist;
    for (const auto& cookie : cookies)
    {
        xcb_generic_error_t* error = nullptr;
        const XcbPtr<xcb_get_window_attributes_reply_t> reply (xcb_get_window_attributes_reply (connection, cookie, &error));
        // A connection that failed can say nothing: counted as there.
        exist.push_back (reply != nullptr || error == nullptr);
        std::free (error);
    }
    return exist;
}

void QelX11SelectionOwner::request (xcb_atom_t target, ReadPhase phase)
{
    reading = phase;
    readOwnerDone = false;
    xcb_delete_property (connection, window, readProperty);
    xcb_convert_selection (connection, window, readSelection, target, readProperty, readTime);
}

void QelX11SelectionOwner::selectionArrived (const xcb_selection_notify_event_t& event)
{
    if (event.requestor != window || event.selection != readSelection
        || (reading != ReadPhase::waitingForUtf8 && reading != ReadPhase::waitingForString))
        return;

    // Only the answer to what this read asked for counts: one naming another
    // target, another property or (a refusal) another time is an abandoned
    // read's, late. An owner that repeats no time at all (CurrentTime) is
    // taken at its word, as before, rather than waited out.
    const auto target = reading == ReadPhase::waitingForUtf8 ? utf8Atom : (xcb_atom_t) XCB_ATOM_STRING;
    const bool answered = event.property == readProperty
                          || (event.property == XCB_NONE && (event.time == readTime || event.time == XCB_CURRENT_TIME));

    if (event.target != target || ! answered)
        return;

    readProgressAt = Clock::now();

    if (event.property == XCB_NONE)
    {
        readOwnerDone = true;

        // Some owners offer only the older Latin-1 form.
        if (reading == ReadPhase::waitingForUtf8)
            return request (XCB_ATOM_STRING, ReadPhase::waitingForString);
        return finishRead (ReadStatus::refused);
    }

    receivedLatin1 = reading == ReadPhase::waitingForString;

    // Its owner writes nothing more, unless it announced an incremental
    // transfer (refused or not).
    xcb_atom_t type = XCB_NONE;
    const auto taken = takeReadProperty (type);
    readOwnerDone = type != incrAtom;

    if (taken != ReadStatus::done)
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

void QelX11SelectionOwner::readNextChunk()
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
    {
        readOwnerDone = true;
        finishRead (ReadStatus::done);
    }
}

// Appends the read property's bytes (8-bit items only) to `received` and
// deletes it: `done`; `refused` when it is missing, of another format or
// too large; `failed` when it cannot be asked for, because our window or
// connection is gone (another program destroyed or killed them).
QelX11SelectionOwner::ReadStatus QelX11SelectionOwner::takeReadProperty (xcb_atom_t& type)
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

void QelX11SelectionOwner::finishRead (ReadStatus status)
{
    // Ended before its owner was done (refused at its size, given up on):
    // the property stays that owner's.
    if (reading != ReadPhase::idle && ! readOwnerDone)
        for (auto& p : readProperties)
            if (p.atom == readProperty)
                p.abandonedBy = readOwner;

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
#endif
