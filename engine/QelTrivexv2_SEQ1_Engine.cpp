/*
 * Turns one row of sixteen recorded steps into MIDI notes, block by block. Parameter changes land
 * in banks of snapshot records or in row-wide settings, and processNotes reads them when the block
 * clock reaches a new step. For such a step the recorded values pass through three layers in turn:
 * the record, the overrides from the two value rows, and the matrix contributions. The result is
 * then transposed, quantised to the scale and started. Sounding notes wait in a small list whose
 * lengths are counted from the start of the next block, so ends due in a block must be handled
 * before lengths are set.
 */
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/ModAssignState.h"
#include "engine/ModMatrixOutput.h"
#include "engine/ParameterIds.h"
#include "engine/SharedScaleState.h"
#include "engine/ValueGuards.h"

#include <cmath>

using namespace qelguard;

namespace
{

    // Every note number sum in noteNumber goes through this before its next use, so the quantiser
    // is handed 0..127.
    inline int clampNote (int note) noexcept
    {
        return juce::jlimit (0, 127, note);
    }

    // A length in samples; an absurd tempo must not overflow the count.
    inline int sampleCount (double samples) noexcept
    {
        // The comparison-based clamp below can't be relied on for NaN, and converting NaN to int
        // is undefined, so non-finite lengths become 0 here.
        if (! std::isfinite (samples))
            return 0;
        // The bound of 1e9 also leaves room in an int for the caller to add the change sample and
        // subtract the block length.
        return (int) std::trunc (juce::jlimit (-1.0e9, 1.0e9, samples));
    }

    // What a value row (SEQ2 or SEQ3) drives in this row, by its target number.
    namespace RowTarget
    {
        // Numbers start at 1 because 0 stands for a row that drives nothing: takeValueRowOutputs
        // stores 0 then, which matches none of these.
        constexpr int octave = 1, velocity = 2, gate = 3, probability = 4, slur = 5, mute = 6,
                      clockCurve = 7, direction = 8, knobRange = 9, size = 10;
    }

    // A 0..1 value picks one of n choices as trunc (value x (n - 0.01)): 1 gives
    // the last choice and nothing beyond it.
    constexpr double clockCurveChoices = 8.99;   // no curve, curves 1 to 8
    // A row value of 0.5 gives 2.995, so direction 2; a value of 1 gives 5, the last.
    constexpr double directionChoices = 5.99;    // the six directions
    constexpr double octaveChoices = 4.99;       // octaves 0 to 4
    // Used with floor and one added: 0.5 gives 2.495, floored to 2, so three octaves.
    constexpr float knobRangeChoices = 4.99f;    // knob ranges of 1 to 5 octaves
}

// Fills each snapshot of a bank with the values a step has before any parameter is set.
void initNoteRowBank (NoteRowBank& bankRecords) noexcept
{
    for (auto& rec : bankRecords)
    {
        for (int i = 0; i < 16; ++i)
        {
            rec.pitch[(size_t) i] = 0.0f;
            // With pitch 0 and no shift or transposition, octave 2 puts the step at note 12 x 2 +
            // 24 = 48 before the scale.
            rec.octave[(size_t) i] = 2;
            rec.tie[(size_t) i] = false;
            rec.mute[(size_t) i] = false;
            // Sent as MIDI velocity 100: 0.7890625 x 127 is 100.2, rounded.
            rec.velocity[(size_t) i] = 0.7890625f;
            rec.gate[(size_t) i] = 0.5f;
            rec.probability[(size_t) i] = 1.0f;
        }
    }
}

//==============================================================================
QelTrivexv2_SEQ1_Engine::QelTrivexv2_SEQ1_Engine (std::shared_ptr<SharedScaleState> scaleState)
{
    for (auto& bankRecords : records)
        initNoteRowBank (bankRecords);

    computeRate (settings.speed.get());

    // The pointer is moved away here, so later code reaches the shared state through
    // quantiser->getSharedState(), not through scaleState.
    quantiser = std::make_unique<QelRootScaleHandler> (std::move (scaleState));
    quantiser->rebuildScaleMap();

    swingWarp.swingFactor.store (1.0);
    buildSwingWarpTable (swingWarp);
    currentStep.store (0);
    currentStepValue = 0;
    buildSeq1IdList();
    random.setSeedRandomly();
}

QelTrivexv2_SEQ1_Engine::~QelTrivexv2_SEQ1_Engine() = default;

// Lists the IDs in position order, so an ID's index in the list is the position that
// setNoteRowParameter expects. Clearing first lets it be called again without doubling entries.
void QelTrivexv2_SEQ1_Engine::buildSeq1IdList()
{
    parameterIds.clear();
    for (int position = 0; position < NoteRowPosition::count; ++position)
        parameterIds.add (ParamId::of (NoteRowPosition::tableIndexAt (position)));

    fillStepWrap();
}

QelRootScaleHandler& QelTrivexv2_SEQ1_Engine::getScaleHandler()
{
    return *quantiser;
}

const NoteRowRecord& QelTrivexv2_SEQ1_Engine::getRecord (int bankIndex, int snapshot) const noexcept
{
    return records[(size_t) clampBank (bankIndex)][(size_t) clampSnapshot (snapshot)];
}

//==============================================================================
void QelTrivexv2_SEQ1_Engine::setStepAt (int position, float value)
{
    // Writes to whichever bank and snapshot are current at the call; processNotes stores the
    // snapshot anew for each block it handles.
    setNoteRowParameter (bank.load(), snapshotIndex.load(), position, value);
}

// Positions form consecutive ranges: row settings, step values, then row-wide values with the
// custom scale notes among them. The range checks run in that order, each relying on the earlier
// ones having returned. Bank and snapshot matter for step values only; the rest applies to the
// whole row.
void QelTrivexv2_SEQ1_Engine::setNoteRowParameter (int bankIndex, int snapshot, int position, float v)
{
    // A negative position stands for a parameter that isn't in this row's list.
    if (position < 0)
        return;

    auto& rec = records[(size_t) clampBank (bankIndex)][(size_t) clampSnapshot (snapshot)];
    auto& shared = quantiser->getSharedState();

    using Position = NoteRowPosition;
    using Field = ParamIndex::NoteStep;

    if (position < Position::stepsFirst)
    {
        setRowSetting (position, v);
        return;
    }

    if (position < Position::globalOctave)
    {
        // Step values are laid out field by field, with all steps of one field together. With 16
        // steps, offset 35 is field 35 / 16 = 2 and step 35 % 16 = 3.
        const auto step = (size_t) ((position - Position::stepsFirst) % numSteps);

        switch ((Field) ((position - Position::stepsFirst) / numSteps))
        {
            // The second arguments here repeat the defaults of initNoteRowBank for the same
            // fields; change them together.
            case Field::pitch:       rec.pitch[step] = unitValue (v, 0.0f); break;
            case Field::octave:      rec.octave[step] = truncClamp (v, 0, 4); break;
            case Field::velocity:    rec.velocity[step] = unitValue (v, 0.7890625f); break;
            case Field::gate:        rec.gate[step] = unitValue (v, 0.5f); break;
            case Field::probability: rec.probability[step] = unitValue (v, 1.0f); break;
            case Field::tie:         rec.tie[step] = v > 0.0f; break;
            case Field::mute:        rec.mute[step] = v > 0.0f; break;
            case Field::lock:        break;   // not in the list: the panels keep the locks
        }
        return;
    }

    if (position >= Position::customScaleFirst && position < Position::clockCurve)
    {
        quantiser->setCustomNote (position - Position::customScaleFirst, v > 0.0f);
        return;
    }

    switch (position)
    {
        case Position::globalOctave:
            // Five choices become -24 to +24 semitones: 0 gives two octaves down, 2 no shift, 4
            // two octaves up.
            octaveShift = truncClamp (v, 0, 4) * 12 - 24;
            break;

        case Position::transpose:
        {
            // The parameter runs 0..24 with 12 as no transposition, so 19 means seven semitones
            // up.
            const int semitones = truncClamp (v, 0, 24) - 12;
            transpose = semitones;
            // Value and changed flag are stored under one lock, so a reader holding it can't see
            // the flag without the new value. The row's own copy is set before, outside the lock,
            // and is what noteNumber reads.
            const juce::ScopedLock sl (shared.stateLock);
            shared.transpose.store (semitones);
            shared.changed.store (true);
            break;
        }

        case Position::transposePrePost:
        {
            // noteNumber tests this only for zero or not: zero transposes before the scale,
            // anything else after it.
            const int after = truncClamp (v, 0, 1 << 20);
            transposeAfterScale = after;
            const juce::ScopedLock sl (shared.stateLock);
            shared.transposePrePost.store (after);
            shared.changed.store (true);
            break;
        }

        case Position::knobRange:
        {
            // Gives 11.9999 for 0 up to 59.9999 for 4. Staying just under whole octaves makes a
            // fully turned knob truncate to 11 semitones instead of 12, so one octave has twelve
            // positions. A non-finite value counts as 0, one octave.
            const float range = (juce::jlimit (0.0f, 4.0f, finiteOr (v, 0.0f)) + 1.0f) * 12.0f - 0.0001f;
            knobRange = range;
            const juce::ScopedLock sl (shared.stateLock);
            shared.pitchRange.store (range);
            shared.changed.store (true);
            break;
        }

        case Position::swing:          setSwingParameter (v); break;
        case Position::scaleMode:      quantiser->setScaleMode (v > 0.0f); break;
        case Position::scaleRoot:      quantiser->setRoot (truncClamp (v, 0, 11)); break;
        case Position::scaleRootShift: quantiser->setRootShift (v > 0.0f); break;
        case Position::scaleName:      quantiser->setScale (truncClamp (v, 0, QelRootScaleBase::numScales - 1)); break;
        case Position::clockCurve:     setClockCurveParameter (v); break;
        default:                       break;
    }
}

//==============================================================================
void QelTrivexv2_SEQ1_Engine::sendNoteOff (OrderedMidiAppender& out, const PendingNote& note, int samplePosition, int numSamples)
{
    // Callers may pass a position at or past the block's end, or a negative one. A note with
    // exactly 512 samples left in a 512-sample block ends on sample 511.
    const int sample = juce::jlimit (0, juce::jmax (0, numSamples - 1), samplePosition);
    out.addChannelMessage (0x80, juce::jlimit (1, 16, note.channel), clampNote (note.note), 0, sample);
}

// Closes the gap by shifting, which keeps the list in starting order. Other methods depend on
// this: they take the last entry as the newest note. A loop that removes entry i must look at i
// again, since the next note now sits there.
void QelTrivexv2_SEQ1_Engine::removePending (int index) noexcept
{
    if (index < 0 || index >= numPendingNotes)
        return;

    for (int i = index; i < numPendingNotes - 1; ++i)
        pendingNotes[(size_t) i] = pendingNotes[(size_t) i + 1];

    --numPendingNotes;
}

void QelTrivexv2_SEQ1_Engine::releaseAllPending (OrderedMidiAppender& out, int samplePosition, int numSamples)
{
    for (int i = 0; i < numPendingNotes; ++i)
        sendNoteOff (out, pendingNotes[(size_t) i], samplePosition, numSamples);

    numPendingNotes = 0;
}

void QelTrivexv2_SEQ1_Engine::addPending (OrderedMidiAppender& out, const PendingNote& note, int numSamples)
{
    // The list never holds more than two notes (a kept tied note and the new
    // one); should it ever be full, the oldest note ends here.
    if (numPendingNotes >= maxPendingNotes)
    {
        // Once removed from the list, nothing else would remember this note, so without a note-off
        // here it would hang.
        sendNoteOff (out, pendingNotes[0], numSamples - 1, numSamples);
        removePending (0);
    }

    pendingNotes[(size_t) numPendingNotes++] = note;
}

// Takes the shared lock, and applyKeyTranspose calls it while a block is being processed, so keep
// the work under the lock this short.
void QelTrivexv2_SEQ1_Engine::publishTranspose (int semitones)
{
    auto& shared = quantiser->getSharedState();
    const juce::ScopedLock sl (shared.stateLock);
    shared.transpose.store (semitones);
    shared.changed.store (true);
}

//==============================================================================
void QelTrivexv2_SEQ1_Engine::processNotes (juce::MidiBuffer& buffer, const RowBlock& block, const NoteRowInputs& inputs)
{
    const int n = block.numSamples;

    if (n <= 0)
        return;

    // The block's notes reach the buffer in one merge when this goes.
    OrderedMidiAppender out (buffer);

    // Stored before the on/playing check, so edits through setStepAt follow the chosen snapshot
    // even while the row is silent.
    snapshotIndex.store (clampSnapshot (block.snapshot));
    const int channel = juce::jlimit (1, 16, block.midiChannel);

    endNotesOnOtherChannels (out, channel, n);

    // An idle row cuts its notes on the block's last sample whatever length they had left, and
    // shows no step. In later idle blocks the list is empty and nothing is sent.
    if (! settings.on.get() || ! block.playing)
    {
        releaseAllPending (out, n - 1, n);
        setDisplayStep (-1);
        return;
    }

    // Must come before clockCurveForBlock and all other uses of valueRowOverride, which read the
    // targets and values stored here.
    takeValueRowOutputs (inputs.seq2Output, inputs.seq3Output);
    const auto clock = runBlockClock (block, clockCurveForBlock(), false);
    const int change = clock.changeSample;
    // Runs before any length is set below: it takes this block off the remaining lengths, so those
    // written afterwards must already count from the next block.
    endNotesDue (out, n);

    if (! clock.advances)
    {
        // With no step in this block, a key note may still change the row's transposition, but the
        // shared scale state isn't told.
        applyKeyTranspose (inputs.transposeKeys, change, false);
        return;
    }

    const int step = stepToPlay (clock.clockStep);
    const auto s = (size_t) step;
    const auto& rec = records[(size_t) currentBank()][(size_t) currentSnapshot()];

    // Lengths from the step change on; pending notes count from the next
    // block's start, hence the change less the block's length.
    const double stepSamples = (double) (float) stepLength.get() * (samplesPerBeat.get() * 0.25);
    // With a 512-sample block, a change at sample 100 and a step of 6000 samples, this is 100 -
    // 512 + 12000 = 11588: the 412 samples left in this block make up the full 12000. Two steps'
    // length keeps a tied note pending past the next step change, where the next step can take it
    // over.
    const int tiedLength = (change - n) + sampleCount (stepSamples * 2.0);

    // Returns before cutNotesBeforeStep, so an untied note still sounding keeps its own end
    // through a muted step. The display moves on all the same.
    if (isMuted (rec, s))
    {
        stretchTiedNote (tiedLength);
        applyKeyTranspose (inputs.transposeKeys, change, false);
        setDisplayStep (step);
        return;
    }

    // Comes before the probability draw, so untied notes end at this step even when the step then
    // loses its draw.
    cutNotesBeforeStep (out, change, n);
    auto note = readStep (rec, s);
    // Has to precede noteNumber, which reads the transposition this may change.
    applyKeyTranspose (inputs.transposeKeys, change, true);

    if (inputs.matrixSlots != nullptr)
        applyMatrixTargets (note, inputs, change);

    // A step that loses its draw is skipped.
    if (note.probability < 1.0f && drawRandom().nextFloat() > note.probability)
    {
        // Reached when the draw is above the probability: at 0.25 a draw of 0.6 skips the step and
        // 0.2 plays it. At a probability of 1 no random number is drawn.
        stretchTiedNote (tiedLength);
        setDisplayStep (step);
        return;
    }

    // With the numbers above and a gate of 0.5, the length is 100 - 512 + 3000 = 2588. A gate
    // ending inside this block would give a negative count, but endNotesDue has already run, so
    // such a note ends 10 samples into the next block.
    const int length = note.tie ? tiedLength
                                : juce::jmax ((change - n) + sampleCount (stepSamples * (double) note.gate), 10);
    // The channel is kept with the note so that its note-off goes out where it started, even if
    // the output channel changes meanwhile.
    const PendingNote started { noteNumber (note, rec.pitch[s].get()), length, note.tie, channel };
    const auto velocity = juce::MidiMessage::floatValueToMidiByte (unitValue (note.velocity, 0.0f));
    startNote (out, started, velocity, juce::jlimit (0, n - 1, change), n);
    setDisplayStep (step);
}

// Notes started on another channel end there, at the block's start, before
// anything new sounds.
void QelTrivexv2_SEQ1_Engine::endNotesOnOtherChannels (OrderedMidiAppender& out, int channel, int numSamples)
{
    // The index moves on only when nothing was removed, since removal brings the next note into
    // the same place.
    for (int i = 0; i < numPendingNotes; )
    {
        if (pendingNotes[(size_t) i].channel != channel)
        {
            sendNoteOff (out, pendingNotes[(size_t) i], 0, numSamples);
            removePending (i);
        }
        else
        {
            ++i;
        }
    }
}

// Pending notes that end in this block end; the others count the block off.
void QelTrivexv2_SEQ1_Engine::endNotesDue (OrderedMidiAppender& out, int numSamples)
{
    for (int i = 0; i < numPendingNotes; )
    {
        auto& pending = pendingNotes[(size_t) i];

        // In a 512-sample block, a note with 300 left ends at sample 300, while one with 700 left
        // goes on with 188.
        if (pending.samplesLeft <= numSamples)
        {
            sendNoteOff (out, pending, pending.samplesLeft, numSamples);
            removePending (i);
        }
        else
        {
            pending.samplesLeft -= numSamples;
            ++i;
        }
    }
}

// A row without a target gets target 0 and value 0, so nothing of an earlier block's target
// lingers.
void QelTrivexv2_SEQ1_Engine::takeValueRowOutputs (const RowOutputRecord& seq2Output, const RowOutputRecord& seq3Output) noexcept
{
    seq2Active = seq2Output.target > 0;
    seq2Target = seq2Active ? seq2Output.target : 0;
    seq2Value = seq2Active ? unitValue (seq2Output.value, 0.0f) : 0.0f;
    seq3Active = seq3Output.target > 0;
    seq3Target = seq3Active ? seq3Output.target : 0;
    seq3Value = seq3Active ? unitValue (seq3Output.value, 0.0f) : 0.0f;
}

// If both rows drive the same target, SEQ2 wins. On false the value is left as it was, which lets
// callers try several targets with one variable.
bool QelTrivexv2_SEQ1_Engine::valueRowOverride (int targetCode, float& value) const noexcept
{
    if (seq2Target == targetCode) { value = seq2Value; return true; }
    if (seq3Target == targetCode) { value = seq3Value; return true; }
    return false;
}

int QelTrivexv2_SEQ1_Engine::clockCurveForBlock() const noexcept
{
    int curveIndex = clockCurveIndex.get();
    float rowValue = 0.0f;

    // A driving row replaces the curve setting entirely: 0 selects no curve, 0.5 gives 4.495 and
    // so curve 4, and 1 gives curve 8.
    if (valueRowOverride (RowTarget::clockCurve, rowValue))
        curveIndex = juce::jmin ((int) std::trunc ((double) rowValue * clockCurveChoices), 8);

    return curveIndex;
}

// The transposition of the block's last transposition key note takes effect
// when that note lies at or before the step change. publish: the shared scale
// state learns of it too (only where a step is about to sound).
void QelTrivexv2_SEQ1_Engine::applyKeyTranspose (const KeyNoteEventList& keys, int changeSample, bool publish)
{
    // The emptiness test must come first, as getLast needs an entry. A key note after the step
    // change leaves the transposition as it is.
    if (keys.isEmpty() || changeSample < keys.getLast().samplePosition)
        return;

    // Writes the same field as the transpose parameter, so whichever came last holds.
    const int semitones = juce::jlimit (-12, 12, (int) keys.getLast().value);
    transpose = semitones;

    if (publish)
        publishTranspose (semitones);
}

// The step the clock step leads to, in the direction and window the row's
// settings or the value rows give.
int QelTrivexv2_SEQ1_Engine::stepToPlay (int clockStepNow)
{
    int direction = settings.direction.get();
    const int size = settings.size.get();
    // The size setting is zero-based: 15 means a window of 16 steps.
    int window = size + 1;
    float rowValue = 0.0f;

    if (valueRowOverride (RowTarget::direction, rowValue))
        direction = juce::jlimit (0, numDirections - 1, (int) std::trunc ((double) rowValue * directionChoices));

    if (valueRowOverride (RowTarget::size, rowValue))
    {
        // A row can shorten the window but not widen it. With size 15, a value of 0.5 gives trunc
        // (15.99 x 0.5) = 7 and so 8 steps; 0 gives one step and 1 the full 16.
        const float k = std::trunc (((float) window - 0.01f) * rowValue);
        window = k < 0.0f ? 1 : juce::jmin (size, (int) k) + 1;
    }

    return nextStepIndex (clockStepNow, direction, settings.start.get(), window, passCount, stepWrap.data());
}

// A value row driving mute replaces the recorded state in both directions: below 0.5 it also lets
// a muted step play.
bool QelTrivexv2_SEQ1_Engine::isMuted (const NoteRowRecord& rec, size_t s) const noexcept
{
    bool muted = rec.mute[s].get();
    float rowValue = 0.0f;

    if (valueRowOverride (RowTarget::mute, rowValue))
        muted = rowValue >= 0.5f;

    return muted;
}

// A skipped step stretches a kept tied note to two step lengths.
void QelTrivexv2_SEQ1_Engine::stretchTiedNote (int tiedLength) noexcept
{
    // Replaces the remaining length instead of adding to it. A tied note that ran out in this
    // block is already gone from the list by now.
    if (numPendingNotes > 0 && pendingNotes[(size_t) numPendingNotes - 1].tie)
        pendingNotes[(size_t) numPendingNotes - 1].samplesLeft = tiedLength;
}

// Other notes end one sample before the step; a tied last note stays.
void QelTrivexv2_SEQ1_Engine::cutNotesBeforeStep (OrderedMidiAppender& out, int changeSample, int numSamples)
{
    if (numPendingNotes == 0)
        return;

    // At a change on sample 0 there is no earlier sample, so the old note-off shares sample 0 with
    // the new note-on; it is appended first.
    const int cutSample = juce::jmax (changeSample - 1, 0);

    if (! pendingNotes[(size_t) numPendingNotes - 1].tie)
    {
        releaseAllPending (out, cutSample, numSamples);
        return;
    }

    const auto kept = pendingNotes[(size_t) numPendingNotes - 1];
    for (int i = 0; i < numPendingNotes - 1; ++i)
        sendNoteOff (out, pendingNotes[(size_t) i], cutSample, numSamples);
    // Leaves the tied note as the sole entry, where startNote looks for it.
    pendingNotes[0] = kept;
    numPendingNotes = 1;
}

// The step's record values, each replaced where a value row drives it.
QelTrivexv2_SEQ1_Engine::NoteStep QelTrivexv2_SEQ1_Engine::readStep (const NoteRowRecord& rec, size_t s) const noexcept
{
    // Works on a copy, so overrides and matrix contributions last for this one step and the record
    // stays as set. Pitch isn't among these values: processNotes passes it to noteNumber straight
    // from the record.
    NoteStep step;
    float rowValue = 0.0f;

    step.tie = rec.tie[s].get();
    if (valueRowOverride (RowTarget::slur, rowValue))
        step.tie = rowValue >= 0.5f;

    step.range = knobRange.get();
    // A value of 0.5 gives three octaves, 35.9999, the same form the knob range parameter stores.
    if (valueRowOverride (RowTarget::knobRange, rowValue))
        step.range = juce::jlimit (11.9999f, 59.9999f, (std::floor (rowValue * knobRangeChoices) + 1.0f) * 12.0f - 0.0001f);

    step.octave = juce::jlimit (0, 4, rec.octave[s].get());
    if (valueRowOverride (RowTarget::octave, rowValue))
        step.octave = juce::jlimit (0, 4, (int) std::trunc ((double) rowValue * octaveChoices));

    step.gate = rec.gate[s].get();
    if (valueRowOverride (RowTarget::gate, rowValue))
        step.gate = rowValue;

    step.velocity = rec.velocity[s].get();
    if (valueRowOverride (RowTarget::velocity, rowValue))
        step.velocity = rowValue;

    step.probability = rec.probability[s].get();
    if (valueRowOverride (RowTarget::probability, rowValue))
        step.probability = rowValue;

    return step;
}

// The matrix slots' SEQ1 targets add their contributions, target by target
// (octave, pitch, velocity, gate, probability) and slot by slot, each read at
// the step change.
void QelTrivexv2_SEQ1_Engine::applyMatrixTargets (NoteStep& step, const NoteRowInputs& inputs, int changeSample) noexcept
{
    auto* const* matrixSlots = inputs.matrixSlots;
    bool anySeqTarget = false;

    // Targets are copied once, so a slot retargeted by another thread during the passes below
    // can't be counted twice or under two targets.
    for (int i = 0; i < 8; ++i)
    {
        auto* slot = matrixSlots[i];
        matrixTargets[(size_t) i] = slot != nullptr ? slot->seqTarget.load (std::memory_order_relaxed) : ModAssignState::seqNone;
        anySeqTarget = anySeqTarget || (slot != nullptr && slot->seqTargetActive.load (std::memory_order_relaxed));
    }

    if (! anySeqTarget)
        return;

    const auto& modBuffer = inputs.modBuffer;

    auto modSample = [&] (int channelIndex)
    {
        // A missing channel or a change sample outside the buffer contributes silence instead of
        // reading out of bounds.
        if (channelIndex < modBuffer.getNumChannels() && changeSample >= 0 && changeSample < modBuffer.getNumSamples())
            return modBuffer.getSample (channelIndex, changeSample);
        return 0.0f;
    };

    // Each addition is clamped at once, so slot order matters: velocity 0.8 with +0.5 then -0.5
    // ends at 0.5, but in the other order at 0.8. The target codes must stay consecutive for this
    // loop.
    for (int code = ModAssignState::seqOctave; code <= ModAssignState::seqProbability; ++code)
    {
        for (int i = 0; i < 8; ++i)
        {
            auto* slot = matrixSlots[i];
            if (slot == nullptr || matrixTargets[(size_t) i] != code)
                continue;

            float source = 0.0f;
            switch (slot->source.load (std::memory_order_relaxed))
            {
                // Uses the row's output directly, not seq2Value, which is 0 while the row has no
                // target. A row can thus feed the matrix without driving anything itself.
                case ModAssignState::sourceSeq2: source = inputs.seq2Output.value; break;
                case ModAssignState::sourceSeq3: source = inputs.seq3Output.value; break;
                case ModAssignState::sourceMod1: source = modSample (0); break;
                case ModAssignState::sourceMod2: source = modSample (1); break;
                default: break;
            }

            // The minimum lifts the source's floor before depth scales it all. Minimum 0.2, source
            // 0.5, range 1 and depth 0.5 give (0.8 x 0.5 + 0.2) x 0.5 = 0.3.
            const float minimum = slot->sourceMin.load (std::memory_order_relaxed);
            float m = ((1.0f - minimum) * source * slot->sourceRange.load (std::memory_order_relaxed) + minimum)
                      * slot->depth.load (std::memory_order_relaxed);
            m = juce::jlimit (-1.0f, 1.0f, finiteOr (m, 0.0f));   // the contribution's own range

            switch (code)
            {
                // Amounts to trunc (m x 4.99): 0.5 moves two octaves up, -0.5 two down, and
                // contributions under about 0.2 move nothing.
                case ModAssignState::seqOctave:   step.octave = juce::jlimit (0, 4, step.octave + (int) std::trunc (((double) m + 1.0) * octaveChoices - octaveChoices)); break;
                case ModAssignState::seqPitch:    step.pitchOffset = juce::jlimit (-1.0f, 1.0f, step.pitchOffset + m); break;
                case ModAssignState::seqVelocity: step.velocity = juce::jlimit (0.0f, 1.0f, step.velocity + m); break;
                case ModAssignState::seqGate:     step.gate = juce::jlimit (0.0f, 1.0f, step.gate + m); break;
                default:                          step.probability = juce::jlimit (0.0f, 1.0f, step.probability + m); break;
            }
        }
    }
}

// The knob's semitones (moved by the matrix's pitch offset), the octave and
// the row's shift, transposed before or after the scale quantises it.
int QelTrivexv2_SEQ1_Engine::noteNumber (const NoteStep& step, float pitch) const
{
    // A range of 35.9999 at pitch 0.5 gives 17.99995, so 17 semitones.
    int knobSemitones = (int) std::trunc (step.range * pitch);
    // Floor, unlike the truncation above, rounds downwards on both sides: an offset of 0.5 adds 29
    // semitones and -0.5 takes 30 away. The clamp stops a negative offset at knob position 0, so
    // it can't reach into lower octaves.
    if (step.pitchOffset != 0.0f)
        knobSemitones = clampNote ((int) std::floor (step.pitchOffset * 59.9999f) + knobSemitones);

    // No shift, 17 knob semitones and octave 2 give 0 + 17 + 24 + 24 = 65.
    int note = clampNote (octaveShift.get() + knobSemitones + 12 * step.octave + 24);
    const int semitones = transpose.get();
    // Read once, so a parameter change midway can't apply the transposition twice or leave it out.
    const bool transposeAfter = transposeAfterScale.get() != 0;

    if (! transposeAfter)
        note = clampNote (note + semitones);

    note = clampNote (quantiser->quantiseNote (note));

    // Transposing after the scale moves the quantised note as it is, so the result may lie outside
    // the scale.
    if (transposeAfter)
        note = clampNote (note + semitones);

    return note;
}

// The note sounds from the step change. A kept tied note of the same pitch
// goes on sounding with the new length instead; one of another pitch that
// would last as long as the new note ends halfway through it.
void QelTrivexv2_SEQ1_Engine::startNote (OrderedMidiAppender& out, const PendingNote& note, juce::uint8 velocity,
                                         int noteOnSample, int numSamples)
{
    if (numPendingNotes > 0)
    {
        auto& kept = pendingNotes[(size_t) numPendingNotes - 1];

        // No note-on is sent, so the new velocity has no effect and the list gains no entry.
        // Comparing pitch alone is enough because notes on other channels ended at the block's
        // start.
        if (kept.note == note.note)
        {
            kept.samplesLeft = note.samplesLeft;
            kept.tie = note.tie;
            return;
        }

        // If the new note has 2588 samples left and the kept one 5588, the kept one drops to 1294,
        // so the two overlap before it ends. A kept note that would end sooner anyway keeps its
        // own length.
        if (note.samplesLeft <= kept.samplesLeft)
            kept.samplesLeft = note.samplesLeft / 2;
    }

    // The note-on and its list entry belong together: the entry is what later produces the
    // matching note-off.
    out.addChannelMessage (0x90, note.channel, note.note & 127, velocity, noteOnSample);
    addPending (out, note, numSamples);
}
