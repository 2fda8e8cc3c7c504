#pragma once

#include "../support/MessagePump.h"
#include "../support/PersistenceSupport.h"
#include "gui/shell/Qeltrivexv2AudioProcessorEditor.h"

// A processor with its settings in a private folder, and its editor opened off
// screen as the host would open it.
struct EditorTestBase : ::testing::Test
{
    ScopedSettingsFolders folders;
    std::unique_ptr<Qeltrivexv2AudioProcessor> processor = std::make_unique<Qeltrivexv2AudioProcessor>();

    static std::unique_ptr<Qeltrivexv2AudioProcessorEditor> openEditor (Qeltrivexv2AudioProcessor& p)
    {
        return std::unique_ptr<Qeltrivexv2AudioProcessorEditor> (
            dynamic_cast<Qeltrivexv2AudioProcessorEditor*> (p.createEditor()));
    }

    std::unique_ptr<Qeltrivexv2AudioProcessorEditor> openEditor() { return openEditor (*processor); }

    std::map<juce::String, juce::String> settingsEntries() const
    {
        std::map<juce::String, juce::String> entries;
        if (auto xml = juce::parseXML (folders.settingsFile()))
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                entries[e->getStringAttribute ("name")] = e->getStringAttribute ("val");
        return entries;
    }
};
