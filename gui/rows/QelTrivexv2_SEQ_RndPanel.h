#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/lookandfeel/WidgetStyles.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>

// The randomize and clear tool of a row: target toggles, a range box and the
// "R" / "C" pair. The targets and the range are plug-in parameters, bound by
// the owning row panel; a click sends one randomizeRow command to the editor,
// which reads them. SEQ1 has seven targets and a caption, SEQ2/SEQ3 two
// targets on one line.

// The seven SEQ1 target toggles "N" .. "M", one segmented bar.
class QelRndRstTargetButton : public QelTrivexv2_GuiCommon
{
public:
    QelRndRstTargetButton();
    ~QelRndRstTargetButton() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override {}   // the attachments carry the states
    void updateColours() override;
    void computeLayout() override;

    static constexpr int numTargets = 7;

private:
    QelCLAF_SeqDirButton buttonLaf;

public:
    std::array<QelLearnSafeTextButton, numTargets> targetButtons;
    const juce::StringArray targetNames { "N", "O", "V", "G", "P", "T", "M" };
    std::array<juce::Rectangle<int>, numTargets> targetButtonBounds;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> targetAttachments;

private:
    void applyColours (juce::TextButton&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelRndRstTargetButton)
};

// The two SEQ2/SEQ3 target toggles "K" and "B", on an opaque strip.
class QelRndRstTargetButton2 : public QelTrivexv2_GuiCommon
{
public:
    QelRndRstTargetButton2();
    ~QelRndRstTargetButton2() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    void updateColours() override;
    void computeLayout() override;

    static constexpr int numTargets = 2;

private:
    QelCLAF_SeqDirButton2 buttonLaf;

public:
    std::array<QelLearnSafeTextButton, numTargets> targetButtons;
    const juce::StringArray targetNames { "K", "B" };
    std::array<juce::Rectangle<int>, numTargets> targetButtonBounds;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> targetAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelRndRstTargetButton2)
};

// The "R" (component ID "rnd") and "C" ("rst") pair. The tool panel listens.
// SEQ1's pair and the value rows' differ only in style.
class QelRndRstButtonPair : public QelTrivexv2_GuiCommon
{
public:
    ~QelRndRstButtonPair() override;

    void resized() override;
    void updateColours() override;
    void computeLayout() override;

protected:
    // textOnInRowColour: the lit text takes the row colour (value rows) in
    // place of palette entry 9 (SEQ1).
    QelRndRstButtonPair (std::unique_ptr<juce::LookAndFeel> style, bool textOnInRowColour);

private:
    std::unique_ptr<juce::LookAndFeel> buttonLaf;

public:
    QelLearnSafeTextButton randomizeButton, clearButton;
    juce::Rectangle<int> randomizeButtonBounds, clearButtonBounds;

private:
    void setupButton (juce::TextButton&, bool textOnInRowColour);
    ScopedLookAndFeelRelease lookAndFeelRelease { &randomizeButton, &clearButton };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelRndRstButtonPair)
};

class QelRndRstButton : public QelRndRstButtonPair
{
public:
    QelRndRstButton();

    void paint (juce::Graphics&) override {}
};

// On an opaque strip.
class QelRndRstButton2 : public QelRndRstButtonPair
{
public:
    QelRndRstButton2();

    void paint (juce::Graphics& g) override { g.fillAll (panelColours[3]); }
};

// The SEQ1 tool: caption "Target" and range box on top, toggles under them,
// the action pair at the right.
class QelTrivexv2_SEQ_Row1RndPanel : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_SEQ_Row1RndPanel();
    ~QelTrivexv2_SEQ_Row1RndPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void computeLayout() override;

    // Binds the toggles and the range box to "seqrow1_rndtarget_n" .. "_m"
    // and "seqrow1_rndrng". Called once by the row panel.
    void attachParameters (juce::AudioProcessorValueTreeState& parameters);

private:
    QelTrivexv2_CLAF_NumbBoxSlider numbBoxLaf;

public:
    QelRndRstTargetButton targetStrip;
    QelRndRstButton rndRstButtons;
    QelLearnSafeSlider rangeBox;
    juce::Rectangle<int> labelBounds, targetStripBounds, rangeBoxBounds, rndRstBounds;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> rangeAttachment;

private:
    void applyRangeBoxColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ_Row1RndPanel)
};

// The SEQ2/SEQ3 tool, on one line; rowIndex 0 SEQ2, 1 SEQ3.
class QelTrivexv2_SEQ_Row23RndPanel : public QelTrivexv2_GuiCommon
{
public:
    explicit QelTrivexv2_SEQ_Row23RndPanel (int rowIndex);
    ~QelTrivexv2_SEQ_Row23RndPanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void updateColours() override;
    void computeLayout() override;

    // Binds the toggles and the range box to "seqrowN_rndtarget_k", "_b" and
    // "seqrowN_rndrng" (N = rowIndex + 2). Called once by the row panel.
    void attachParameters (juce::AudioProcessorValueTreeState& parameters);

private:
    QelTrivexv2_CLAF_NumbBoxSlider numbBoxLaf;
    const int rowIndex;

public:
    QelRndRstTargetButton2 targetStrip;
    QelRndRstButton2 rndRstButtons;
    QelLearnSafeSlider rangeBox;
    juce::Rectangle<int> targetStripBounds, rangeBoxBounds, rndRstBounds;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> rangeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ_Row23RndPanel)
};
