#pragma once

// What the audio thread leaves in the engine after a block, for tests only:
// read it between blocks on the thread that runs them. An editor never reads
// these; it reads what the processor publishes for it.

#include "engine/ParameterIds.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"
#include "engine/QelTrivexv2_SEQEngineBase.h"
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

    // The engine main's rows, by their own types (the processor and editor
    // reach them as QelTrivexv2_Engine_Main::getRow).
    using Engine = QelTrivexv2_Engine_Main;
    static QelTrivexv2_SEQ1_Engine& noteRow (Engine& e) noexcept                { return *e.seq1; }
    static QelTrivexv2_SEQ23_Engine& valueRow (Engine& e, int valueRow) noexcept { return valueRow == 0 ? *e.seq2 : *e.seq3; }

    // Where the engine sends a change of a table index.
    static const Engine::Route& route (const Engine& e, int tableIndex) noexcept { return e.routeOf (tableIndex); }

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

    // The step LFO's step.
    static int currentStep (const QelModEng_StepLFO& lfo) noexcept              { return lfo.getCurrentStep(); }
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
