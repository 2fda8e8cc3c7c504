// The owner's window or connection taken away by another program, and a
// server that takes no further connection: each copy and paste after it is
// told, or makes them anew.
#include <gtest/gtest.h>

#include "gui/modulation/QelStepLfo_Main.h"
#include "gui/settings/QelTrivexv2_Setting_PatternSnapPanel.h"
#include "clipboard_test_support.h"

using namespace clipboardtest;

// One copying instance goes through every case, so each round takes away a window or connection
// that the round before had to make anew. Recovering once is not enough to pass.
TEST (SystemClipboard, AWindowDestroyedOrAConnectionKilledByAnotherProgramIsMadeAnewForTheNextCopyAndPaste)
{
    ScopedSettingsFolders folders;
    NoticeRecorder notices;
    Instance copying;

    struct Case { const char* name; void (*take) (Display*, ::Window); bool pasteFirst; };
    // XDestroyWindow removes only the window and leaves its connection open, while XKillClient
    // closes the whole connection of the client that made the window. pasteFirst picks which
    // operation meets the loss; the other then runs on whatever the first one set up.
    const Case cases[] {
        { "window destroyed, then copy", [] (Display* d, ::Window w) { XDestroyWindow (d, w); }, false },
        { "window destroyed, then paste", [] (Display* d, ::Window w) { XDestroyWindow (d, w); }, true },
        { "connection killed (xkill), then copy", [] (Display* d, ::Window w) { XKillClient (d, w); }, false },
        { "connection killed (xkill), then paste", [] (Display* d, ::Window w) { XKillClient (d, w); }, true },
    };

    // Raised by 0.1 before every copy and every paste: 0.15 and 0.25 in the first round, up to
    // 0.85 in the fourth. No text left over from an earlier step can then pass for the expected
    // one.
    float value = 0.05f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        copying.editor->handleMainMenuResult (copyCommand);
        const auto window = clipboardWindow();
        ASSERT_NE (window, (::Window) None);

        {
            // A display connection of the test's own plays the other program. XSync returns only
            // once the server has carried out the request, so the loss has happened before the
            // wait below begins.
            Display* display = XOpenDisplay (nullptr);
            ASSERT_NE (display, nullptr);
            c.take (display, window);
            XSync (display, False);
            XCloseDisplay (display);
        }

        // Either way the server gives the clipboard to no one.
        ASSERT_TRUE (qeltest::pumpUntil ([] { return clipboardWindow() == None; }, hangMs));

        // Read back by xclip, a separate process, so the copy counts only if the X server knows
        // the new owner.
        const auto copy = [&]
        {
            copying.processor.setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), value += 0.1f);
            copying.editor->handleMainMenuResult (copyCommand);
            EXPECT_TRUE (xclip ({ "-o", "-selection", "clipboard" }) == copying.stateText()) << "the copy did not arrive";
        };

        const auto paste = [&]
        {
            // Both instances are fresh, and xclip takes the clipboard over, so the text has to
            // come through the server. A failed ASSERT in here leaves only this lambda: the rest
            // of the round still runs.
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

TEST (SystemClipboard, APasteWhoseReaderIsTakenAwayMidTransferIsTold)
{
    ScopedSettingsFolders folders;
    NoticeRecorder notices;
    Instance pasting, source;

    using Act = IncrementalOwner::Act;
    // pastes is true where the transfer can still finish: a chunk notice sent by a stranger must
    // be passed over, without ending the paste or spoiling its text.
    struct Case { const char* name; Act act; bool pastes; };
    const Case cases[] {
        { "window destroyed with the size announcement", Act::destroyAtAnnouncement, false },
        { "connection killed with the size announcement", Act::killAtAnnouncement, false },
        { "window destroyed with the first chunk", Act::destroyAfterFirstChunk, false },
        { "connection killed with the first chunk", Act::killAfterFirstChunk, false },
        { "a chunk announced by another program", Act::falseChunkNotice, true },
        { "nothing in the way", Act::none, true },
    };

    // Steps of 0.15 give 0.15 to 0.9 over the six cases. The fifth case leaves its text in the
    // pasting instance, so the sixth needs a different one to show anything.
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
        // Shows that the interference did take place; without this a case could pass on an
        // undisturbed transfer.
        EXPECT_EQ (owner.acted.load(), c.act != Act::none);

        if (c.pastes)
        {
            EXPECT_TRUE (pasting.stateText() == text) << "the paste was not restored";
            EXPECT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");
        }
        else
        {
            // A transfer cut short after its first chunk must not be applied in part, and it gives
            // exactly one notice.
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
    // Expects a clipboard that cannot be read. The notices are compared as an ordered list, so
    // each of the three ways to paste must tell its own failure once, in the order called here.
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
        // The owner has to connect before the server is filled, or it would get no connection
        // itself.
        IncrementalOwner owner (source.stateText());
        ASSERT_TRUE (owner.owning);
        ServerAtItsClientLimit full;
        ASSERT_TRUE (full.full);
        pasteEverywhere();
    }

    {
        SCOPED_TRACE ("a paste after the clipboard's connection was killed");
        copying.editor->handleMainMenuResult (copyCommand);
        // Noted before the next owner takes the clipboard, since the window is what tells
        // XKillClient which connection to close.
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
            // 0.25 is copied, then 0.75 set over it, so finding 0.25 again proves that the
            // snapshot came back from the clipboard.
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
        // The instance holds 0.25 for this step and the offered text 0.5, so equal states mean a
        // real paste over a new connection.
        copying.editor->handleMainMenuResult (pasteCommand);
        EXPECT_TRUE (copying.stateText() == text) << "the paste was not restored";
        EXPECT_TRUE (notices.notices.isEmpty()) << notices.notices.joinIntoString ("; ");
    }
}
