#pragma once

// What a test waits for after it changed parameters: the processor's work
// that follows a change on timers, which tell nobody when they have run.

#include "processor/PluginProcessor.h"

namespace qeltest
{
// Whether the parameter tree holds every parameter's live value: the
// framework's flush timer (up to 500 ms apart when idle) has nothing left to
// write, so it adds no undo action and changes no tree property any more.
inline bool treeHoldsLiveValues (Qeltrivexv2AudioProcessor& processor)
{
    auto& parameters = *processor.valueTreeState;
    static const juce::Identifier idKey ("id"), valueKey ("value");

    for (const auto& child : parameters.state)
    {
        const auto id = child.getProperty (idKey).toString();
        if (id.isEmpty())
            continue;
        auto* live = parameters.getRawParameterValue (id);
        const auto* stored = child.getPropertyPointer (valueKey);
        if (live == nullptr)
            continue;
        if (stored == nullptr || (float) *stored != live->load())
            return false;
    }
    return true;
}

// Whether the processor has done what follows a change: its one-shot timers
// (the undo step, the preset name's modified mark, key notes, controllers)
// have fired and the parameter tree holds the live values.
inline bool processorSettled (Qeltrivexv2AudioProcessor& processor)
{
    return ! processor.hasPendingTimers() && treeHoldsLiveValues (processor);
}
} // namespace qeltest
