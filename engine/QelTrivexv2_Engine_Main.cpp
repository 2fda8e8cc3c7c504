/*
 * Runs three step rows, two modulation units, clock curves and a modulation matrix as one MIDI
 * generator. Parameter changes arrive by table index and follow a route, worked out at
 * construction, to the part that owns the setting. Each block, cut into pieces no longer than the
 * prepared size, takes the host position, settles tempo, start, stop and loop state, reads key
 * notes, renders the modulation channels, then runs the value rows, the note row and the matrix.
 * Key presses reach the message thread through a queue. Blocks output nothing until prepareToPlay
 * has succeeded.
 */
#include "engine/QelTrivexv2_Engine_Main.h"

#include "engine/ClockCurve.h"
#include "engine/ModAssignState.h"
#include "engine/ModMatrixOutput.h"
#include "engine/ParameterIds.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"
#include "engine/SharedScaleState.h"
#include "engine/ValueGuards.h"
#include "engine/modulation/ModUnitSet.h"
#include "engine/modulation/SmoothingChain.h"

#include <cmath>
#include <map>
#include <utility>

namespace
{
// Integer settings take the value truncated toward zero; anything that is not
// a number falls back.
int truncatedValue (float value, int fallback) noexcept
{
    if (! std::isfinite (value))
        return fallback;

    // The limits keep the conversion inside the range of int, outside which its result is
    // undefined. 3.9 becomes 3 and -0.7 becomes 0.
    return (int) juce::jlimit (-1.0e6f, 1.0e6f, value);
}

// Queued for the keyboard state when a trigger starts; incoming notes are compared with
// keyControl's own triggerNote, so the two have to agree.
constexpr int triggerNote = 48;
constexpr double loopEndWindow = 0.05;     // quarter notes before the loop end
constexpr double loopStartWindow = 0.5;    // quarter notes after the loop start

// Logic and Cubase may start their transport with a run-up before the beat:
// there the rows wait for a sample of the block that falls just after a beat
// start. Past 0.017, so a position that still rounds onto the beat from before
// it does not count; below 0.1, so a start well into a beat waits for the next.
constexpr double barStartWindowBegin = 0.017;
constexpr double barStartWindowEnd = 0.1;
} // namespace

//==============================================================================
QelTrivexv2_Engine_Main::QelTrivexv2_Engine_Main (std::shared_ptr<SharedScaleState> scaleState)
    : sharedScaleState (std::move (scaleState))
{
    if (sharedScaleState == nullptr)
        sharedScaleState = std::make_shared<SharedScaleState>();

    // The order matters: the ID lists are read from the curves, slots and rows, and the routing
    // table needs those lists as well as the modulation engines. The first two calls are virtual
    // but run this class's versions while the constructor is active.
    createCurvesAndMatrixUnits();
    createEngines();
    buildEngineParameterIds();
    buildRoutingTable();
}

QelTrivexv2_Engine_Main::~QelTrivexv2_Engine_Main()
{
    // Reverse order of creation: the rows go last (they are declared first).
    keyControl.reset();
    matrixOutput.reset();

    for (auto it = matrixSlots.rbegin(); it != matrixSlots.rend(); ++it)
        it->reset();

    modUnits.reset();

    for (auto it = clockCurves.rbegin(); it != clockCurves.rend(); ++it)
        it->reset();

    seq3.reset();
    seq2.reset();
    seq1.reset();
}

void QelTrivexv2_Engine_Main::createCurvesAndMatrixUnits()
{
    for (int n = 0; n < numClockCurves; ++n)
    {
        auto curve = std::make_unique<ClockCurve> (n);
        curve->buildCurveTable();
        // The raw pointer stays good after the move below, since the curve object itself does not
        // move. The rows get these pointers with each piece.
        curvePointers[(size_t) n] = curve.get();
        clockCurves[(size_t) n] = std::move (curve);
    }

    transposeKeys.clear();
    snapshotKeys.clear();
    seq2Output = {};
    seq3Output = {};

    // Old slots go first, from last to first. slotPointers is refilled in the loop below and must
    // follow any change here, because the matrix and the note row read the slots through it.
    for (int n = numMatrixSlots; --n >= 0;)
        matrixSlots[(size_t) n].reset();

    for (int n = 0; n < numMatrixSlots; ++n)
    {
        matrixSlots[(size_t) n] = std::make_unique<ModAssignState> (n);
        slotPointers[(size_t) n] = matrixSlots[(size_t) n].get();
    }
}

// The routing lists hold the IDs each receiver lists itself, so a receiver's
// list is spelt in one order only. The swing, which all three rows list, has a
// rule of its own and joins none of them.
void QelTrivexv2_Engine_Main::buildEngineParameterIds()
{
    const auto& swing = ParamId::of (ParamIndex::swing);

    const auto rowList = [&swing] (juce::StringArray& list, const QelTrivexv2_SEQEngineBase& row)
    {
        list.clear();
        for (auto& id : row.getParameterIds())
            if (id != swing)
                list.add (id);
    };

    rowList (seq1Ids, *seq1);
    rowList (seq2Ids, *seq2);
    rowList (seq3Ids, *seq3);

    curveIds.clear();
    for (auto& curve : clockCurves)
        curveIds.addArray (curve->parameterIds);

    matrixIds.clear();
    for (auto& slot : matrixSlots)
        matrixIds.addArray (slot->parameterIds);

    keyIds.clear();
    // Added in position order: the index in keyIds is the position that dispatch switches on.
    for (int position = 0; position < KeyControlState::numPositions; ++position)
        keyIds.add (ParamId::of (KeyControlState::tableIndexAt (position)));
}

void QelTrivexv2_Engine_Main::createEngines()
{
    // Filled and bound while still local, so the member does not point to a half-built set.
    auto units = std::make_unique<ModUnitSet>();
    createModUnitEngines (*units);
    bindModUnitParameters (*units);
    modUnits = std::move (units);

    matrixOutput = std::make_unique<ModMatrixOutput>();

    seq1 = std::make_unique<QelTrivexv2_SEQ1_Engine> (sharedScaleState);
    seq2 = std::make_unique<QelTrivexv2_SEQ23_Engine> (0);
    seq3 = std::make_unique<QelTrivexv2_SEQ23_Engine> (1);

    keyControl = std::make_unique<KeyControlState>();
}

// The routing rules are tried in a fixed order and the first match wins.
template <typename Visit>
void QelTrivexv2_Engine_Main::visitRoutes (Visit&& visit) const
{
    // visit returns true to end the walk. buildRoutingTable answers false throughout, so it is
    // shown every listed ID, including one that appears under several rules.
    auto list = [&visit] (const juce::StringArray& ids, Route route)
    {
        for (auto& id : ids)
            if (visit (id, route))
                return true;
        return false;
    };

    if (list (seq1Ids, { RouteKind::seq1 }) || list (seq2Ids, { RouteKind::seq2 }) || list (seq3Ids, { RouteKind::seq3 }))
        return;

    for (auto [index, kind] : { std::pair { ParamIndex::swing, RouteKind::swing },
                                std::pair { ParamIndex::snapIndex, RouteKind::snapIndex },
                                std::pair { ParamIndex::snapBank, RouteKind::snapBank } })
        if (visit (ParamId::of (index), Route { kind }))
            return;

    for (auto& id : matrixIds)
    {
        // An index of -1 means that no slot knows the ID; dispatch then does nothing. The loop
        // stops at the first slot that knows it.
        Route route { RouteKind::matrixSlot, -1, -1 };

        for (int s = 0; s < numMatrixSlots && route.index < 0; ++s)
            if (const int position = matrixSlots[(size_t) s]->findParameterPosition (id); position >= 0)
                route = { RouteKind::matrixSlot, s, position };

        if (visit (id, route))
            return;
    }

    for (auto& id : curveIds)
    {
        // The position stays 0 here and is looked up by withPosition once the curve is known.
        Route route { RouteKind::clockCurve, -1, 0 };

        for (int c = 0; c < numClockCurves && route.index < 0; ++c)
            if (clockCurves[(size_t) c]->parameterIds.contains (id))
                route.index = c;

        if (visit (id, route))
            return;
    }

    if (list (keyIds, { RouteKind::keyControl }))
        return;

    // Lists 2k (unit 1) and 2k + 1 (unit 2) of engine kind k, searched in list order.
    for (int l = 0; l < 2 * ModUnitSet::numEngineKinds; ++l)
        if (list (modUnits->parameterIds[(size_t) l], { RouteKind::modEngine, l % 2, l / 2 }))
            return;

    for (int unit = 0; unit < ModUnitSet::numUnits; ++unit)
        if (visit (ParamId::mod (unit, ParamIndex::ModSetting::smooth), Route { RouteKind::smoothing, unit })
            || visit (ParamId::mod (unit, ParamIndex::ModSetting::engine), Route { RouteKind::engineIndex, unit }))
            return;
}

QelTrivexv2_Engine_Main::Route QelTrivexv2_Engine_Main::withPosition (const juce::String& parameterId, Route route) const noexcept
{
    // Resolves the ID to the receiver's own position once, at construction, so that dispatch works
    // with integers and compares no strings. Routes for matrix slots already have theirs in
    // detail.
    if (route.kind == RouteKind::seq1)
        route.position = seq1->parameterPosition (parameterId);
    else if (route.kind == RouteKind::seq2)
        route.position = seq2->parameterPosition (parameterId);
    else if (route.kind == RouteKind::seq3)
        route.position = seq3->parameterPosition (parameterId);
    else if (route.kind == RouteKind::clockCurve && route.index >= 0)
        route.position = clockCurves[(size_t) route.index]->parameterIds.indexOf (parameterId);
    else if (route.kind == RouteKind::keyControl)
        route.position = keyIds.indexOf (parameterId);
    else if (route.kind == RouteKind::modEngine)
        route.position = modUnits->engines[(size_t) route.index][(size_t) route.detail]->findParameterPosition (parameterId);

    return route;
}

// Each table index takes the route of the first rule whose list holds its ID;
// the rows also keep their positions of the swing, the one ID all three take.
void QelTrivexv2_Engine_Main::buildRoutingTable()
{
    std::array<bool, ParamIndex::numParameters> bound {};

    std::map<juce::String, int> tableIndexOf;
    // emplace keeps the first entry, so an ID held by two indices would resolve to the lower one.
    for (int index = 0; index < ParamIndex::numParameters; ++index)
        tableIndexOf.emplace (ParamId::of (index), index);

    visitRoutes ([&] (const juce::String& id, const Route& route)
    {
        // The bound flag makes the first rule win: later visits of the same ID leave its route
        // alone. IDs outside the table are skipped.
        if (const auto found = tableIndexOf.find (id); found != tableIndexOf.end() && ! bound[(size_t) found->second])
        {
            bound[(size_t) found->second] = true;
            routeByIndex[(size_t) found->second] = withPosition (id, route);
        }

        return false;
    });

    const auto& swing = ParamId::of (ParamIndex::swing);
    // Order seq1, seq2, seq3; dispatch indexes this array by the same order.
    swingPositions = { seq1->parameterPosition (swing), seq2->parameterPosition (swing), seq3->parameterPosition (swing) };
}

int QelTrivexv2_Engine_Main::rowParameterPosition (int tableIndex) const noexcept
{
    // The position counts within the receiver that the route names, so it fits a row only if the
    // index belongs to that row.
    return juce::isPositiveAndBelow (tableIndex, (int) routeByIndex.size()) ? routeByIndex[(size_t) tableIndex].position : -1;
}

//==============================================================================
void QelTrivexv2_Engine_Main::selectSnapshot (int index, int bankIndex) noexcept
{
    // Takes numbers already in range: unlike the snapIndex and snapBank routes, this stores them
    // as given.
    keySnapshotIndex.store (index);
    // The casts to the common base give the list a single element type.
    for (QelTrivexv2_SEQEngineBase* row : { (QelTrivexv2_SEQEngineBase*) seq1.get(),
                                            (QelTrivexv2_SEQEngineBase*) seq2.get(),
                                            (QelTrivexv2_SEQEngineBase*) seq3.get() })
    {
        row->snapshotIndex.store (index);
        row->bank.exchange (bankIndex);
    }
}

void QelTrivexv2_Engine_Main::setRowStepRecord (int row, int bankIndex, int snapshot, int tableIndex, float plainValue)
{
    const int position = rowParameterPosition (tableIndex);
    switch (row)
    {
        case seq1Row: seq1->setNoteRowParameter (bankIndex, snapshot, position, plainValue); break;
        case seq2Row: seq2->setValueRowParameter (bankIndex, snapshot, position, plainValue); break;
        // Row numbers other than the first two go to seq3.
        default:      seq3->setValueRowParameter (bankIndex, snapshot, position, plainValue); break;
    }
}

QelRootScaleHandler* QelTrivexv2_Engine_Main::getRootScaleHandler() const
{
    // Owned by the note row, so the pointer is good no longer than this engine.
    return seq1 != nullptr ? &seq1->getScaleHandler() : nullptr;
}

QelTrivexv2_SEQEngineBase* QelTrivexv2_Engine_Main::getRow (int row) const noexcept
{
    switch (row)
    {
        case seq1Row: return seq1.get();
        case seq2Row: return seq2.get();
        case seq3Row: return seq3.get();
        default:      return nullptr;
    }
}

void QelTrivexv2_Engine_Main::engineParameterChanged (int tableIndex, float value) noexcept
{
    if (juce::isPositiveAndBelow (tableIndex, (int) routeByIndex.size()))
        dispatch (routeByIndex[(size_t) tableIndex], value);
}

void QelTrivexv2_Engine_Main::dispatch (const Route& route, float value) noexcept
{
    switch (route.kind)
    {
        case RouteKind::seq1: seq1->setStepAt (route.position, value); break;
        case RouteKind::seq2: seq2->setStepAt (route.position, value); break;
        case RouteKind::seq3: seq3->setStepAt (route.position, value); break;

        case RouteKind::swing:
            // One value goes to all three rows, each at its own position for the swing, since the
            // ID may sit at a different place in each row's list.
            seq3->setStepAt (swingPositions[2], value);
            seq2->setStepAt (swingPositions[1], value);
            seq1->setStepAt (swingPositions[0], value);
            break;

        case RouteKind::snapIndex:
        {
            // Held in range where it indexes: snapshots 0..11.
            const int index = juce::jlimit (0, SnapshotGeometry::perBank - 1, truncatedValue (value, 0));
            // Key presses write the same variable in collectKeyNotes, so the latest of a parameter
            // change and a key decides the snapshot that renderRows uses.
            keySnapshotIndex.store (index);
            seq1->snapshotIndex.store (index);
            seq2->snapshotIndex.store (index);
            seq3->snapshotIndex.store (index);
            break;
        }

        case RouteKind::snapBank:
        {
            // A value that is not a number selects bank 0; others are truncated and held in range.
            const int newBank = juce::jlimit (0, SnapshotGeometry::numBanks - 1, truncatedValue (value, 0));
            seq1->bank.exchange (newBank);
            seq2->bank.exchange (newBank);
            seq3->bank.exchange (newBank);
            break;
        }

        case RouteKind::matrixSlot:
            if (route.index >= 0)
                matrixSlots[(size_t) route.index]->setSlotParameter (route.detail, value);
            break;

        case RouteKind::clockCurve:
            if (route.index >= 0)
                clockCurves[(size_t) route.index]->setCurveParameterAt (route.position, value);
            break;

        case RouteKind::keyControl:
            switch (route.position)
            {
                case KeyControlState::snapshotChangePosition: keyControl->snapshotChangeOn.store (value > 0.0f); break;
                case KeyControlState::transposePosition:      keyControl->transposeOn.store (value > 0.0f); break;
                // Closing the gate on a change of switch or mode keeps a gate opened under the old
                // setting from holding on under the new one.
                case KeyControlState::triggerPosition:        keyControl->triggerOn.store (value > 0.0f); keyControl->gate.store (false); break;
                case KeyControlState::triggerModePosition:    keyControl->triggerMode.store (truncatedValue (value, 0)); keyControl->gate.store (false); break;
                case KeyControlState::quantizePosition:       keyControl->quantize.store (truncatedValue (value, 0)); break;
                default: break;
            }
            break;

        case RouteKind::modEngine:
            // index is the unit and detail the engine kind: ID list 3 gives 3 % 2 = 1, the second
            // unit, and 3 / 2 = 1, the second kind.
            modUnits->engines[(size_t) route.index][(size_t) route.detail]->setEngineParameterAt (route.position, value);
            break;

        case RouteKind::smoothing:
            setSmoothing (route.index, value);
            break;

        case RouteKind::engineIndex:
            // Stored without a range check, because renderModulation tests the number and uses
            // zeros for one that names no engine.
            modUnits->engineIndex[(size_t) route.index].store (truncatedValue (value, ModUnitSet::noEngine));
            break;

        case RouteKind::none:
            break;
    }
}

void QelTrivexv2_Engine_Main::setSmoothing (int unit, float value) noexcept
{
    const float amount = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    auto& smoothing = modUnits->smoothing[(size_t) unit];
    // The cutoff falls as the amount grows: 0 gives 30, 0.5 gives about 4.1 and 1 gives 0.3. The
    // fifth root spends most of that fall on the small amounts.
    smoothing.cutoff.store ((1.0f - std::pow (amount, 0.2f)) * 29.7f + 0.3f);
    recomputeSmoothingCoefficient (unit);
    // Set last, so that once the filter is seen to be on, the cutoff and coefficient for this
    // amount are in place.
    smoothing.on.store (amount > 0.0f);
}

void QelTrivexv2_Engine_Main::recomputeSmoothingCoefficient (int unit) noexcept
{
    auto& smoothing = modUnits->smoothing[(size_t) unit];
    const float r = smoothing.sampleRate;
    const float inverse = smoothing.inverseSampleRate;
    // One-pole coefficient from the tangent of half the cutoff's phase step; the factor with r + r
    // comes to about 1. A cutoff of 30 at rate 48000 gives g of about 0.00196. g / (g + 1) stays
    // between 0 and 1 while the cutoff is below half the rate, which the floor of 1000 in
    // prepareToPlay secures for cutoffs up to 30.
    const float g = std::tan (smoothing.cutoff.load() * juce::MathConstants<float>::twoPi * inverse * 0.5f)
                    * (r + r) * inverse * 0.5f;
    smoothing.coefficient.store (g / (g + 1.0f));
}

//==============================================================================
void QelTrivexv2_Engine_Main::prepareToPlay (double newSampleRate, int newBlockSize)
{
    // A call with unusable numbers leaves the earlier preparation in force.
    if (! std::isfinite (newSampleRate) || newSampleRate <= 0.0 || newBlockSize <= 0)
        return;

    // Nothing changes when the rate is the same and the block fits - but the
    // buffers must exist, whatever rate the first preparation brings.
    if (prepared.load() && (double) sampleRate == newSampleRate && maxBlockSize >= newBlockSize)
        return;

    sampleRate = (float) newSampleRate;
    inverseSampleRate = (float) (1.0 / newSampleRate);
    // Grows but does not shrink, so a smaller block size keeps buffers that already fit.
    maxBlockSize = juce::jmax (maxBlockSize, newBlockSize);

    // Passes through float so that the engines get the same rounded rate as sampleRate holds.
    engineSpec.sampleRate = (double) (float) newSampleRate;
    engineSpec.maximumBlockSize = maxBlockSize;
    modBuffer.setSize (2, maxBlockSize);
    modBuffer.clear();
    // Scratch space for an engine whose channel nobody reads; renderModulation lets it advance
    // into this buffer.
    unreadSamples.setSize (1, maxBlockSize);
    channelHoldsZeros = {};
    // Holds the events of one piece of an overlong block, reserved here so that the audio thread
    // need not allocate for ordinary amounts.
    pieceOut.ensureSize ((size_t) 16384);

    for (auto& unitEngines : modUnits->engines)
        for (auto& engine : unitEngines)
            engine->prepareEngine (engineSpec);

    const float r = juce::jmax (1000.0f, (float) engineSpec.sampleRate);

    for (int unit = 0; unit < ModUnitSet::numUnits; ++unit)
    {
        auto& smoothing = modUnits->smoothing[(size_t) unit];
        smoothing.sampleRate = r;
        smoothing.inverseSampleRate = 1.0f / r;
        // Has to follow the two rates just set, because the coefficient is derived from them and
        // the stored cutoff.
        recomputeSmoothingCoefficient (unit);
    }

    seq1->prepareRow (newSampleRate, maxBlockSize);
    seq2->prepareRow (newSampleRate, maxBlockSize);
    seq3->prepareRow (newSampleRate, maxBlockSize);

    // Preparing a row sets its tempo to 120; a tempo the host already gave
    // would otherwise not reach it again until the host's tempo changes.
    if (tempoFromHost)
    {
        seq1->setBpm (tempo);
        seq2->setBpm (tempo);
        seq3->setBpm (tempo);
    }

    timingSampleRate = juce::jmax (engineSpec.sampleRate, 1000.0);
    inverseTimingSampleRate = 1.0 / timingSampleRate;

    // Seconds for four quarter notes: 2 at tempo 120, which makes barRate 0.5. The division needs
    // a tempo above zero; the starting value is 10, and followHostTempo lets through finite
    // positive values alone.
    const float barLength = 60.0f / tempo * 4.0f;
    barRate = (double) (1.0f / barLength);
    phaseIncrement = 1.0f / (barLength * 0.5f) / sampleRate;

    playHeadAdapter.prepare (newSampleRate);
    // Set last, since processEngineBlock takes it as the sign that the buffers, rows and engines
    // are ready.
    prepared.store (true);
}

//==============================================================================
void QelTrivexv2_Engine_Main::processEngineBlock (const juce::MidiBuffer& in, juce::MidiBuffer& out,
                                                  juce::MidiKeyboardState& keyboardState,
                                                  ModUnitDisplay& unit1Display, ModUnitDisplay& unit2Display,
                                                  int numSamples)
{
    // Before the first preparation there are no buffers: such a block outputs nothing.
    if (! prepared.load() || numSamples <= 0)
        return;

    // publishToMessageThread writes to this object later from the other thread, so it has to
    // outlive the block and the last such call.
    keyboardStateForTimer.store (&keyboardState);

    if (numSamples <= maxBlockSize)
    {
        // The usual case writes straight to out, without the copy through pieceOut.
        processPiece (in, 0, numSamples, out, unit1Display, unit2Display, true);
        return;
    }

    // A block longer than prepared runs in pieces, so no buffer is overrun.
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        // With 512 prepared, a block of 1200 runs as 512, 512 and 176.
        const int length = juce::jmin (maxBlockSize, numSamples - start);
        pieceOut.clear();
        processPiece (in, start, length, pieceOut, unit1Display, unit2Display, start == 0);
        // Events in pieceOut are timed from the start of the piece; the last argument moves them
        // to their place in the block.
        out.addEvents (pieceOut, 0, length, start);
    }
}

void QelTrivexv2_Engine_Main::processPiece (const juce::MidiBuffer& in, int startSample, int numSamples,
                                            juce::MidiBuffer& out, ModUnitDisplay& unit1Display,
                                            ModUnitDisplay& unit2Display, bool firstPiece)
{
    // The host is asked once per block, because its answer is the position of the block start.
    // Later pieces continue from what the adapter remembered, and each call moves that on by
    // numSamples.
    const auto position = firstPiece ? playHeadAdapter.nextBlock (getPlayHead(), numSamples)
                                     : playHeadAdapter.continueBlock (numSamples);

    const bool hostPlaying = position.hasValue() && position->getIsPlaying();

    // Only a playing host changes the tempo.
    if (hostPlaying)
        followHostTempo (*position);

    // Comes after the tempo, which the loop estimate uses, and before the keys, because a restart
    // closes the gate that collectKeyNotes reads. The pointer is null unless the host plays.
    const auto transport = followTransport (hostPlaying ? &*position : nullptr, numSamples);
    lastLoopRestart = transport.loopRestart;
    lastBlockPlaying = transport.playing;

    collectKeyNotes (in, startSample, numSamples, firstPiece);
    // Comes before the rows and the matrix, which are both given modBuffer.
    renderModulation (unit1Display, unit2Display, transport.playing, numSamples, transport.unitPosition);

    const int channel = juce::jlimit (1, 16, midiChannel.load());
    // Fills seq2Output and seq3Output, so it must run before the matrix takes them.
    renderRows (out, transport, channel, numSamples);
    matrixOutput->process (out, slotPointers.data(), seq2Output, seq3Output, modBuffer, transport.playing, channel,
                           numSamples);
    sendAllNotesOffOnceStopped (out, transport.playing, channel);
    queueKeyboardEvents (channel);
}

void QelTrivexv2_Engine_Main::followHostTempo (const juce::AudioPlayHead::PositionInfo& position)
{
    // The comparison with the current tempo is made in float, after the conversion, so an
    // unchanged host tempo does not reach the rows and engines again.
    if (const auto bpm = position.getBpm(); bpm.hasValue())
        if (const float newTempo = (float) *bpm; std::isfinite (newTempo) && newTempo > 0.0f && newTempo != tempo)
            applyTempo (newTempo);
}

QelTrivexv2_Engine_Main::PieceTransport
QelTrivexv2_Engine_Main::followTransport (const juce::AudioPlayHead::PositionInfo* playingPosition, int numSamples)
{
    PieceTransport transport;
    std::optional<int> loopRestart;

    if (playingPosition == nullptr)
    {
        // Stopped: the next start syncs afresh and resets the rows.
        syncPending = true;
        // Set again in every stopped piece; startRowsAfterStop clears it at the next start.
        restartPending = true;
    }
    else
    {
        const double ppq = playingPosition->getPpqPosition().orFallback (0.0);
        // Set even when the rows stay silent, so the modulation engines get the host position
        // during a run-up too.
        transport.unitPosition = (float) ppq;

        // Negative positions lie before the start of the song: the rows are not synced there and
        // playing stays false. It also stays false while syncRowsToHost waits for a beat.
        if (ppq >= 0.0 && syncRowsToHost (ppq, numSamples))
        {
            startRowsAfterStop();
            transport.playing = true;

            if (playingPosition->getIsLooping())
                loopRestart = followHostLoop (*playingPosition, ppq, numSamples);
        }
    }

    // Outside a loop that holds the position there is nothing to hold.
    if (! loopRestart.has_value())
        loopEndFlag = false;

    // -1 stands for no restart in this piece; otherwise the value is the sample of the restart.
    transport.loopRestart = loopRestart.value_or (-1);
    return transport;
}

bool QelTrivexv2_Engine_Main::syncRowsToHost (double ppq, int numSamples)
{
    // Runs in every playing piece at or after position 0, so a jump of the host position reaches
    // the rows at the next piece.
    syncRows (ppq);

    if (! hostIsLogicOrCubase.load() || ! syncPending)
        return true;

    // syncPending stays set on this way out, so the next piece tries again.
    if (! pieceReachesBarStart (ppq, numSamples))
        return false;

    syncPending = false;
    syncRows (ppq);
    return true;
}

bool QelTrivexv2_Engine_Main::pieceReachesBarStart (double ppq, int numSamples) const noexcept
{
    double phase = std::fmod (ppq, 1.0);

    for (int i = 0; i < numSamples; ++i)
    {
        phase = std::fmod (phase + (double) phaseIncrement, 1.0);

        // Both ends are excluded: a phase of 0.05 starts the rows, one of 0.5 leaves them waiting.
        if (phase > barStartWindowBegin && phase < barStartWindowEnd)
            return true;
    }

    return false;
}

void QelTrivexv2_Engine_Main::startRowsAfterStop()
{
    noteOffPending = true;
    // Armed again in each playing piece, so the count starts to fall once playing has ended.
    noteOffCountdown = 2;

    if (! restartPending)
        return;

    // One reset per start: a stopped piece sets the flag and this clears it, so later pieces of
    // the same run leave at the test above.
    restartPending = false;
    seq1->resetRow();
    seq2->resetRow();
    seq3->resetRow();

    // The engine at stepLfoEngine restarts in each unit, selected or not.
    for (auto& unitEngines : modUnits->engines)
        unitEngines[(size_t) ModUnitSet::stepLfoEngine]->resetPhase();

    // A gate left open before the stop does not carry into the new run; a key in this same piece
    // can still open it, since keys are read afterwards.
    keyControl->gate.store (false);
}

std::optional<int> QelTrivexv2_Engine_Main::followHostLoop (const juce::AudioPlayHead::PositionInfo& position,
                                                            double ppq, int numSamples)
{
    // Only loop points that make sense, with the position inside them.
    const auto loop = position.getLoopPoints();

    // No value means outside a usable loop and makes followTransport drop loopEndFlag. -1 means
    // inside the loop without a restart and leaves the flag as it is.
    if (! (loop.hasValue() && std::isfinite (loop->ppqStart) && std::isfinite (loop->ppqEnd)
           && loop->ppqEnd > loop->ppqStart && ppq >= loop->ppqStart && ppq < loop->ppqEnd))
        return std::nullopt;

    int loopRestart = -1;
    const double quarterNotesPerSecond = (double) tempo / 60.0;
    // 480 samples at rate 48000 and tempo 120 add 480 * 2 / 48000 = 0.02 quarter notes.
    const double estimatedEnd = ppq + (double) numSamples * quarterNotesPerSecond * inverseTimingSampleRate;
    const double distance = loop->ppqEnd - estimatedEnd;

    // Example for a loop from 0 to 4 in steps of 0.02: the piece at 3.94 ends near 3.96, 0.04
    // before the loop end, and sets the flag. Up to 3.98 the position still rises, so nothing
    // restarts. At 0 the last position 3.98 is larger, which gives a restart at sample 0, and
    // being close to the loop start clears the flag.
    if (! loopEndFlag)
    {
        if (distance < loopEndWindow)
            loopEndFlag = true;
    }
    else
    {
        loopRestart = lastPosition > ppq ? 0 : -1;

        if (ppq - loop->ppqStart < loopStartWindow)
            loopEndFlag = false;
    }

    // Kept with or without the flag, since the comparison in the next piece needs it.
    lastPosition = ppq;
    return loopRestart;
}

void QelTrivexv2_Engine_Main::renderRows (juce::MidiBuffer& out, const PieceTransport& transport, int channel,
                                          int numSamples)
{
    // Limited at the point of use because selectSnapshot stores its number as given.
    const int snapshot = juce::jlimit (0, SnapshotGeometry::perBank - 1, keySnapshotIndex.load());

    const RowBlock rowBlock { numSamples, transport.playing, transport.loopRestart, loopEndFlag, triggerState,
                              curvePointers.data(), snapshot, channel };

    // Both value rows first: SEQ1 reads their outputs of this block.
    seq3->processValues (seq3Output, rowBlock);
    seq2->processValues (seq2Output, rowBlock);
    seq1->processNotes (out, rowBlock, { seq2Output, seq3Output, modBuffer, slotPointers.data(), transposeKeys });
}

// noteOffCountdown falls only in stopped pieces with note-offs still pending. From 2, the first
// such piece compares 2 > 1 and returns; the second compares 1 > 1, goes on and sends.
void QelTrivexv2_Engine_Main::sendAllNotesOffOnceStopped (juce::MidiBuffer& out, bool playing, int channel)
{
    // On the second stopped block in a row.
    if (playing || ! noteOffPending || noteOffCountdown-- > 1)
        return;

    // Cleared so that the note-offs go out once per run; startRowsAfterStop arms them again.
    noteOffPending = false;
    OrderedMidiAppender appender (out);

    // Covers the full note range because the notes still sounding are not tracked here.
    for (int note = 0; note < 128; ++note)
        appender.addChannelMessage (0x80, channel, note, 0, 0);
}

void QelTrivexv2_Engine_Main::applyTempo (float newTempo)
{
    tempo = newTempo;
    // Makes prepareToPlay hand this tempo to the rows again after their own preparation.
    tempoFromHost = true;

    seq1->setBpm (newTempo);
    seq2->setBpm (newTempo);
    seq3->setBpm (newTempo);

    // Engines that are not selected get it too, so one chosen later already has the current tempo.
    for (auto& unitEngines : modUnits->engines)
        for (auto& engine : unitEngines)
            engine->setBpm (newTempo);

    // prepareToPlay derives the same values from tempo and rate, so a change to these formulas has
    // to be made in both places.
    const float barLength = 60.0f / newTempo * 4.0f;
    barRate = (double) (1.0f / barLength);
    phaseIncrement = 1.0f / (barLength * 0.5f) / sampleRate;
}

void QelTrivexv2_Engine_Main::syncRows (double ppq)
{
    seq1->syncToPpq (ppq);
    seq2->syncToPpq (ppq);
    seq3->syncToPpq (ppq);
}

void QelTrivexv2_Engine_Main::collectKeyNotes (const juce::MidiBuffer& in, int startSample, int numSamples, bool firstPiece)
{
    // The lists hold the keys of one piece; the note row and then queueKeyboardEvents use them
    // before the next clearing.
    transposeKeys.clear();
    snapshotKeys.clear();
    noteOffKeys.clear();

    auto& keys = *keyControl;
    const bool triggerOn = keys.triggerOn.load();
    const int mode = keys.triggerMode.load();

    // The stored gate outlives the piece, while triggerState is set afresh for each one. Its
    // sample stays -1 unless a trigger key event arrives within the piece.
    triggerState.mode = triggerOn ? mode + 1 : KeyTriggerState::offMode;
    triggerState.gate = triggerOn && keys.gate.load();
    triggerState.sample = -1;

    // With no switch on, note-offs are not collected either.
    if (in.isEmpty() || ! keys.anySwitchOn())
        return;

    const bool snapshotChangeOn = keys.snapshotChangeOn.load();
    const bool transposeOn = keys.transposeOn.load();
    const int endSample = startSample + numSamples;

    // The first piece also takes events a host placed before the block start.
    for (auto it = firstPiece ? in.cbegin() : in.findNextSamplePosition (startSample); it != in.cend(); ++it)
    {
        const auto event = *it;

        // A MIDI buffer is sorted by time, so everything from here on lies beyond this piece.
        if (event.samplePosition >= endSample)
            break;

        // Shorter messages have no third byte to read below.
        if (event.numBytes < 3)
            continue;

        // Position within the piece: with the piece starting at 512, an event at 600 gets 88. One
        // from before the block start gets 0.
        const int s = juce::jlimit (0, numSamples - 1, event.samplePosition - startSample);
        // The channel bits are dropped, so keys count on any channel.
        const int status = event.data[0] & 0xf0;
        const int note = event.data[1] & 0x7f;
        const int velocity = event.data[2] & 0x7f;

        // A note-on with velocity 0 is a note-off in MIDI and goes to the second branch.
        if (status == 0x90 && velocity > 0)
        {
            // The keys are tested in a fixed order, and a snapshot or transpose note ends the test
            // even if its switch is off.
            if (keys.isSnapshotNote (note))
            {
                if (snapshotChangeOn)
                {
                    // Note 40 selects snapshot 4. The list keeps the sample of each key, while
                    // keySnapshotIndex holds the last one, which renderRows passes to the rows.
                    snapshotKeys.add (note - 36, s);
                    keySnapshotIndex.store (juce::jlimit (0, SnapshotGeometry::perBank - 1, note - 36));
                }
            }
            else if (keys.isTransposeNote (note))
            {
                // Note 72 adds a value of 0 and note 75 a value of 3.
                if (transposeOn)
                    transposeKeys.add (note - 72, s);
            }
            else if (note == keys.triggerNote && triggerOn)
            {
                switch (mode)
                {
                    case KeyControlState::toggleTrigger:
                    {
                        const bool newGate = ! keys.gate.load();
                        keys.gate.store (newGate);
                        triggerState.gate = newGate;
                        triggerState.sample = s;
                        break;
                    }
                    case KeyControlState::gateTrigger:
                        keys.gate.store (true);
                        triggerState.gate = true;
                        triggerState.sample = s;
                        break;
                    // The stored gate closes at once but triggerState keeps it open, so the rows
                    // see an open gate in this piece and a closed one in the next unless the key
                    // comes again.
                    case KeyControlState::stepTrigger:
                        triggerState.gate = true;
                        triggerState.sample = s;
                        keys.gate.store (false);
                        break;
                    default:
                        break;
                }
            }
        }
        else if (status == 0x80 || status == 0x90)
        {
            // Includes keys whose switch is off; queueKeyboardEvents passes their releases on as
            // well.
            noteOffKeys.add (note, s);

            // In the other modes a release has no effect on the gate. triggerState keeps the
            // latest change: a press at sample 10 and a release at 40 leave the gate closed at 40.
            if (note == keys.triggerNote && mode == KeyControlState::gateTrigger)
            {
                keys.gate.store (false);
                triggerState.gate = false;
                triggerState.sample = s;
            }
        }
    }
}

void QelTrivexv2_Engine_Main::renderModulation (ModUnitDisplay& unit1Display, ModUnitDisplay& unit2Display,
                                                bool playing, int numSamples, float position)
{
    std::array<float*, ModUnitSet::numUnits> channels {};
    std::array<QelModEng_Base*, ModUnitSet::numUnits> glidingEngines {};
    std::array<bool, ModUnitSet::numUnits> smoothed {};
    // Taken once per piece, so that one answer holds for rendering, clearing and the zeros flag
    // although slots may change meanwhile.
    const auto read = unitsRead();

    for (int unit = 0; unit < ModUnitSet::numUnits; ++unit)
    {
        float* channel = modBuffer.getWritePointer (unit);
        channels[(size_t) unit] = channel;
        // Read once: the range test and the array access below have to use the same number, which
        // another thread may replace.
        const int index = modUnits->engineIndex[(size_t) unit].load();
        auto& display = unit == 0 ? unit1Display : unit2Display;
        smoothed[(size_t) unit] = modUnits->smoothing[(size_t) unit].on.load();
        // A smoothing filter carries every sample into the next block: its unit renders.
        const bool rendered = read[(size_t) unit] || smoothed[(size_t) unit];

        if (index >= 0 && index < ModUnitSet::numEngineKinds)
        {
            auto& engine = *modUnits->engines[(size_t) unit][(size_t) index];

            if (rendered)
            {
                // The engine's own glide can run beside the unit's smoothing.
                engine.allowGlideHandOver (smoothed[(size_t) unit] && numSamples <= engine.getPreparedBlockSize());
                engine.renderBlock (channel, display, playing, numSamples, position);

                // The channel still lacks its glide in this case; smoothChannels applies it and
                // returns the end state to the engine.
                if (engine.handedOverGlide() != nullptr)
                    glidingEngines[(size_t) unit] = &engine;
            }
            else
            {
                // Unread engines still move on, so one that is read again later continues from the
                // current point. The samples go to scratch space and the channel keeps its zeros.
                engine.advanceBlock (unreadSamples.getWritePointer (0), display, playing, numSamples, position);
            }
        }
        else if (rendered)
        {
            // Without an engine the channel is fed zeros, so a smoothing filter settles from its
            // last state toward zero.
            juce::FloatVectorOperations::clear (channel, numSamples);
        }

        // What nobody reads is zeros (a slot changing its source on another
        // thread meanwhile reads those, never an older block's values).
        if (! rendered && ! channelHoldsZeros[(size_t) unit])
            juce::FloatVectorOperations::clear (channel, maxBlockSize);

        // Lets an unread channel be cleared once instead of in every piece. That one clearing
        // spans maxBlockSize, because a later piece may be longer than this one.
        channelHoldsZeros[(size_t) unit] = ! rendered;
    }

    // The smoothing guards its own input and output.
    smoothChannels (channels, glidingEngines, smoothed, unit1Display, unit2Display, numSamples);

    // Nothing that is not a number leaves the control buffer.
    for (int unit = 0; unit < ModUnitSet::numUnits; ++unit)
        if (! channelHoldsZeros[(size_t) unit] && ! smoothed[(size_t) unit])
            qelguard::zeroNonFinite (channels[(size_t) unit], numSamples);
}

// The smoothing filters' loops are bound by their chains' latency, and the
// checks for numbers ride along beside them; with both units smoothing, and
// where an engine handed over its glide, the chains run side by side.
void QelTrivexv2_Engine_Main::smoothChannels (const std::array<float*, ModUnitSet::numUnits>& channels,
                                              const std::array<QelModEng_Base*, ModUnitSet::numUnits>& glidingEngines,
                                              const std::array<bool, ModUnitSet::numUnits>& smoothed,
                                              ModUnitDisplay& unit1Display, ModUnitDisplay& unit2Display, int numSamples)
{
    const auto makeChain = [&] (auto& chain, int unit)
    {
        const auto& smoothing = modUnits->smoothing[(size_t) unit];
        chain.coefficient = smoothing.coefficient.load();
        // The chain works on its own copy of the state; finishChain must store it back, or the
        // next piece would start from an old value.
        chain.state = smoothing.filterState;

        if (const auto* engine = glidingEngines[(size_t) unit])
        {
            const auto& glide = *engine->handedOverGlide();
            chain.glideCoefficient = glide.coefficient;
            chain.glideState = glide.state;
        }
    };

    const auto finishChain = [&] (auto& chain, int unit)
    {
        modUnits->smoothing[(size_t) unit].filterState = QelModEng_Base::settledFilterState (chain.state);

        // An engine that handed over its glide needs the end state back, or its own next piece
        // would resume from before this one.
        if (auto* engine = glidingEngines[(size_t) unit])
            engine->finishGlide (unit == 0 ? unit1Display : unit2Display, chain.glideState, chain.glideOutput);
    };

    // The chains are passed in as empty values to select their types; makeChain loads them and
    // finishChain writes the results back.
    const auto both = [&] (auto chain1, auto chain2)
    {
        makeChain (chain1, 0);
        makeChain (chain2, 1);
        smoothBoth (chain1, chain2, channels[0], channels[1], numSamples);
        finishChain (chain1, 0);
        finishChain (chain2, 1);
    };

    const auto one = [&] (auto chain, int unit)
    {
        makeChain (chain, unit);
        smoothOne (chain, channels[(size_t) unit], numSamples);
        finishChain (chain, unit);
    };

    const bool glide1 = glidingEngines[0] != nullptr, glide2 = glidingEngines[1] != nullptr;

    if (smoothed[0] && smoothed[1])
    {
        // The glide is part of the chain's type, so the choice is made here once per piece and not
        // inside the sample loops.
        if (glide1 && glide2)       both (SmoothingChain<true>(), SmoothingChain<true>());
        else if (glide1)            both (SmoothingChain<true>(), SmoothingChain<false>());
        else if (glide2)            both (SmoothingChain<false>(), SmoothingChain<true>());
        else                        both (SmoothingChain<false>(), SmoothingChain<false>());
    }
    else
    {
        // At most one unit is smoothing here, as the case of both was taken above.
        for (int unit = 0; unit < ModUnitSet::numUnits; ++unit)
        {
            if (! smoothed[(size_t) unit])
                continue;

            if (glidingEngines[(size_t) unit] != nullptr)
                one (SmoothingChain<true>(), unit);
            else
                one (SmoothingChain<false>(), unit);
        }
    }
}

// A slot with a MIDI or controller target reads its source at every tick; one
// with a row target whenever SEQ1 applies the matrix's row targets, which it
// does for every slot naming a row target once any slot's row target is active.
std::array<bool, ModUnitSet::numUnits> QelTrivexv2_Engine_Main::unitsRead() const noexcept
{
    // Needs a pass of its own: one active row target makes other slots with a row target count,
    // wherever they stand in the list, so the answer must be known before the slots are judged.
    bool anySeqTarget = false;

    for (auto* slot : slotPointers)
        anySeqTarget = anySeqTarget || slot->seqTargetActive.load (std::memory_order_relaxed);

    std::array<bool, ModUnitSet::numUnits> read {};

    for (auto* slot : slotPointers)
    {
        const int source = slot->source.load (std::memory_order_relaxed);

        // Slots with other sources do not use the unit channels.
        if (source != ModAssignState::sourceMod1 && source != ModAssignState::sourceMod2)
            continue;

        const int seqTarget = slot->seqTarget.load (std::memory_order_relaxed);

        // The subtraction below turns the source into a unit index, which relies on sourceMod2
        // coming directly after sourceMod1.
        if (slot->anyTargetActive.load (std::memory_order_relaxed)
            || (anySeqTarget && seqTarget >= ModAssignState::seqOctave && seqTarget <= ModAssignState::seqProbability))
            read[(size_t) (source - ModAssignState::sourceMod1)] = true;
    }

    return read;
}

void QelTrivexv2_Engine_Main::queueKeyboardEvents (int channel)
{
    auto push = [this, channel] (int note, bool isNoteOn)
    {
        // The write counts as finished when scope is destroyed, so the reading thread sees the
        // entry once it has been filled in.
        const auto scope = keyboardFifo.write (1);   // a full queue drops the newest

        if (scope.blockSize1 > 0)
            keyboardQueue[(size_t) scope.startIndex1] = { (juce::int8) juce::jlimit (0, 127, note), (juce::int8) channel, isNoteOn };
    };

    // Of several transpose keys in one piece the last one is sent on. 72 undoes the subtraction
    // made when the key was collected.
    if (! transposeKeys.isEmpty())
        push (transposeKeys.getLast().value + 72, true);

    if (! snapshotKeys.isEmpty())
        push (snapshotKeys.getLast().value + 36, true);

    // The sample test limits this to a trigger that arrived in this piece; a gate held open from
    // before is not queued again.
    if (triggerState.mode != KeyTriggerState::offMode && triggerState.gate && triggerState.sample >= 0)
        push (triggerNote, true);

    // Queued after the note-ons, so a key pressed and released within one piece ends up released.
    for (int i = noteOffKeys.size(); --i >= 0;)
        push (noteOffKeys[i].value, false);
}

//==============================================================================
void QelTrivexv2_Engine_Main::publishToMessageThread()
{
    if (seq1 != nullptr) seq1->publishStepPosition();
    if (seq2 != nullptr) seq2->publishStepPosition();
    if (seq3 != nullptr) seq3->publishStepPosition();

    auto* keyboardState = keyboardStateForTimer.load();

    // Only the keys queued when the tick began: an audio thread running faster
    // than real time (an offline render) refills the queue as fast as it is
    // read, and the message thread would never get out of this loop.
    for (int remaining = keyboardFifo.getNumReady(); remaining > 0; --remaining)
    {
        const auto scope = keyboardFifo.read (1);

        if (scope.blockSize1 <= 0)
            break;

        // Copied out while scope still holds the slot; the writer may reuse it once this pass of
        // the loop ends.
        const auto event = keyboardQueue[(size_t) scope.startIndex1];

        // The event has already been taken out, so the queue empties even without a keyboard state
        // to write to.
        if (keyboardState == nullptr)
            continue;

        if (event.isNoteOn)
            keyboardState->noteOn (event.channel, event.note, 1.0f);
        else
            keyboardState->noteOff (event.channel, event.note, 0.0f);
    }
}

void QelTrivexv2_Engine_Main::requestDisplays() noexcept
{
    // The request goes to every engine of each unit, not just the selected one.
    for (auto& unit : modUnits->engines)
        for (auto& engine : unit)
            if (engine != nullptr)
                engine->requestDisplay();
}
