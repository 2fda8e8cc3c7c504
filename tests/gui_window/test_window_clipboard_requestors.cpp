// Other programs asking the owner for the copy, or acting on its window:
// requestors that go away mid-transfer, requests that name the owner's own
// window, events the server did not send and properties set from outside.
#include <gtest/gtest.h>

#include "gui/shell/QelPresetFiles.h"
#include "clipboard_test_support.h"

#include <fcntl.h>

using namespace clipboardtest;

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

// Once every property it reads in may still be written by the owner of an
// abandoned read, the owner makes its window anew and moves its selections
// there. A request the server passed on to the old window before the move
// is another program's paste of the copy: it is still answered.
TEST (SystemClipboard, ARequestMadeOfTheOwnersWindowBeforeItIsMadeAnewIsAnswered)
{
    ScopedSettingsFolders folders;
    NoticeRecorder notices;
    Instance copying, pasting;

    copying.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.35f);
    copying.editor->handleMainMenuResult (copyCommand);
    const auto copied = copying.stateText();
    const auto before = pasting.stateText();

    // The clipboard goes to another program whose transfers every paste
    // refuses at their announced size and abandons; the primary selection
    // stays the copy.
    AbandonedIncrementalOwner owner (std::string (1024, 'x'), (uint32_t) QelPresetFiles::maxStateTextBytes + 1, 0);
    ASSERT_TRUE (owner.owning);

    IncrementalRequestor asking ("PRIMARY");
    beforeServerGrab.action = [&] { asking.sendRequest(); };
    beforeServerGrab.armed = true;

    for (int i = 0; i < 50 && ! beforeServerGrab.ran; ++i)
    {
        pasting.editor->handleMainMenuResult (pasteCommand);
        EXPECT_TRUE (pasting.stateText() == before);
    }

    beforeServerGrab.armed = false;
    ASSERT_TRUE (beforeServerGrab.ran) << "the owner never made its window anew";
    EXPECT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");

    ASSERT_TRUE (asking.announced()) << "the request made of the old window was refused";
    EXPECT_TRUE (asking.takeAll() == copied) << "the copy did not arrive whole";
    EXPECT_TRUE (xclip ({ "-o", "-selection", "primary" }) == copied) << "the primary selection was lost";
}
