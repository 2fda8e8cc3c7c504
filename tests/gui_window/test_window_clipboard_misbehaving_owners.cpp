// Copies and pastes held up or refused within their bounds: a server that
// holds the owner's requests, and owners of other programs that stall,
// abandon transfers or give what is not a state.
#include <gtest/gtest.h>

#include "gui/shell/QelPresetFiles.h"
#include "clipboard_test_support.h"

#include <iostream>
#include <optional>

using namespace clipboardtest;

namespace
{
// Keeps its first read waiting until the reader gives up on it (refusing
// UTF-8 first where told to, so that the read waits for Latin-1), and
// refuses that read, late, as it answers the next. It serves its text as
// UTF-8 whatever it is asked for, in one property.
struct LateRefusingOwner : ClipboardOwnerOnThread
{
    LateRefusingOwner (std::string utf8, bool refusingUtf8First) : text (std::move (utf8)), refusesUtf8First (refusingUtf8First)
    {
        // The text goes in one property, beyond the core request size.
        xcb_get_maximum_request_length (connection);
        startServing();
    }

    ~LateRefusingOwner() override { stopServing(); }

    void handle (const xcb_generic_event_t& event) override
    {
        if ((event.response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return;

        const auto& request = reinterpret_cast<const xcb_selection_request_event_t&> (event);
        auto reply = answerTo (request);

        if (! heldBack)
        {
            if (refusesUtf8First && request.target == utf8Atom)
                return sendEventTo (connection, request.requestor, reply);
            held = request;
            heldBack = true;
            return;
        }

        if (held)
        {
            sendEventTo (connection, held->requestor, answerTo (*held));
            held.reset();
            refusedLate = true;
        }

        if (request.target == utf8Atom || request.target == XCB_ATOM_STRING)
        {
            xcb_change_property (connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, utf8Atom, 8,
                                 (uint32_t) text.size(), text.data());
            reply.property = request.property;
        }

        sendEventTo (connection, request.requestor, reply);
    }

    std::string text;
    bool refusesUtf8First;
    xcb_atom_t utf8Atom = internAtom (connection, "UTF8_STRING");
    std::atomic<bool> refusedLate { false };

    // The server thread's own.
    bool heldBack = false;
    std::optional<xcb_selection_request_event_t> held;
};
} // namespace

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

// An owner may answer a read the paste gave up on long after: its refusal,
// of that read's target or another, is no answer to the read after it,
// which takes its text as the UTF-8 it asked for.
TEST (SystemClipboard, ALateRefusalOfAReadGivenUpOnIsNoAnswerToTheNextRead)
{
    ScopedSettingsFolders folders;
    NoticeRecorder notices;
    Instance source;
    source.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.4f);
    source.processor.settings.setPresetName (juce::String::fromUTF8 ("Caf\xc3\xa9 d\xc3\xa9j\xc3\xa0 vu"));
    const auto state = source.stateText();

    // The state written here is ASCII, its name's letters as references;
    // another program's text has them as they are, here in UTF-8.
    auto utf8 = state;
    for (const auto& [reference, letter] : { std::pair { "&#233;", "\xc3\xa9" }, std::pair { "&#224;", "\xc3\xa0" } })
        for (size_t at; (at = utf8.find (reference)) != std::string::npos;)
            utf8.replace (at, std::strlen (reference), letter);
    ASSERT_LT (utf8.size(), state.size());

    struct Case { const char* name; bool refusingUtf8First; };
    const Case cases[] {
        { "its UTF-8 refused late", false },
        { "its Latin-1 refused late", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Instance pasting;
        const auto before = pasting.stateText();
        ASSERT_NE (before, state);

        LateRefusingOwner owner (utf8, c.refusingUtf8First);
        ASSERT_TRUE (owner.owning);

        pasting.editor->handleMainMenuResult (pasteCommand);
        EXPECT_TRUE (pasting.stateText() == before);
        EXPECT_EQ (notices.notices.joinIntoString ("|"), "State could not be pasted\n(the clipboard could not be read)");
        notices.notices.clear();

        pasting.editor->handleMainMenuResult (pasteCommand);
        EXPECT_TRUE (owner.refusedLate);
        EXPECT_TRUE (pasting.stateText() == state) << "the pasted state was not restored as it was";
        EXPECT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");
        notices.notices.clear();
    }
}
