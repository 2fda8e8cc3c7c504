/*
 * Stores a preset as a zip archive whose first entry is the state document, reads it back, and
 * lists the presets in a folder tree. Writing builds the whole archive in memory, puts it into a
 * scratch file and then swaps that over the target, so a failure before the swap leaves the old
 * preset as it was. Reading runs from readFirstEntryText through readArchiveText, with size limits
 * on both the packed and the unpacked bytes, and the resulting text can go on to
 * parseStateDocument. scanFolder is independent of both and caps its depth and its number of
 * files. The functions share no state between calls.
 */
#include "gui/shell/QelPresetFiles.h"
#include "processor/BoundedFileReader.h"
#include "processor/StateXmlFormat.h"
#include "processor/Utf8Text.h"

#include <filesystem>
#include <set>

namespace QelPresetFiles
{
juce::MemoryBlock buildArchive (const juce::String& entryName, const juce::String& documentText)
{
    // The builder takes ownership of the stream, which keeps its own copy of the text. The byte
    // count leaves out the terminating zero, and 1 is the fastest compression level.
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (documentText.toRawUTF8(), documentText.getNumBytesAsUTF8(), true),
                      1, entryName, juce::Time::getCurrentTime());

    juce::MemoryOutputStream archive;
    builder.writeToStream (archive, nullptr);
    return archive.getMemoryBlock();
}

juce::File scratchFileBeside (const juce::File& target, bool hidden)
{
    // NAME_MAX of the common file systems, with room for the number that
    // getNonexistentChildFile may add.
    constexpr size_t longestName = 255 - 8;

    const juce::String prefix (hidden ? "." : "");
    // The random part keeps two saves of the same preset from picking the same scratch name.
    const auto tag = "_temp" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    auto stem = prefix + target.getFileNameWithoutExtension() + tag;
    auto extension = target.getFileExtension();

    // Lengths count in UTF-8 bytes, not characters. A hidden scratch file for a 240-byte stem with
    // ".zip" could need 1 + 240 + 13 + 4 = 258 bytes, over the limit of 247, so the target's stem
    // is dropped and at most 18 remain. An extension that is too long by itself is dropped as
    // well.
    if (stem.getNumBytesAsUTF8() + extension.getNumBytesAsUTF8() > longestName)
    {
        stem = prefix + tag;
        if (stem.getNumBytesAsUTF8() + extension.getNumBytesAsUTF8() > longestName)
            extension = {};
    }

    return target.getParentDirectory().getNonexistentChildFile (stem, extension, false);
}

juce::Result writeArchive (const juce::File& target, const juce::String& entryName,
                           const juce::String& documentText, const OutputOpener& openOutput)
{
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return juce::Result::fail ("the folder could not be created");

    const auto archive = buildArchive (entryName, documentText);
    // The scratch file sits in the target's folder so that the final swap stays within one file
    // system. Its destructor deletes it on every early return below.
    juce::TemporaryFile scratch (target, scratchFileBeside (target, true));

    {
        // The inner block closes the stream before the size is checked and the file is moved; an
        // open file could still hold buffered bytes or, on Windows, block the replacement.
        auto out = openOutput ? openOutput (scratch.getFile()) : scratch.getFile().createOutputStream (16384);

        if (out == nullptr)
            return juce::Result::fail ("the file could not be written");

        if (auto* fileOut = dynamic_cast<juce::FileOutputStream*> (out.get()); fileOut != nullptr && fileOut->failedToOpen())
            return juce::Result::fail ("the file could not be written");

        auto written = out->write (archive.getData(), archive.getSize());
        out->flush();

        // A file stream buffers its data, so a full disk may show only at the flush, after write
        // has returned true. Other stream types are judged by the result of write and by the size
        // check.
        if (auto* fileOut = dynamic_cast<juce::FileOutputStream*> (out.get()))
            written = written && fileOut->getStatus().wasOk();

        if (! written)
            return juce::Result::fail ("the file could not be written");
    }

    // Catches a short file even when the stream reported success.
    if (scratch.getFile().getSize() != (juce::int64) archive.getSize())
        return juce::Result::fail ("the file could not be written");

    if (! scratch.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the file could not be replaced");

    return juce::Result::ok();
}

juce::Result readFirstEntryText (const juce::File& archive, juce::String& text)
{
    // Only a regular file, no larger than an archive of the largest state
    // can be, read whole before the zip reader sees it.
    juce::MemoryBlock archiveBytes;
    const auto outcome = BoundedFileReader::read (archive, maxArchiveBytes, archiveBytes);

    if (outcome != BoundedFileReader::Outcome::ok)
        return juce::Result::fail (BoundedFileReader::describe (outcome));

    return readArchiveText (archiveBytes, text);
}

juce::Result readArchiveText (const juce::MemoryBlock& archiveBytes, juce::String& text)
{
    // Checked here as well, because this function can be called with bytes that did not come
    // through the bounded file reader.
    if ((juce::int64) archiveBytes.getSize() > maxArchiveBytes)
        return juce::Result::fail ("it is too large");

    // The stream reads archiveBytes in place without a copy, so the block must outlive the zip
    // reader, which deletes the stream.
    juce::ZipFile zip (new juce::MemoryInputStream (archiveBytes, false), true);

    if (zip.getNumEntries() == 0)
        return juce::Result::fail ("it is not a preset archive");

    const auto* entry = zip.getEntry (0);

    if (entry == nullptr || entry->uncompressedSize < 0 || entry->uncompressedSize > maxStateTextBytes)
        return juce::Result::fail ("its content is too large");

    std::unique_ptr<juce::InputStream> entryStream (zip.createStreamForEntry (0));

    if (entryStream == nullptr)
        return juce::Result::fail ("its content could not be read");

    // The header's size may lie: never inflate more than the limit allows.
    juce::MemoryBlock content;
    // Asking for one byte more than the limit tells the two cases apart: a document of exactly the
    // limit passes, while a longer one yields limit + 1 bytes and is refused.
    entryStream->readIntoMemoryBlock (content, maxStateTextBytes + 1);

    if ((juce::int64) content.getSize() > maxStateTextBytes)
        return juce::Result::fail ("its content is too large");

    // A byte-order mark a text editor left is not part of the XML.
    const auto decoded = Utf8Text::read (content.getData(), content.getSize(), Utf8Text::ByteOrderMark::drop);

    if (content.isEmpty() || ! decoded)
        return juce::Result::fail ("it holds no preset");

    // The caller's text is assigned only here, so it keeps its old value on every failure.
    text = *decoded;
    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> parseStateDocument (const juce::String& text, const juce::String& stateType)
{
    // Text that is too large, text that does not parse and a root tag other than stateType all
    // give null, so the caller cannot tell them apart.
    if (text.getNumBytesAsUTF8() > (size_t) maxStateTextBytes)
        return {};

    auto element = StateXmlFormat::parseDocument (text);

    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (stateType))
        return {};

    return element;
}

void sortByFullPath (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        // Case counts here, so "B.zip" comes before "a.zip".
        return a.getFullPathName().compare (b.getFullPathName()) < 0;
    });
}

namespace
{
std::string realPathOf (const juce::File& folder)
{
    std::error_code error;
    // Resolves links, so that two routes to one folder give the same key. If that fails, the path
    // as given serves as the key.
    const auto real = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    return error ? folder.getFullPathName().toStdString() : real.string();
}

void sortFiles (juce::Array<juce::File>& files, bool ignoreCase)
{
    if (! ignoreCase)
    {
        sortByFullPath (files);
        return;
    }

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto byCase = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        // Paths that differ only in case are ordered by case, so the result does not depend on the
        // order in which the system lists them.
        return byCase != 0 ? byCase < 0 : a.getFullPathName().compare (b.getFullPathName()) < 0;
    });
}

// The entries of a folder whose names are text, each with whether it is a
// folder (after following links). A name that is not text could not be
// written into a state or a preset and read back as the same name, so it is
// never offered. The names are taken as raw bytes and checked before any
// string is made of them: the framework's own listing makes strings of them
// first, and its strings do not hold every such name safely (see Utf8Text).
struct Entry
{
    juce::File file;
    juce::String name;
    bool isFolder;
};

std::vector<Entry> textEntries (const juce::File& folder)
{
    namespace fs = std::filesystem;
    std::vector<Entry> entries;
    const auto parent = juce::File::addTrailingSeparator (folder.getFullPathName());

    std::error_code error;
    fs::directory_iterator it (fs::path (folder.getFullPathName().toStdString()),
                               fs::directory_options::skip_permission_denied, error);

    // The error_code forms do not throw: a folder that cannot be opened gives an empty list, and
    // an error halfway keeps the entries found so far.
    for (; ! error && it != fs::directory_iterator(); it.increment (error))
    {
        const auto bytes = it->path().filename().string();
        const auto name = Utf8Text::read (bytes);
        if (! name || name->isEmpty())
            continue;

        std::error_code typeError;
        // A link whose target is missing counts as no folder, and the regular-file test in
        // matchingFiles then decides on it.
        const bool isFolder = it->is_directory (typeError) && ! typeError;
        entries.push_back ({ juce::File::createFileWithoutCheckingPath (parent + *name), *name, isFolder });
    }

    return entries;
}

bool isHiddenName (const juce::String& name)
{
    return name.startsWithChar ('.');
}

juce::Array<juce::File> matchingFiles (const juce::File& folder, const FolderScanOptions& options, bool withHidden)
{
    juce::Array<juce::File> files;

    // Pipes, devices and sockets are never listed: opening one could block.
    for (const auto& entry : textEntries (folder))
        if (! entry.isFolder && (withHidden || ! isHiddenName (entry.name))
            && entry.name.matchesWildcard (options.wildcard, options.ignoreCase) && BoundedFileReader::isRegularFile (entry.file))
            files.add (entry.file);

    sortFiles (files, options.ignoreCase);
    return files;
}

void collectFolders (const juce::File& folder, int depth, const FolderScanOptions& options,
                     std::set<std::string>& entered, juce::Array<juce::File>& found)
{
    for (const auto& entry : textEntries (folder))
    {
        if (! entry.isFolder || isHiddenName (entry.name))
            continue;

        // The folder is listed before the test for entering it, so a link back to a folder already
        // visited still appears but is not followed again.
        found.add (entry.file);

        // The root's children are at depth 1, so a maxDepth of 1 lists them without looking
        // inside. The depth is tested first: a folder met at the limit is not marked as entered
        // and can still be entered by a shorter route.
        if (depth < options.maxDepth && entered.insert (realPathOf (entry.file)).second)
            collectFolders (entry.file, depth + 1, options, entered, found);
    }
}
} // namespace

FolderScan scanFolder (const juce::File& root, const FolderScanOptions& options)
{
    FolderScan scan;

    if (! juce::File::isAbsolutePath (root.getFullPathName()) || ! root.isDirectory())
        return scan;

    // The root counts as entered from the start, so a link to it further down cannot start the
    // walk over.
    std::set<std::string> entered { realPathOf (root) };
    juce::Array<juce::File> folders;
    collectFolders (root, 1, options, entered, folders);
    sortFiles (folders, options.ignoreCase);

    int listed = 0;
    // Spends one file budget across all folders. With maxFiles 100 and 90 already listed, a folder
    // of 30 keeps its first 10 in sorted order and the budget is used up.
    auto take = [&listed, &options] (juce::Array<juce::File> files)
    {
        if (files.size() > options.maxFiles - listed)
            files.removeRange (options.maxFiles - listed, files.size());
        listed += files.size();
        return files;
    };

    for (const auto& folder : folders)
    {
        if (listed >= options.maxFiles)
            break;

        // A sub-folder without matching files still gets an entry, with an empty list. Dot files
        // are included here but not in the root's own list.
        scan.subFolders.push_back ({ folder, take (matchingFiles (folder, options, true)) });
    }

    // The root's files come last, so they are the first to be lost when the sub-folders use up the
    // budget.
    if (listed < options.maxFiles)
        scan.files = take (matchingFiles (root, options, false));

    return scan;
}
} // namespace QelPresetFiles
