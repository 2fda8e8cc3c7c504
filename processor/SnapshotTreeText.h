#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

// The snapshot tree (48 snapshots of 732 values) as the single-line XML text
// a saved state holds, kept per snapshot between saves. A host saves often
// (autosave, every project save, every undo point in some hosts) and most
// snapshots have not changed since the last save: only those that have are
// written anew.
//
// The cache listens to the tree handle it is given. A property change marks
// the snapshot it lies in; a snapshot added, removed or moved, or the handle
// pointed at another tree, marks them all. Marks are atomic: the tree may be
// changed on the message thread while a host saves on its own; appendText is
// called under the caller's lock and clears a mark before it writes the text,
// so a change during the writing is written next time.
class SnapshotTreeText : private juce::ValueTree::Listener
{
public:
    explicit SnapshotTreeText (juce::ValueTree& treeToFollow);
    ~SnapshotTreeText() override;

    // Appends the tree's text: the same bytes as StateXmlFormat::treeToXml
    // gives for it, written on one line.
    void appendText (juce::MemoryOutputStream& out);

private:
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override      { markAll(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { markAll(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override      { markAll(); }
    void valueTreeRedirected (juce::ValueTree&) override                        { markAll(); }

    void markAll() noexcept { generation.fetch_add (1); }

    // Snapshots past this many (a tree holds 48) are written anew every time.
    static constexpr int maxMarkedChildren = 64;

    juce::ValueTree& tree;
    std::atomic<juce::uint64> generation { 1 };
    std::array<std::atomic<bool>, maxMarkedChildren> changedChildren {};

    juce::uint64 cachedGeneration = 0;        // 0: nothing cached
    std::vector<std::string> childTexts;
    // Buffers kept for the writing of one snapshot, so a save does not
    // allocate a fresh pair for each of them.
    juce::MemoryOutputStream binaryScratch { 1 << 16 }, textScratch { 1 << 16 };

    JUCE_DECLARE_NON_COPYABLE (SnapshotTreeText)
};
