#include "standalone/StandaloneSettingsCheck.h"
#include "processor/BoundedFileReader.h"
#include "processor/SettingsFile.h"
#include "processor/StateXmlFormat.h"
#include "processor/Utf8Text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <sys/stat.h>

namespace StandaloneSettingsCheck
{
namespace
{
bool startsWith (const juce::MemoryBlock& bytes, const char* magic)
{
    return bytes.getSize() >= 4 && std::memcmp (bytes.getData(), magic, 4) == 0;
}

// A value the framework parses as XML (it tries every value when it saves,
// and the device setup when it starts) must be one the guarded parser takes,
// two levels down (it writes it inside PROPERTIES > VALUE). Text that does
// not start with markup its parser gives up on at once: it stays text.
bool looksLikeMarkup (const juce::String& value)
{
    return value.trimStart().startsWithChar ('<');
}

std::unique_ptr<juce::XmlElement> parseValue (const juce::String& value)
{
    return StateXmlFormat::parseDocument (value, maxDepth - 2);
}

// The keys the framework writes every session, or may (the last state file),
// and the most each may take as it writes them.
struct Room
{
    juce::int64 bytes;
    int tags;
};

// A key's VALUE element at its longest: line break, indentation and every
// byte of the key and value escaped (at most six bytes each, "&quot;").
constexpr juce::int64 longestEntryBytes (size_t keyBytes, juce::int64 valueBytes)
{
    return 64 + 6 * ((juce::int64) keyBytes + valueBytes);
}

const std::map<juce::String, Room>& frameworkKeys()
{
    // The state is "<length>.<base64>", whose characters the writer never escapes.
    static const std::map<juce::String, Room> keys {
        { "filterState", { 64 + 16 + (largestStateBlockBytes * 8 + 5) / 6, 2 } },
        { "audioSetup", { deviceSetupRoomBytes, deviceSetupRoomTags } },
        { "shouldMuteInput", { longestEntryBytes (15, 16), 2 } },
        { "windowX", { longestEntryBytes (7, 16), 2 } },
        { "windowY", { longestEntryBytes (7, 16), 2 } },
        { "lastStateFile", { longestEntryBytes (13, PATH_MAX), 2 } },
    };
    return keys;
}

struct Written
{
    juce::int64 bytes = 0;
    juce::int64 tags = 0;
};

// A PROPERTIES document as the framework writes it.
Written written (const juce::XmlElement& root)
{
    const auto text = root.toString();
    const auto* utf8 = text.toRawUTF8();
    const auto bytes = text.getNumBytesAsUTF8();
    return { (juce::int64) bytes, (juce::int64) std::count (utf8, utf8 + bytes, '<') };
}

// The VALUE element the framework writes for a key (an XML value as an element).
void appendValue (juce::XmlElement& root, const juce::String& name, const juce::String& value)
{
    auto* element = root.createNewChildElement ("VALUE");
    element->setAttribute ("name", name);
    if (looksLikeMarkup (value))
        if (auto parsed = parseValue (value))
        {
            element->addChildElement (parsed.release());
            return;
        }
    element->setAttribute ("val", value);
}

// The file as the framework writes it back stays within the bounds: its
// other keys as they are, its own at their longest (or as they are, when
// longer: a session may keep them).
bool leavesRoomToWriteBack (const std::vector<std::pair<juce::String, juce::String>>& values)
{
    const auto empty = written (juce::XmlElement ("PROPERTIES"));

    juce::XmlElement others ("PROPERTIES");
    Written reserved;
    std::map<juce::String, bool> present;

    for (const auto& [name, value] : values)
    {
        const auto room = frameworkKeys().find (name);
        if (room == frameworkKeys().end())
        {
            appendValue (others, name, value);
            continue;
        }

        juce::XmlElement alone ("PROPERTIES");
        appendValue (alone, name, value);
        const auto own = written (alone);
        reserved.bytes += juce::jmax (room->second.bytes, own.bytes - empty.bytes);
        reserved.tags += juce::jmax ((juce::int64) room->second.tags, own.tags - empty.tags);
        present[name] = true;
    }

    for (const auto& [name, room] : frameworkKeys())
        if (present.count (name) == 0)
        {
            reserved.bytes += room.bytes;
            reserved.tags += room.tags;
        }

    const auto rest = written (others);
    return rest.bytes + reserved.bytes <= maxBytes && rest.tags + reserved.tags <= maxTags;
}

// The framework allocates as many bytes as the number before the dot says
// (a negative one ends the program, a large one takes that much memory) and
// fills them from the base64 text after it; what it wrote itself names no
// more than that text holds.
bool lengthPrefixFits (const juce::String& value)
{
    const auto dot = value.indexOfChar ('.');
    if (dot < 0)
        return true; // the framework restores nothing

    const auto declared = (juce::int64) value.substring (0, dot).getIntValue();
    const auto base64Chars = (juce::int64) (value.length() - dot - 1);
    return declared >= 0 && declared * 8 <= base64Chars * 6;
}
} // namespace

Verdict check (const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        return Verdict::missing;
    if ((juce::int64) bytes.getSize() > maxBytes)
        return Verdict::refused;

    // The framework reads these before trying XML, and inflates the
    // compressed one without a limit.
    if (startsWith (bytes, "PROP") || startsWith (bytes, "CPRP"))
        return Verdict::refused;

    const auto* begin = static_cast<const char*> (bytes.getData());
    if (std::count (begin, begin + bytes.getSize(), '<') > maxTags)
        return Verdict::refused;

    const auto text = Utf8Text::read (bytes.getData(), bytes.getSize(), Utf8Text::ByteOrderMark::drop);
    if (! text)
        return Verdict::refused;

    const auto root = StateXmlFormat::parseDocument (*text, maxDepth);
    if (root == nullptr || ! root->hasTagName ("PROPERTIES"))
        return Verdict::refused;

    // Each value as the framework takes it from the file; a later duplicate
    // key replaces an earlier one there too, in the first one's place.
    std::vector<std::pair<juce::String, juce::String>> values;
    std::map<juce::String, size_t> indexOfName;
    for (auto* element : root->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = element->getStringAttribute ("name");
        if (name.isEmpty())
            continue;

        const auto* child = element->getFirstChildElement();
        const auto value = child != nullptr
                               ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                               : element->getStringAttribute ("val");

        if (looksLikeMarkup (value) && parseValue (value) == nullptr)
            return Verdict::refused;

        const auto [position, added] = indexOfName.emplace (name, values.size());
        if (added)
            values.emplace_back (name, value);
        else
            values[position->second].second = value;
    }

    const auto state = indexOfName.find ("filterState");
    if (state != indexOfName.end() && ! lengthPrefixFits (values[state->second].second))
        return Verdict::refused;

    return leavesRoomToWriteBack (values) ? Verdict::accepted : Verdict::refused;
}

Verdict checkFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    const auto read = BoundedFileReader::read (file, maxBytes, bytes);

    if (read == BoundedFileReader::Outcome::missing)
        return Verdict::missing;
    if (read != BoundedFileReader::Outcome::ok)
        return Verdict::refused;
    return check (bytes);
}

Preparation prepare (const juce::File& file)
{
    Preparation preparation;
    preparation.frameworkFile = file;

    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode))
    {
        // The framework reads and writes the file at the end of the link; one
        // that loops, leads into a missing folder or to anything the check
        // refuses is the user's, and is left as it is.
        const auto target = SettingsFile::endOfLinks (file);
        preparation.verdict = target ? checkFile (*target) : Verdict::refused;

        if (target && preparation.verdict != Verdict::refused && target->getParentDirectory().isDirectory())
        {
            preparation.frameworkFile = *target;
            return preparation;
        }

        preparation.verdict = Verdict::refused;
        preparation.frameworkMayReadPath = false;
        preparation.linkLeftAlone = true;
        return preparation;
    }

    preparation.verdict = checkFile (file);

    if (preparation.verdict != Verdict::refused)
        return preparation;

    // As the plug-in's own settings file: what the user had stays beside it.
    if (const auto aside = SettingsFile::setAside (file))
        preparation.setAsideTo = *aside;
    else
        preparation.frameworkMayReadPath = false;

    return preparation;
}
bool mayWrite (const juce::File& file, bool folderMayBeMade)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0)
        return S_ISREG (info.st_mode);

    if (errno != ENOENT)
        return false;

    if (::stat (file.getParentDirectory().getFullPathName().toRawUTF8(), &info) == 0)
        return S_ISDIR (info.st_mode);

    return errno == ENOENT && folderMayBeMade;
}
} // namespace StandaloneSettingsCheck
