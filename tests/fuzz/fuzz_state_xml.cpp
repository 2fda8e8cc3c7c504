// The state XML restore: the text of a preset file or a clipboard paste,
// parsed the way the program parses it and restored.
#include "FuzzEntryPoints.h"
#include "FuzzProcessor.h"
#include "processor/StateXmlFormat.h"
#include "processor/Utf8Text.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzProcessor::get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = FuzzProcessor::get();
    const auto text = Utf8Text::read (data, juce::jmin (size, (size_t) 1 << 24), Utf8Text::ByteOrderMark::drop);
    if (! text)
        return 0;

    if (auto element = StateXmlFormat::parseDocument (*text))
    {
        processor.restoreStateFromXml (*element);
        // A paste is an edit: the undo history would grow without end here.
        processor.undoManager.clearUndoHistory();
    }
    return 0;
}
