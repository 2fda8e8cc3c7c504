#pragma once

// What the audio thread leaves in the engine after a block, for tests only:
// read it between blocks on the thread that runs them. An editor never reads
// these; it reads what the processor publishes for it.

#include "engine/QelTrivexv2_Engine_Main.h"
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

    // The engine main's block state.
    using Engine = QelTrivexv2_Engine_Main;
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
