#include "editor_test_support.h"
#include "text_input_test_support.h"
#include "menu_handler_test_support.h"
#include "../support/ProcessorSettled.h"
#include "gui/settings/QelTrivexv2_Setting_PatternSnapPanel.h"

#include <cmath>

// Every place of the editor where text can be typed takes text that is empty,
// not a number, out of range or very long without a crash, and a slider's
// value stays a number inside its range.
namespace
{
void expectParametersValid (Qeltrivexv2AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        const auto v = p->getValue();
        ASSERT_TRUE (std::isfinite (v)) << p->getName (40);
        ASSERT_GE (v, 0.0f) << p->getName (40);
        ASSERT_LE (v, 1.0f) << p->getName (40);
    }
}

struct EditorTextInput : EditorTestBase {};
using namespace textinput;
} // namespace

// Every page and engine panel is built with the editor (the hidden ones too),
// so one walk of its tree reaches every text input there is. The editor's
// number boxes are dragged, not typed into; the colour picker's boxes, on the
// desktop, are fed in the window tests.
TEST_F (EditorTextInput, EveryTextInputOfTheEditorTakesBadText)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    qeltest::pumpPosted();

    TextInputs inputs;
    collectTextInputs (*editor, inputs);
    feedBadTexts (inputs);
    qeltest::pumpPosted();

    expectParametersValid (*processor);
}

namespace
{
template <typename T>
T* findInTree (juce::Component& c)
{
    if (auto* found = dynamic_cast<T*> (&c))
        return found;
    for (auto* child : c.getChildren())
        if (auto* found = findInTree<T> (*child))
            return found;
    return nullptr;
}
} // namespace

// What a file manager puts on the clipboard for copied files, and a preset
// archive's own bytes taken as text: both pastes of the editor (the whole
// state from the menu, one snapshot from the SNAP page) leave the state as it
// was. Text that is not a state or a snapshot is ignored without a message.
TEST_F (EditorTextInput, PastedFilesThatAreNotStatesChangeNothing)
{
    ScriptedInteraction dialogs;
    const QelUserInteraction::ScopedReplacement replacement { dialogs };

    processor->setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.75f);
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    // The tree's copy of the value and the preset name's modified mark follow
    // on timers: the state is taken once they have run.
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return qeltest::processorSettled (*processor); }));
    const auto before = processor->getStateXml()->toString();

    // A preset file is a zip archive: its bytes start with "PK\3\4" and hold
    // the state deflated, which is no XML text.
    juce::MemoryOutputStream zipBytes;
    {
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream (before.toRawUTF8(), before.getNumBytesAsUTF8(), true), 9,
                          "state.xml", juce::Time());
        builder.writeToStream (zipBytes, nullptr);
    }

    const juce::String pasted[] {
        "file:///home/user/Music/loop.wav",
        "/home/user/Music/My Preset.zip",
        "copy\nfile:///home/user/a.mid\nfile:///home/user/b.xml",
        "x-special/nautilus-clipboard\ncopy\nfile:///home/user/preset.zip\n",
        juce::String::createStringFromData (zipBytes.getData(), (int) zipBytes.getDataSize()),
        juce::String::fromUTF8 ("\x89PNG\r\n\x1a\n"),
    };

    auto* snapButtons = findInTree<QelTrivexv2_SnapCopyPasteButton> (*editor);
    ASSERT_NE (snapButtons, nullptr);

    for (const auto& text : pasted)
    {
        dialogs.clipboard = text;
        editor->handleMainMenuResult (100000016);
        snapButtons->buttonClicked (&snapButtons->pasteButton);
        qeltest::pumpPosted();
        ASSERT_EQ (processor->getStateXml()->toString(), before) << text.substring (0, 60);
    }
    EXPECT_TRUE (dialogs.notices.isEmpty());
    EXPECT_TRUE (dialogs.questions.empty());
}
