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
    void setValueRowParameter (int bankIndex, int snapshot, int position, float value);
    void setValueRowParameter (int bankIndex, int snapshot, const juce::String& parameterId, float value)
    {
        setValueRowParameter (bankIndex, snapshot, parameterPosition (parameterId), value);
    }

    float getOutputRange() const noexcept   { return outputRange.get(); }   // test hook
    const ValueRowRecord& getRecord (int bankIndex, int snapshot) const noexcept;

private:
    const int rowNumber;
    float lastValue = 0.0f;
    RelaxedAtomic<float> outputMin { 0.0f };
    RelaxedAtomic<float> outputRange { 1.0f };
    RelaxedAtomic<int> target { 0 };
    std::array<ValueRowRecord, numBanks * numSnapshots> records;
};
