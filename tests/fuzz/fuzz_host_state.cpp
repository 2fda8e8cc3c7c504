// The host-state reader: whatever bytes a host hands back as the saved state.
// Whatever the direct text reader takes is also read by the framework's
// parser, and both readings must agree.
#include "FuzzProcessor.h"
#include "SameStateContent.h"
#include "processor/StateXmlFormat.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzProcessor::get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = FuzzProcessor::get();
    const int sizeInBytes = (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max());
    if (! directReadingAgrees (StateXmlFormat::hostBlockText (data, sizeInBytes)))
        __builtin_trap();

    processor.setStateInformation (data, sizeInBytes);

    // A block that passed the framing check may have been taken: the state
    // must save again.
    if (size < 4 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return 0;

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    if (saved.getSize() < 9)
        __builtin_trap();
    return 0;
}
