#pragma once

#include <juce_core/juce_core.h>

// Where each parameter sits in the table, and the spelling of every parameter
// ID. Every layer (engine, processor, editor, host) names a parameter by these
// indexes and gets its ID through ParamId, so each ID is written once and a
// misspelt name does not compile. Steps, units, slots, curves and rows count
// from 0.
namespace ParamIndex
{
    // The table holds 732 parameters. The index order is part of the saved
    // state, the snapshot layout and the host's parameter list: entries are
    // never inserted, removed or moved.
    constexpr int numParameters = 732;
    constexpr int stepsPerRow = 16;

    // --- rows: SEQ1 (row 0), SEQ2 (row 1), SEQ3 (row 2) ----------------------
    constexpr int seq1First = 0, seq2First = 142, seq3First = 199;
    constexpr int rowFirst (int row) noexcept { return row == 0 ? seq1First : (row == 1 ? seq2First : seq3First); }

    // The settings every row starts with, in table order.
    enum class RowSetting { onOff, clockCurve, direction, speed, start, size, randomRange };
    constexpr int row (int rowIndex, RowSetting setting) noexcept { return rowFirst (rowIndex) + (int) setting; }

    constexpr int seq1Start = row (0, RowSetting::start), seq1Size = row (0, RowSetting::size);

    // SEQ1's randomize targets: pitch, octave, velocity, gate, probability, tie, mute.
    constexpr int seq1RandomTargetCount = 7;
    constexpr int seq1RandomTarget (int target) noexcept { return 7 + target; }

    enum class NoteStep { pitch, octave, velocity, gate, probability, tie, mute, lock };
    constexpr int seq1StepsFirst = 14, seq1StepsLast = 141;
    constexpr int seq1Step (NoteStep field, int step) noexcept { return seq1StepsFirst + stepsPerRow * (int) field + step; }

    // A value row (0 SEQ2, 1 SEQ3): its randomize targets knob and button,
    // then its step values, on/off switches and locks, 48 entries from the
    // tenth of the row's parameters.
    constexpr int valueRowFirst (int valueRow) noexcept { return valueRow == 0 ? seq2First : seq3First; }
    constexpr int valueRowRandomTarget (int valueRow, int target) noexcept { return valueRowFirst (valueRow) + 7 + target; }
    enum class ValueStep { value, onOff, lock };
    constexpr int valueRowStepsOffset = 9, valueRowStepCount = 3 * stepsPerRow;
    constexpr int valueRowStep (int valueRow, ValueStep field, int step) noexcept
    {
        return valueRowFirst (valueRow) + valueRowStepsOffset + stepsPerRow * (int) field + step;
    }
    constexpr int seq2StepsFirst = seq2First + valueRowStepsOffset, seq2StepsLast = seq2StepsFirst + valueRowStepCount - 1;
    constexpr int seq3StepsFirst = seq3First + valueRowStepsOffset, seq3StepsLast = seq3StepsFirst + valueRowStepCount - 1;

    // --- clock curves (8) -------------------------------------------------------
    constexpr int curvesFirst = 256, numCurves = 8;
    enum class CurveSetting { mode, x1, y1, x2, y2 };
    constexpr int curve (int curveIndex, CurveSetting setting) noexcept { return curvesFirst + 5 * curveIndex + (int) setting; }

    // --- modulation units (2), 169 entries each -----------------------------------
    constexpr int mod1First = 296, mod2First = 465, modUnitSize = mod2First - mod1First;

    // A unit's single settings, by their offset in the unit's block.
    enum class ModSetting
    {
        engine = 0, smooth = 1,
        lfoWave = 2, lfoRate, lfoSync, lfoPhase,
        drawSize = 38, drawInterp, drawRate, drawSync, drawPhase,
        probRateRangeOn = 51, probRateRangeMin, probRateRangeMax, probPhaseRangeOn, probPhaseRangeMin, probPhaseRangeMax,
        probRate, probSync, probPhase,
        stepWave = 60, stepSpeed, stepStart, stepSize, stepSwing, stepRateMode,
        sahSourceWave = 162, sahSourceRate, sahSourceSync, sahSourcePhase, sahDestRate, sahDestSync, sahDestSmooth
    };
    // A unit's numbered families, by the offset of their first member.
    enum class ModFamily
    {
        drawStep = 6,            // 32
        probWeight = 43,         // 8
        stepWaveOf = 66,         // 16 each from here on
        stepValue = 82,
        stepLock = 98,
        stepOn = 114,
        stepModeOneRate = 130,
        stepModeTwoRate = 146
    };
    constexpr int modUnitFirst (int unit) noexcept { return mod1First + modUnitSize * unit; }
    constexpr int mod (int unit, ModSetting setting) noexcept { return modUnitFirst (unit) + (int) setting; }
    constexpr int mod (int unit, ModFamily family, int member) noexcept { return modUnitFirst (unit) + (int) family + member; }

    // --- modulation matrix (8 slots) -----------------------------------------------
    constexpr int matrixFirst = 634, numMatrixSlots = 8;
    enum class MatrixSetting { source, sourceMin, sourceMax, destMain, destSeq, destMidi, destCc, depth };
    constexpr int matrix (int slot, MatrixSetting setting) noexcept { return matrixFirst + 8 * slot + (int) setting; }

    // --- row-wide settings ----------------------------------------------------------
    constexpr int globalOctave = 698, transpose = 699, transposePrePost = 700, seq1KnobRange = 701, swing = 702;
    // A value row's output minimum, range and main target (0 SEQ2, 1 SEQ3).
    enum class ValueRowOutput { minimum, range, target };
    constexpr int valueRowOutput (int valueRow, ValueRowOutput setting) noexcept { return 703 + 3 * valueRow + (int) setting; }

    // --- scale ------------------------------------------------------------------------
    constexpr int scaleMode = 709, scaleRoot = 710, scaleRootShift = 711, scaleName = 712;
    constexpr int customScaleButton (int note) noexcept { return 713 + note; }   // 12
    constexpr int scaleFirst = scaleMode, scaleLast = customScaleButton (11);

    // --- MIDI-key control and snapshots -------------------------------------------------
    constexpr int keySnapshotChange = 725, keyTranspose = 726, keySequenceTrigger = 727, keyTriggerMode = 728, keyQuantize = 729;
    constexpr int snapIndex = 730, snapBank = 731;
}

// Parameter IDs by table index, and by family for the numbered ones.
namespace ParamId
{
    // Built on first use; the processor's construction makes that happen
    // before any audio runs.
    const juce::String& of (int index) noexcept;

    inline const juce::String& row (int rowIndex, ParamIndex::RowSetting s) noexcept { return of (ParamIndex::row (rowIndex, s)); }
    inline const juce::String& seq1Step (ParamIndex::NoteStep f, int step) noexcept { return of (ParamIndex::seq1Step (f, step)); }
    inline const juce::String& valueRowStep (int valueRow, ParamIndex::ValueStep f, int step) noexcept { return of (ParamIndex::valueRowStep (valueRow, f, step)); }
    inline const juce::String& curve (int curveIndex, ParamIndex::CurveSetting s) noexcept { return of (ParamIndex::curve (curveIndex, s)); }
    inline const juce::String& mod (int unit, ParamIndex::ModSetting s) noexcept { return of (ParamIndex::mod (unit, s)); }
    inline const juce::String& mod (int unit, ParamIndex::ModFamily f, int member) noexcept { return of (ParamIndex::mod (unit, f, member)); }
    inline const juce::String& matrix (int slot, ParamIndex::MatrixSetting s) noexcept { return of (ParamIndex::matrix (slot, s)); }
}
