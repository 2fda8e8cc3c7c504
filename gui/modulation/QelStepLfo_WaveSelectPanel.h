#pragma once

#include "gui/modulation/QelStepLfo_StepColumns.h"
#include "gui/modulation/qelModulator_WaveButtonStrip.h"
#include "gui/shell/LearnSafeControls.h"

// The fourteen buttons choosing the unit-wide step shape ("Lock" = values only).
// The choice lives in a hidden slider bound to "_slfo_wave".
class QelStepLfo_WaveSelectPanel : public qelModulator_WaveButtonStrip
{
public:
    static constexpr int lockIndex = 13;

    QelStepLfo_WaveSelectPanel();
    ~QelStepLfo_WaveSelectPanel() override;

    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;
    void updateColours() override;

    // Index 0..13 from the slider, cut toward zero.
    int currentWave() const;
    // Turns the button of that index on with notification (others off).
    void showWave (int index);
    // Off, then on, each with notification: always ends in a click of "Lock".
    void switchToLock();

    juce::Slider waveSlider;
    juce::OwnedArray<QelLearnSafeTextButton> waveButtons;
    juce::OwnedArray<QelSliderAttachment> attachments;

private:
    bool showingWave = false;
};
