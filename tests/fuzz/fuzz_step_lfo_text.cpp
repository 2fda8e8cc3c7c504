// The step-LFO preset reader: the text of a ".qelwendra" file or a paste.
// What it takes holds values inside the controls' ranges only.
#include "FuzzEntryPoints.h"
#include "gui/modulation/QelStepLfo_PresetMenuHandler.h"

#include <juce_events/juce_events.h>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*> (data);
    const int length = (int) juce::jmin (size, (size_t) QelStepLfo_PresetMenuHandler::maxPresetBytes + 1);
    if (! juce::CharPointer_UTF8::isValidString (bytes, length))
        return 0;

    const auto content = QelStepLfo_PresetMenuHandler::readPresetText (juce::String::fromUTF8 (bytes, length));
    if (! content)
        return 0;

    for (const auto& tree : content->panelTrees)
        for (int i = 0; tree.isValid() && i < tree.getNumProperties(); ++i)
        {
            const auto& value = tree.getProperty (tree.getPropertyName (i));
            if ((value.isDouble() || value.isInt()) && ! std::isfinite ((double) value))
                __builtin_trap();
        }
    return 0;
}
