#include "support/PersistenceSupport.h"

namespace
{
struct SettingsFileTest : ::testing::Test
{
    ScopedSettingsFolders folders;

    void writeSettings (const juce::String& text)
    {
        ASSERT_TRUE (folders.settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (folders.settingsFile().replaceWithText (text));
    }

    // A settings file in the framework's properties XML.
    void writeEntries (const std::vector<std::pair<juce::String, juce::String>>& entries)
    {
        juce::XmlElement root ("PROPERTIES");
        for (auto& [key, value] : entries)
        {
            auto* e = root.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", value);
        }
        writeSettings (root.toString());
    }

    std::map<juce::String, juce::String> readEntries() const
    {
        std::map<juce::String, juce::String> entries;
        if (auto xml = juce::parseXML (folders.settingsFile()))
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                entries[e->getStringAttribute ("name")] = e->getStringAttribute ("val");
        return entries;
    }

    static void expectDefaults (const PluginSettingState& s, const ScopedSettingsFolders& folders)
    {
        EXPECT_EQ (s.windowWidth, 838);
        EXPECT_EQ (s.windowHeight, 497);
        EXPECT_FLOAT_EQ (s.windowScaleFactor, 1.0f);
        EXPECT_TRUE (s.resizeCornerOn);
        EXPECT_FALSE (s.openGlOn);
        EXPECT_EQ (s.skinTheme, 0);
        const std::array<juce::String, 5> colours { "ff59bed2", "ff78d483", "ffdb8063", "ffede77d", "ffd2b7ee" };
        EXPECT_EQ (s.sectionColours, colours);
        EXPECT_EQ (s.presetFolderValue.toString(), folders.presetFolder().getFullPathName());
        EXPECT_EQ (s.stepLfoPresetFolder,
                   folders.dataHome.getChildFile ("Audio/Presets/Qelwerk/QEL-Wendra").getFullPathName());
        for (int c = 0; c < 128; ++c)
            EXPECT_EQ (s.parameterIndexForController (c), -1) << c;
    }
};
} // namespace

TEST_F (SettingsFileTest, WithoutAFileEverythingHasItsDefault)
{
    PluginSettingState s;
    s.loadGlobalSettings();
    expectDefaults (s, folders);
    EXPECT_EQ (s.presetNameValue.toString(), "Preset");
    EXPECT_FALSE (folders.settingsFile().exists()) << "reading never writes";
}

TEST_F (SettingsFileTest, TheFileLivesUnderTheXdgConfigFolderOrItsHomeFallback)
{
    EXPECT_EQ (PluginSettingState::settingsFileLocation(), folders.settingsFile());

    const auto home = folders.root.getChildFile ("home");
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    for (const char* value : { "", "relative/dir" })
    {
        ::setenv ("XDG_CONFIG_HOME", value, 1);
        ::setenv ("XDG_DATA_HOME", value, 1);
        EXPECT_EQ (PluginSettingState::settingsFileLocation(), home.getChildFile (".config/Qelwerk/QEL-Trivexv2.ini"));
        EXPECT_EQ (PluginSettingState::defaultUserPresetFolder(),
                   home.getChildFile (".local/share/Audio/Presets/Qelwerk/QEL-Trivexv2"));
    }
}

TEST_F (SettingsFileTest, SaveWritesEveryKeyAndALaterLoadReadsItBack)
{
    PluginSettingState a;
    a.loadGlobalSettings();
    a.presetFolderValue = folders.root.getChildFile ("my presets").getFullPathName();
    a.stepLfoPresetFolder = folders.root.getChildFile ("wendra").getFullPathName();
    a.openGlOn = true;
    a.windowWidth = 1000;
    a.windowHeight = 600;
    a.windowScaleFactor = 1.5f;
    a.resizeCornerOn = false;
    a.skinTheme = 1;
    a.sectionColours = { "ff000001", "ff000002", "ff000003", "ff000004", "ff000005" };
    a.armMidiLearn (paramIndex ("seqrow1_stp_vel3"));
    ASSERT_TRUE (a.bindControllerIfLearning (7));

    a.saveGlobalSettings();

    const auto entries = readEntries();
    EXPECT_EQ (entries.size(), 13u + 128u);
    EXPECT_EQ (entries.at ("midimap8"), "seqrow1_stp_vel3");
    for (int n = 1; n <= 128; ++n)
    {
        if (n != 8)
        {
            EXPECT_EQ (entries.at ("midimap" + juce::String (n)), "") << n;
        }
    }
    EXPECT_EQ (entries.at ("window_width"), "1000");
    EXPECT_EQ (entries.at ("skintheme"), "1");

    PluginSettingState b;
    b.loadGlobalSettings();
    EXPECT_EQ (b.presetFolderValue.toString(), a.presetFolderValue.toString());
    EXPECT_EQ (b.stepLfoPresetFolder, a.stepLfoPresetFolder);
    EXPECT_TRUE (b.openGlOn);
    EXPECT_EQ (b.windowWidth, 1000);
    EXPECT_EQ (b.windowHeight, 600);
    EXPECT_FLOAT_EQ (b.windowScaleFactor, 1.5f);
    EXPECT_FALSE (b.resizeCornerOn);
    EXPECT_EQ (b.skinTheme, 1);
    EXPECT_EQ (b.sectionColours, a.sectionColours);
    EXPECT_EQ (b.parameterIndexForController (7), paramIndex ("seqrow1_stp_vel3"));

    // Written by a temporary file and a rename: nothing else is left behind.
    EXPECT_EQ (folders.settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (SettingsFileTest, ScaleFactorIsHeldTo0Point4Through8OnReadAndWrite)
{
    for (const auto& [text, expected] : { std::pair { "0.1", 0.4f }, { "12", 8.0f }, { "2.5", 2.5f }, { "nan", 1.0f } })
    {
        writeEntries ({ { "window_scalefactor", text } });
        PluginSettingState s;
        s.loadGlobalSettings();
        EXPECT_FLOAT_EQ (s.windowScaleFactor, expected) << text;
    }

    PluginSettingState s;
    s.loadGlobalSettings();
    s.windowScaleFactor = 20.0f;
    s.saveGlobalSettings();
    EXPECT_DOUBLE_EQ (readEntries().at ("window_scalefactor").getDoubleValue(), 8.0);
    s.windowScaleFactor = 0.0f;
    s.saveGlobalSettings();
    EXPECT_DOUBLE_EQ (readEntries().at ("window_scalefactor").getDoubleValue(), (double) 0.4f);
}

TEST_F (SettingsFileTest, TheStoredHeightIsTakenOnlyWithADifferentWidth)
{
    writeEntries ({ { "window_width", "838" }, { "window_height", "600" } });
    PluginSettingState same;
    same.loadGlobalSettings();
    EXPECT_EQ (same.windowHeight, 497);

    writeEntries ({ { "window_width", "900" }, { "window_height", "600" } });
    PluginSettingState other;
    other.loadGlobalSettings();
    EXPECT_EQ (other.windowWidth, 900);
    EXPECT_EQ (other.windowHeight, 600);

    // An unset size is saved as the default size.
    other.windowWidth = 0;
    other.saveGlobalSettings();
    EXPECT_EQ (readEntries().at ("window_width"), "838");
    EXPECT_EQ (readEntries().at ("window_height"), "497");
}

TEST_F (SettingsFileTest, ADamagedFileGivesDefaultsForWhatItCannotRead)
{
    const juce::String goodMap = "seqrow1_seqspd";

    const std::vector<juce::String> files {
        "",
        "\x01\x02 not xml at all",
        "<PROPERTIES><VALUE name=\"window_width\" val=\"900\"/><VALUE name=\"midimap1\" val=\"seqrow1_onoff\"", // truncated
        "<SOMETHING_ELSE><VALUE name=\"window_width\" val=\"900\"/></SOMETHING_ELSE>",
    };
    for (const auto& text : files)
    {
        writeSettings (text);
        PluginSettingState s;
        s.loadGlobalSettings();
        expectDefaults (s, folders);
    }

    // Readable file, nonsense values: each bad one falls back on its own.
    writeEntries ({ { "window_width", "wide" }, { "window_height", "-5" }, { "window_scalefactor", "big" },
                    { "openglonoff", "maybe" }, { "resize_rightcorner", "0" }, { "skintheme", "7" },
                    { "color_seq1", "not a colour" }, { "color_seq2", "ff112233" },
                    { "presetLocation", "relative/path" }, { "presetLocation_steplfo", "" },
                    { "midimap1", "mod1_engine" }, { "midimap2", "no_such_id" }, { "midimap3", "seqrow1_stp_lock1" },
                    { "midimap4", goodMap }, { "midimap200", goodMap } });
    PluginSettingState s;
    s.loadGlobalSettings();
    EXPECT_EQ (s.windowWidth, 838);
    EXPECT_EQ (s.windowHeight, 497);
    EXPECT_FLOAT_EQ (s.windowScaleFactor, 1.0f);
    EXPECT_FALSE (s.openGlOn);
    EXPECT_FALSE (s.resizeCornerOn);
    EXPECT_EQ (s.skinTheme, 0);
    EXPECT_EQ (s.sectionColours[0], "ff59bed2");
    EXPECT_EQ (s.sectionColours[1], "ff112233");
    EXPECT_EQ (s.presetFolderValue.toString(), folders.presetFolder().getFullPathName());
    EXPECT_EQ (s.parameterIndexForController (0), -1); // not learnable
    EXPECT_EQ (s.parameterIndexForController (1), -1); // not a parameter
    EXPECT_EQ (s.parameterIndexForController (2), -1); // step locks cannot be learnt
    EXPECT_EQ (s.parameterIndexForController (3), paramIndex ("seqrow1_seqspd"));
}

TEST_F (SettingsFileTest, APresetPathFromOutsideIsTakenOnlyForAnArchiveInThePresetFolder)
{
    PluginSettingState s;
    s.loadGlobalSettings();
    const auto folder = folders.presetFolder();
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    const auto good = folder.getChildFile ("sub/Bass.zip");
    ASSERT_TRUE (good.create());
    ASSERT_TRUE (folder.getChildFile ("Notes.txt").create());
    const auto outside = folders.root.getChildFile ("Elsewhere.zip");
    ASSERT_TRUE (outside.create());
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("link.zip"), true));

    EXPECT_TRUE (s.acceptLastPresetPath (good.getFullPathName()));
    EXPECT_EQ (s.lastPresetFolder, good.getFullPathName());

    for (const juce::String& bad : { outside.getFullPathName(),
                                     folder.getChildFile ("Notes.txt").getFullPathName(),
                                     folder.getChildFile ("Missing.zip").getFullPathName(),
                                     folder.getFullPathName() + "/../../Elsewhere.zip",
                                     folder.getChildFile ("link.zip").getFullPathName(),
                                     juce::String ("sub/Bass.zip"),
                                     juce::String() })
    {
        EXPECT_FALSE (s.acceptLastPresetPath (bad)) << bad;
        EXPECT_EQ (s.lastPresetFolder, good.getFullPathName());
    }
}
