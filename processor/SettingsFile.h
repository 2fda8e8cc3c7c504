#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// The settings file in the framework's properties XML (a PROPERTIES element
// with one VALUE element per key, name="..." val="..."), read through the
// state's guarded reader: only a regular file under maxBytes, valid UTF-8, no
// document type, bounded nesting, no processing instruction inside the root.
// The framework's binary forms are never read (nothing is inflated).
//
// A file that is there but refused gives no keys; it stays as it is until a
// save, which first moves it aside (".bad" beside it) so what the user had is
// never silently replaced.
class SettingsFile
{
public:
    explicit SettingsFile (juce::File location);

    // A real file is about 10 KB.
    static constexpr juce::int64 maxBytes = 1024 * 1024;

    enum class ReadOutcome { missing, read, refused };

    // Reads the file again; the keys are replaced by what it holds.
    ReadOutcome reload();

    // Takes the keys from the bytes of a settings file (refused: no keys).
    ReadOutcome readFrom (const juce::MemoryBlock& bytes);

    juce::String getValue (const juce::String& key) const;
    bool containsKey (const juce::String& key) const;
    void setValue (const juce::String& key, const juce::String& text);

    // Writes every key into a temporary file beside the target and renames it
    // over the target. A file the last read refused is moved aside first.
    bool save();

    const juce::File& getFile() const { return file; }

private:
    juce::File file;
    ReadOutcome outcome = ReadOutcome::missing;
    std::vector<std::pair<juce::String, juce::String>> entries;   // in file order
    std::map<juce::String, size_t> indexOfKey;
};
