// The direct reader of state text on its own, many times faster than a whole
// restore: whatever text it takes, the framework's parser takes too and reads
// to the same values.
#include "FuzzEntryPoints.h"
#include "SameStateContent.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), juce::jmin (size, (size_t) 1 << 24));

    // The host block's text ends at its first zero byte.
    if (! directReadingAgrees (text.substr (0, text.find ('\0'))))
        __builtin_trap();
    return 0;
}
