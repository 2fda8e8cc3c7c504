#pragma once

#include "../support/PrivateHome.h"

#include <juce_core/juce_core.h>

// Points the settings file, the preset folders and every other folder a
// user's session may name (HOME and the XDG base folders) of the whole
// process at a fresh temporary folder, so these programs never read or write
// the user's own.
class TemporarySettingsHome
{
public:
    TemporarySettingsHome() = default;

    const qeltest::PrivateHome home;
    const juce::File root { home.root.string() };

    JUCE_DECLARE_NON_COPYABLE (TemporarySettingsHome)
};
