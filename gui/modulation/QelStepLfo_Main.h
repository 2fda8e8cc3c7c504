/*
 * Joins the wave strip to the inherited preset code for one step-LFO editor. Saving and copying
 * gather five panel state trees into one XML element; loading and pasting check such an element
 * before handing its trees back to the panels.
 */
#pragma once

#include "gui/modulation/QelStepLfo_PresetMenuHandler.h"
#include "gui/modulation/QelStepLfo_WaveSelectPanel.h"

// The step-LFO editor of one modulation unit.
class QelStepLfo_Main : public QelStepLfo_PresetMenuHandler,
                        public qelModulator_GuiCommon
{
public:
    QelStepLfo_Main();
    ~QelStepLfo_Main() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void attachParameters (juce::AudioProcessorValueTreeState&, int unitIndex) override;
    void setDisplayValueSource2 (juce::Value&) override;
    // Changes the member only; folderInSettings keeps its old value, and by that difference
    // writeBackPresetFolder knows to store a non-empty path.
    void setPresetFolder (const juce::String& path) override { presetFolder = path; }
    juce::String getPresetFolder() override { return presetFolder; }
    void handleAsyncUpdate() override;
    void updateColours() override;
    void computeLayout() override;

    // Steps (start + k) mod 16, k = 0..size, from the clamped boxes.
    juce::Array<int> windowSteps() const;
    void applyWindowDimming();

    // Not among the five panels a preset holds, so saving a preset leaves out the unit-wide shape.
    QelStepLfo_WaveSelectPanel wavePanel;

    juce::Random random;

    // Shows the preset menu (asynchronously); tests replace it to answer.
    std::function<void (juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>)> presentMenu;

    juce::Rectangle<int> stepArea, lockArea, rateArea, onOffArea, controlArea;
    juce::Rectangle<float> waveArea;

private:
    void runRandomizeOrReset (const juce::String& id);
    // The third preset added by buildPresetMenu has ID firstPresetResult + 2; rebuilding refills
    // presetFiles, so older IDs may then point elsewhere.
    void showPresetMenu();
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelStepLfo_Main)
};
