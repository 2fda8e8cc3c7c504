#pragma once

#include "gui/settings/QelTrivexv2_RadioSelector.h"
#include "gui/lookandfeel/RowButtonStyles.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"

class QelParamBase;

// The twelve snapshot buttons ("snap_index") and the four bank buttons
// ("snap_bank"): radio selectors bound to their parameter.
class QelTrivexv2_SnapButton : public QelTrivexv2_RadioSelector
{
public:
    QelTrivexv2_SnapButton();
    ~QelTrivexv2_SnapButton() override;
    void updateColours() override;

    QelCLAF_SeqDirButton style;
};

class QelTrivexv2_BankButton : public QelTrivexv2_RadioSelector
{
public:
    QelTrivexv2_BankButton();
    ~QelTrivexv2_BankButton() override;
    void updateColours() override;

    QelCLAF_SeqDirButton style;
};

// "Copy" above "Paste": one snapshot to and from the clipboard as one line of XML.
class QelTrivexv2_SnapCopyPasteButton : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_SnapCopyPasteButton();
    ~QelTrivexv2_SnapCopyPasteButton() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void computeLayout() override;

    // The live slot's snapshot as one line of XML; empty when the slot has no tree.
    // Stores the live step values into the slot first.
    static juce::String copySnapshot (QelParamBase& store);
    // Merges the step values of the text into the live slot and recalls it.
    // False (nothing changed) for text that is too long, not XML or holds no step value.
    static bool pasteSnapshot (QelParamBase& store, const juce::String& text);

    QelCLAF_SeqDirButton style;
    juce::StringArray buttonTexts { "Copy", "Paste" };
    juce::Rectangle<int> copyRect, pasteRect;
    QelLearnSafeTextButton copyButton, pasteButton;
    ScopedLookAndFeelRelease lookAndFeelRelease { &copyButton, &pasteButton };
};

// The SNAP page: label block, bank column, snapshot grid and copy-and-paste column.
class QelTrivexv2_Setting_PatternSnapPanel : public QelTrivexv2_GuiCommon
{
public:
    explicit QelTrivexv2_Setting_PatternSnapPanel (juce::AudioProcessorValueTreeState& tree);
    ~QelTrivexv2_Setting_PatternSnapPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override { updateColours(); }

    juce::Rectangle<int> labelBlock, labelLine1, labelLine2, labelLine3, bankRect, snapRect, copyPasteRect;
    std::unique_ptr<QelTrivexv2_SnapButton> snapButton;
    std::unique_ptr<QelTrivexv2_SnapCopyPasteButton> copyPaste;
    std::unique_ptr<QelTrivexv2_BankButton> bankButton;
};
