#pragma once

#include "engine/QelProcBase.h"
#include "engine/EngineTypes.h"
#include "engine/KeyControlState.h"
#include "engine/ParameterIds.h"
#include "engine/PlayHeadAdapter.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

struct SharedScaleState;
class ClockCurve;
class ModAssignState;
class ModMatrixOutput;
struct ModUnitSet;
class QelModEng_Base;
class QelRootScaleHandler;
class QelTrivexv2_SEQEngineBase;
class QelTrivexv2_SEQ1_Engine;
class QelTrivexv2_SEQ23_Engine;

// The sequencer engine: owns the clock curves, the matrix slots, the two
// modulation units, the three rows, the key control and the matrix's MIDI
// output, and drives them once per block. It shares the framework processor
// interface but is never handed to a host.
//
// Threads: processEngineBlock on the audio thread (its one lock is the shared
// scale state's, which SEQ1 takes when a key note transposes); prepareToPlay
// on the preparing thread while no block runs; engineParameterChanged on any
// thread (allocation-free, and lock-free but for SEQ1's transpose,
// octave-range and scale settings, which take the shared scale state's lock:
// see engineParameterChanged); publishToMessageThread, which the processor's
// pump calls every 70 ms while it is needed, copies what the audio thread
// published (rows' current steps, key notes for the keyboard state) into
// message-thread objects.
class QelTrivexv2_Engine_Main : public QelProcBase
{
private:
    // The three rows own their objects; declared first so they are released last.
    std::unique_ptr<QelTrivexv2_SEQ1_Engine> seq1;
    std::unique_ptr<QelTrivexv2_SEQ23_Engine> seq2, seq3;

public:
    static constexpr int numClockCurves = 8;
    static constexpr int numMatrixSlots = 8;

    explicit QelTrivexv2_Engine_Main (std::shared_ptr<SharedScaleState> scaleState);
    ~QelTrivexv2_Engine_Main() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override {}

    // setPlayHead is juce::AudioProcessor's; the engine reads the position through PlayHeadAdapter.
    void processEngineBlock (const juce::MidiBuffer& in, juce::MidiBuffer& out, juce::MidiKeyboardState& keyboardState,
                             ModUnitDisplay& unit1Display, ModUnitDisplay& unit2Display, int numSamples) override;

    // A parameter change by table index (ParamIndex), as the processor passes
    // every change: one array read, no string compared; indexes outside the
    // table change nothing. Any thread, allocation-free. Lock-free but for
    // SEQ1's transpose, pre/post, knob range, scale mode, root, root shift,
    // scale and custom-scale notes, which take the shared scale state's
    // stateLock (the editor's timer takes it too, to read the scale).
    void engineParameterChanged (int tableIndex, float plainValue) noexcept;
    // A row parameter's position in its row's list (what the rows'
    // setNoteRowParameter / setValueRowParameter take), -1 for none.
    int rowParameterPosition (int tableIndex) const noexcept;

    // Message thread, every publishIntervalMs while an editor shows the rows
    // or key notes wait: publishes the rows' current steps into their values
    // and plays the key notes of past blocks into the processor's keyboard state.
    void publishToMessageThread();
    static constexpr int publishIntervalMs = 70;
    // Key notes of past blocks that publishToMessageThread has yet to play in. Any thread.
    bool hasQueuedKeyboardEvents() const noexcept { return keyboardFifo.getNumReady() > 0; }
    // Allows every modulation engine's next rendered block to publish its
    // display values (the processor's 40 ms display tick). Any thread.
    void requestDisplays() noexcept;

    // What the processor and the editor reach of the engine: these calls, not its members.
    // The channel the MIDI goes out on, kept as given and read as 1..16. Any thread.
    void setOutputChannel (int channel) noexcept            { midiChannel.store (channel); }
    int getOutputChannel() const noexcept                   { return midiChannel.load(); }
    void setHostIsLogicOrCubase (bool logicOrCubase) noexcept { hostIsLogicOrCubase.store (logicOrCubase); }
    // Points the key control and the three rows at a snapshot of a bank (a state restore).
    void selectSnapshot (int index, int bank) noexcept;
    // The rows by number, as setRowStepRecord and getRow take them.
    enum RowNumber : int { seq1Row, seq2Row, seq3Row };
    // Writes a row's step parameter (a RowNumber) into its record of any bank and snapshot.
    void setRowStepRecord (int row, int bank, int snapshot, int tableIndex, float plainValue);
    // The first row's root and scale, and a row (a RowNumber) for its published step value.
    QelRootScaleHandler* getRootScaleHandler() const;
    QelTrivexv2_SEQEngineBase* getRow (int row) const noexcept;

    // The engine's parts; their parameter fields are atomics.
    ModUnitSet& getModUnits() const noexcept                      { return *modUnits; }
    int getMaximumBlockSize() const noexcept                      { return maxBlockSize; }
    bool isPrepared() const noexcept                              { return prepared.load(); }

    // Where engineParameterChanged sends a table index (the route table is
    // built once, at construction, from the receivers' own lists).
    enum class RouteKind
    {
        none, seq1, seq2, seq3, swing, snapIndex, snapBank, matrixSlot, clockCurve, keyControl,
        modEngine, smoothing, engineIndex
    };
    struct Route
    {
        RouteKind kind = RouteKind::none;
        int index = 0;      // slot, curve or unit
        int detail = 0;     // slot position or engine kind
        int position = -1;  // in the receiving row's, curve's, key control's or engine's own list
    };

protected:
    void createCurvesAndMatrixUnits() override;
    void createEngines() override;
    void buildEngineParameterIds();

private:
    // What the audio thread leaves behind after a block: tests read it between
    // blocks. The editor reads what the processor publishes (publishDisplayValues).
    friend struct EngineTestAccess;
    const Route& routeOf (int tableIndex) const noexcept          { return routeByIndex[(size_t) tableIndex]; }
    const juce::AudioBuffer<float>& getModulationBuffer() const noexcept { return modBuffer; }
    float getTempo() const noexcept                               { return tempo; }
    bool getLoopEndFlag() const noexcept                          { return loopEndFlag; }
    int getLastLoopRestart() const noexcept                       { return lastLoopRestart; }
    bool wasLastBlockPlaying() const noexcept                     { return lastBlockPlaying; }
    const KeyTriggerState& getTriggerState() const noexcept       { return triggerState; }
    const KeyNoteEventList& getTransposeKeyEvents() const noexcept { return transposeKeys; }
    const KeyNoteEventList& getSnapshotKeyEvents() const noexcept  { return snapshotKeys; }
    const KeyNoteEventList& getNoteOffEvents() const noexcept      { return noteOffKeys; }

    // Works out once where each index of the parameter table goes.
    void buildRoutingTable();
    // Every (ID, route) pair in rule order, until visit returns true.
    template <typename Visit>
    void visitRoutes (Visit&& visit) const;
    // The route with the position of the ID in the receiver's own list.
    Route withPosition (const juce::String& parameterId, Route route) const noexcept;
    void dispatch (const Route& route, float value) noexcept;
    void processPiece (const juce::MidiBuffer& in, int startSample, int numSamples, juce::MidiBuffer& out,
                       ModUnitDisplay& unit1Display, ModUnitDisplay& unit2Display, bool firstPiece);
    // processPiece's steps, in order.
    struct PieceTransport
    {
        bool playing = false;       // the rows and units run
        float unitPosition = 0.0f;  // the host position the units see, in quarter notes
        int loopRestart = -1;       // 0 in a piece where the host jumped back to its loop start
    };
    void followHostTempo (const juce::AudioPlayHead::PositionInfo& position);
    PieceTransport followTransport (const juce::AudioPlayHead::PositionInfo* playingPosition, int numSamples);
    bool syncRowsToHost (double ppq, int numSamples);
    bool pieceReachesBarStart (double ppq, int numSamples) const noexcept;
    void startRowsAfterStop();
    std::optional<int> followHostLoop (const juce::AudioPlayHead::PositionInfo& position, double ppq, int numSamples);
    void renderRows (juce::MidiBuffer& out, const PieceTransport& transport, int channel, int numSamples);
    void sendAllNotesOffOnceStopped (juce::MidiBuffer& out, bool playing, int channel);
    void applyTempo (float newTempo);
    void syncRows (double ppq);
    void collectKeyNotes (const juce::MidiBuffer& in, int startSample, int numSamples, bool firstPiece);
    void renderModulation (ModUnitDisplay& unit1Display, ModUnitDisplay& unit2Display, bool playing,
                           int numSamples, float position);
    void smoothChannels (const std::array<float*, 2>& channels,
                         const std::array<QelModEng_Base*, 2>& glidingEngines,
                         const std::array<bool, 2>& smoothed,
                         ModUnitDisplay& unit1Display, ModUnitDisplay& unit2Display, int numSamples);
    void queueKeyboardEvents (int channel);
    std::array<bool, 2> unitsRead() const noexcept;   // by some matrix slot, per unit
    void setSmoothing (int unit, float value) noexcept;
    void recomputeSmoothingCoefficient (int unit) noexcept;

    std::shared_ptr<SharedScaleState> sharedScaleState;
    std::atomic<int> midiChannel { 1 };
    std::atomic<bool> hostIsLogicOrCubase { false };
    std::atomic<int> keySnapshotIndex { 0 };

    float sampleRate = 1000.0f;
    float inverseSampleRate = 0.001f;
    float phaseIncrement = 0.0f;
    int maxBlockSize = 10;
    std::atomic<bool> prepared { false };
    bool tempoFromHost = false;
    bool noteOffPending = false;
    int noteOffCountdown = 0;
    bool syncPending = true;
    bool restartPending = true;
    bool loopEndFlag = false;
    double lastPosition = -1.0;     // kept in double: in float a long song's positions would seem to run backwards
    int lastLoopRestart = -1;
    bool lastBlockPlaying = false;
    KeyNoteEventList transposeKeys, snapshotKeys, noteOffKeys;
    KeyTriggerState triggerState;
    juce::StringArray seq1Ids, seq2Ids, seq3Ids, curveIds, matrixIds, keyIds;
    double barRate = 0.1;
    double timingSampleRate = 48000.0;
    double inverseTimingSampleRate = 1.0 / 48000.0;
    RowOutputRecord seq2Output, seq3Output;
    juce::AudioBuffer<float> modBuffer;
    std::array<bool, 2> channelHoldsZeros {};      // a unit nobody read: its channel was cleared
    juce::AudioBuffer<float> unreadSamples;        // where an engine that cannot skip renders what nobody reads
    juce::MidiBuffer pieceOut;                     // output of one piece of an over-long block
    EngineSpec engineSpec;
    std::array<std::unique_ptr<ClockCurve>, numClockCurves> clockCurves;
    std::unique_ptr<ModUnitSet> modUnits;
    std::array<std::unique_ptr<ModAssignState>, numMatrixSlots> matrixSlots;
    std::unique_ptr<ModMatrixOutput> matrixOutput;
    std::unique_ptr<KeyControlState> keyControl;

    // Plain pointers handed to the rows every block.
    std::array<ClockCurve*, numClockCurves> curvePointers {};
    std::array<ModAssignState*, numMatrixSlots> slotPointers {};

    PlayHeadAdapter playHeadAdapter;
    std::array<Route, ParamIndex::numParameters> routeByIndex {};   // built once, read-only afterwards
    std::array<int, 3> swingPositions { -1, -1, -1 };   // in the three rows' lists

    // Key notes for the processor's keyboard state. Its note operations lock
    // and may allocate, so the audio thread queues them and publishToMessageThread
    // plays them in.
    struct KeyboardEvent
    {
        juce::int8 note = 0;
        juce::int8 channel = 1;
        bool isNoteOn = false;
    };
    static constexpr int keyboardQueueSize = 1024;
    juce::AbstractFifo keyboardFifo { keyboardQueueSize };
    std::array<KeyboardEvent, keyboardQueueSize> keyboardQueue {};
    std::atomic<juce::MidiKeyboardState*> keyboardStateForTimer { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_Engine_Main)
};
