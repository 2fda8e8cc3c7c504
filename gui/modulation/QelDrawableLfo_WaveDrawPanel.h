#pragma once

#include "gui/modulation/MultiSlider_MouseCover.h"
#include "gui/shell/ParameterGesture.h"
#include <juce_audio_processors/juce_audio_processors.h>

// One step of the draw-LFO row: a bar from the value down to the bottom
// (0 = full bar, 1 = empty). The step editor hands it its own mouse events.
class SliderComp : public juce::Slider
{
public:
    SliderComp();
    ~SliderComp() override = default;

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override { repaint(); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Sets the value through the step editor (as one gesture, or as part of
    // its stroke), or directly when the bar stands alone.
    void writeValue (double value, bool inStroke);

    juce::Time lastWheelTime;
    // A press or drag writes as part of the step editor's stroke.
    bool partOfStroke = false;
    float rangeStart = 0.0f, rangeEnd = 1.0f;
    juce::Rectangle<int> bar;
    juce::Colour barColour { 0xff028760 };
};

// The draw-LFO step editor: 32 bar sliders, of which the first n show. It
// keeps a copy of the values under a lock for the panel's display.
class QelDrawableLfo_WaveDrawPanel : public MultiSlider_MouseCover
{
public:
    QelDrawableLfo_WaveDrawPanel();
    ~QelDrawableLfo_WaveDrawPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void attachParameters (juce::AudioProcessorValueTreeState&, int unitIndex) override;
    void handleAsyncUpdate() override { updateColours(); }
    void updateColours() override;
    void computeLayout() override;
    void showPopup (const juce::MouseEvent&) override {}
    void forwardMouseToSliderAt (const juce::MouseEvent&) override;
    void forwardMouseWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Writes a step's value: inside `gesture` (a stroke or a command over
    // many steps), or as a gesture of its own when there is none.
    void writeStep (SliderComp& step, double value, QelParameterGesture* gesture);
    QelParameterGesture* getStroke() noexcept { return &stroke; }

protected:
    // A press on this row, or a button the system reports held (as during a
    // synthetic drag, which marks no component as pressed).
    bool isPointerHeld() const override
    {
        return MultiSlider_MouseCover::isPointerHeld() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    }

public:

    void setStepCount (int n);
    void captureStepValues();

    int stepCount = 16;
    bool layoutDirty = false;
    juce::Random random;
    juce::RectangleList<int> sliderRects;
    juce::Path gridPath;
    bool valuesReady = false;
    float sharedValues[32] {};
    float rotationScratch[32] {};
    juce::CriticalSection valueLock;
    juce::OwnedArray<SliderComp> sliders;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> stepAttachments;

private:
    SliderComp* sliderAtX (int x) const;

    // What the attachments write; a press to its release is one stroke, one
    // gesture on every step it reaches.
    juce::AudioProcessorValueTreeState* parameterState = nullptr;
    std::array<juce::RangedAudioParameter*, 32> stepParameters {};
    QelParameterGesture stroke;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelDrawableLfo_WaveDrawPanel)
};

// The drawn cycle as a filled curve in one of three interpolation modes.
class QelDrawableLfo_WaveDispPanel : public qelModulator_GuiCommon
{
public:
    QelDrawableLfo_WaveDispPanel();
    ~QelDrawableLfo_WaveDispPanel() override = default;

    void paint (juce::Graphics&) override;
    void resized() override { computeLayout(); }
    void handleAsyncUpdate() override { updateColours(); }
    void updateColours() override;
    void computeLayout() override;

    void buildLinearPath();
    void buildSplinePath();
    void buildStepPath();
    void rebuildByMode();
    void rebuildGradients();

    int mode = 0;
    int stepCount = 16;
    float ax = 1, ay = 1, aw = 0, ah = 0;
    juce::Path curvePath;
    float displayValues[32];
    juce::Array<float> knotX, knotY, sampleX, sampleY;
    juce::ColourGradient strokeGradient, fillGradient;

private:
    void closeCurve (float firstY, float lastY);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelDrawableLfo_WaveDispPanel)
};
