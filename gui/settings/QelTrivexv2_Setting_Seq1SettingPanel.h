/*
 * Declares a panel whose geometry lives in one array of rectangles: computeLayout writes it,
 * resized and paint read it. Colour updates can be deferred through handleAsyncUpdate, which ends
 * in updateColours.
 */
#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/lookandfeel/NumberBoxStyle.h"
#include "gui/lookandfeel/LabelStyles.h"
#include "gui/settings/QelTrivexv2_Scale_ScalePanelMain.h"
#include "gui/settings/QelTrivexv2_Setting_CenterPanelDispSelectButton.h"
#include "gui/settings/QelTrivexv2_SEQ1_TranspPrePosttButton.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include <juce_audio_processors/juce_audio_processors.h>

class QelRootScaleHandler;

// SEQ1's settings on the SEQ page: section label, Pre/Post transpose switch,
// the four number boxes and the scale area.
class QelTrivexv2_Setting_Seq1SettingPanel : public QelTrivexv2_GuiCommon
{
public:
    QelTrivexv2_Setting_Seq1SettingPanel (juce::AudioProcessorValueTreeState& state, QelRootScaleHandler* scaleHandler);
    ~QelTrivexv2_Setting_Seq1SettingPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override { updateColours(); }

    QelTrivexv2_CLAF_NumbBoxSlider numberBoxStyle;
    QelCLAF_SectionLabel sectionLabelStyle;
    // 0 section label, 1 and 2 middle and right columns, 3 to 6 captions, 7 to 10 their boxes, 11
    // scale panel, 12 and 13 caption and body of the transpose switch.
    std::array<juce::Rectangle<int>, 14> layoutAreas;
    juce::Label sectionLabel;
    QelLearnSafeSlider globalOctaveBox, transposeBox, knobRangeBox, swingBox;
    std::unique_ptr<QelTrivexv2_Scale_ScalePanelMain> scalePanel;
    QelTrivexv2_SEQ1_TranspPrePosttButton transposeLocationSwitch;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> attachments;

private:
    void setupNumberBox (juce::Slider& box, int skin);
    // Declared last and so destroyed first, while the controls it points to and the styles they
    // use still exist.
    ScopedLookAndFeelRelease lookAndFeelRelease { &swingBox, &knobRangeBox, &transposeBox, &globalOctaveBox, &sectionLabel };
};
