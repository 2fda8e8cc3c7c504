#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <juce_core/juce_core.h>

struct SharedScaleState;

// The 24 scale rows. Entry i of a row (semitones above the root) is the
// semitone above the root that a note at that distance is moved to.
class QelRootScaleBase
{
public:
    static constexpr int numScales = 24;

    virtual ~QelRootScaleBase() = default;

    static const std::array<std::array<int, 12>, numScales> scaleRows;
    static const std::array<const char*, numScales> scaleNames;   // texts of the scale selector
};

// Fits SEQ1's notes to a root and a scale (named scale, named scale with the
// note first raised by the root, or a custom set of pitch classes) and
// publishes the settings to the instance's SharedScaleState.
//
// The maps the audio thread reads are each packed into one 64-bit atomic word
// (twelve 4-bit entries plus the root they were built for), so a reader always
// sees a whole map and an exchange never allocates. Writers (the setters, on
// whichever thread changed the parameter) are serialised by the shared state's
// lock, the one lock the audio thread may meet.
class QelRootScaleHandler : public QelRootScaleBase
{
public:
    explicit QelRootScaleHandler (std::shared_ptr<SharedScaleState> sharedState);
    ~QelRootScaleHandler() override;

    void setScaleMode (bool customScale);   // ParamIndex::scaleMode
    void setRoot (int newRoot);             // scaleRoot, clamped to 0..11
    void setRootShift (bool on);            // scaleRootShift
    void setScale (int newScale);           // scaleName, clamped to 0..23
    void setCustomNote (int pitchClass, bool on);  // customScaleButton (pitchClass)

    // Audio thread: lock- and allocation-free. The note is clamped to 0..127
    // first; the result is not clamped (the caller limits it).
    int quantiseNote (int note) const noexcept;

    void rebuildScaleMap();
    void rebuildCustomNoteMap();

    // "key_value" pairs of the pitch-class map joined by "_" (message thread).
    juce::String scaleMapToString() const;

    std::array<int, 12> getPitchClassMap() const noexcept;
    std::array<int, 12> getDegreeMap() const noexcept;
    std::array<int, 12> getCustomNoteMap() const noexcept;

    SharedScaleState& getSharedState() const noexcept { return *sharedState; }
    std::shared_ptr<SharedScaleState> getSharedStatePointer() const noexcept { return sharedState; }

private:
    friend struct EngineTestAccess;

    static uint64_t packMap (const std::array<int, 12>& map, int rootForMap) noexcept;
    static int mapEntry (uint64_t packed, int key) noexcept;
    static int mapRoot (uint64_t packed) noexcept;
    static std::array<int, 12> unpackMap (uint64_t packed) noexcept;

    std::atomic<int> root { 0 };
    std::atomic<int> scale { 0 };
    std::atomic<bool> customMode { false };
    std::atomic<bool> rootShift { false };
    std::atomic<uint64_t> pitchClassMap { 0 };   // key (root + i) % 12 -> (root + row[i]) % 12
    std::atomic<uint64_t> degreeMap { 0 };       // key i -> row[i]
    std::array<std::atomic<bool>, 12> customNoteOn;
    std::atomic<uint64_t> customNoteMap { 0 };
    std::shared_ptr<SharedScaleState> sharedState;

    JUCE_DECLARE_NON_COPYABLE (QelRootScaleHandler)
};
