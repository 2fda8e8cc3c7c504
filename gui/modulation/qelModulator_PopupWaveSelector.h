#pragma once

#include "gui/modulation/qelModulator_WaveButtonStrip.h"

// A strip of 13 radio buttons, one per step wave shape, shown in a call-out
// box for one step of the step-LFO editor; choosing a shape writes it into the
// step's two sliders. The box owns the selector and may outlive the step
// panel, so the targets are held as safe pointers and skipped once gone.
class qelModulator_PopupWaveSelector : public qelModulator_WaveButtonStrip
{
public:
    static constexpr int numShapes = 13;

    qelModulator_PopupWaveSelector();
    ~qelModulator_PopupWaveSelector() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;
    void updateColours() override;
    void computeLayout() override;

    // The owner's opening steps: the step's shape (limited to 0..12) becomes
    // the selection and its button is clicked (asynchronously) to light it.
    void showShape (int shapeIndex);
    void setTargets (juce::Slider* displaySlider, juce::Slider* valueSlider);

    int getSelectedShape() const noexcept { return selectedShape; }
    juce::TextButton& getShapeButton (int index) { return shapeButtons[(size_t) index]; }
    juce::Rectangle<int> getShapeCell (int index) const { return shapeCells[(size_t) index]; }

    int selectedShape = 0;

private:
    std::array<juce::TextButton, numShapes> shapeButtons;
    juce::Slider waveformSlider;
    juce::Component::SafePointer<juce::Slider> targetDisplaySlider, targetValueSlider;
    const juce::StringArray shapeNames { "Sin", "SinRev", "Tri", "TriRev", "Up", "Down", "UpC1",
                                         "DownC1", "UpC2", "DownC2", "RectUp", "RectDown", "Bias" };
    std::array<juce::Rectangle<int>, numShapes> shapeCells;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (qelModulator_PopupWaveSelector)
};
