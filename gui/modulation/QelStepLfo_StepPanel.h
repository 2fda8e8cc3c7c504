#pragma once

#include "gui/lookandfeel/ModuleSliderStyles.h"
#include "gui/modulation/MultiSlider_MouseCover.h"
#include "gui/modulation/QelStepLfo_StepColumns.h"
#include "gui/modulation/qelModulator_PopupWaveSelector.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"

#include <map>
#include <optional>

class QelStepLfo_WaveSelectPanel;

// Each row and the control strip keep their values as a small state tree for
// the step-LFO presets: getPanelState writes the controls into the panel's own
// tree and returns it; setState takes the given tree as the panel's tree and,
// when it is valid, sets the controls from it with notification (the
// attachments make the parameters follow). A missing property gives its default.

// Sixteen step values drawn by mouse, each with its own shape (hidden slider).
// The row takes every mouse event and hands it to the step under the pointer,
// so one sweep sets every step it passes.
class QelStepLfo_StepPanel : public MultiSlider_MouseCover
{
public:
    static constexpr int numSteps = 16;

    QelStepLfo_StepPanel();
    ~QelStepLfo_StepPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void valueChanged (juce::Value&) override;
    void updateColours() override;

    void showPopup (const juce::MouseEvent&) override;
    void forwardMouseToSliderAt (const juce::MouseEvent&) override;
    void forwardMouseWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    // Step index at x (first slider whose right edge is at or right of x), or
    // -1; with apply set, gives the chosen unit-wide shape to an unlocked step.
    int pickStepAt (int x, bool apply);

    // "stepwave": wf_step<n> (value) and wf_wave<n> (shape text), n = 1..16.
    juce::ValueTree& getPanelState() override;
    void setState (const juce::ValueTree&);
    void createStateTree();

    // The unit-wide shape strip, switched to "Lock" when a step's shape menu
    // opens; none by default.
    void setWaveSelector (QelStepLfo_WaveSelectPanel* selector);

    void setStepValue (int wave, int step, float value);
    void rotateInWindow (int direction, int start, int size);
    void updateSuffix (int step);
    bool isLocked (int step) const;

    juce::OwnedArray<QelLearnSafeSlider> stepSliders;
    juce::OwnedArray<juce::Slider> waveSliders;
    juce::OwnedArray<QelSliderAttachment> attachments;
    std::map<juce::String, bool> lockMap;
    juce::Value waveSelection;   // refers to the wave strip's slider value
    juce::Value stepPosition;    // the step the engine plays
    void handleAsyncUpdate() override;

    int popupStep = -1;
    int currentStep = 0;
    juce::Label highlight;   // the running-step marker, laid over the sliders
    juce::Component::SafePointer<juce::CallOutBox> popupBox;
    juce::Component::SafePointer<qelModulator_PopupWaveSelector> popupContent;

    // Stand-ins for the live mouse state, for driving the row without a mouse.
    std::optional<juce::ModifierKeys> modifiersForTest;
    std::optional<bool> pointerHeldForTest;

protected:
    juce::ModifierKeys currentModifiers() const override;
    bool isPointerHeld() const override;

private:
    int clampToSteps (int x) const;
    void closePopup();
    // Sets a step's value or shape as one gesture, outside any stroke.
    void writeStepSlider (juce::Slider& slider, double value);
    QelModule_CLAF_WaveSlider sliderStyle;
    // A command's write is no stroke: the chosen shape stays off the step.
    bool writingFromCommand = false;
    juce::Component::SafePointer<QelStepLfo_WaveSelectPanel> waveSelector;
    ScopedLookAndFeelRelease styleRelease;
};
