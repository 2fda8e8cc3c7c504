#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/lookandfeel/WidgetStyles.h"
#include "gui/shell/LearnSafeControls.h"

// The rotate and duplicate tool of a row: two arrows that rotate the step
// window by one step (rotateRow) and a size menu with "Trig" that repeats the
// first 2..8 steps over the row (duplicateRow). Each click is one command to
// the editor; the size lives only in the menu.

// The SEQ1 tool, with the captions "Rotate" and "Duplicate" above.
class QelTrivexv2_SEQ_Row1RotatePanel : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_SEQ_Row1RotatePanel();
    ~QelTrivexv2_SEQ_Row1RotatePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void computeLayout() override;

private:
    QelCLAF_SeqDirButton triggerButtonLaf;
    QelCLAF_Trivexv2_FlatMenu sizeMenuLaf;
    QelCLAF_ArrowButton arrowButtonLaf;

public:
    juce::Rectangle<int> leftButtonBounds, rightButtonBounds, rotateCaptionBounds, duplicateCaptionBounds,
                         sizeMenuBounds, triggerButtonBounds;
    QelLearnSafeTextButton leftButton, rightButton;
    juce::ComboBox sizeMenu;
    QelLearnSafeTextButton triggerButton;

private:
    void applySkinColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ_Row1RotatePanel)
};

// The SEQ2/SEQ3 tool, on one line; rowIndex 0 SEQ2, 1 SEQ3.
class QelTrivexv2_SEQ_Row23RotDupPanel : public QelTrivexv2_GuiCommon
{
public:
    explicit QelTrivexv2_SEQ_Row23RotDupPanel (int rowIndex);
    ~QelTrivexv2_SEQ_Row23RotDupPanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void computeLayout() override;

private:
    QelCLAF_SeqDirButton2 triggerButtonLaf;
    QelCLAF_Trivexv2_FlatMenu sizeMenuLaf;
    QelCLAF_ArrowButton arrowButtonLaf;
    const int rowIndex;

public:
    juce::Rectangle<int> leftButtonBounds, rightButtonBounds, sizeMenuBounds, triggerButtonBounds;
    QelLearnSafeTextButton leftButton, rightButton;
    juce::ComboBox sizeMenu;
    QelLearnSafeTextButton triggerButton;

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ_Row23RotDupPanel)
};
