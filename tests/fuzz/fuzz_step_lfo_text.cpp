// The step-LFO preset reader: the text of a ".qelwendra" file or a paste.
// What it takes holds values inside the controls' ranges only.
#include "FuzzEntryPoints.h"
#include "gui/modulation/QelStepLfo_PresetMenuHandler.h"
#include "processor/Utf8Text.h"

#include <juce_events/juce_events.h>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = Utf8Text::read (data, juce::jmin (size, (size_t) QelStepLfo_PresetMenuHandler::maxPresetBytes + 1));
    if (! text)
        return 0;

    const auto content = QelStepLfo_PresetMenuHandler::readPresetText (*text);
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
