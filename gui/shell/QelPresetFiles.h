#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <limits>
#include <vector>

// Preset files: a zip archive "<name>.zip" holding one deflate entry
// "<name>.qelpreset" with the state XML document. Reading takes the archive's
// first entry whatever its name. Also the folder scan's ordering rule.
//
// Nothing here shows a message; failures come back as a juce::Result whose
// text says why in a few words, for the caller's alert.
namespace QelPresetFiles
{
// Largest state document read from a preset or the clipboard (16 MiB); a
// real state is well under 1 MiB.
constexpr int maxStateTextBytes = 16 * 1024 * 1024;
// Largest archive file opened: the largest state stored plus room for the
// zip headers.
constexpr juce::int64 maxArchiveBytes = maxStateTextBytes + 1024 * 1024;

// The archive in memory: one entry of the text (UTF-8), deflate level 1.
juce::MemoryBlock buildArchive (const juce::String& entryName, const juce::String& documentText);

// Opens the stream an archive is written into.
using OutputOpener = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;

// The temporary file a file is first written to, beside it (hidden when
// asked): named as the framework names it ("<name>_temp<8 hex digits>.<ext>"),
// but shorter when that would pass the longest file name a file system takes,
// so that a target whose name is near that length can be written too.
juce::File scratchFileBeside (const juce::File& target, bool hidden);

// Writes the archive into a hidden temporary file beside the target, checks
// the write, and only then moves it over the target: a failed save leaves the
// old file as it was. Missing parent folders are created.
juce::Result writeArchive (const juce::File& target, const juce::String& entryName,
                           const juce::String& documentText, const OutputOpener& openOutput);

// The text of the archive's first entry: refused when the path is not a
// regular file, the file is over maxArchiveBytes or not a readable zip archive, has no entry, or the entry is over maxStateTextBytes
// (by its header or by what it really inflates to) or not UTF-8.
juce::Result readFirstEntryText (const juce::File& archive, juce::String& text);

// The same for an archive already in memory.
juce::Result readArchiveText (const juce::MemoryBlock& archiveBytes, juce::String& text);

// Parses state text: a document whose root tag is stateType ignoring case
// (guarded parsing, see StateXmlFormat::parseDocument). Null when refused.
std::unique_ptr<juce::XmlElement> parseStateDocument (const juce::String& text, const juce::String& stateType);

// Sorts by full path in code-point order (upper case before lower case).
void sortByFullPath (juce::Array<juce::File>& files);

// What a preset menu lists of a folder: every sub-folder at any depth (hidden
// folders left out), each with the matching files directly inside it (hidden
// files included), then the matching files of the folder itself (hidden files
// left out). Folders and files are sorted by full path.
struct FolderScan
{
    struct SubFolder
    {
        juce::File folder;
        juce::Array<juce::File> files;
    };

    std::vector<SubFolder> subFolders;
    juce::Array<juce::File> files;
};

struct FolderScanOptions
{
    juce::String wildcard;                                  // file names to list ("*.zip")
    int maxDepth = std::numeric_limits<int>::max();         // sub-folder levels below the root
    int maxFiles = std::numeric_limits<int>::max();         // the scan stops once this many are listed
    bool ignoreCase = false;                                // in matching the wildcard and in sorting
};

// Scans an existing directory given by an absolute path; anything else lists
// nothing. Only regular files are listed (no pipes, devices or sockets), and
// only files and folders whose names are text (strict UTF-8): no other name
// could be written into a state or preset and read back as the same name, so
// such a file, or a folder with all below it, is not offered. Symbolic links
// to folders are followed, but a folder whose real path was already entered
// is listed without being entered again, so a link loop ends.
FolderScan scanFolder (const juce::File& root, const FolderScanOptions& options);
} // namespace QelPresetFiles
