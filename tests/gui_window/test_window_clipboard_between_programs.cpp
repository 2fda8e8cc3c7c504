// The clipboard between the plug-in and other programs, and between
// instances in one process: whole states both ways, the framework's own
// clipboard, and text offered only as Latin-1.
#include <gtest/gtest.h>

#include "clipboard_test_support.h"

#include <iostream>

using namespace clipboardtest;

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
