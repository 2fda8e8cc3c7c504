/*
 * Converts between plain state XML and the framed host block, and loads a state from either form.
 * loadStateFile() reads the bytes under a size limit, tells the form by the magic number, decodes
 * the text and checks it as XML before it gives back a framed block. stateTextForSaving() goes the
 * other way and takes the text out of its frame.
 */
#include "host/HostStateFile.h"
#include "processor/BoundedFileReader.h"
#include "processor/StateXmlFormat.h"
#include "processor/Utf8Text.h"

#include <cstring>

namespace
{
    // A real state is well under 1 MiB; the file is refused before it is read
    // when it is larger than any state the plug-in takes.
    constexpr juce::int64 maxStateFileBytes = 16 * 1024 * 1024 + 9;
}

namespace hoststate
{
    juce::MemoryBlock frameText (const juce::String& text)
    {
        const auto numBytes = text.getNumBytesAsUTF8();

        // The 9 extra bytes are 4 for the magic number, 4 for the length and 1 for the closing
        // zero. The stored length leaves out that zero: "abc" makes a block of 12 bytes with
        // length 3.
        juce::MemoryOutputStream out (numBytes + 9);
        out.writeInt ((int) magic);                 // little-endian
        out.writeInt ((int) numBytes);
        out.write (text.toRawUTF8(), numBytes);
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    bool startsWithMagic (const void* data, size_t size)
    {
        // The size is tested first because littleEndianInt() reads four bytes whatever the size.
        return size >= 4 && juce::ByteOrder::littleEndianInt (data) == magic;
    }

    std::optional<juce::String> unframeText (const void* data, size_t size)
    {
        if (size < 9 || ! startsWithMagic (data, size))
            return std::nullopt;

        const auto* bytes = static_cast<const char*> (data);
        // Read as signed, so a length of 0x80000000 or more turns negative and is refused below,
        // before the cast to size_t.
        const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

        // size is at least 9 here, so the subtraction cannot wrap. A block of 12 bytes allows a
        // length of up to 4.
        if (length <= 0 || (size_t) length > size - 8)
            return std::nullopt;

        // The length may or may not count the trailing zero; the text ends at the first zero byte.
        const auto* text = bytes + 8;
        // The search stays within the stated length, so a missing zero does not lead it past the
        // block. "abc" plus its zero gives 3 text bytes whether the length says 3 or 4.
        const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) length));
        const auto textLength = zero != nullptr ? (size_t) (zero - text) : (size_t) length;
        return Utf8Text::read (text, textLength);
    }

    std::optional<juce::MemoryBlock> loadStateFile (const juce::File& file, const juce::String& expectedTag,
                                                    juce::String& error)
    {
        const auto name = "--state '" + file.getFullPathName() + "': ";

        juce::MemoryBlock bytes;

        const auto outcome = BoundedFileReader::read (file, maxStateFileBytes, bytes);
        if (outcome != BoundedFileReader::Outcome::ok)
        {
            error = name + BoundedFileReader::describeForTool (outcome, file, "the file is too large for a state");
            return std::nullopt;
        }

        if (bytes.isEmpty())
        {
            error = name + "the file is empty";
            return std::nullopt;
        }

        juce::String text;
        // The content decides the form, not the file's name or extension.
        const bool framed = startsWithMagic (bytes.getData(), bytes.getSize());

        if (framed)
        {
            const auto unframed = unframeText (bytes.getData(), bytes.getSize());

            if (! unframed)
            {
                error = name + "the host-state block is truncated, has a bad length or holds text that is not UTF-8";
                return std::nullopt;
            }

            text = *unframed;
        }
        else
        {
            // A byte-order mark is not part of the XML the plug-in reads.
            const auto decoded = Utf8Text::read (bytes.getData(), bytes.getSize(), Utf8Text::ByteOrderMark::drop);

            if (! decoded)
            {
                error = name + "neither XML text nor a host-state block";
                return std::nullopt;
            }

            text = *decoded;
        }

        // The plug-in's own guarded reader: no document type, bounded nesting,
        // no processing instruction inside the root, nothing cut short.
        const auto xml = StateXmlFormat::parseDocument (text);

        if (xml == nullptr)
        {
            error = name + "malformed XML, or XML the plug-in refuses";
            return std::nullopt;
        }

        if (! xml->getTagName().equalsIgnoreCase (expectedTag))
        {
            error = name + "not a state of this plug-in (root element <" + xml->getTagName() + ">, expected <" + expectedTag + ">)";
            return std::nullopt;
        }

        // A framed file is passed on byte for byte; its decoded text served only for the checks
        // above.
        if (framed)
            return bytes;

        // Framed from the decoded text rather than the file's bytes, so a dropped byte-order mark
        // does not get into the block.
        return frameText (text);
    }

    juce::MemoryBlock stateTextForSaving (const juce::MemoryBlock& hostState)
    {
        if (const auto text = unframeText (hostState.getData(), hostState.getSize()))
            return juce::MemoryBlock (text->toRawUTF8(), text->getNumBytesAsUTF8());

        // A block that has the magic number but a bad length or undecodable text also ends up here
        // and is kept as it is.
        return hostState;
    }
}
