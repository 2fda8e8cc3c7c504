#include "standalone/StandaloneSettingsCheck.h"
#include "processor/BoundedFileReader.h"
#include "processor/PropertiesDocument.h"
#include "processor/SettingsFile.h"
#include "processor/StateXmlFormat.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <string_view>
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

// The framework writes no CDATA section, and its parser keeps a blank one
// that the guarded parse drops: beside an element it is text its one-line
// writer dies on, in the file or in a value it parses.
bool holdsCdata (const char* begin, const char* end)
{
    constexpr std::string_view opening = "<![CDATA[";
    return std::search (begin, end, opening.begin(), opening.end()) != end;
}

// The keys the framework writes every session, or may (the last state file),
// and the most each may take as it writes them.
const std::map<juce::String, PropertiesDocument::Size>& frameworkKeys()
{
    using PropertiesDocument::longestEntryBytes;

    // The state is "<length>.<base64>", whose characters the writer never escapes.
    static const std::map<juce::String, PropertiesDocument::Size> keys {
        { "filterState", { 64 + 16 + (largestStateBlockBytes * 8 + 5) / 6, 2 } },
        { "audioSetup", { deviceSetupRoomBytes, deviceSetupRoomTags } },
        { "shouldMuteInput", { longestEntryBytes (15, 16), 2 } },
        { "windowX", { longestEntryBytes (7, 16), 2 } },
        { "windowY", { longestEntryBytes (7, 16), 2 } },
        { "lastStateFile", { longestEntryBytes (13, PATH_MAX), 2 } },
    };
    return keys;
}

// The VALUE element the framework writes for a key (an XML value as an element).
std::unique_ptr<juce::XmlElement> valueElement (const PropertiesDocument::Value& value)
{
    auto element = std::make_unique<juce::XmlElement> ("VALUE");
    element->setAttribute ("name", value.key);
    if (looksLikeMarkup (value.text))
        if (auto parsed = parseValue (value.text))
        {
            element->addChildElement (parsed.release());
            return element;
        }
    element->setAttribute ("val", value.text);
    return element;
}

// The device setup's channel masks as the framework reads them at start.
bool channelMasksFit (const juce::String& value)
{
    const auto setup = looksLikeMarkup (value) ? parseValue (value) : nullptr;
    if (setup == nullptr)
        return true; // the framework restores no device setup

    for (const auto* name : { "audioDeviceInChans", "audioDeviceOutChans" })
        if (setup->getStringAttribute (name).length() > maxChannelMaskDigits)
            return false;
    return true;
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
    if (std::count (begin, begin + bytes.getSize(), '<') > maxTags || holdsCdata (begin, begin + bytes.getSize()))
        return Verdict::refused;

    const auto root = PropertiesDocument::parse (bytes, maxDepth);
    if (root == nullptr)
        return Verdict::refused;

    // Each value as the framework takes it from the file. One that is markup,
    // a replaced duplicate too, must be one the guarded parser takes.
    const auto values = PropertiesDocument::readValues (*root, [] (const juce::String& value) {
        const auto* text = value.toRawUTF8();
        return ! looksLikeMarkup (value)
               || (! holdsCdata (text, text + value.getNumBytesAsUTF8()) && parseValue (value) != nullptr);
    });
    if (! values)
        return Verdict::refused;

    for (const auto& value : *values)
    {
        if (value.key.getNumBytesAsUTF8() > (size_t) maxKeyBytes)
            return Verdict::refused;
        if (value.key == "audioSetup" && ! channelMasksFit (value.text))
            return Verdict::refused;
        // The framework makes a file of it, tidying each "/./" with a walk
        // along the rest; no longer path names a file.
        if (value.key == "lastStateFile" && value.text.getNumBytesAsUTF8() > (size_t) PATH_MAX)
            return Verdict::refused;
    }

    // The file as the framework writes it back stays within the bounds: its
    // other keys as they are, its own at their longest (or as they are, when
    // longer: a session may keep them).
    return PropertiesDocument::leavesRoomToWriteBack (*values, frameworkKeys(), { maxBytes, maxTags }, valueElement)
               ? Verdict::accepted
               : Verdict::refused;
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
