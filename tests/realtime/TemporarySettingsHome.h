#pragma once

#include "host/ScopedEnvironmentVariable.h"

#include <juce_core/juce_core.h>

// Points the settings file and the preset folders of the whole process at a
// fresh temporary folder, so these programs never read or write the user's own.
class TemporarySettingsHome
{
public:
    TemporarySettingsHome()
        // A random name: programs of the suite run side by side.
        : root (juce::File::createTempFile ("qel-proof")),
          configHome ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toStdString()),
          dataHome ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toStdString())
    {
        root.createDirectory();
    }

    ~TemporarySettingsHome() { root.deleteRecursively(); }

    const juce::File root;

private:
    ScopedEnvironmentVariable configHome, dataHome;

    JUCE_DECLARE_NON_COPYABLE (TemporarySettingsHome)
};
