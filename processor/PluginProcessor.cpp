#include "processor/PluginProcessor.h"
#include "processor/ScopedMessageThreadHold.h"

#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/SharedScaleState.h"
#include "engine/modulation/QelModEng_Base.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
constexpr int pumpIntervalMs = 2;

// A learnt controller's value 0..127 as a proportion: 1/127 to eleven digits
// (127 lands a hair below 1 and is held to the range).
constexpr double controllerValueToProportion = 0.00787401574;

// Asked on the audio thread too, so not through isThisTheMessageThread(),
// which takes a lock.
bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

// A tick every `interval` ms from `last`: true when one is due at `nowMs`,
// and then `last` moves on (to now, when the pump slept through ticks).
bool takeTick (juce::uint32& last, juce::uint32 nowMs, int interval) noexcept
{
    const auto since = nowMs - last;
    if (since < (juce::uint32) interval)
        return false;

    last = since < 2 * (juce::uint32) interval ? last + (juce::uint32) interval : nowMs;
    return true;
}

// Milliseconds until the next such tick, at least 1.
int untilTick (juce::uint32 last, juce::uint32 nowMs, int interval) noexcept
{
    const auto since = nowMs - last;
    return since < (juce::uint32) interval ? juce::jmax (1, interval - (int) since) : 1;
}
} // namespace

//==============================================================================
// The pump's wake from another thread: an eventfd in the message loop. Shared
// with the loop's callback, which may still be queued when the processor goes,
// so the descriptor is closed only once neither holds it.
struct Qeltrivexv2AudioProcessor::PumpWake
{
    explicit PumpWake (int descriptor) : fd (descriptor) {}
    ~PumpWake() { ::close (fd); }

    const int fd;
    std::atomic<Qeltrivexv2AudioProcessor*> owner { nullptr };

    JUCE_DECLARE_NON_COPYABLE (PumpWake)
};

//==============================================================================
// A MIDI effect: MIDI in and out, no audio buses.
Qeltrivexv2AudioProcessor::Qeltrivexv2AudioProcessor()
    : juce::AudioProcessor (BusesProperties())
{
    const ScopedMessageThreadHold messageThreadHeld;

    rangeEnds.resize ((size_t) ParameterTables::numParameters, 0.0f);
    for (int i = 0; i < ParameterTables::numParameters; ++i)
        rangeEnds[(size_t) i] = parameterTables.ranges[i].end;

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, &undoManager);

    // The message loop watches the wake; without one (no message loop, no
    // descriptor left) the pump never sleeps.
    if (const int fd = juce::MessageManager::getInstanceWithoutCreating() != nullptr
                           ? ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC) : -1;
        fd >= 0)
    {
        pumpWake = std::make_shared<PumpWake> (fd);
        pumpWake->owner = this;
        juce::LinuxEventLoop::registerFdCallback (fd, [wake = pumpWake] (int)
        {
            eventfd_t count = 0;
            [[maybe_unused]] const auto read = ::eventfd_read (wake->fd, &count);

            if (auto* owner = wake->owner.load())
                owner->runPump();
        });
    }
    else
    {
        pumpAwake = true;
    }

    for (auto& group : modDisplayValues)
    {
        group[0] = 0.0;
        group[1] = 0.0;
        group[2] = 0;
    }

    sharedScaleState = std::make_shared<SharedScaleState>();
    engine = std::make_unique<QelTrivexv2_Engine_Main> (sharedScaleState);

    {
        juce::PluginHostType host;
        engine->setHostIsLogicOrCubase (host.isLogic() || host.isCubase());
    }

    createParameters();

    valueTreeState->state = juce::ValueTree ("QELTRIVEXV2");
    for (auto& key : uiStateKeys)
        valueTreeState->state.setProperty (key, 0, nullptr);
    valueTreeState->state.setProperty ("scalelock", 0, nullptr);
    valueTreeState->state.setProperty ("wndwmode", 0, nullptr);
    valueTreeState->state.setProperty ("midich", 1, nullptr);

    buildSnapshotTree();

    constructionFinished = true;

    loadGlobalSettings();

    transposeNoteQueue.clear();
    snapshotNoteQueue.clear();
    transposeKeyNotes.clearQuick();
    for (int n = 60; n <= 84; ++n)
        transposeKeyNotes.add (n);
    snapshotKeyNotes.clearQuick();
    for (int n = 36; n <= 47; ++n)
        snapshotKeyNotes.add (n);

    keyboardState.addListener (this);

    if (pumpWake == nullptr)
        pump.startTimer (pumpIntervalMs);
}

void Qeltrivexv2AudioProcessor::createParameters()
{
    const auto& t = parameterTables;
    parameterIds.clearQuick();
    for (int i = 0; i < ParameterTables::numParameters; ++i)
        parameterIds.add ({});

    for (int i = 0; i < ParameterTables::numParameters; ++i)
    {
        const auto& id = t.ids[i];
        auto attributes = juce::AudioProcessorValueTreeStateParameterAttributes()
                              .withLabel (t.names[i])
                              .withAutomatable (t.isAutomatable (i))
                              .withMeta (false)
                              .withDiscrete (false)
                              .withBoolean (false)
                              .withCategory (juce::AudioProcessorParameter::genericParameter);

        valueTreeState->createAndAddParameter (std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
            juce::ParameterID { id, 1 }, t.names[i], t.ranges[i], t.defaults[i], attributes));

        valueTreeState->addParameterListener (id, indexedListeners.add (new IndexedListener (*this, i)));
        parameterIds.set (i, id);

        if (i < ParamIndex::snapIndex)
            parameterChangedAt (i, t.defaults[i]);
    }

    // The snapshot selection goes last, bank before index, so the engine starts
    // on snapshot 0 of bank 0.
    parameterChangedAt (ParamIndex::snapBank, 0.0f);
    parameterChangedAt (ParamIndex::snapIndex, 0.0f);
}

void Qeltrivexv2AudioProcessor::buildSnapshotTree()
{
    juce::ValueTree tree ("parent");
    for (int slot = 0; slot < 48; ++slot)
    {
        juce::ValueTree child ("snap" + juce::String (slot + 1));
        for (int i = 0; i < ParameterTables::numParameters; ++i)
            child.setProperty (parameterIds[i], (double) (parameterTables.defaults[i] / rangeEnds[(size_t) i]), nullptr);
        tree.appendChild (child, nullptr);
    }
    snapshotTree = tree;
}

Qeltrivexv2AudioProcessor::~Qeltrivexv2AudioProcessor()
{
    // Everything that owns a timer (the pump, the learn window, the engine,
    // the parameter tree) is torn down here, inside the hold, so no callback
    // runs into a half-destroyed object.
    const ScopedMessageThreadHold messageThreadHeld;

    pump.stopTimer();
    if (pumpWake != nullptr)
    {
        pumpWake->owner = nullptr;
        juce::LinuxEventLoop::unregisterFdCallback (pumpWake->fd);
    }
    stopMidiLearnTimer();
    for (auto& running : timerRunning)
        running.store (false);
    keyboardState.removeListener (this);
    for (int i = 0; i < parameterIds.size(); ++i)
        valueTreeState->removeParameterListener (parameterIds[i], indexedListeners[i]);
    engine.reset();
    valueTreeState.reset();
}

//==============================================================================
const juce::String Qeltrivexv2AudioProcessor::getName() const { return JucePlugin_Name; }

void Qeltrivexv2AudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (! (sampleRate > 0.0) || maximumExpectedSamplesPerBlock <= 0)
        return;

    engine->prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    // Room for a dense block of generated events, so the block callback does
    // not grow the buffer while playing.
    engineOutput.ensureSize (16384);
    preparedBlockSize = juce::jmax (preparedBlockSize, maximumExpectedSamplesPerBlock);
    prepared = true;
}

void Qeltrivexv2AudioProcessor::releaseResources() {}

void Qeltrivexv2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());

    // Wrappers may replace their play-head object, so the engine follows the
    // current one every block.
    engine->setPlayHead (getPlayHead());

    const bool midiIn = ! midiMessages.isEmpty();

    if (midiIn)
    {
        for (const auto metadata : midiMessages)
        {
            const auto* raw = metadata.data;
            if (metadata.numBytes < 1 || (raw[0] & 0xf0) != 0xb0)
                continue;

            const int controller = metadata.numBytes > 1 ? raw[1] : 0;
            const int value = metadata.numBytes > 2 ? raw[2] : 0;

            if (! bindControllerIfLearning (controller))
                controllerQueue.push ({ controller, value });
        }

        // A running deadline is left to fire: restarted by every block, a
        // steady MIDI stream in blocks shorter than 3 ms would hold the queue
        // back until it filled and dropped the newest controller values.
        if (! isDeadlineTimerRunning (DeadlineTimer::controllers))
            startDeadlineTimer (DeadlineTimer::controllers, 3);
    }

    const int numSamples = buffer.getNumSamples();
    engineOutput.clear();

    if (prepared && numSamples > 0)
        engine->processEngineBlock (midiMessages, engineOutput, keyboardState,
                                    modDisplayAtomics[0], modDisplayAtomics[1], numSamples);

    midiMessages.swapWith (engineOutput);
    engineOutput.clear();

    // Controllers and key notes wait for the message thread now.
    if (midiIn)
        wakePump();
}

bool Qeltrivexv2AudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Hosts may offer audio buses to a MIDI effect; it makes no sound, so any
    // main layout is accepted and left silent.
    juce::ignoreUnused (layout);
    return true;
}

double Qeltrivexv2AudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool Qeltrivexv2AudioProcessor::acceptsMidi() const { return true; }
bool Qeltrivexv2AudioProcessor::producesMidi() const { return true; }
bool Qeltrivexv2AudioProcessor::isMidiEffect() const { return true; }

bool Qeltrivexv2AudioProcessor::hasEditor() const { return true; }
int Qeltrivexv2AudioProcessor::getNumPrograms() { return 1; }
int Qeltrivexv2AudioProcessor::getCurrentProgram() { return 0; }
void Qeltrivexv2AudioProcessor::setCurrentProgram (int) {}
const juce::String Qeltrivexv2AudioProcessor::getProgramName (int) { return {}; }
void Qeltrivexv2AudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void Qeltrivexv2AudioProcessor::startDeadlineTimer (DeadlineTimer timer, int milliseconds) noexcept
{
    startDeadlineTimerFrom (timer, juce::Time::getMillisecondCounter(), milliseconds);
}

void Qeltrivexv2AudioProcessor::startDeadlineTimerFrom (DeadlineTimer timer, juce::uint32 nowMs, int milliseconds) noexcept
{
    const auto id = (size_t) timer;
    timerDeadlines[id].store (nowMs + (juce::uint32) milliseconds);
    timerRunning[id].store (true);
    wakePump();
}

void Qeltrivexv2AudioProcessor::requestDeadlineTimer (DeadlineTimer timer, int milliseconds) noexcept
{
    // Plain stores on the audio thread; the pump's exchange sees the time with the flag.
    const auto id = (size_t) timer;
    timerRequestedMs[id].store (milliseconds, std::memory_order_relaxed);
    timerRequested[id].store (true, std::memory_order_release);
    wakePump();
}

void Qeltrivexv2AudioProcessor::stopDeadlineTimer (DeadlineTimer timer) noexcept
{
    timerRequested[(size_t) timer].store (false);
    timerRunning[(size_t) timer].store (false);
}

bool Qeltrivexv2AudioProcessor::isDeadlineTimerRunning (DeadlineTimer timer) const noexcept
{
    return timerRunning[(size_t) timer].load() || timerRequested[(size_t) timer].load();
}

bool Qeltrivexv2AudioProcessor::hasPendingTimers() const noexcept
{
    for (int id = 0; id < numDeadlineTimers; ++id)
        if (isDeadlineTimerRunning ((DeadlineTimer) id))
            return true;
    return pendingSnapshotIndex.load() >= 0 || pendingSnapshotBank.load() >= 0;
}

void Qeltrivexv2AudioProcessor::runDueTimers (juce::uint32 nowMs)
{
    // Requested starts first, from this reading: none of them is due yet.
    for (int id = 0; id < numDeadlineTimers; ++id)
        if (timerRequested[(size_t) id].exchange (false, std::memory_order_acquire))
            startDeadlineTimerFrom ((DeadlineTimer) id, nowMs, timerRequestedMs[(size_t) id].load (std::memory_order_relaxed));

    for (int id = 0; id < numDeadlineTimers; ++id)
    {
        if (! timerRunning[(size_t) id].load())
            continue;

        const auto deadline = timerDeadlines[(size_t) id].load();
        if ((juce::int32) (nowMs - deadline) >= 0)
            timerCallback ((DeadlineTimer) id);
    }

    runLearnWindowDeadline (nowMs);
}

void Qeltrivexv2AudioProcessor::wakePump() noexcept
{
    // The work is stored before this exchange, and the pump's own exchange
    // clears the flag before it looks for work: whichever comes second sees
    // the other (the pump the work, or this the pump asleep). Only the first
    // wake after the pump fell asleep goes on.
    if (pumpAwake.exchange (true))
        return;

    if (isMessageThread())
        pump.startTimer (pumpIntervalMs);
    else if (pumpWake != nullptr)
        ::eventfd_write (pumpWake->fd, 1);
}

bool Qeltrivexv2AudioProcessor::hasDeadlineWork() const noexcept
{
    return hasPendingTimers() || isMidiLearnTimerRunning();
}

void Qeltrivexv2AudioProcessor::runPump()
{
    const auto nowMs = juce::Time::getMillisecondCounter();
    runDueTimers (nowMs);

    const int index = pendingSnapshotIndex.exchange (-1);
    const int bank = pendingSnapshotBank.exchange (-1);
    if (bank >= 0)
        changeSnapshot (bank, 1);
    if (index >= 0)
        changeSnapshot (index, 0);

    if ((displayViewers > 0 || engine->hasQueuedKeyboardEvents())
        && takeTick (lastEnginePublishMs, nowMs, QelTrivexv2_Engine_Main::publishIntervalMs))
        engine->publishToMessageThread();

    if (displayViewers > 0 && takeTick (lastDisplayTickMs, nowMs, QelModEng_Base::displayIntervalMs))
        engine->requestDisplays();

    publishDisplayValues();
    schedulePump (nowMs);
}

void Qeltrivexv2AudioProcessor::schedulePump (juce::uint32 nowMs)
{
    int interval = pumpIntervalMs;

    // Deadlines keep the pump awake at its 2 ms rate. Without them it sleeps
    // until new work wakes it, meanwhile ticking only for an editor's display
    // or for key notes waiting to be played in.
    if (pumpWake != nullptr && ! hasDeadlineWork())
    {
        pumpAwake.exchange (false);

        if (hasDeadlineWork())
        {
            pumpAwake = true;   // it came in meanwhile, perhaps with a wake
        }
        else
        {
            const int untilPublish = untilTick (lastEnginePublishMs, nowMs, QelTrivexv2_Engine_Main::publishIntervalMs);

            if (displayViewers > 0)
                interval = juce::jmin (untilPublish, untilTick (lastDisplayTickMs, nowMs, QelModEng_Base::displayIntervalMs));
            else if (engine->hasQueuedKeyboardEvents())
                interval = untilPublish;
            else
            {
                pump.stopTimer();
                return;
            }
        }
    }

    if (! pump.isTimerRunning() || pump.getTimerInterval() != interval)
        pump.startTimer (interval);
}

void Qeltrivexv2AudioProcessor::addDisplayViewer()
{
    ++displayViewers;
    wakePump();
}

void Qeltrivexv2AudioProcessor::removeDisplayViewer()
{
    displayViewers = juce::jmax (0, displayViewers - 1);
}

void Qeltrivexv2AudioProcessor::timerCallback (DeadlineTimer timer)
{
    // Not stopDeadlineTimer: a start requested since this one fell due still holds.
    timerRunning[(size_t) timer].store (false);

    switch (timer)
    {
        case DeadlineTimer::undoStep:
            undoManager.beginNewTransaction();
            break;

        case DeadlineTimer::keyNotes:
        {
            int note = 0;
            while (transposeNoteQueue.pop (note))
                setParamByIndex (ParamIndex::transpose, note >= 60 ? (float) juce::jmin (note - 60, 24) / 24.0f : 0.0f);
            while (snapshotNoteQueue.pop (note))
                setParamByIndex (ParamIndex::snapIndex, note >= 36 ? (float) juce::jmin (note - 36, SnapshotGeometry::perBank - 1) / (float) (SnapshotGeometry::perBank - 1) : 0.0f);
            break;
        }

        case DeadlineTimer::presetMark:
        {
            // A host may be saving the state (which reads the name) on a
            // thread of its own; the save holds the table lock.
            const juce::ScopedLock lock (parameterTableLock);
            const auto name = settings.presetName();
            if (! name.containsChar ('*'))
                settings.setPresetName (name + "*");
            break;
        }

        case DeadlineTimer::controllers:
        {
            ControllerEvent event;
            while (controllerQueue.pop (event))
            {
                const int index = parameterIndexForController (event.controller);
                if (index < 0 || index >= ParameterTables::numParameters)
                    continue;
                const auto proportion = (float) ((double) event.value * controllerValueToProportion);
                setParamByIndex (index, juce::jlimit (0.0f, 1.0f, proportion));
            }
            break;
        }

        case DeadlineTimer::count:
            break;
    }
}

void Qeltrivexv2AudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    parameterChangedAt (parameterTables.indexOf (parameterID), newValue);
}

void Qeltrivexv2AudioProcessor::parameterChangedAt (int index, float newValue)
{
    if (engine != nullptr)
        engine->engineParameterChanged (index, newValue);

    if (! restoringState.load())
    {
        const bool isIndex = index == ParamIndex::snapIndex;
        const bool isBank = index == ParamIndex::snapBank;

        if (isIndex || isBank)
        {
            const int value = (int) newValue;
            // The store and recall take the table lock and write 224 parameters
            // with undo: that belongs on the message thread, never the audio thread.
            if (! constructionFinished || isMessageThread())
            {
                changeSnapshot (value, isIndex ? 0 : 1);
            }
            else
            {
                (isIndex ? pendingSnapshotIndex : pendingSnapshotBank).store (juce::jmax (0, value));
                wakePump();
            }
        }
    }

    if (constructionFinished && ! restoringState.load())
    {
        // Every change restarts both. A host's automation on its audio thread
        // reads no clock for them: the pump restarts them from its own reading.
        if (isMessageThread())
        {
            const auto nowMs = juce::Time::getMillisecondCounter();
            startDeadlineTimerFrom (DeadlineTimer::presetMark, nowMs, 300);
            startDeadlineTimerFrom (DeadlineTimer::undoStep, nowMs, 60);
        }
        else
        {
            requestDeadlineTimer (DeadlineTimer::presetMark, 300);
            requestDeadlineTimer (DeadlineTimer::undoStep, 60);
        }
    }
}

void Qeltrivexv2AudioProcessor::handleNoteOn (juce::MidiKeyboardState*, int, int midiNoteNumber, float)
{
    if (transposeKeyNotes.contains (midiNoteNumber))
        transposeNoteQueue.push (midiNoteNumber);
    else if (snapshotKeyNotes.contains (midiNoteNumber))
        snapshotNoteQueue.push (midiNoteNumber);

    startDeadlineTimer (DeadlineTimer::keyNotes, 50);
}

void Qeltrivexv2AudioProcessor::handleNoteOff (juce::MidiKeyboardState*, int, int, float) {}

void Qeltrivexv2AudioProcessor::discardPendingSnapshotChanges() noexcept
{
    pendingSnapshotIndex.store (-1);
    pendingSnapshotBank.store (-1);
}

void Qeltrivexv2AudioProcessor::publishDisplayValues()
{
    for (size_t unit = 0; unit < 2; ++unit)
    {
        auto& d = modDisplayAtomics[unit];
        const auto serial = d.serial.load();
        if (serial == publishedDisplaySerial[unit])
            continue;
        publishedDisplaySerial[unit] = serial;

        auto& values = modDisplayValues[unit];
        values[0] = d.phase.load();
        values[1] = d.level.load();
        values[2] = d.step.load();
        if (d.holdOutputValid.load())
            values[3] = (double) d.holdOutput.load();
    }
}

//==============================================================================
int Qeltrivexv2AudioProcessor::outputMidiChannel() const noexcept
{
    return engine->getOutputChannel();
}

void Qeltrivexv2AudioProcessor::setOutputMidiChannel (int channel) noexcept
{
    engine->setOutputChannel (channel);
}

void Qeltrivexv2AudioProcessor::setUiStateProperty (const juce::Identifier& key, int value)
{
    const juce::ScopedLock lock (parameterTableLock);
    valueTreeState->state.setProperty (key, value, nullptr);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Qeltrivexv2AudioProcessor();
}
