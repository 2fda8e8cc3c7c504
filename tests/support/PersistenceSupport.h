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

// A string holding exactly these bytes, as the framework makes one of a file
// name it lists: it keeps the bytes whatever they are.
inline juce::String stringOfBytes (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.c_str()));
}

// Random characters from every range the writer treats differently: controls,
// markup characters, ASCII, beyond ASCII, the byte-order mark, the
// replacement character, the noncharacters ending the plane, beyond the plane.
inline juce::String randomText (juce::Random& random, bool withReplacementCharacter)
{
    static const juce::juce_wchar special[] { '&', '<', '>', '"', '\'', ';', '#', '=', '/', ' ', '\t', '\n', '\r',
                                              0x7f, 0x85, 0xa0, 0x2028, 0xfeff, 0xfffd, 0xfffe, 0xffff, 0x10ffff };
    juce::String text;
    const int length = random.nextInt (40);

    for (int i = 0; i < length; ++i)
    {
        juce::juce_wchar c = 0;
        switch (random.nextInt (6))
        {
            case 0:  c = special[random.nextInt ((int) std::size (special))]; break;
            case 1:  c = (juce::juce_wchar) (1 + random.nextInt (31)); break;
            case 2:  c = (juce::juce_wchar) (32 + random.nextInt (95)); break;
            case 3:  c = (juce::juce_wchar) (0x80 + random.nextInt (0xd800 - 0x80)); break;
            case 4:  c = (juce::juce_wchar) (0xe000 + random.nextInt (0x2000)); break;
            default: c = (juce::juce_wchar) (0x10000 + random.nextInt (0x100000)); break;
        }

        if (c == 0xfffd && ! withReplacementCharacter)
            c = 'x';
        text += juce::String::charToString (c);
    }

    return text;
}

// A state as its root element with `count` distinct attribute names (or as
// many empty child elements), the one parameter first; otherwise well formed.
inline std::string stateTextWithNames (size_t count, bool asElements, const std::string& root = "QELTRIVEXV2")
{
    std::string text = "<" + root + " seqrow1_stp_ptch1=\"0.25\"";
    text.reserve (count * 9 + 64);
    if (asElements)
        text += ">";

    for (size_t k = 0; k < count; ++k)
    {
        char name[8];
        size_t n = k;
        for (int d = 4; d >= 1; --d, n /= 36)
            name[d] = "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
        name[0] = 'a';
        text += asElements ? "<" : " ";
        text.append (name, 5);
        text += asElements ? "/>" : "=\"\"";
    }

    return text + (asElements ? "</" + root + ">" : "/>");
}

// Every name in a folder, hidden ones and links included, sorted.
inline juce::StringArray namesInFolder (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}
