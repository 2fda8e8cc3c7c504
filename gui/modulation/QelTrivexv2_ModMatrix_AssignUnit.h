#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/QelComboBoxAttachment.h"
#include "gui/shell/QelAssignTargetView.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include "gui/lookandfeel/NumberBoxStyle.h"
#include "gui/lookandfeel/MenuStyles.h"
#include "gui/lookandfeel/KnobStyles.h"
#include <juce_audio_processors/juce_audio_processors.h>

class QelTrivexv2_SEQ23_AssignTargetButton;

// One slot of the modulation matrix as a row: source box with minimum and
// range, a chevron, the target type with the editor of that type, and the
// bipolar depth knob. The matrix view binds its controls; the row only lays
// them out, colours them and shows the target editor of the selected type.
class QelTrivexv2_ModMatrix_AssignUnit : public QelTrivexv2_GuiCommon,
                                         public QelAssignTargetView
{
public:
    explicit QelTrivexv2_ModMatrix_AssignUnit (int rowIndex);
    ~QelTrivexv2_ModMatrix_AssignUnit() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows the target box of the selector's type (none for "---").
    void updateTargetView() override;
    // Re-applies the colours of the controls from palette entry 6.
    void applyColours();

    QelTrivexv2_CLAF_NumbBoxSlider numberBoxStyle;
    QelCLAF_Trivexv2_FlatMenu menuStyle;
    QelTrivexv2_CLAF_ModKnob depthKnobStyle;

    juce::Rectangle<int> sourceArea, arrowArea, targetArea, depthArea, sourceCaptionArea, targetCaptionArea,
                         sourceBoxArea, minBoxArea, rangeBoxArea, targetTypeArea, targetEditorArea, depthKnobArea;
    juce::Path arrowPath;
    const int rowIndex;

    QelLearnSafeComboBox sourceBox, seqTargetBox, midiTargetBox, ccTargetBox;
    QelLearnSafeSlider minBox, rangeBox, depthKnob;
    std::unique_ptr<QelTrivexv2_SEQ23_AssignTargetButton> targetTypeSelector;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::OwnedArray<QelComboBoxAttachment> comboBoxAttachments;

private:
    void setupMatrixComboBox (juce::ComboBox&);
    void setupMatrixNumberBox (juce::Slider&);

    ScopedLookAndFeelRelease styleRelease { &sourceBox, &seqTargetBox, &midiTargetBox, &ccTargetBox,
                                            &minBox, &rangeBox, &depthKnob };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_ModMatrix_AssignUnit)
};
