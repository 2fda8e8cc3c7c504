#include "engine/QelTrivexv2_SEQ23_Engine.h"

ValueRowRecord::ValueRowRecord() noexcept
{
    for (auto& v : value) v = 0.0f;
    for (auto& on : stepOn) on = true;
}

QelTrivexv2_SEQ23_Engine::QelTrivexv2_SEQ23_Engine (int rowIndex) : rowNumber (rowIndex == 1 ? 1 : 0) {}
QelTrivexv2_SEQ23_Engine::~QelTrivexv2_SEQ23_Engine() = default;

void QelTrivexv2_SEQ23_Engine::processValues (juce::MidiBuffer&, RowOutputRecord& output, ClockCurve* const*,
                                              const juce::AudioBuffer<float>&, ModAssignState* const*,
                                              const KeyNoteEventList&, const KeyTriggerState&, int, int, bool, int, bool, int)
{
    output = RowOutputRecord {};
    output.changeSample = -1;
}
void QelTrivexv2_SEQ23_Engine::setStepFromParameter (const juce::String&, float) {}
void QelTrivexv2_SEQ23_Engine::setValueRowParameter (int, int, const juce::String&, float) {}
const ValueRowRecord& QelTrivexv2_SEQ23_Engine::getRecord (int b, int s) const noexcept { return records[(size_t) (clampBank (b) * numSnapshots + clampSnapshot (s))]; }
