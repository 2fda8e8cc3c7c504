#pragma once

#include <juce_core/juce_core.h>
#include <cstdlib>

// Points the settings file and the preset folders of the whole process at a
// fresh temporary folder, so these programs never read or write the user's own.
class TemporarySettingsHome
{
public:
    TemporarySettingsHome()
        // A random name: programs of the suite run side by side.
        : root (juce::File::createTempFile ("qel-proof"))
    {
        root.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    }

    ~TemporarySettingsHome() { root.deleteRecursively(); }

    const juce::File root;

    JUCE_DECLARE_NON_COPYABLE (TemporarySettingsHome)
};
