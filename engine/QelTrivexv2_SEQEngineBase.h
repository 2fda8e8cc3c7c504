#pragma once

#include "engine/RampValues.h"

#include <array>
#include <atomic>
#include <vector>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "engine/EngineTypes.h"
#include "engine/ModMatrixAssign.h"
#include "engine/ParameterIds.h"
#include "engine/PhaseWarpTable.h"

class ClockCurve;

// A field written by the parameter thread and read by the audio thread in
// the next block: whole values, no ordering needed beyond that.
template <typename T>
struct RelaxedAtomic
{
    RelaxedAtomic (T v = T()) noexcept : value (v) {}
    RelaxedAtomic (const RelaxedAtomic& other) noexcept : value (other.get()) {}
    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept { set (other.get()); return *this; }
    RelaxedAtomic& operator= (T v) noexcept { set (v); return *this; }
    operator T() const noexcept { return get(); }
    T get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (T v) noexcept { value.store (v, std::memory_order_relaxed); }

    std::atomic<T> value;
};

// One entry of the speed table: a step lasts length / factor sixteenths.
struct RowSpeed
{
    double length;      // L, sixteenths before the factor
    double factor;      // F
    const char* label;  // the text the row panels show
};

// One block of a row as the engine main hands it over.
struct RowBlock
{
    int numSamples = 0;
    bool playing = false;
    int loopRestart = -1;          // sample where the host loop starts again, -1 none
    bool loopEnd = false;          // the host loop's end is near: the step holds
    KeyTriggerState trigger;
    ClockCurve* const* clockCurves = nullptr;   // the eight clock curves, or null: none
    int snapshot = 0;              // the snapshot the key notes chose, 0..11
    int midiChannel = 1;
};

// Common base of the three sequencer rows: the step clock that follows the
// host's tempo and position, the speed table, swing, clock curves, the key
// trigger modes, the six play directions and the current-step display.
class QelTrivexv2_SEQEngineBase : public ModMatrixAssign
{
public:
    static constexpr int numSteps = 16;
    static constexpr int numSnapshots = SnapshotGeometry::perBank;
    static constexpr int numBanks = SnapshotGeometry::numBanks;
    static constexpr int numSpeeds = 24;
    static constexpr int numClockCurves = 8;
    static const std::array<RowSpeed, numSpeeds> speedTable;

    // Positions 0..4 of both rows' ID lists: the settings every row keeps
    // once, whatever the bank. The rows build their lists from these.
    enum RowSettingPosition : int { onOffPosition, directionPosition, speedPosition, startPosition, sizePosition,
                                    numRowSettingPositions };
    static constexpr ParamIndex::RowSetting rowSettingAt (int position) noexcept
    {
        using ParamIndex::RowSetting;
        switch (position)
        {
            case onOffPosition:     return RowSetting::onOff;
            case directionPosition: return RowSetting::direction;
            case speedPosition:     return RowSetting::speed;
            case startPosition:     return RowSetting::start;
            default:                return RowSetting::size;
        }
    }

    // The play directions, by their choice index in the direction setting.
    enum Direction : int { forwardDirection, backwardDirection, pingPongDirection, pingPongHoldDirection,
                           randomDirection, randomWalkDirection, numDirections };

    QelTrivexv2_SEQEngineBase();
    ~QelTrivexv2_SEQEngineBase() override;

    // Audio thread. A tempo that is not a finite number above 0 is ignored.
    virtual void setBpm (float bpm);
    // Sets the tempo to 120 until the next setBpm and sizes the phase buffer.
    virtual void prepareRow (double sampleRate, int maximumBlockSize);
    virtual void resetRow();
    // Aligns the row's phase with the host position (quarter notes).
    virtual void syncToPpq (double ppq);
    // Any thread, allocation-free: applies a row parameter (plain value) to
    // the current bank and snapshot, by its position in getParameterIds()
    // (-1 and unknown positions change nothing). Lock-free but for SEQ1's
    // transpose, octave-range and scale settings (see SEQ1).
    virtual void setStepAt (int position, float value);
    // Position of an ID in getParameterIds(), -1 when it is not there; the
    // first of equal IDs counts. For setting up routes, not for each change.
    int parameterPosition (const juce::String& parameterId) const noexcept { return parameterIds.indexOf (parameterId); }

    // The direction rule and the random walk.
    virtual int nextStepIndex (int clockStep, int direction, int start, int window, int passes, const int* wrap);
    virtual int randomWalkStep (int tick, int start, int window, int* position);

    juce::Value getStepPositionValue();      // message thread
    void publishStepPosition();              // message thread: copies currentStep into the value source

    std::atomic<int> currentStep { -1 };     // the step shown by the step lights (-1 off/stopped); audio thread writes
    std::atomic<int> snapshotIndex { 0 };    // 0..11
    std::atomic<int> bank { 0 };             // 0..3

    // Tests: makes the row's random choices repeatable (the row then stops
    // reseeding from the clock).
    void setRandomSeed (juce::int64 seed);

    // The row settings. They are global parameters, so the engine keeps one
    // copy that follows them whatever the bank.
    struct RowSettings
    {
        RelaxedAtomic<bool> on { true };
        RelaxedAtomic<int> direction { forwardDirection };   // Direction
        RelaxedAtomic<int> speed { 3 };       // 0..23
        RelaxedAtomic<int> start { 0 };       // 0..15
        RelaxedAtomic<int> size { 15 };       // 0..15, the window holds size + 1 steps
    };

    // The clock's settings (any thread).
    double getBpm() const noexcept                  { return bpm.get(); }
    double getSampleRate() const noexcept           { return sampleRate.get(); }
    const juce::StringArray& getParameterIds() const noexcept { return parameterIds; }
    const std::vector<int>& getPingPongTable (int window) const noexcept;      // window 1..16
    const std::vector<int>& getPingPongHoldTable (int window) const noexcept;  // window 1..16

private:
    // The clock as the audio thread leaves it after a block. The editor shows
    // the step through getStepPositionValue(); tests read these between blocks.
    friend struct EngineTestAccess;
    int getClockStep() const noexcept               { return clockStep; }
    int getPassCount() const noexcept               { return passCount; }
    double getPhase() const noexcept                { return phase; }
    bool isLoopHeld() const noexcept                { return loopHold; }
    int getWalkPosition() const noexcept            { return walkPosition; }
    const SwingWarp& getSwingWarp() const noexcept  { return swingWarp; }
    const std::array<int, 64>& getStepWrap() const noexcept   { return stepWrap; }

protected:
    struct ClockResult
    {
        bool advances = false;   // a step sounds in this block
        int clockStep = -1;      // the clock step to advance with
        int changeSample = -1;   // where the new step begins, -1 none
    };

    // The per-block step clock: advances the phase over the block, finds the
    // step change (or the step at a loop restart) and applies the key-trigger
    // mode. curveIndex: 1..8 bends the phase by that clock curve, else none.
    // holdAtLastStep: the value rows' rule that sets loopHold when the speed is
    // 3 and the clock reaches step 15.
    ClockResult runBlockClock (const RowBlock& block, int curveIndex, bool holdAtLastStep);

    // The first sample of a block whose step differs from the step at its
    // start, and that step; sample -1: none.
    struct StepChange
    {
        int sample = -1;
        int step = -1;
    };

    // The clock steps of unbent phases: the ramp wrapped to 0..1, bent by
    // the clock curve and then by swing, when they are on.
    struct BentSteps
    {
        const ClockCurve* curve = nullptr;
        const SwingWarp* swing = nullptr;

        int stepAt (double ramp) const noexcept;
    };

    double clockIncrement() const noexcept;   // per sample, 0 unless finite and above 0
    // Readies the curve's and swing's maps for the block's readings.
    BentSteps bentStepsForBlock (ClockCurve* const* clockCurves, int curveIndex);
    // Advances the phase over the block. With findChange, looks for the first
    // step change when the step at the end differs from the one at the start.
    StepChange advanceClock (const BentSteps& steps, double increment, int numSamples, bool findChange);
    // The first change of a block from startRamp on; searchable: rampValues
    // holds the block's ramp.
    StepChange firstChangeInBlock (const BentSteps& steps, double startRamp, double increment, int numSamples,
                                   bool searchable) const;
    // Takes the change as the new clock step; false when there is none.
    bool takeStepChange (const StepChange& change, bool holdAtLastStep) noexcept;
    // The clock step where the host loop starts again at restartSample, and
    // whether a step sounds there.
    bool restartClockAt (int restartSample, int numSamples, double increment) noexcept;
    // The key-trigger mode decides whether the step the clock found sounds.
    ClockResult applyKeyTrigger (const KeyTriggerState& trigger, bool changed, int changeSample, int numSamples) noexcept;

    void computeRate (int speedIndex) noexcept;
    // Positions 0..4 of both rows' ID lists (RowSettingPosition).
    void setRowSetting (int position, float value) noexcept;
    void setSwingParameter (float value) noexcept;
    void setClockCurveParameter (float value) noexcept;
    void setDisplayStep (int step) noexcept;
    void fillStepWrap() noexcept;

    static int clampBank (int b) noexcept       { return juce::jlimit (0, numBanks - 1, b); }
    static int clampSnapshot (int s) noexcept   { return juce::jlimit (0, numSnapshots - 1, s); }
    int currentBank() const noexcept            { return clampBank (bank.load()); }
    int currentSnapshot() const noexcept        { return clampSnapshot (snapshotIndex.load()); }

    RelaxedAtomic<double> sampleRate { 1000.0 };
    RelaxedAtomic<double> bpm { 10.0 };
    int clockStep = -1;          // the clock step (0..15) last found, -1 after reset
    int passCount = 0;           // wraps from a higher clock step to a lower one
    bool loopHold = false;       // while set, syncToPpq leaves the phase alone
    RelaxedAtomic<int> clockCurveIndex { 0 };   // 0 none, 1..8 curve n, above 8 none
    juce::Value currentStepValue;
    juce::StringArray parameterIds;
    std::array<int, 64> stepWrap {};
    juce::Random random;
    bool randomSeedFixed = false;
    bool reseedDue = false;      // a step was chosen since the generator was last seeded

    // The generator for a random direction or probability: reseeded from the
    // clock first when a step was chosen since (unless a seed was fixed).
    juce::Random& drawRandom() noexcept
    {
        if (reseedDue)
        {
            reseedDue = false;
            random.setSeedRandomly();
        }

        return random;
    }
    SwingWarp swingWarp;
    RelaxedAtomic<double> swingAmount { 0.5 };
    std::array<std::vector<int>, numSteps> pingPongTables;
    std::array<std::vector<int>, numSteps> pingPongHoldTables;
    int walkPosition = 0;
    bool keyStepArmed = true;
    int keyStepCounter = 0;
    RowSettings settings;

    // Clock.
    double phase = 0.0;                         // 0..1 over sixteen steps, unbent
    RelaxedAtomic<double> phaseIncrement { 0.0 };
    RelaxedAtomic<double> samplesPerBeat { 0.0 };
    RelaxedAtomic<double> stepLength { 1.0 };   // sixteenths per step
    RampValues<double> rampValues;              // the unwrapped ramp of the current block (or a piece of it)

    JUCE_DECLARE_NON_COPYABLE (QelTrivexv2_SEQEngineBase)
};
