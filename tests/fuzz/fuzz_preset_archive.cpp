// The preset archive reader: whatever bytes a ".zip" in the preset folder
// holds, read as the preset menu reads it, and a state it takes restored.
#include "FuzzEntryPoints.h"
#include "FuzzProcessor.h"
#include "gui/shell/QelPresetFiles.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzProcessor::get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;
    if (QelPresetFiles::readArchiveText (juce::MemoryBlock (data, size), text).failed())
        return 0;

    if (text.getNumBytesAsUTF8() > (size_t) QelPresetFiles::maxStateTextBytes)
        __builtin_trap();

    auto& processor = FuzzProcessor::get();
    if (auto state = QelPresetFiles::parseStateDocument (text, processor.stateTypeName))
    {
        processor.restoreStateFromXml (*state);
        processor.undoManager.clearUndoHistory();
    }
    return 0;
}
