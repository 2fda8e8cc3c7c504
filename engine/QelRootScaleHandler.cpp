/*
 * Moves notes to the pitches that a scale or a set of chosen pitch classes allows. The setters
 * store one setting and, where it shapes a map, rebuild that map from the current settings, pack
 * it into a single word and pass the plain map to the shared state. quantiseNote picks one of the
 * three packed maps by the two mode flags and works from that one word. Setters and rebuilds take
 * the same lock, which has to be re-entrant because a setter calls its rebuild while holding it.
 */
#include "engine/QelRootScaleHandler.h"
#include "engine/SharedScaleState.h"

const std::array<std::array<int, 12>, QelRootScaleBase::numScales> QelRootScaleBase::scaleRows {{
    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },   // Chromatic
    { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 },    // Major
    { 0, 0, 1, 1, 4, 5, 5, 7, 7, 8, 8, 11 },    // Double Major
    { 0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 10, 10 },   // Natural Minor
    { 0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 11, 11 },   // Harmonic Minor
    { 0, 0, 2, 3, 3, 5, 5, 7, 7, 9, 11, 11 },   // Melodic Minor
    { 0, 0, 2, 3, 3, 5, 5, 7, 7, 9, 10, 10 },   // Dorian
    { 0, 1, 1, 3, 3, 5, 5, 7, 8, 8, 10, 10 },   // Phrygian
    { 0, 0, 2, 2, 4, 4, 6, 7, 7, 9, 9, 11 },    // Lydian
    { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 10, 10 },   // Mixolydian
    { 0, 0, 2, 2, 4, 4, 4, 7, 7, 9, 9, 9 },     // Major Pentatonic
    { 0, 0, 0, 3, 3, 5, 5, 7, 7, 7, 10, 10 },   // Minor Pentatonic
    { 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10 },   // Wholetone
    { 0, 1, 1, 3, 3, 4, 6, 6, 8, 8, 10, 10 },   // Altered
    { 0, 0, 0, 3, 3, 5, 6, 7, 7, 7, 10, 10 },   // Blues
    { 0, 1, 1, 4, 4, 5, 5, 7, 8, 8, 11, 11 },   // Flamenco
    { 0, 1, 1, 1, 4, 4, 6, 6, 7, 7, 10, 10 },   // Tritone
    { 0, 0, 2, 3, 3, 6, 6, 7, 8, 8, 10, 10 },   // Gipsy
    { 0, 1, 1, 5, 5, 5, 7, 7, 8, 8, 10, 10 },   // Insen
    { 0, 1, 1, 1, 5, 5, 6, 6, 6, 10, 10, 10 },  // Iwato
    { 0, 0, 4, 4, 4, 5, 5, 7, 7, 7, 11, 11 },   // Ryukyu
    { 0, 0, 2, 3, 3, 5, 6, 6, 8, 9, 9, 11 },    // Octatonic w-h
    { 0, 1, 3, 3, 4, 6, 6, 7, 7, 9, 10, 10 },   // Octatonic h-w
    { 0, 0, 2, 2, 4, 5, 6, 7, 7, 9, 9, 11 },    // Ichikosucho
}};

const std::array<const char*, QelRootScaleBase::numScales> QelRootScaleBase::scaleNames {{
    "Chromatic", "Major", "Double Major", "Natural Minor", "Harmonic Minor", "Melodic Minor",
    "Dorian", "Phrygian", "Lydian", "Mixolydian", "Major Pentatonic", "Minor Pentatonic",
    "Wholetone", "Altered", "Blues", "Flamenco", "Tritone", "Gipsy", "Insen", "Iwato",
    "Ryukyu", "Octatonic w-h", "Octatonic h-w", "Ichikosucho"
}};

uint64_t QelRootScaleHandler::packMap (const std::array<int, 12>& map, int rootForMap) noexcept
{
    uint64_t packed = 0;
    // Key i takes bits 4i to 4i + 3, so key 10 sits in bits 40 to 43, and the root lies above them
    // in bits 48 to 51. Entries 0 to 11 fit in four bits; the mask stops a larger one from
    // spilling into its neighbour.
    for (int i = 0; i < 12; ++i)
        packed |= (uint64_t) (map[(size_t) i] & 0xf) << (4 * i);
    packed |= (uint64_t) (rootForMap & 0xf) << 48;
    return packed;
}

int QelRootScaleHandler::mapEntry (uint64_t packed, int key) noexcept
{
    return (int) ((packed >> (4 * key)) & 0xf);
}

int QelRootScaleHandler::mapRoot (uint64_t packed) noexcept
{
    return (int) ((packed >> 48) & 0xf);
}

std::array<int, 12> QelRootScaleHandler::unpackMap (uint64_t packed) noexcept
{
    std::array<int, 12> m {};
    for (int i = 0; i < 12; ++i)
        m[(size_t) i] = mapEntry (packed, i);
    return m;
}

QelRootScaleHandler::QelRootScaleHandler (std::shared_ptr<SharedScaleState> state)
    : sharedState (state != nullptr ? std::move (state) : std::make_shared<SharedScaleState>())
{
    for (auto& on : customNoteOn)
        on.store (true);

    // With identity maps and root 0, a note within 0 to 127 comes out unchanged in each mode until
    // a setter rebuilds a map.
    const auto identity = identityPitchMap();
    pitchClassMap.store (packMap (identity, 0));
    degreeMap.store (packMap (identity, 0));
    customNoteMap.store (packMap (identity, 0));
}

QelRootScaleHandler::~QelRootScaleHandler() = default;

void QelRootScaleHandler::setScaleMode (bool customScale)
{
    customMode.store (customScale);
    const juce::ScopedLock sl (sharedState->stateLock);
    sharedState->scaleMode.store (customScale ? 1 : 0);
    sharedState->changed.store (true);
}

void QelRootScaleHandler::setRoot (int newRoot)
{
    // Held over the store and the rebuild, so the map published last is built from the latest root
    // and scale.
    const juce::ScopedLock sl (sharedState->stateLock);
    root.store (juce::jlimit (0, 11, newRoot));
    rebuildScaleMap();
}

void QelRootScaleHandler::setRootShift (bool on)
{
    rootShift.store (on);
    const juce::ScopedLock sl (sharedState->stateLock);
    sharedState->rootShiftOn.store (on);
    sharedState->changed.store (true);
}

void QelRootScaleHandler::setScale (int newScale)
{
    const juce::ScopedLock sl (sharedState->stateLock);
    scale.store (juce::jlimit (0, numScales - 1, newScale));
    rebuildScaleMap();
}

void QelRootScaleHandler::setCustomNote (int pitchClass, bool on)
{
    if (pitchClass < 0 || pitchClass > 11)
        return;

    const juce::ScopedLock sl (sharedState->stateLock);
    customNoteOn[(size_t) pitchClass].store (on);
    rebuildCustomNoteMap();
}

void QelRootScaleHandler::rebuildScaleMap()
{
    // The shared lock serialises concurrent rebuilds from different threads.
    const juce::ScopedLock sl (sharedState->stateLock);

    const int r = juce::jlimit (0, 11, root.load());
    const auto& row = scaleRows[(size_t) juce::jlimit (0, numScales - 1, scale.load())];

    std::array<int, 12> pitchClasses {}, degrees {};
    for (int i = 0; i < 12; ++i)
    {
        // Root 2 with Major: i = 1 has row value 0, so key 3 maps to 2. For i = 11 the key wraps
        // to 1 and the value (2 + 11) % 12 is 1.
        pitchClasses[(size_t) ((r + i) % 12)] = (r + row[(size_t) i]) % 12;
        degrees[(size_t) i] = row[(size_t) i];
    }

    // Each word carries the root it was built for, so a note read between the two stores still
    // uses a map with its matching root.
    pitchClassMap.store (packMap (pitchClasses, r));
    degreeMap.store (packMap (degrees, r));

    sharedState->rootNote.store (r);
    sharedState->changed.store (true);
    sharedState->setNormalScaleMap (pitchClasses);
}

void QelRootScaleHandler::rebuildCustomNoteMap()
{
    const juce::ScopedLock sl (sharedState->stateLock);

    bool anyOn = false;
    for (auto& on : customNoteOn)
        anyOn = anyOn || on.load();

    std::array<int, 12> map = identityPitchMap();

    // With no class enabled there is no target to search for, and the identity map lets notes pass
    // unchanged.
    if (anyOn)
    {
        for (int i = 0; i < 12; ++i)
        {
            if (customNoteOn[(size_t) i].load())
                continue;

            // Nearest enabled class, the upper neighbour first, wrapping round the octave.
            for (int d = 1; d <= 6; ++d)
            {
                // Six steps each way reach the whole octave. With 0 and 4 enabled, class 2 finds 3
                // and 1 off, then takes 4 before 0 is looked at.
                const int up = (i + d) % 12;
                const int down = (i - d + 12) % 12;

                if (customNoteOn[(size_t) up].load())   { map[(size_t) i] = up; break; }
                if (customNoteOn[(size_t) down].load()) { map[(size_t) i] = down; break; }
            }
        }
    }

    customNoteMap.store (packMap (map, 0));
    sharedState->setCustomScaleMap (map);
}

int QelRootScaleHandler::quantiseNote (int note) const noexcept
{
    note = juce::jlimit (0, 127, note);

    if (customMode.load (std::memory_order_relaxed))
    {
        const uint64_t map = customNoteMap.load (std::memory_order_acquire);
        const int pc = note % 12;
        // The octave stays that of the note: if class 11 maps to 0, note 71 becomes 60.
        return note - pc + mapEntry (map, pc);
    }

    if (rootShift.load (std::memory_order_relaxed))
    {
        const uint64_t map = pitchClassMap.load (std::memory_order_acquire);
        // Root 2, Major, note 61: s = 63 and pc = 3, whose entry is 2, so the result is 62.
        const int s = mapRoot (map) + note;
        const int pc = s % 12;
        return s - pc + (mapEntry (map, pc) % 12);
    }

    const uint64_t map = degreeMap.load (std::memory_order_acquire);
    // Root 2, Major, note 60: d = 58 and pc = 10, whose entry is 9, so the result is 59. Division
    // truncates toward zero, so root 5 with note 3 gives pc = -2 and the result 3 + 2 + 0 = 5, the
    // root.
    const int d = note - mapRoot (map);
    const int pc = d - 12 * (d / 12);                   // negative below the root
    const int v = pc >= 0 ? mapEntry (map, pc) : 0;     // no entry below the root
    return note - pc + (v % 12);
}

juce::String QelRootScaleHandler::scaleMapToString() const
{
    // A single load, so the text shows one whole map even if a setter runs meanwhile.
    const auto map = unpackMap (pitchClassMap.load());
    juce::String text;

    for (int k = 0; k < 12; ++k)
    {
        if (k > 0)
            text << "_";
        text << k << "_" << map[(size_t) k];
    }

    return text;
}

std::array<int, 12> QelRootScaleHandler::getPitchClassMap() const noexcept  { return unpackMap (pitchClassMap.load()); }
std::array<int, 12> QelRootScaleHandler::getDegreeMap() const noexcept      { return unpackMap (degreeMap.load()); }
std::array<int, 12> QelRootScaleHandler::getCustomNoteMap() const noexcept  { return unpackMap (customNoteMap.load()); }
