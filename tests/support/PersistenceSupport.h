#pragma once

#include <gtest/gtest.h>

#include "host/ScopedEnvironmentVariable.h"
#include "processor/PluginProcessor.h"
#include "processor/ParameterTables.h"
#include "processor/StateXmlFormat.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

// Points the settings file and the preset folders at a fresh temporary folder
// for the lifetime of the object, so tests never read or write the user's own.
class ScopedSettingsFolders
{
public:
    ScopedSettingsFolders()
        : root (juce::File::createTempFile ("qel-persist")),
          configHome (root.getChildFile ("config")),
          dataHome (root.getChildFile ("data")),
          configVariable ("XDG_CONFIG_HOME", configHome.getFullPathName().toStdString()),
          dataVariable ("XDG_DATA_HOME", dataHome.getFullPathName().toStdString())
    {
        root.createDirectory();
    }

    ~ScopedSettingsFolders() { root.deleteRecursively(); }

    juce::File settingsFile() const { return configHome.getChildFile ("Qelwerk/QEL-Trivexv2.ini"); }
    juce::File presetFolder() const { return dataHome.getChildFile ("Audio/Presets/Qelwerk/QEL-Trivexv2"); }

    juce::File root, configHome, dataHome;

private:
    // Tests may point HOME elsewhere; it comes back too.
    ScopedEnvironmentVariable configVariable, dataVariable, homeVariable { "HOME" };
};

inline int paramIndex (const char* id)
{
    const int index = ParameterTables::shared().indexOf (id);
    EXPECT_GE (index, 0) << id;
    return index;
}

inline float normalisedValue (const Qeltrivexv2AudioProcessor& p, int index)
{
    return p.normalisedParameterValue (index);
}

inline float plainValue (const Qeltrivexv2AudioProcessor& p, int index)
{
    return p.valueTreeState->getRawParameterValue (ParameterTables::shared().ids[index])->load();
}

// Sets a whole-step parameter to a plain value through the program's setter.
inline void setPlain (Qeltrivexv2AudioProcessor& p, int index, float plain)
{
    p.setParamByIndex (index, plain / ParameterTables::shared().ranges[index].end);
}

inline void selectSnapshot (Qeltrivexv2AudioProcessor& p, int bank, int index)
{
    setPlain (p, ParamIndex::snapBank, (float) bank);
    setPlain (p, ParamIndex::snapIndex, (float) index);
}

// Text in the host-block framing: magic, length, the UTF-8 bytes, a zero byte.
inline juce::MemoryBlock frameHostBlock (std::string_view text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) StateXmlFormat::hostBlockMagic);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}
