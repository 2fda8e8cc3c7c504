#pragma once

// What the audio thread leaves in the engine after a block, for tests only:
// read it between blocks on the thread that runs them. An editor never reads
// these; it reads what the processor publishes for it.

#include "engine/ClockCurve.h"
#include "engine/KeyControlState.h"
#include "engine/ModAssignState.h"
#include "engine/ParameterIds.h"
#include "engine/QelRootScaleHandler.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"
#include "engine/QelTrivexv2_SEQEngineBase.h"
#include "engine/modulation/QelModEng_LFO.h"
#include "engine/modulation/QelModEng_ProbLFO.h"
#include "engine/modulation/QelModEng_SAH.h"
#include "engine/modulation/QelModEng_StepLFO.h"

struct EngineTestAccess
{
    // A row's clock.
    static int clockStep (const QelTrivexv2_SEQEngineBase& row) noexcept       { return row.getClockStep(); }
    static int passCount (const QelTrivexv2_SEQEngineBase& row) noexcept       { return row.getPassCount(); }
    static double phase (const QelTrivexv2_SEQEngineBase& row) noexcept        { return row.getPhase(); }
    static bool isLoopHeld (const QelTrivexv2_SEQEngineBase& row) noexcept     { return row.isLoopHeld(); }
    static int walkPosition (const QelTrivexv2_SEQEngineBase& row) noexcept    { return row.getWalkPosition(); }
    static const SwingWarp& swingWarp (const QelTrivexv2_SEQEngineBase& row) noexcept { return row.getSwingWarp(); }
    static const std::array<int, 64>& stepWrap (const QelTrivexv2_SEQEngineBase& row) noexcept { return row.getStepWrap(); }

    // A row's settings and the clock's, as the last parameter changes left them.
    using RowSettings = QelTrivexv2_SEQEngineBase::RowSettings;
    static const RowSettings& rowSettings (const QelTrivexv2_SEQEngineBase& row) noexcept { return row.settings; }
    static double phaseIncrement (const QelTrivexv2_SEQEngineBase& row) noexcept { return row.phaseIncrement.get(); }
    static double samplesPerBeat (const QelTrivexv2_SEQEngineBase& row) noexcept { return row.samplesPerBeat.get(); }
    static double stepLength (const QelTrivexv2_SEQEngineBase& row) noexcept     { return row.stepLength.get(); }
    static double swingAmount (const QelTrivexv2_SEQEngineBase& row) noexcept    { return row.swingAmount.get(); }

    // The note row's transposition and the notes waiting for their note-off.
    static int transpose (const QelTrivexv2_SEQ1_Engine& row) noexcept          { return row.transpose.get(); }
    static int numPendingNotes (const QelTrivexv2_SEQ1_Engine& row) noexcept    { return row.numPendingNotes; }
    static const PendingNote& pendingNote (const QelTrivexv2_SEQ1_Engine& row, int i) noexcept { return row.pendingNotes[(size_t) i]; }

    // A value row's output range.
    static float outputRange (const QelTrivexv2_SEQ23_Engine& row) noexcept     { return row.outputRange.get(); }

    // The quantiser's scale.
    static int scale (const QelRootScaleHandler& handler) noexcept              { return handler.scale.load(); }

    // The engine main's rows, by their own types (the processor and editor
    // reach them as QelTrivexv2_Engine_Main::getRow).
    using Engine = QelTrivexv2_Engine_Main;
    static QelTrivexv2_SEQ1_Engine& noteRow (Engine& e) noexcept                { return *e.seq1; }
    static QelTrivexv2_SEQ23_Engine& valueRow (Engine& e, int valueRow) noexcept { return valueRow == 0 ? *e.seq2 : *e.seq3; }

    // Where the engine sends a change of a table index.
    static const Engine::Route& route (const Engine& e, int tableIndex) noexcept { return e.routeOf (tableIndex); }

    // The engine's parts; their parameter fields are atomics.
    static ClockCurve& clockCurve (const Engine& e, int index) noexcept         { return *e.clockCurves[(size_t) index]; }
    static ModAssignState& matrixSlot (const Engine& e, int index) noexcept     { return *e.matrixSlots[(size_t) index]; }
    static KeyControlState& keyControl (const Engine& e) noexcept               { return *e.keyControl; }

    // The six routing lists, in member order.
    static const juce::StringArray& seq1Ids (const Engine& e) noexcept          { return e.seq1Ids; }
    static const juce::StringArray& seq2Ids (const Engine& e) noexcept          { return e.seq2Ids; }
    static const juce::StringArray& seq3Ids (const Engine& e) noexcept          { return e.seq3Ids; }
    static const juce::StringArray& curveIds (const Engine& e) noexcept         { return e.curveIds; }
    static const juce::StringArray& matrixIds (const Engine& e) noexcept        { return e.matrixIds; }
    static const juce::StringArray& keyIds (const Engine& e) noexcept           { return e.keyIds; }

    // The engine main's block state.
    static int keySnapshotIndex (const Engine& e) noexcept                      { return e.keySnapshotIndex.load(); }
    static const juce::AudioBuffer<float>& modulationBuffer (const Engine& e) noexcept { return e.getModulationBuffer(); }
    static float tempo (const Engine& e) noexcept                               { return e.getTempo(); }
    static bool loopEndFlag (const Engine& e) noexcept                          { return e.getLoopEndFlag(); }
    static int lastLoopRestart (const Engine& e) noexcept                       { return e.getLastLoopRestart(); }
    static bool wasLastBlockPlaying (const Engine& e) noexcept                  { return e.wasLastBlockPlaying(); }
    static const KeyTriggerState& triggerState (const Engine& e) noexcept       { return e.getTriggerState(); }
    static const KeyNoteEventList& transposeKeyEvents (const Engine& e) noexcept { return e.getTransposeKeyEvents(); }
    static const KeyNoteEventList& snapshotKeyEvents (const Engine& e) noexcept  { return e.getSnapshotKeyEvents(); }
    static const KeyNoteEventList& noteOffEvents (const Engine& e) noexcept      { return e.getNoteOffEvents(); }

    // The modulation engines' clocks and held values.
    static const PhaseRamp& ramp (const QelModEng_LFO& lfo) noexcept            { return lfo.ramp; }
    static float heldLevel (const QelModEng_LFO& lfo) noexcept                  { return lfo.heldLevel; }

    static const PhaseRamp& ramp (const QelModEng_ProbLFO& lfo) noexcept        { return lfo.ramp; }
    static float heldLevel (const QelModEng_ProbLFO& lfo) noexcept              { return lfo.heldLevel; }
    static int currentWave (const QelModEng_ProbLFO& lfo) noexcept              { return lfo.wave; }
    static int cycleCount (const QelModEng_ProbLFO& lfo) noexcept               { return lfo.cycleCount; }
    static const std::array<int, QelModEng_ProbLFO::numWaves>& waveChoiceCounts (const QelModEng_ProbLFO& lfo) noexcept
    {
        return lfo.waveChoiceCounts;
    }

    static const PhaseRamp& sourceClock (const QelModEng_SAH& sah) noexcept     { return sah.sourceClock; }
    static const PhaseRamp& destinationClock (const QelModEng_SAH& sah) noexcept { return sah.destinationClock; }
    static float heldValue (const QelModEng_SAH& sah) noexcept                  { return sah.heldValue; }
    static float heldRandomValue (const QelModEng_SAH& sah) noexcept            { return sah.heldRandomValue; }
    static float filterCoefficient (const QelModEng_SAH& sah) noexcept          { return sah.filterCoefficient; }

    static int currentStep (const QelModEng_StepLFO& lfo) noexcept              { return lfo.getCurrentStep(); }
    static float stepRate (const QelModEng_StepLFO& lfo) noexcept               { return lfo.stepRate; }
    static const PhaseRamp& stepClock (const QelModEng_StepLFO& lfo) noexcept   { return lfo.stepClock; }
    static const PhaseRamp& shapeClock (const QelModEng_StepLFO& lfo) noexcept  { return lfo.shapeClock; }
};

// The table index of a parameter ID, -1 for none.
inline int tableIndexOfId (const juce::String& parameterId)
{
    for (int index = 0; index < ParamIndex::numParameters; ++index)
        if (ParamId::of (index) == parameterId)
            return index;

    return -1;
}

// Tests name parameters by ID; the change takes the one route the processor
// sends every change by: the table index.
inline void changeParameter (QelTrivexv2_Engine_Main& engine, const juce::String& parameterId, float plainValue)
{
    engine.engineParameterChanged (tableIndexOfId (parameterId), plainValue);
}
