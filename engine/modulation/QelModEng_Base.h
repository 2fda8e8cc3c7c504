#pragma once

#include "engine/EngineTypes.h"
#include "engine/modulation/PhaseRamp.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

// Common base of the five modulation engines. Each of the two modulation units
// owns one engine of each kind; the engine main prepares them, passes tempo
// and parameter changes, and once per block asks the unit's active engine to
// render the unit's control signal (a float per sample in 0..1).
//
// Threads: renderBlock, setBpm, resetPhase and syncPhaseToPpq run on the audio
// thread; prepareEngine on the preparing thread while no block runs;
// setEngineParameter on any thread (it only stores atomics, lock- and
// allocation-free; the audio thread applies them at the start of its next
// block); the 40 ms display timer runs on the message thread and only raises
// displayDue, which allows the next rendered block to publish its display
// values into the unit's ModUnitDisplay atomics.
class QelModEng_Base : public juce::Timer
{
public:
    explicit QelModEng_Base (int unitIndex);   // 0 or 1
    ~QelModEng_Base() override;

    virtual void prepareEngine (const EngineSpec& spec);
    virtual void setBpm (float bpm);
    virtual void resetPhase();
    // Renders a block of any length, in pieces the engine was prepared for.
    virtual void renderBlock (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq);
    virtual void setEngineParameter (const juce::String& parameterId, float value);
    virtual void syncPhaseToPpq (float ppq);

    // Makes the engine's random choices repeatable: seeds the generator and
    // stops the engine from reseeding it from the clock.
    void setRandomSeed (juce::int64 seed);

    void timerCallback() final;

    int getUnitIndex() const noexcept { return unitIndex; }
    const juce::StringArray& getParameterIds() const noexcept { return parameterIds; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    // Tests and panels: allow the next rendered block to publish (what the
    // display timer does every 40 ms).
    void requestDisplay() noexcept { displayDue.store (true); }

    static constexpr int displayIntervalMs = 40;

protected:
    virtual void buildWaveTables();

    // Renders n <= getPreparedBlockSize() samples. renderBlock splits longer
    // blocks into prepared-size pieces (advancing the position between them)
    // and writes zeros before the first prepare.
    virtual void renderChunk (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq) = 0;

    void renderInChunks (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq);

    // Position of an ID in parameterIds, -1 when not there. No allocation.
    int findParameterPosition (const juce::String& parameterId) const noexcept;

    // Reseeds from the clock unless a seed was injected.
    void reseedRandomly() noexcept;

    // Publication helpers: true when the display timer asked for a refresh
    // (and clears the request).
    bool takeDisplayRequest() noexcept { return displayDue.exchange (false); }
    static void finishPublication (ModUnitDisplay& display) noexcept { display.serial.fetch_add (1); }

    // Common parameter rules shared by the wave engines.
    static float limitPhaseOffset (float value) noexcept;
    static float finiteOr (float value, float fallback) noexcept;

    // Per-sample safety net at the end of a block: NaN and infinity become 0,
    // everything is limited to 0..1.
    static void sanitiseOutput (float* output, int numSamples) noexcept;

    const int unitIndex;
    juce::StringArray parameterIds;
    std::atomic<bool> displayDue { true };
    juce::Random random;
    EngineSpec spec { 44100.0, 10 };
    int preparedBlockSize = 0;
    float sampleRateForChunks = 48000.0f;
    float bpmForChunks = 120.0f;


private:
    std::atomic<bool> seedInjected { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelModEng_Base)
};
