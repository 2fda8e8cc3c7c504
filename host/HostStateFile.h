#pragma once
#include <juce_core/juce_core.h>
#include <optional>

/** The host state as JUCE frames it around the plug-in's state XML: a
    little-endian magic number 0x21324356 ("VC2!"), the text length in bytes,
    the UTF-8 text and one zero byte. */
namespace hoststate
{
    constexpr juce::uint32 magic = 0x21324356;

    /** Frames UTF-8 text as a host-state block. */
    juce::MemoryBlock frameText (const juce::String& text);

    /** True when the bytes start with the magic number. */
    bool startsWithMagic (const void* data, size_t size);

    /** The text of a framed block; nothing when the block is shorter than the
        header, its length is 0 or less, or the text runs past the end of the block. */
    std::optional<juce::String> unframeText (const void* data, size_t size);

    /** What the render tool's --state reads: a state XML text file, or a block
        already framed. The state must be well-formed XML whose root element is
        the plug-in's state element (tag expected, any letter case). Gives the
        block to hand to setStateInformation, or a one-line reason in error. */
    std::optional<juce::MemoryBlock> loadStateFile (const juce::File& file, const juce::String& expectedTag,
                                                    juce::String& error);

    /** What --save-state writes: the text inside a framed block, or the bytes
        unchanged when the block is not framed. */
    juce::MemoryBlock stateTextForSaving (const juce::MemoryBlock& hostState);
}
