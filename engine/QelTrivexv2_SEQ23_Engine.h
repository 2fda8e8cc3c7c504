#pragma once

#include <array>
#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/QelTrivexv2_SEQEngineBase.h"

// The step data of one SEQ2/SEQ3 snapshot.
struct ValueRowRecord
{
    ValueRowRecord() noexcept;
    std::array<RelaxedAtomic<float>, 16> value;   // 0..1
    std::array<RelaxedAtomic<bool>, 16> stepOn;
};

// Where each parameter sits in a value row's own ID list. The row builds its
// list from tableIndexAt, so a position always names the ID found there.
struct ValueRowPosition
{
    enum : int
    {
        // 0..4: the row settings, QelTrivexv2_SEQEngineBase::RowSettingPosition.
        valuesFirst = QelTrivexv2_SEQEngineBase::numRowSettingPositions,   // the 16 step values
        stepOnFirst = valuesFirst + ParamIndex::stepsPerRow,               // the 16 step switches
        swing = stepOnFirst + ParamIndex::stepsPerRow,
        target, minimum, range, clockCurve,
        count
    };

    // The table index of the parameter at a position of a value row's list
    // (0 SEQ2, 1 SEQ3), -1 past the list.
    static constexpr int tableIndexAt (int valueRow, int position) noexcept
    {
        namespace index = ParamIndex;

        if (position < 0)
            return -1;
        if (position < valuesFirst)
            return index::row (valueRow + 1, QelTrivexv2_SEQEngineBase::rowSettingAt (position));
        if (position < stepOnFirst)
            return index::valueRowStep (valueRow, index::ValueStep::value, position - valuesFirst);
        if (position < swing)
            return index::valueRowStep (valueRow, index::ValueStep::onOff, position - stepOnFirst);

        switch (position)
        {
            case swing:      return index::swing;
            case target:     return index::valueRowOutput (valueRow, index::ValueRowOutput::target);
            case minimum:    return index::valueRowOutput (valueRow, index::ValueRowOutput::minimum);
            case range:      return index::valueRowOutput (valueRow, index::ValueRowOutput::range);
            case clockCurve: return index::row (valueRow + 1, index::RowSetting::clockCurve);
            default:         return -1;
        }
    }
};

static_assert (ValueRowPosition::count == 42, "a value row's list: 5 settings, 32 step fields, swing, 3 outputs, the curve");

// SEQ2 and SEQ3, the value rows: each step yields a value scaled into the
// row's minimum and range that drives the row's target property of SEQ1 and
// feeds the modulation matrix.
class QelTrivexv2_SEQ23_Engine : public QelTrivexv2_SEQEngineBase
{
public:
    explicit QelTrivexv2_SEQ23_Engine (int rowIndex);   // 0 = SEQ2, 1 = SEQ3
    ~QelTrivexv2_SEQ23_Engine() override;

    // One block on the audio thread: writes the row's output of the block.
    void processValues (RowOutputRecord& output, const RowBlock& block);

    void setStepAt (int position, float value) override;

    // The router: the state restore calls it with any bank and snapshot.
    // By ValueRowPosition; lock-free.
    void setValueRowParameter (int bankIndex, int snapshot, int position, float value);

    const ValueRowRecord& getRecord (int bankIndex, int snapshot) const noexcept;

private:
    friend struct EngineTestAccess;

    const int rowNumber;
    float lastValue = 0.0f;
    RelaxedAtomic<float> outputMin { 0.0f };
    RelaxedAtomic<float> outputRange { 1.0f };
    RelaxedAtomic<int> target { 0 };
    std::array<ValueRowRecord, numBanks * numSnapshots> records;
};
