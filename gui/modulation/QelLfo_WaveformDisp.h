#pragma once

#include "gui/modulation/qelModulator_GuiCommon.h"

// The outline of an LFO-type oscillator's wave shape, with a dot and halo that
// follow the running oscillator through the phase (and, for "Rnd", the level)
// the engine publishes.
class QelLfo_WaveformDisp : public qelModulator_GuiCommon
{
public:
    static constexpr int tableSize = 512;
    static constexpr int numWaves = 8;

    QelLfo_WaveformDisp();
    ~QelLfo_WaveformDisp() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueChanged (juce::Value&) override;
    void handleAsyncUpdate() override;
    void updateColours() override;

    // Makes the phase value refer to `source` and listens to it.
    void setValueSource (juce::Value& source);
    // Rebuilds the outline from waveIndex and the current size.
    void buildWaveIconPath();
    // Rebuilds the dot and halo from the two values, then repaints.
    void rebuildWaveDisplay();
    // A wave other than the one shown becomes waveIndex, and outline, dot and
    // halo are rebuilt; the one shown changes nothing.
    void showWave (int index);

    int waveIndex = 0;
    juce::Value phaseValue;
    juce::Value levelValue;

    juce::Point<float> getDotCentre() const noexcept { return dotCentre; }
    float getDotRadius() const noexcept { return dotRadius; }
    float getStrokeWidth() const noexcept { return strokeWidth; }
    const juce::Path& getOutlinePath() const noexcept { return outlinePath; }
    const juce::Path& getHaloPath() const noexcept { return haloPath; }
    float tableValue (int table, int index) const { return dotTables[(size_t) table][index]; }

private:
    float randomLevelY = 0.0f;
    std::array<juce::Array<float>, 14> dotTables;
    juce::Rectangle<int> displayBounds;
    juce::Path outlinePath, dotPath, haloPath;
    float displayWidth = 0.0f, displayHeight = 0.0f;
    float dotRadius = 1.0f;
    float strokeWidth = 1.0f;
    juce::ColourGradient strokeGradient;
    juce::Point<float> dotCentre;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelLfo_WaveformDisp)
};
