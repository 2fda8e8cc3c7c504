#pragma once

#include <juce_core/juce_core.h>
#include <cstdlib>

// Points the settings file and the preset folders of the whole process at a
// fresh temporary folder, so these programs never read or write the user's own.
class TemporarySettingsHome
{
public:
    TemporarySettingsHome()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("qel-proof", "", false))
    {
        root.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    }

    ~TemporarySettingsHome() { root.deleteRecursively(); }

    const juce::File root;

    JUCE_DECLARE_NON_COPYABLE (TemporarySettingsHome)
};
