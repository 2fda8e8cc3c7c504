#pragma once

#include "engine/EngineTypes.h"
#include "engine/ParameterIds.h"
#include "engine/modulation/PhaseRamp.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cmath>

// Common base of the five modulation engines. Each of the two modulation units
// owns one engine of each kind; the engine main prepares them, passes tempo
// and parameter changes, and once per block asks the unit's active engine to
// render the unit's control signal (a float per sample in 0..1).
//
// Threads: renderBlock, setBpm, resetPhase and syncPhaseToPpq run on the audio
// thread; prepareEngine on the preparing thread while no block runs;
// setEngineParameterAt on any thread (it only stores atomics, lock- and
// allocation-free; the audio thread applies them at the start of its next
// block); requestDisplay on any thread (the processor's 40 ms display tick on
// the message thread) only raises displayDue, which allows the next rendered
// block to publish its display values into the unit's ModUnitDisplay atomics.
class QelModEng_Base
{
public:
    explicit QelModEng_Base (int unitIndex);   // 0 or 1
    virtual ~QelModEng_Base();

    // Takes the rate and block size, prepares the engine's ramps (phase 0)
    // and restarts its cycle.
    virtual void prepareEngine (const EngineSpec& spec);
    // Passes the tempo to the engine's ramps.
    virtual void setBpm (float bpm);
    // Starts the engine's ramps at phase 0 and restarts its cycle.
    virtual void resetPhase();
    // Renders a block of any length, in pieces the engine was prepared for.
    virtual void renderBlock (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq);
    // For a block nobody reads: leaves the engine and the display exactly as
    // renderBlock would, with output left undefined. Engines that can skip
    // their per-sample work do (canSkipRendering); the others render into output.
    void advanceBlock (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq);
    // A parameter change by its position among the engine's parameters (each
    // engine names its positions; -1 and unknown positions change nothing).
    // The router works the positions out once, so a change compares no strings.
    virtual void setEngineParameterAt (int position, float value);
    // Position of an ID among the engine's parameters, -1 when not there.
    // Searches the list: for setting up, not for the audio thread's path.
    virtual int findParameterPosition (const juce::String& parameterId) const noexcept;
    // Every synced ramp of the engine takes its phase from the host position.
    virtual void syncPhaseToPpq (float ppq);

    // Makes the engine's random choices repeatable: seeds the generator and
    // stops the engine from reseeding it from the clock.
    void setRandomSeed (juce::int64 seed);

    // A glide is one long chain of dependent steps per sample, which leaves
    // the processor mostly idle; a caller that smooths the unit's signal runs
    // a chain of its own, and two chains side by side cost no more than one.
    // With the hand-over allowed for the next renderBlock, an engine whose
    // output is a one-pole glide over held values may write the held values
    // instead and leave the glide to the caller, who for every sample i runs
    //     v = (x[i] - state) * coefficient; y = state + v; state = y + v;
    // outputs y limited to 0..1, and then calls finishGlide with the state and
    // the last output. Only for a block that renders in one piece.
    struct Glide
    {
        float coefficient = 0.0f;
        float state = 0.0f;
    };

    void allowGlideHandOver (bool allowed) noexcept { glideHandOverAllowed = allowed; }
    // The glide the last renderBlock left to the caller, or nullptr.
    const Glide* handedOverGlide() const noexcept { return glideHandedOver ? &handedGlide : nullptr; }
    virtual void finishGlide (ModUnitDisplay&, float /*state*/, float /*lastOutput*/) noexcept {}

    // One step of that glide (and of the units' smoothing, the same filter):
    // returns y and leaves the new state.
    static float onePoleStep (float x, float& state, float coefficient) noexcept
    {
        const float v = (x - state) * coefficient;
        const float y = state + v;
        state = y + v;
        return y;
    }

    // The engines' output limits: NaN and values up to 0 give 0, above 1 give 1.
    // Two selects in this order, which compile to a max and a min, no branch.
    static float limitedToUnit (float v) noexcept
    {
        const float atLeastZero = v > 0.0f ? v : 0.0f;
        return atLeastZero < 1.0f ? atLeastZero : 1.0f;
    }

    // A filter's state after a block: what is not a number, or too small to
    // matter, starts again from 0.
    static float settledFilterState (float state) noexcept
    {
        return ! std::isfinite (state) || (state >= -1.0e-8f && state <= 1.0e-8f) ? 0.0f : state;
    }

    const juce::StringArray& getParameterIds() const noexcept { return parameterIds; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    // Allows the next rendered block to publish (the processor's display
    // tick does it every displayIntervalMs while an editor shows the values).
    void requestDisplay() noexcept { displayDue.store (true); }

    static constexpr int displayIntervalMs = 40;

protected:
    // Construction: the IDs of positions first .. end - 1 join a list, each
    // the ID of the table index tableIndexAt (unit, position) that the engine
    // names its positions by, so a list and its positions cannot part.
    template <typename TableIndexAt>
    void addParameterIds (juce::StringArray& list, int first, int end, TableIndexAt tableIndexAt) const
    {
        for (int position = first; position < end; ++position)
            list.add (ParamId::of (tableIndexAt (unitIndex, position)));
    }

    // Construction: the engine's phase ramps (at most two), in the order they
    // run. prepareEngine, setBpm, resetPhase and syncPhaseToPpq treat them alike.
    void addRamp (PhaseRamp& ramp) noexcept;

    // What a restart resets besides the ramps' phases (prepareEngine and
    // resetPhase call it after setting them to 0).
    virtual void restartCycle() noexcept {}

    // Renders n <= getPreparedBlockSize() samples. renderBlock splits longer
    // blocks into prepared-size pieces (advancing the position between them)
    // and writes zeros before the first prepare.
    virtual void renderPiece (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq) = 0;

    void renderInPieces (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq);

    // What renderPiece does to the engine's state and display, without
    // writing samples; only called when canSkipRendering() is true.
    virtual bool canSkipRendering() const noexcept { return false; }
    virtual void skipPiece (ModUnitDisplay&, bool, int, float) {}

    // Reseeds from the clock unless a seed was injected.
    void reseedRandomly() noexcept;

    // Publication helpers: true when the display tick asked for a refresh
    // (and clears the request).
    bool takeDisplayRequest() noexcept { return takeFlag (displayDue); }

    // True when the flag was set, clearing it. The plain load first spares the
    // locked exchange in the usual case of a flag that is not set.
    static bool takeFlag (std::atomic<bool>& flag) noexcept { return flag.load() && flag.exchange (false); }
    static void finishPublication (ModUnitDisplay& display) noexcept { display.serial.fetch_add (1); }

    // The rate (free or a tempo division) and start-phase offset of a phase
    // ramp, as the LFO and the draw-LFO take them: any thread stores them, the
    // audio thread applies them at the start of each block, so a synced rate
    // follows a tempo change at once.
    struct RampRate
    {
        std::atomic<float> value { 0.5f };
        std::atomic<bool> sync { false };
        std::atomic<bool> configured { false };   // until then the ramp keeps its 0.1 Hz
        std::atomic<float> phaseOffset { 0.0f };
        RateMemo memo;                             // audio thread

        void applyTo (PhaseRamp& ramp) noexcept;
    };

    // Common parameter rules shared by the wave engines.
    static float limitPhaseOffset (float value) noexcept;
    static float finiteOr (float value, float fallback) noexcept;

    // Per-sample safety net at the end of a block: NaN and infinity become 0,
    // everything is limited to 0..1.
    static void sanitiseOutput (float* output, int numSamples) noexcept;

    bool glideHandOverAllowed = false;
    bool glideHandedOver = false;
    Glide handedGlide;

    const int unitIndex;
    juce::StringArray parameterIds;
    std::atomic<bool> displayDue { true };
    juce::Random random;
    EngineSpec spec { 44100.0, 10 };
    int preparedBlockSize = 0;
    float sampleRateForPieces = 48000.0f;
    float bpmForPieces = 120.0f;

private:
    // Calls piece (done, count, position) for consecutive prepared-size pieces.
    template <typename Piece>
    void forEachPiece (int numSamples, float ppq, Piece&& piece);

    void restartRamps() noexcept;

    std::array<PhaseRamp*, 2> ramps {};
    int numRamps = 0;
    std::atomic<bool> seedInjected { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelModEng_Base)
};
