// The host-state reader: whatever bytes a host hands back as the saved state.
// Whatever the direct text reader takes is also read by the framework's
// parser, and both readings must agree. A block that is taken must save
// again; a block that is refused must leave the state as it was.
#include "FuzzEntryPoints.h"
#include "FuzzProcessor.h"
#include "SameStateContent.h"
#include "processor/StateXmlFormat.h"

#include <cstring>
#include <vector>

namespace
{
// Counts every change made to the snapshot tree, in place or by replacing it.
struct TreeChangeCounter : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++changes; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++changes; }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { ++changes; }
    void valueTreeParentChanged (juce::ValueTree&) override { ++changes; }
    void valueTreeRedirected (juce::ValueTree&) override { ++changes; }

    long changes = 0;
};

TreeChangeCounter& treeChanges()
{
    static TreeChangeCounter counter;
    return counter;
}

// Everything a restore writes, read without saving the whole state (a full
// save writes about 1.5 MB of text, far more than a refused block costs).
struct StateFingerprint
{
    explicit StateFingerprint (Qeltrivexv2AudioProcessor& p)
        : presetName (p.settings.presetName()),
          presetPath (p.settings.lastPresetFolder()),
          windowMode (p.settings.windowMode()),
          midiChannel (p.outputMidiChannel()),
          slot (p.currentSnapshotSlot),
          snapshotTree (p.snapshotTree),
          treeChangeCount (treeChanges().changes)
    {
        for (int i = 0; i < ParameterTables::numParameters; ++i)
            parameters.push_back (p.normalisedParameterValue (i));

        const auto& state = p.valueTreeState->state;
        for (auto& key : p.uiStateKeys)
            properties.add (state.getProperty (key));
        properties.add (state.getProperty ("scalelock"));
    }

    bool operator== (const StateFingerprint& other) const
    {
        return presetName == other.presetName && presetPath == other.presetPath
               && windowMode == other.windowMode && midiChannel == other.midiChannel && slot == other.slot
               && snapshotTree == other.snapshotTree && treeChangeCount == other.treeChangeCount
               && properties == other.properties
               && std::memcmp (parameters.data(), other.parameters.data(), parameters.size() * sizeof (float)) == 0;
    }

    juce::String presetName, presetPath;
    bool windowMode;
    int midiChannel, slot;
    juce::ValueTree snapshotTree;   // the same tree object, not an equal copy
    long treeChangeCount;
    std::vector<float> parameters;
    juce::Array<juce::var> properties;
};

// The state saves: the check every taken block goes through.
void checkStateSaves (Qeltrivexv2AudioProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    if (saved.getSize() < 9)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto& processor = FuzzProcessor::get();
    processor.snapshotTree.addListener (&treeChanges());

    // Refused blocks skip the save below; the state they leave must then be
    // one that saves.
    checkStateSaves (processor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = FuzzProcessor::get();
    const int sizeInBytes = (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max());
    if (! directReadingAgrees (StateXmlFormat::hostBlockText (data, sizeInBytes)))
        __builtin_trap();

    const StateFingerprint before (processor);

    if (processor.restoreHostBlock (data, sizeInBytes))
    {
        checkStateSaves (processor);
        return 0;
    }

    // Refused: nothing may have changed, so the state still saves as it did.
    if (! (StateFingerprint (processor) == before))
        __builtin_trap();
    return 0;
}
