#pragma once

#include "processor/QelParamBase.h"
#include "processor/PluginSettingState.h"
#include "processor/LockFreeQueue.h"
#include "processor/RefusedStateFiles.h"
#include "engine/EngineTypes.h"

class QelTrivexv2_Engine_Main;
struct SharedScaleState;

// The plug-in processor the host's wrapper creates: answers the host, hands
// every block to the engine and carries controllers and key notes from the
// audio thread to the message thread.
class Qeltrivexv2AudioProcessor : public juce::AudioProcessor,
                                  public QelParamBase,
                                  public juce::MidiKeyboardState::Listener,
                                  public PluginSettingState
{
public:
    Qeltrivexv2AudioProcessor();
    ~Qeltrivexv2AudioProcessor() override;

    //==========================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    // Defined in PluginProcessorEditorFactory.cpp, the only processor source that sees the editor.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    //==========================================================================
    // Host state and the state XML.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // What setStateInformation does, telling whether the block was taken:
    // false, with nothing changed, when it is refused (bad framing, text that
    // does not read, another root element), and why in a few words when
    // asked. It keeps and tells nothing. Any thread; called from another
    // thread, it waits for the message thread, which must go on dispatching.
    bool restoreHostBlock (const void* data, int sizeInBytes, juce::String* whyRefused = nullptr);
    // The format wrappers' entries: a host's saved state, answered with
    // whether it was taken (with the text it was decoded from, which is what
    // is kept when it is refused, and why from that text when it gave no
    // block); one the wrapper cannot hand over as a block. A refused state
    // that is not empty is kept as a file (RefusedStateFiles, written before
    // the call returns: a host may quit right after a load) and told to the
    // user. An empty one is no refusal, only not taken. Not the audio thread.
    bool setStateInformationAnswered (const void* data, int sizeInBytes,
                                      const void* asSaved = nullptr, size_t asSavedSize = 0) override;
    void refuseStateInformation (const void* data, size_t sizeInBytes, const juce::String& reason) override;
    // The refused states not yet told: the editor takes the notice when it
    // opens, and at once when one comes while it is open.
    RefusedStateNotices refusedStates;
    juce::AudioProcessorValueTreeState* writeExtraStateProperties() override;
    void buildStateXml (juce::XmlElement& element);
    std::unique_ptr<juce::XmlElement> getStateXml();
    void restoreStateFromXml (const juce::XmlElement& element);

    //==========================================================================
    // The processor's one-shot timers. They may be started from the audio
    // thread, so they are deadlines that a message-thread pump checks rather
    // than juce::Timers. The pump runs every 2 ms while one runs or is asked
    // for (and while a snapshot change or the learn window waits), and sleeps
    // while nothing does: whatever gives it work wakes it.
    enum class DeadlineTimer { undoStep, keyNotes, presetMark, controllers, count };
    void startDeadlineTimer (DeadlineTimer timer, int milliseconds) noexcept;
    // Starts the timer without reading the clock: the pump starts it from its
    // own reading when it next runs (at once, woken by the request).
    void requestDeadlineTimer (DeadlineTimer timer, int milliseconds) noexcept;
    // Stops the timer, and drops a start requested that the pump has not made.
    void stopDeadlineTimer (DeadlineTimer timer) noexcept;
    // Running, or its start requested.
    bool isDeadlineTimerRunning (DeadlineTimer timer) const noexcept;
    // True while a deadline or a snapshot change waits for the message thread.
    bool hasPendingTimers() const noexcept;
    void timerCallback (DeadlineTimer timer);
    // Fires every timer whose deadline has passed at `nowMs` (the pump calls it
    // with the current time; tests call it with a chosen one).
    void runDueTimers (juce::uint32 nowMs);
    // Whether the pump's timer runs (message thread): at its 2 ms rate, or
    // at the display ticks. Asleep it runs nothing until woken.
    bool isPumpRunning() const noexcept { return pump.isTimerRunning(); }

    // Message thread: an editor counts itself in while it shows what the
    // audio thread publishes. While one does, the pump also ticks for the
    // display: every 40 ms it lets the modulation engines publish, and every
    // 70 ms the engine publishes the rows' steps.
    void addDisplayViewer();
    void removeDisplayViewer();

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    // A change of the table entry at index (what each parameter's listener passes).
    void parameterChangedAt (int index, float newValue);
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

    // A restored state decides the snapshot itself: drop any switch that host
    // automation asked for before it.
    void discardPendingSnapshotChanges() noexcept;

    // Message thread: copies what the audio thread published into the juce::Values.
    // What an editor shows of the audio thread comes only from here: the
    // units' modDisplayValues (phase, level, step-LFO step, hold output), each
    // row's getStepPositionValue() (the pump's display tick publishes it) and the
    // snapshot parameters. Engine fields the audio thread writes are not for
    // the editor.
    void publishDisplayValues();

    //==========================================================================
    // The editor's writes that a host's save reads; message thread.
    // The channel the MIDI goes out on, 1..16, kept by the engine alone.
    int outputMidiChannel() const noexcept;
    void setOutputMidiChannel (int channel) noexcept;
    // One of the editor's panel selections kept in the state (uiStateKeys,
    // "scalelock"); taken under the table lock the save reads them under.
    void setUiStateProperty (const juce::Identifier& key, int value);

    //==========================================================================
    juce::MidiKeyboardState keyboardState;
    std::shared_ptr<SharedScaleState> sharedScaleState;
    std::unique_ptr<QelTrivexv2_Engine_Main> engine;
    std::array<ModUnitDisplay, 2> modDisplayAtomics;
    std::array<std::array<juce::Value, 4>, 2> modDisplayValues;
    juce::Value spareStepPositionValue;   // the editor's step value for a row that is not there
    juce::Array<int> transposeKeyNotes;
    juce::Array<int> snapshotKeyNotes;

    struct ControllerEvent { int controller = 0; int value = 0; };
    LockFreeQueue<int, 1024> transposeNoteQueue;
    LockFreeQueue<int, 1024> snapshotNoteQueue;
    LockFreeQueue<ControllerEvent, 4096> controllerQueue;

private:
    static constexpr int numDeadlineTimers = (int) DeadlineTimer::count;
    std::array<std::atomic<juce::uint32>, numDeadlineTimers> timerDeadlines {};
    std::array<std::atomic<bool>, numDeadlineTimers> timerRunning {};
    std::array<std::atomic<bool>, numDeadlineTimers> timerRequested {};
    std::array<std::atomic<int>, numDeadlineTimers> timerRequestedMs {};

    void startDeadlineTimerFrom (DeadlineTimer timer, juce::uint32 nowMs, int milliseconds) noexcept;

    // Snapshot changes that host automation asked for off the message thread.
    std::atomic<int> pendingSnapshotIndex { -1 }, pendingSnapshotBank { -1 };

    // One listener per parameter that knows its table index, so a change
    // reaches the engine without its ID being looked up.
    struct IndexedListener : juce::AudioProcessorValueTreeState::Listener
    {
        IndexedListener (Qeltrivexv2AudioProcessor& p, int i) : owner (p), index (i) {}
        void parameterChanged (const juce::String&, float newValue) override { owner.parameterChangedAt (index, newValue); }
        Qeltrivexv2AudioProcessor& owner;
        const int index;
    };
    juce::OwnedArray<IndexedListener> indexedListeners;

    juce::MidiBuffer engineOutput;
    bool prepared = false;
    int preparedBlockSize = 0;
    std::array<uint32_t, 2> publishedDisplaySerial {};

    struct MessagePump : juce::Timer
    {
        explicit MessagePump (Qeltrivexv2AudioProcessor& p) : owner (p) {}
        void timerCallback() override { owner.runPump(); }
        Qeltrivexv2AudioProcessor& owner;
    };
    MessagePump pump { *this };

    // Set by whoever wakes the pump to its 2 ms rate, cleared by the pump when
    // it has no deadline left.
    std::atomic<bool> pumpAwake { false };
    // The eventfd the message loop watches for a wake from another thread (a
    // write is neither a lock nor an allocation); nullptr when there is none,
    // and then the pump never sleeps.
    struct PumpWake;
    std::shared_ptr<PumpWake> pumpWake;
    int displayViewers = 0;
    juce::uint32 lastDisplayTickMs = 0, lastEnginePublishMs = 0;

    // Any thread, after it has stored the work it hands over.
    void wakePump() noexcept;
    // Message thread.
    void runPump();
    bool hasDeadlineWork() const noexcept;
    void schedulePump (juce::uint32 nowMs);

    // A learn window opened from the editor's menu: the pump ends it.
    void learnWindowOpened() override { wakePump(); }

    void createParameters();
    void buildSnapshotTree();
    void keepRefusedState (const void* data, size_t sizeInBytes, const juce::String& reason);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Qeltrivexv2AudioProcessor)
};
