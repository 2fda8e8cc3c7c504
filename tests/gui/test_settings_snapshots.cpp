/*
 * Tests the snapshot page in a real editor: choosing a bank and snapshot, copying one as text and
 * pasting it elsewhere. Live step values sit in parameters, while stored ones sit in the children
 * of the processor's snapshot tree, one per slot, so many checks read both. Changing the index or
 * bank moves the current slot at once, but the buttons catch up only when messages are pumped.
 * Copy and paste go through a fake clipboard, and some tests call the text functions directly to
 * feed them odd input.
 */
#include <cmath>
#include "settings_test_support.h"

#include "gui/settings/QelTrivexv2_Setting_SettingPanelMain.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "processor/StateXmlFormat.h"

using namespace settingstest;

namespace
{
const juce::String stepId = "seqrow1_stp_ptch3";   // a snapshot step parameter

// The page is the third bottom panel and stays owned by the settings panel, so the raw pointer is
// good only while the editor lives. Members are destroyed in reverse order: the editor goes first,
// then the clipboard replacement, then the fake clipboard it refers to.
struct SnapshotPage : EditorTestBase
{
    void SetUp() override
    {
        editor = openEditor();
        editor->getMainComponent()->settingsPanel->showBottomPanel (2);
        page = editor->getMainComponent()->settingsPanel->snapshotPanel.get();
        page->setSize (800, 100);
    }

    // These helpers take the processor as an argument because one test compares two instances.
    // Both use the host's normalised scale from 0 to 1.
    float stepValue (Qeltrivexv2AudioProcessor& p) const { return p.valueTreeState->getParameter (stepId)->getValue(); }
    void setStep (Qeltrivexv2AudioProcessor& p, float v) const { p.valueTreeState->getParameter (stepId)->setValueNotifyingHost (v); }

    FakeClipboard clipboard;
    QelUserInteraction::ScopedReplacement replacement { clipboard };
    std::unique_ptr<Qeltrivexv2AudioProcessorEditor> editor;
    QelTrivexv2_Setting_PatternSnapPanel* page = nullptr;
};
} // namespace

TEST_F (SnapshotPage, ClickingASnapshotWritesTheIndexAndSwitchesTheSlot)
{
    setPlain (*processor, "snap_bank", 2.0f);
    qeltest::pumpPosted();
    EXPECT_TRUE (page->bankButton->buttons[2]->getToggleState()) << "a restored bank lights its button";
    const int oldSlot = processor->currentSnapshotSlot;
    // A bank holds 12 snapshots, so bank 2 with index 0 is slot 2 * 12 + 0 = 24; index 6 below
    // then gives slot 30.
    EXPECT_EQ (oldSlot, 24);

    setStep (*processor, 0.75f);
    click (*page->snapButton->buttons[6]);
    EXPECT_EQ (plain (*processor, "snap_index"), 6.0f);
    EXPECT_EQ (processor->currentSnapshotSlot, 30);
    // Leaving a slot stores the live values in it, so the edit made before the click is found in
    // slot 24.
    EXPECT_NEAR ((double) processor->snapshotTree.getChild (oldSlot)[juce::Identifier (stepId)], 0.75, 1e-6);

    WriteSpy spy (*processor);
    click (*page->snapButton->buttons[6]);   // lit: nothing
    // A right-click must not select a snapshot. The button carries the ID of the whole index
    // parameter, not one of its own.
    click (*page->snapButton->buttons[2], qeltest::rightButton);
    EXPECT_FALSE (spy.writes.contains ("snap_index"));
    EXPECT_EQ (processor->currentSnapshotSlot, 30);
    EXPECT_EQ (page->snapButton->buttons[2]->getComponentID(), "snap_index");
}

TEST_F (SnapshotPage, KeyNoteOrHostChangeLightsTheButtonWithoutWriteBack)
{
    setPlain (*processor, "snap_index", 4.0f);
    // Created after the host's change, so it records only what the page writes while handling the
    // update.
    WriteSpy spy (*processor);
    qeltest::pumpPosted();
    EXPECT_EQ (page->snapButton->selectedIndex, 4);
    EXPECT_TRUE (page->snapButton->buttons[4]->getToggleState());
    EXPECT_FALSE (page->snapButton->buttons[0]->getToggleState());
    EXPECT_FALSE (spy.writes.contains ("snap_index"));
}

TEST_F (SnapshotPage, NarrowPageHasAnEmptyLabelBlock)
{
    // The height stays at 100, so the label block's right edge falls left of its start and the
    // block comes out empty. The bank area still begins 3 pixels after that edge, at 16.
    page->setSize (100, 100);   // 0.13 W = 13 <= 0.15 H = 15
    EXPECT_TRUE (page->labelBlock.isEmpty());
    EXPECT_EQ (page->bankRect.getX(), 13 + 3);
    for (int size = 0; size <= 10; ++size)
        page->setSize (size, size);
}

TEST_F (SnapshotPage, CopiedTextIsOneLineWithEveryProperty)
{
    const auto text = QelTrivexv2_SnapCopyPasteButton::copySnapshot (*processor);
    EXPECT_FALSE (text.containsChar ('\n'));
    // Values carry 20 decimals, and the attribute order is fixed too: this pair opens the text and
    // snap_bank is last, at index 731 of 732.
    EXPECT_TRUE (text.startsWith ("<snap1 seqrow1_onoff=\"1.00000000000000000000\" seqrow1_clkcurv=\"0.00000000000000000000\""))
        << text.substring (0, 80);
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 732);
    EXPECT_EQ (xml->getAttributeName (731), "snap_bank");
    EXPECT_TRUE (text.endsWith ("\"/>"));
}

TEST_F (SnapshotPage, CopyThenPasteIntoAnotherSnapshotAndUndo)
{
    setStep (*processor, 0.25f);
    click (page->copyPaste->copyButton);
    ASSERT_TRUE (clipboard.text.startsWith ("<snap1 "));

    // Moves to slot 1 so that source and target differ; slot 0 keeps the 0.25 that was copied.
    click (*page->snapButton->buttons[1]);
    ASSERT_EQ (processor->currentSnapshotSlot, 1);
    setStep (*processor, 0.9f);
    // The tree takes the parameter's value on its own timer (up to 500 ms when idle), and the
    // recall's undo restores what the tree held.
    auto stored = processor->valueTreeState->state.getChildWithProperty ("id", juce::String (stepId));
    qeltest::pumpUntil ([&] { return std::abs ((float) stored.getProperty ("value") - 0.9f) <= 1e-6f; });
    // Separates the paste from the earlier edits, so that one undo takes back the recall and
    // nothing before it.
    processor->undoManager.beginNewTransaction();

    click (page->copyPaste->pasteButton);
    EXPECT_NEAR (stepValue (*processor), 0.25f, 1e-6);
    EXPECT_NEAR ((double) processor->snapshotTree.getChild (1)[juce::Identifier (stepId)], 0.25, 1e-6);
    // The source slot is checked as well, since a paste must touch the current slot alone.
    EXPECT_NEAR ((double) processor->snapshotTree.getChild (0)[juce::Identifier (stepId)], 0.25, 1e-6);

    processor->undoManager.undo();
    EXPECT_NEAR (stepValue (*processor), 0.9f, 1e-6) << "the recall can be undone";
}

TEST_F (SnapshotPage, PasteMovesASnapshotBetweenInstances)
{
    setStep (*processor, 0.375f);
    click (page->copyPaste->copyButton);

    Qeltrivexv2AudioProcessor other;
    // Declared after its processor, so the editor is destroyed before the processor it works on.
    auto otherEditor = openEditor (other);
    otherEditor->getMainComponent()->settingsPanel->showBottomPanel (2);
    auto* otherPage = otherEditor->getMainComponent()->settingsPanel->snapshotPanel.get();
    otherPage->setSize (800, 100);
    setPlain (other, "snap_bank", 3.0f);
    // Bank 3 starts at slot 3 * 12 = 36. The slot has moved without any pumping, so the paste can
    // follow directly.
    ASSERT_EQ (other.currentSnapshotSlot, 36);
    click (otherPage->copyPaste->pasteButton);
    EXPECT_NEAR (stepValue (other), 0.375f, 1e-6);
    EXPECT_NEAR ((double) other.snapshotTree.getChild (36)[juce::Identifier (stepId)], 0.375, 1e-6);
}

TEST_F (SnapshotPage, CopyUsesTheLiveSlotWhileTheButtonsTrail)
{
    setStep (*processor, 0.5f);
    setPlain (*processor, "snap_index", 5.0f);   // the buttons follow one message later
    // Slot 5 is current although the buttons have not been told. A copy that took its slot from
    // the buttons would put 0.125 into slot 0 and overwrite the 0.5 stored there on leaving.
    ASSERT_EQ (processor->currentSnapshotSlot, 5);
    setStep (*processor, 0.125f);
    click (page->copyPaste->copyButton);
    EXPECT_NEAR ((double) processor->snapshotTree.getChild (5)[juce::Identifier (stepId)], 0.125, 1e-6);
    EXPECT_NEAR ((double) processor->snapshotTree.getChild (0)[juce::Identifier (stepId)], 0.5, 1e-6);
}

TEST_F (SnapshotPage, BadTextIsRefusedWithoutChange)
{
    setStep (*processor, 0.625f);
    // A deep copy is needed because a ValueTree is a handle to shared data; a plain copy would
    // change along with the slot.
    const auto before = processor->snapshotTree.getChild (0).createCopy();
    // More than 16 MiB of text around a valid step value. If it were accepted the step would move
    // to 0.5, and the check against 0.625 would show it; the text with a DOCTYPE works the same
    // way.
    const juce::String tooLong = "<a " + stepId + "=\"0.5\" x=\"" + juce::String::repeatedString ("9", 16 * 1024 * 1024) + "\"/>";
    for (const auto& text : { juce::String(), juce::String ("hello"), juce::String ("<a b=\"1\""),
                              juce::String ("<!DOCTYPE a [<!ENTITY e \"x\">]><a " + stepId + "=\"0.5\"/>"),
                              juce::String ("<a other=\"0.5\"/>"), tooLong })
    {
        EXPECT_FALSE (QelTrivexv2_SnapCopyPasteButton::pasteSnapshot (*processor, text)) << text.substring (0, 40);
        EXPECT_NEAR (stepValue (*processor), 0.625f, 1e-6);
        EXPECT_TRUE (processor->snapshotTree.getChild (0).isEquivalentTo (before));
    }
}

TEST_F (SnapshotPage, PastedValuesAreSkippedOrHeldToTheRange)
{
    setStep (*processor, 0.625f);
    for (auto [text, expected] : { std::pair { "nan", 0.625f }, { "-3", 0.0f }, { "7", 1.0f }, { "0.5", 0.5f },
                                   { "0.50000000000000000000", 0.5f } })
    {
        // A skipped value keeps what the slot holds.
        setStep (*processor, 0.625f);
        {
            // The slot is stored with the parameter table locked, and the lock is released before
            // the paste. Without this step the slot could still hold the result of the previous
            // case.
            const juce::ScopedLock lock (processor->parameterTableLock);
            processor->storeSnapshot (processor->currentSnapshotSlot);
        }
        // The second attribute gives the paste a usable value even when the first is skipped, so
        // the text is not turned away as a whole.
        QelTrivexv2_SnapCopyPasteButton::pasteSnapshot (
            *processor, "<a " + stepId + "=\"" + text + "\" seqrow1_stp_ptch4=\"0.25\"/>");
        EXPECT_NEAR (stepValue (*processor), expected, 1e-6) << text;
        EXPECT_FALSE (std::isnan (stepValue (*processor)));
    }
    setStep (*processor, 0.625f);
    QelTrivexv2_SnapCopyPasteButton::pasteSnapshot (*processor, "<a " + stepId + "=\"inf\" seqrow1_stp_ptch4=\"0.25\"/>");
    // For infinity the test fixes no particular result, only that NaN does not reach the
    // parameter.
    EXPECT_FALSE (std::isnan (stepValue (*processor)));
}

TEST_F (SnapshotPage, WholeStateTextAdoptsOnlyItsStepValues)
{
    setStep (*processor, 0.875f);
    // This parameter is saved in the state but is not part of a snapshot. It is 0.5 in the text
    // and 0 before the paste, so adopting it by mistake would be visible.
    processor->valueTreeState->getParameter ("seq2set_min")->setValueNotifyingHost (0.5f);
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    auto xml = StateXmlFormat::readHostBlock (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    const auto wholeState = StateXmlFormat::toSingleLineText (*xml);

    setStep (*processor, 0.125f);
    processor->valueTreeState->getParameter ("seq2set_min")->setValueNotifyingHost (0.0f);
    ASSERT_TRUE (QelTrivexv2_SnapCopyPasteButton::pasteSnapshot (*processor, wholeState));
    EXPECT_NEAR (stepValue (*processor), 0.875f, 1e-6);
    EXPECT_EQ (processor->valueTreeState->getParameter ("seq2set_min")->getValue(), 0.0f);
    // The saved state's other properties must not leak into the slot.
    EXPECT_FALSE (processor->snapshotTree.getChild (0).hasProperty ("presetName"));
}
