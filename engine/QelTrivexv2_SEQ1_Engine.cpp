#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/SharedScaleState.h"

void initNoteRowBank (NoteRowBank&) noexcept {}

QelTrivexv2_SEQ1_Engine::QelTrivexv2_SEQ1_Engine (std::shared_ptr<SharedScaleState> scaleState)
    : quantiser (std::make_unique<QelRootScaleHandler> (std::move (scaleState)))
{
}

QelTrivexv2_SEQ1_Engine::~QelTrivexv2_SEQ1_Engine() = default;

void QelTrivexv2_SEQ1_Engine::processNotes (juce::MidiBuffer&, ClockCurve* const*, const RowOutputRecord&, const RowOutputRecord&,
                                            const juce::AudioBuffer<float>&, ModAssignState* const*, const KeyNoteEventList&,
                                            const KeyNoteEventList&, const KeyTriggerState&, int, int, bool, int, bool, int) {}
void QelTrivexv2_SEQ1_Engine::setStepFromParameter (const juce::String&, float) {}
void QelTrivexv2_SEQ1_Engine::setNoteRowParameter (int, int, const juce::String&, float) {}
QelRootScaleHandler& QelTrivexv2_SEQ1_Engine::getScaleHandler() { return *quantiser; }
const NoteRowRecord& QelTrivexv2_SEQ1_Engine::getRecord (int b, int s) const noexcept { return records[(size_t) clampBank (b)][(size_t) clampSnapshot (s)]; }
void QelTrivexv2_SEQ1_Engine::buildSeq1IdList() {}
void QelTrivexv2_SEQ1_Engine::sendNoteOff (juce::MidiBuffer&, const PendingNote&, int, int) {}
void QelTrivexv2_SEQ1_Engine::releaseAllPending (juce::MidiBuffer&, int, int) {}
void QelTrivexv2_SEQ1_Engine::removePending (int) noexcept {}
void QelTrivexv2_SEQ1_Engine::addPending (juce::MidiBuffer&, const PendingNote&, int) {}
void QelTrivexv2_SEQ1_Engine::publishTranspose (int) {}
