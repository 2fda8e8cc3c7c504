#pragma once

#include "gui/modulation/qelModulator_GuiCommon.h"
#include "gui/lookandfeel/ModuleSliderStyles.h"
#include "gui/lookandfeel/ModuleButtonStyles.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include "processor/ParameterTables.h"

// What the LFO panel and the two sample-and-hold sections share: a rate knob,
// a second knob (phase or smoothing), a "Sync" switch, their styles, their
// attachments and the colours taken from the section colour.
class QelMod_RateKnobPanel : public qelModulator_GuiCommon
{
public:
    QelMod_RateKnobPanel() = default;
    ~QelMod_RateKnobPanel() override;

    // Adds the knob, styles it as a rate-type knob (1.3 pi .. 2.7 pi), gives
    // it the component ID the panel's slider callback tells knobs apart by,
    // and listens to it.
    void setupKnob (juce::Slider& knob, const juce::String& name, const juce::String& tooltip,
                    const juce::String& knobID);

    juce::Slider& getRateKnob() noexcept { return rateKnob; }
    juce::Slider& getSecondKnob() noexcept { return secondKnob; }
    juce::TextButton& getSyncButton() noexcept { return syncButton; }

protected:
    void setupSyncButton();
    void applyControlColours();
    void attachKnobsAndSync (juce::AudioProcessorValueTreeState&, int unitIndex,
                             ParamIndex::ModSetting rate, ParamIndex::ModSetting second, ParamIndex::ModSetting sync);

    QelModule_CLAF_Knob1 knobStyle;
    QelModule_CLAF_FlatButton buttonStyle;
    QelLearnSafeSlider rateKnob, secondKnob;
    QelLearnSafeTextButton syncButton;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;

private:
    ScopedLookAndFeelRelease styleRelease { &rateKnob, &secondKnob, &syncButton };

    JUCE_DECLARE_NON_COPYABLE (QelMod_RateKnobPanel)
};
