#pragma once

#include "gui/modulation/QelLfo_WaveformButton.h"
#include "gui/modulation/QelLfo_WaveformDisp.h"
#include "gui/modulation/QelMod_RateKnobPanel.h"

#include <type_traits>

// A rate-knob panel carrying an LFO-type oscillator's waveform selector over
// the waveform display: the LFO panel and the sample-and-hold source section.
// The selector is created first and keeps the display in step; the engine's
// display values 2 (phase) and 3 (level) go to the display.
template <typename KnobPanel>
class QelLfo_WaveSection : public KnobPanel
{
    static_assert (std::is_base_of_v<QelMod_RateKnobPanel, KnobPanel>);

public:
    template <typename... Args>
    explicit QelLfo_WaveSection (Args&&... knobPanelArgs)
        : KnobPanel (std::forward<Args> (knobPanelArgs)...)
    {
        waveformButton = std::make_unique<QelLfo_WaveformButton>();
        waveformButton->setWaveDisplay (&waveformDisplay);
        this->addAndMakeVisible (*waveformButton);
    }

    ~QelLfo_WaveSection() override = default;

    void setDisplayValueSource2 (juce::Value& source) override { waveformDisplay.setValueSource (source); }
    void setDisplayValueSource3 (juce::Value& source) override { waveformDisplay.levelValue.referTo (source); }

    // The waveform selector and the display it keeps in step.
    QelLfo_WaveformDisp waveformDisplay;
    std::unique_ptr<QelLfo_WaveformButton> waveformButton;

protected:
    // The section colour to the selector, the display and the knobs, then a repaint.
    void recolourWaveAndControls()
    {
        const auto base = this->baseColour();

        if (waveformButton != nullptr)
            waveformButton->setBaseColour (base);

        waveformDisplay.setBaseColour (base);

        this->applyControlColours();
        this->repaint();
    }
};
