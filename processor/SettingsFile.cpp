#include "processor/SettingsFile.h"
#include "processor/BoundedFileReader.h"
#include "processor/StateXmlFormat.h"
#include "processor/Utf8Text.h"


namespace
{
// PROPERTIES > VALUE, and the XML value the framework may nest inside one.
constexpr int maxSettingsDepth = 8;
} // namespace

SettingsFile::SettingsFile (juce::File location)
    : file (std::move (location))
{
}

SettingsFile::ReadOutcome SettingsFile::reload()
{
    entries.clear();
    indexOfKey.clear();

    juce::MemoryBlock bytes;
    const auto read = BoundedFileReader::read (file, maxBytes, bytes);

    if (read == BoundedFileReader::Outcome::missing || (read == BoundedFileReader::Outcome::ok && bytes.isEmpty()))
        return outcome = ReadOutcome::missing;

    if (read != BoundedFileReader::Outcome::ok)
        return outcome = ReadOutcome::refused;

    return outcome = readFrom (bytes);
}

SettingsFile::ReadOutcome SettingsFile::readFrom (const juce::MemoryBlock& bytes)
{
    entries.clear();
    indexOfKey.clear();

    if (bytes.isEmpty())
        return ReadOutcome::missing;
    if (bytes.getSize() > (size_t) maxBytes)
        return ReadOutcome::refused;

    // Anything that is not UTF-8 text (the framework's "PROP" and "CPRP"
    // binary forms among them) fails here or in the parser, before anything
    // would be inflated.
    const auto text = Utf8Text::read (bytes.getData(), bytes.getSize(), Utf8Text::ByteOrderMark::drop);
    if (! text)
        return ReadOutcome::refused;

    const auto root = StateXmlFormat::parseDocument (*text, maxSettingsDepth);
    if (root == nullptr || ! root->hasTagName ("PROPERTIES"))
        return ReadOutcome::refused;

    // One pass over the children and a map: linear in the number of keys
    // (the framework's own property set is quadratic). A later duplicate wins.
    for (auto* value : root->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = value->getStringAttribute ("name");
        if (name.isNotEmpty())
            setValue (name, value->getStringAttribute ("val"));
    }

    return ReadOutcome::read;
}

juce::String SettingsFile::getValue (const juce::String& key) const
{
    const auto found = indexOfKey.find (key);
    return found != indexOfKey.end() ? entries[found->second].second : juce::String();
}

bool SettingsFile::containsKey (const juce::String& key) const
{
    return indexOfKey.count (key) != 0;
}

void SettingsFile::setValue (const juce::String& key, const juce::String& text)
{
    const auto [position, added] = indexOfKey.emplace (key, entries.size());
    if (added)
        entries.emplace_back (key, text);
    else
        entries[position->second].second = text;
}

bool SettingsFile::save()
{
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    juce::XmlElement root ("PROPERTIES");
    for (const auto& [key, text] : entries)
    {
        auto* value = root.createNewChildElement ("VALUE");
        value->setAttribute ("name", key);
        value->setAttribute ("val", text);
    }

    juce::TemporaryFile scratch (file);
    if (! root.writeTo (scratch.getFile()))
        return false;

    if (outcome == ReadOutcome::refused && file.exists())
    {
        // What the user had stays beside the new file.
        const auto aside = file.getSiblingFile (file.getFileName() + ".bad").getNonexistentSibling (false);
        if (! file.moveFileTo (aside))
            return false;
        outcome = ReadOutcome::read;
    }

    return scratch.overwriteTargetFileWithTemporary();
}
