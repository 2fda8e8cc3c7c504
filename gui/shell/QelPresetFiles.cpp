#include "gui/shell/QelPresetFiles.h"
#include "processor/StateXmlFormat.h"

namespace QelPresetFiles
{
juce::MemoryBlock buildArchive (const juce::String& entryName, const juce::String& documentText)
{
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (documentText.toRawUTF8(), documentText.getNumBytesAsUTF8(), true),
                      1, entryName, juce::Time::getCurrentTime());

    juce::MemoryOutputStream archive;
    builder.writeToStream (archive, nullptr);
    return archive.getMemoryBlock();
}

juce::Result writeArchive (const juce::File& target, const juce::String& entryName,
                           const juce::String& documentText, const OutputOpener& openOutput)
{
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return juce::Result::fail ("the folder could not be created");

    const auto archive = buildArchive (entryName, documentText);
    juce::TemporaryFile scratch (target, juce::TemporaryFile::useHiddenFile);

    {
        auto out = openOutput ? openOutput (scratch.getFile()) : scratch.getFile().createOutputStream (16384);

        if (out == nullptr)
            return juce::Result::fail ("the file could not be written");

        if (auto* fileOut = dynamic_cast<juce::FileOutputStream*> (out.get()); fileOut != nullptr && fileOut->failedToOpen())
            return juce::Result::fail ("the file could not be written");

        auto written = out->write (archive.getData(), archive.getSize());
        out->flush();

        if (auto* fileOut = dynamic_cast<juce::FileOutputStream*> (out.get()))
            written = written && fileOut->getStatus().wasOk();

        if (! written)
            return juce::Result::fail ("the file could not be written");
    }

    if (scratch.getFile().getSize() != (juce::int64) archive.getSize())
        return juce::Result::fail ("the file could not be written");

    if (! scratch.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the file could not be replaced");

    return juce::Result::ok();
}

juce::Result readFirstEntryText (const juce::File& archive, juce::String& text)
{
    if (! archive.existsAsFile())
        return juce::Result::fail ("the file no longer exists");

    auto input = archive.createInputStream();

    if (input == nullptr)
        return juce::Result::fail ("the file could not be read");

    juce::ZipFile zip (input.release(), true);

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
    entryStream->readIntoMemoryBlock (content, maxStateTextBytes + 1);

    if ((juce::int64) content.getSize() > maxStateTextBytes)
        return juce::Result::fail ("its content is too large");

    const auto* bytes = static_cast<const char*> (content.getData());
    const auto numBytes = (int) content.getSize();

    if (numBytes == 0 || ! juce::CharPointer_UTF8::isValidString (bytes, numBytes))
        return juce::Result::fail ("it holds no preset");

    text = juce::String::fromUTF8 (bytes, numBytes);
    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> parseStateDocument (const juce::String& text, const juce::String& stateType)
{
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
        return a.getFullPathName().compare (b.getFullPathName()) < 0;
    });
}
} // namespace QelPresetFiles
