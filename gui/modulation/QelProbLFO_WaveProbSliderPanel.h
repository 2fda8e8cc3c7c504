#pragma once

#include "gui/modulation/MultiSlider_MouseCover.h"
#include "gui/modulation/QelTraceSweep.h"
#include "gui/lookandfeel/ModuleSliderStyles.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include <juce_audio_processors/juce_audio_processors.h>

// The probability-LFO wave editor: eight weight sliders, one per waveform,
// each over a framed icon of its wave. One drag across the row sets each
// slider it passes.
class QelProbLFO_WaveProbSliderPanel : public MultiSlider_MouseCover
{
public:
    QelProbLFO_WaveProbSliderPanel();
    ~QelProbLFO_WaveProbSliderPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void attachParameters (juce::AudioProcessorValueTreeState&, int unitIndex) override;
    void handleAsyncUpdate() override { updateColours(); }
    void updateColours() override;
    void computeLayout() override;
    void forwardMouseToSliderAt (const juce::MouseEvent&) override;
    void forwardMouseWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

protected:
    // A press on this row, or a button the system reports held (as during a
    // synthetic drag, which marks no component as pressed).
    bool isPointerHeld() const override
    {
        return MultiSlider_MouseCover::isPointerHeld() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    }

public:

    juce::SharedResourcePointer<QelCLAF_ProbLFO_ProbSlider> probSliderStyle;
    juce::OwnedArray<QelLearnSafeSlider> probSliders;
    juce::RectangleList<int> sliderAreas, iconAreas;
    juce::Path iconPaths[8];
    // Slider 7 weighs the falling square, so it shows that icon.
    const int iconShapes[8] { 0, 2, 4, 7, 5, 8, 11, 13 };
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;

private:
    juce::Slider* sliderAtX (int x) const;
    ScopedLookAndFeelRelease styleRelease;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelProbLFO_WaveProbSliderPanel)
};

// The probability-LFO output display: one point per published value, 130
// points a sweep, lit only in a glow band around the newest point.
class QelProbLFO_WaveDispPanel : public juce::Component,
                                 public QelTrivexv2_CommonColor,
                                 public juce::AsyncUpdater,
                                 public juce::Value::Listener
{
public:
    QelProbLFO_WaveDispPanel() = default;
    ~QelProbLFO_WaveDispPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void handleAsyncUpdate() override;
    void valueChanged (juce::Value&) override;
    void setTraceColour (juce::Colour);

    juce::Colour traceColour { 0xffffffff };
    juce::Rectangle<int> cachedBounds;
    juce::Rectangle<float> cachedBoundsF, glowArea, traceArea;
    juce::Rectangle<int> repaintArea;
    float traceOriginX = 0, traceOffsetY = 0, traceThickness = 1.0f;
    juce::Value displayValue;
    QelTraceSweep sweep { 129 };
    juce::ColourGradient glowGradient;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelProbLFO_WaveDispPanel)
};
