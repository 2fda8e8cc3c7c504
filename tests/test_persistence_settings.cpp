#include "support/PersistenceSupport.h"
#include "processor/BoundedFileReader.h"
#include "processor/SettingsFileLock.h"

#include <cerrno>
#include <climits>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
        EXPECT_EQ (s.settings.windowWidth(), 838);
        EXPECT_EQ (s.settings.windowHeight(), 497);
        EXPECT_FLOAT_EQ (s.settings.windowScaleFactor(), 1.0f);
        EXPECT_TRUE (s.settings.resizeCornerOn());
        EXPECT_FALSE (s.settings.openGlOn());
        EXPECT_EQ (s.settings.skinTheme(), 0);
        const std::array<juce::String, 5> colours { "ff59bed2", "ff78d483", "ffdb8063", "ffede77d", "ffd2b7ee" };
        EXPECT_EQ (s.settings.sectionColours(), colours);
        EXPECT_EQ (s.settings.presetFolder(), folders.presetFolder().getFullPathName());
        EXPECT_EQ (s.settings.stepLfoPresetFolder(),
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
    EXPECT_EQ (s.settings.presetName(), "Preset");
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
    a.settings.setPresetFolder (folders.root.getChildFile ("my presets").getFullPathName());
    a.settings.setStepLfoPresetFolder (folders.root.getChildFile ("wendra").getFullPathName());
    a.settings.setOpenGlOn (true);
    a.settings.setWindowWidth (1000);
    a.settings.setWindowHeight (600);
    a.settings.setWindowScaleFactor (1.5f);
    a.settings.setResizeCornerOn (false);
    a.settings.setSkinTheme (1);
    a.settings.setSectionColours ({ "ff000001", "ff000002", "ff000003", "ff000004", "ff000005" });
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
    EXPECT_EQ (b.settings.presetFolder(), a.settings.presetFolder());
    EXPECT_EQ (b.settings.stepLfoPresetFolder(), a.settings.stepLfoPresetFolder());
    EXPECT_TRUE (b.settings.openGlOn());
    EXPECT_EQ (b.settings.windowWidth(), 1000);
    EXPECT_EQ (b.settings.windowHeight(), 600);
    EXPECT_FLOAT_EQ (b.settings.windowScaleFactor(), 1.5f);
    EXPECT_FALSE (b.settings.resizeCornerOn());
    EXPECT_EQ (b.settings.skinTheme(), 1);
    EXPECT_EQ (b.settings.sectionColours(), a.settings.sectionColours());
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
        EXPECT_FLOAT_EQ (s.settings.windowScaleFactor(), expected) << text;
    }

    PluginSettingState s;
    s.loadGlobalSettings();
    s.settings.setWindowScaleFactor (20.0f);
    s.saveGlobalSettings();
    EXPECT_DOUBLE_EQ (readEntries().at ("window_scalefactor").getDoubleValue(), 8.0);
    s.settings.setWindowScaleFactor (0.0f);
    s.saveGlobalSettings();
    EXPECT_DOUBLE_EQ (readEntries().at ("window_scalefactor").getDoubleValue(), (double) 0.4f);
}

TEST_F (SettingsFileTest, TheStoredHeightIsTakenOnlyWithADifferentWidth)
{
    writeEntries ({ { "window_width", "838" }, { "window_height", "600" } });
    PluginSettingState same;
    same.loadGlobalSettings();
    EXPECT_EQ (same.settings.windowHeight(), 497);

    writeEntries ({ { "window_width", "900" }, { "window_height", "600" } });
    PluginSettingState other;
    other.loadGlobalSettings();
    EXPECT_EQ (other.settings.windowWidth(), 900);
    EXPECT_EQ (other.settings.windowHeight(), 600);

    // An unset size is saved as the default size.
    other.settings.setWindowWidth (0);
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
        // Text beside elements in a value: the framework's one-line writer,
        // which gives such a value its text, would crash on it.
        "<PROPERTIES><VALUE name=\"window_width\" val=\"900\"/><VALUE name=\"x\"><a>t<b><c/></b></a></VALUE></PROPERTIES>",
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
    EXPECT_EQ (s.settings.windowWidth(), 838);
    EXPECT_EQ (s.settings.windowHeight(), 497);
    EXPECT_FLOAT_EQ (s.settings.windowScaleFactor(), 1.0f);
    EXPECT_FALSE (s.settings.openGlOn());
    EXPECT_FALSE (s.settings.resizeCornerOn());
    EXPECT_EQ (s.settings.skinTheme(), 0);
    EXPECT_EQ (s.settings.sectionColour (0), "ff59bed2");
    EXPECT_EQ (s.settings.sectionColour (1), "ff112233");
    EXPECT_EQ (s.settings.presetFolder(), folders.presetFolder().getFullPathName());
    EXPECT_EQ (s.parameterIndexForController (0), -1); // not learnable
    EXPECT_EQ (s.parameterIndexForController (1), -1); // not a parameter
    EXPECT_EQ (s.parameterIndexForController (2), -1); // step locks cannot be learnt
    EXPECT_EQ (s.parameterIndexForController (3), paramIndex ("seqrow1_seqspd"));

    // Longer than any path names a folder: the framework would tidy its
    // "/./"s in time that grows with their square.
    const auto overlong = "/tmp" + juce::String::repeatedString ("/.", PATH_MAX / 2);
    writeEntries ({ { "presetLocation", overlong }, { "presetLocation_steplfo", overlong } });
    PluginSettingState t;
    t.loadGlobalSettings();
    EXPECT_EQ (t.settings.presetFolder(), folders.presetFolder().getFullPathName());
    EXPECT_EQ (t.settings.stepLfoPresetFolder(), PluginSettingState::defaultStepLfoPresetFolder().getFullPathName());
    EXPECT_EQ (PluginSettingState::fileFromText (overlong), juce::File());
}

TEST_F (SettingsFileTest, APresetPathFromOutsideIsTakenOnlyForAnArchiveInThePresetFolderAndARefusedOneLeavesNone)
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
    EXPECT_EQ (s.settings.lastPresetFolder(), good.getFullPathName());

    for (const juce::String& bad : { outside.getFullPathName(),
                                     folder.getChildFile ("Notes.txt").getFullPathName(),
                                     folder.getChildFile ("Missing.zip").getFullPathName(),
                                     folder.getFullPathName() + "/../../Elsewhere.zip",
                                     folder.getChildFile ("link.zip").getFullPathName(),
                                     juce::String ("sub/Bass.zip"),
                                     folder.getFullPathName() + juce::String::repeatedString ("/.", PATH_MAX / 2) + "/sub/Bass.zip",
                                     juce::String() })
    {
        ASSERT_TRUE (s.acceptLastPresetPath (good.getFullPathName()));
        EXPECT_FALSE (s.acceptLastPresetPath (bad)) << bad;
        EXPECT_TRUE (s.settings.lastPresetFolder().isEmpty()) << bad;
    }
}

namespace
{
// The framework's compressed binary properties: "CPRP", then a zlib stream of
// the key count and the keys and values. One value of `inflated` bytes.
juce::MemoryBlock compressedBinaryProperties (size_t inflated)
{
    juce::MemoryOutputStream file;
    file.writeInt ((int) juce::ByteOrder::littleEndianInt ("CPRP"));
    {
        juce::GZIPCompressorOutputStream zip (file, 1);
        zip.writeInt (1);
        zip.writeString ("skintheme");
        const std::vector<char> zeros (1 << 20, 'a');
        for (size_t done = 0; done < inflated; done += zeros.size())
            zip.write (zeros.data(), zeros.size());
        zip.writeByte (0);
    }
    return file.getMemoryBlock();
}

juce::String keys (int count)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\"?>\n<PROPERTIES>\n";
    for (int i = 0; i < count; ++i)
        text << "  <VALUE name=\"k" << i << "\" val=\"v\"/>\n";
    text << "  <VALUE name=\"skintheme\" val=\"1\"/>\n</PROPERTIES>\n";
    return text.toString();
}
} // namespace

// Files the framework's own reader crashes on, hangs on, inflates without
// bound or reads in quadratic time: each gives the defaults at once and stays
// as it was, until a setting changes; then it is moved aside, beside the new
// file, never destroyed.
TEST_F (SettingsFileTest, AFileTheReaderRefusesGivesDefaultsAndIsSetAsideOnlyWhenASettingChanges)
{
    juce::String nested ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"skintheme\" val=\"1\">");
    nested << juce::String::repeatedString ("<a>", 200000) << juce::String::repeatedString ("</a>", 200000)
           << "</VALUE></PROPERTIES>";

    juce::MemoryBlock binary;
    {
        juce::MemoryOutputStream out (binary, false);
        out.writeInt ((int) juce::ByteOrder::littleEndianInt ("PROP"));
        out.writeInt (1);
        out.writeString ("skintheme");
        out.writeString ("1");
    }

    auto text = [] (const juce::String& t) { return juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()); };

    struct Case { const char* what; juce::MemoryBlock bytes; };
    const std::vector<Case> cases {
        { "nested 200,000 deep", text (nested) },
        { "processing instruction inside the root",
          text ("<?xml version=\"1.0\"?><PROPERTIES><?x?>t<VALUE name=\"skintheme\" val=\"1\"/></PROPERTIES>") },
        { "processing instruction behind junk after an attribute",
          text ("<PROPERTIES><VALUE name=\"skintheme\" val=\"1\"0 x=\"<?x?>\"/></PROPERTIES>") },
        { "document type", text ("<!DOCTYPE PROPERTIES [<!ENTITY e \"1\">]><PROPERTIES><VALUE name=\"skintheme\" val=\"&e;\"/></PROPERTIES>") },
        { "compressed binary form inflating to 64 MiB", compressedBinaryProperties ((size_t) 64 << 20) },
        { "plain binary form", binary },
        { "1,000,000 keys", text (keys (1000000)) },
        { "not UTF-8", juce::MemoryBlock ("<PROPERTIES><VALUE name=\"skintheme\" val=\"\xff\"/></PROPERTIES>", 58) },
        { "byte-order mark, then overlong forms",
          juce::MemoryBlock ("\xef\xbb\xbf<PROPERTIES><VALUE name=\"skintheme\" val=\"\xc1\x81\"/></PROPERTIES>", 62) },
    };

    const auto file = folders.settingsFile();
    const auto aside = file.getSiblingFile ("QEL-Trivexv2.ini.bad");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        {
            PluginSettingState s;
            s.loadGlobalSettings();
            expectDefaults (s, folders);

            // Nothing changed: the file stays as it was.
            s.saveGlobalSettings();
            juce::MemoryBlock now;
            ASSERT_TRUE (file.loadFileAsData (now));
            EXPECT_TRUE (now == c.bytes);
            EXPECT_FALSE (aside.exists());

            // A change: the old file goes aside whole, a good one takes its place.
            s.settings.setSkinTheme (1);
            s.saveGlobalSettings();
        }

        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept));
        EXPECT_TRUE (kept == c.bytes);
        EXPECT_EQ (readEntries().at ("skintheme"), "1");
        EXPECT_EQ (readEntries().size(), 13u + 128u);

        PluginSettingState again;
        again.loadGlobalSettings();
        EXPECT_EQ (again.settings.skinTheme(), 1);

        ASSERT_TRUE (aside.deleteFile());
    }
}

TEST_F (SettingsFileTest, APipeOrFolderInPlaceOfTheFileGivesDefaultsWithoutBlocking)
{
    const auto file = folders.settingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    PluginSettingState s;
    s.loadGlobalSettings();
    expectDefaults (s, folders);
    s.saveGlobalSettings();
    EXPECT_FALSE (BoundedFileReader::isRegularFile (file)) << "left as it was";
}

// Many keys load in linear time; the known ones are read among them and the
// others kept on save.
TEST_F (SettingsFileTest, ManyUnknownKeysLoadAndAreKeptOnSave)
{
    writeSettings (keys (25000));
    ASSERT_LT (folders.settingsFile().getSize(), SettingsFile::maxBytes);

    PluginSettingState s;
    s.loadGlobalSettings();
    EXPECT_EQ (s.settings.skinTheme(), 1);

    s.settings.setWindowWidth (1000);
    s.saveGlobalSettings();
    const auto entries = readEntries();
    EXPECT_EQ (entries.size(), 25000u + 13u + 128u);
    EXPECT_EQ (entries.at ("k24999"), "v");
    EXPECT_EQ (entries.at ("window_width"), "1000");
}

namespace
{
juce::String linkText (const juce::File& link)
{
    char text[4096] {};
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), text, sizeof (text) - 1);
    return length > 0 ? juce::String::fromUTF8 (text, (int) length) : juce::String();
}

void makeLink (const juce::File& link, const juce::String& text)
{
    ASSERT_TRUE (link.getParentDirectory().createDirectory());
    ASSERT_EQ (::symlink (text.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
}
} // namespace

// A settings file kept elsewhere (a dotfiles folder, a synchronised drive)
// through a symbolic link stays a link: the file at its end gets the change,
// and the keys it held stay.
TEST_F (SettingsFileTest, ALinkedSettingsFileStaysALinkAndItsTargetGetsTheChange)
{
    const auto settingsFile = folders.settingsFile();
    const auto target = folders.root.getChildFile ("dotfiles/trivex.ini");
    const auto middle = folders.root.getChildFile ("links/middle.ini");

    struct Case { const char* what; std::vector<std::pair<juce::File, juce::String>> links; };
    const std::vector<Case> cases {
        { "absolute", { { settingsFile, target.getFullPathName() } } },
        { "relative", { { settingsFile, "../../dotfiles/trivex.ini" } } },
        { "a chain of two", { { settingsFile, middle.getFullPathName() }, { middle, "../dotfiles/./trivex.ini" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (target.replaceWithText ("<PROPERTIES><VALUE name=\"skintheme\" val=\"1\"/>"
                                             "<VALUE name=\"other_program\" val=\"kept\"/></PROPERTIES>"));
        for (const auto& [link, text] : c.links)
            makeLink (link, text);

        PluginSettingState s;
        s.loadGlobalSettings();
        EXPECT_EQ (s.settings.skinTheme(), 1) << "read through the link";
        s.settings.setWindowWidth (1000);
        s.saveGlobalSettings();

        for (const auto& [link, text] : c.links)
        {
            EXPECT_TRUE (link.isSymbolicLink()) << link.getFullPathName();
            EXPECT_EQ (linkText (link), text);
        }

        auto entries = readEntries();
        EXPECT_EQ (entries["window_width"], "1000");
        EXPECT_EQ (entries["skintheme"], "1");
        EXPECT_EQ (entries["other_program"], "kept");
        EXPECT_EQ (entries.size(), 13u + 128u + 1u);
        // Neither the temporary file nor the lock file is left beside it.
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

        for (const auto& [link, text] : c.links)
            ASSERT_TRUE (link.deleteFile());
    }
}

// A link that loops or leads nowhere gives the defaults. A save then writes the
// file the link names when its folder is there (the link becomes whole), and
// otherwise refuses: it never replaces the link nor makes the user's folders.
TEST_F (SettingsFileTest, ALinkThatLoopsOrLeadsNowhereGivesDefaultsAndStaysALink)
{
    const auto settingsFile = folders.settingsFile();
    const auto folder = settingsFile.getParentDirectory();
    const auto unmade = folders.root.getChildFile ("unmounted/drive/trivex.ini");
    const auto other = folder.getChildFile ("other.ini");

    struct Case { const char* what; std::vector<std::pair<juce::File, juce::String>> links; juce::File written; };
    const std::vector<Case> cases {
        { "to a file not made yet", { { settingsFile, "made-later.ini" } }, folder.getChildFile ("made-later.ini") },
        { "into a missing folder", { { settingsFile, unmade.getFullPathName() } }, {} },
        { "to itself", { { settingsFile, "QEL-Trivexv2.ini" } }, {} },
        { "round two links", { { settingsFile, "other.ini" }, { other, "QEL-Trivexv2.ini" } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& [link, text] : c.links)
            makeLink (link, text);

        {
            PluginSettingState s;
            s.loadGlobalSettings();
            expectDefaults (s, folders);
            s.settings.setSkinTheme (1);
            s.saveGlobalSettings();
        }

        for (const auto& [link, text] : c.links)
            EXPECT_EQ (linkText (link), text) << link.getFullPathName();

        if (c.written != juce::File())
        {
            PluginSettingState again;
            again.loadGlobalSettings();
            EXPECT_EQ (again.settings.skinTheme(), 1);
            EXPECT_TRUE (c.written.existsAsFile());
            ASSERT_TRUE (c.written.deleteFile());
        }

        EXPECT_FALSE (unmade.getParentDirectory().exists());
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), (int) c.links.size());

        for (const auto& [link, text] : c.links)
            ASSERT_TRUE (link.deleteFile());
    }
}

namespace
{
// The VALUE element of a key as it stands in the settings file.
std::unique_ptr<juce::XmlElement> valueElement (const juce::File& file, const juce::String& key)
{
    if (auto root = juce::parseXML (file))
        for (auto* value : root->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return std::make_unique<juce::XmlElement> (*value);
    return {};
}
} // namespace

// The framework stores an XML value as an element inside VALUE; another
// program of the maker's, or an older version, may have kept one there. It
// comes back as it was when the plug-in saves a change of its own.
TEST_F (SettingsFileTest, AnXmlValueComesBackAsItWasWhenAnotherKeyIsSaved)
{
    juce::XmlElement recent ("RECENT");
    recent.setAttribute ("max", 8);
    recent.createNewChildElement ("FILE")->setAttribute ("path", "/home/someone/a & b \"c\".zip");
    recent.createNewChildElement ("NOTE")->addTextElement (juce::CharPointer_UTF8 ("two  spaces, <marks> & \xc3\xa9"));
    recent.createNewChildElement ("EMPTY");

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    {
        juce::PropertiesFile framework (folders.settingsFile(), options);
        framework.setValue ("recentFiles", &recent);
        framework.setValue ("skintheme", 1);
        ASSERT_TRUE (framework.save());
    }

    const auto before = valueElement (folders.settingsFile(), "recentFiles");
    ASSERT_NE (before, nullptr);
    ASSERT_NE (before->getChildByName ("RECENT"), nullptr) << "the framework wrote it as an element";

    {
        PluginSettingState s;
        s.loadGlobalSettings();
        EXPECT_EQ (s.settings.skinTheme(), 1);
        s.settings.setWindowWidth (1000);
        s.saveGlobalSettings();
        // And again: the element is kept, not its text on one line.
        s.settings.setWindowWidth (1100);
        s.saveGlobalSettings();
    }

    const auto after = valueElement (folders.settingsFile(), "recentFiles");
    ASSERT_NE (after, nullptr);
    EXPECT_TRUE (after->isEquivalentTo (before.get(), false)) << after->toString();

    juce::PropertiesFile framework (folders.settingsFile(), options);
    const auto value = framework.getXmlValue ("recentFiles");
    ASSERT_NE (value, nullptr);
    EXPECT_TRUE (value->isEquivalentTo (&recent, false));
    EXPECT_EQ (framework.getValue ("window_width"), "1100");

    // The reader gives the value as the framework does.
    SettingsFile file (folders.settingsFile());
    ASSERT_EQ (file.reload(), SettingsFile::ReadOutcome::read);
    EXPECT_EQ (file.getValue ("recentFiles"), framework.getValue ("recentFiles"));
}

// Another save holding the lock makes a save wait, but only so long: a process
// that hangs holding it cannot hang this one. The save then goes ahead (the
// rename still replaces the file whole) and leaves the other's lock alone.
TEST_F (SettingsFileTest, ASaveWaitsForTheLockOnlySoLongAndThenStillSaves)
{
    writeEntries ({ { "skintheme", "1" } });
    const auto lockFile = SettingsFileLock::lockFileFor (folders.settingsFile());
    const auto setWidth = [] (const char* width) {
        return [width] (SettingsFile& f) { f.setValue ("window_width", width); return true; };
    };

    SettingsFile file (folders.settingsFile());
    file.setLockWait (50);
    {
        const SettingsFileLock other (folders.settingsFile(), 0);
        ASSERT_TRUE (other.isHeld());
        EXPECT_FALSE (SettingsFileLock (folders.settingsFile(), 0).isHeld()) << "one holder at a time";

        EXPECT_EQ (file.update (setWidth ("1000")), SettingsFile::SaveOutcome::written);
        EXPECT_EQ (readEntries().at ("window_width"), "1000");
        EXPECT_TRUE (lockFile.existsAsFile()) << "the other's lock is left to it";
    }
    EXPECT_FALSE (lockFile.exists());

    EXPECT_EQ (file.update (setWidth ("1100")), SettingsFile::SaveOutcome::written);
    EXPECT_EQ (readEntries().at ("window_width"), "1100");
    EXPECT_EQ (readEntries().at ("skintheme"), "1");
    EXPECT_FALSE (lockFile.exists()) << "a lock had is let go with its file";
}

// An empty path names no file: the outcome must not depend on whatever errno
// an earlier call left behind (EACCES read as "could not be read").
TEST (BoundedFileReaderTest, AnEmptyPathIsMissingWhateverErrnoHeld)
{
    for (const int stale : { 0, EACCES, ENOENT, EINTR })
    {
        juce::MemoryBlock bytes ("left over", 9);
        errno = stale;
        EXPECT_EQ (BoundedFileReader::read (juce::File(), 1024, bytes), BoundedFileReader::Outcome::missing) << stale;
        EXPECT_TRUE (bytes.isEmpty());
    }

    EXPECT_FALSE (BoundedFileReader::isRegularFile (juce::File()));
}

namespace
{
// What lstat tells of a path: enough to see it was neither replaced, moved,
// written nor touched.
struct Identity
{
    dev_t device;
    ino_t inode;
    mode_t mode;
    dev_t deviceNumber;
    off_t size;
    struct timespec modified;
};

std::optional<Identity> identityOf (const juce::File& path)
{
    struct stat info {};
    if (::lstat (path.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return Identity { info.st_dev, info.st_ino, info.st_mode, info.st_rdev, info.st_size, info.st_mtim };
}

void expectSameIdentity (const std::optional<Identity>& before, const std::optional<Identity>& after)
{
    ASSERT_TRUE (before.has_value());
    ASSERT_TRUE (after.has_value()) << "gone";
    EXPECT_EQ (before->device, after->device);
    EXPECT_EQ (before->inode, after->inode);
    EXPECT_EQ (before->mode, after->mode);
    EXPECT_EQ (before->deviceNumber, after->deviceNumber);
    EXPECT_EQ (before->size, after->size);
    EXPECT_EQ (before->modified.tv_sec, after->modified.tv_sec);
    EXPECT_EQ (before->modified.tv_nsec, after->modified.tv_nsec);
}
} // namespace

// What a settings file that is a link points at is the user's. A save writes
// it only when it read as settings; anything else - a folder, a pipe, a
// device, another program's file, a loop - gives the defaults and is neither
// moved, replaced, written nor given a lock file or anything else beside it.
TEST_F (SettingsFileTest, ALinkedTargetIsWrittenOnlyWhenItReadAsSettings)
{
    const auto settingsFile = folders.settingsFile();
    const auto elsewhere = folders.root.getChildFile ("elsewhere");
    const auto target = elsewhere.getChildFile ("target");
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toRawUTF8(); };
    const juce::String shellStartUp ("# start-up\nexport PATH=\"$HOME/bin:$PATH\"\n");

    struct Case { const char* what; std::function<bool()> make; bool ours; };
    const std::vector<Case> cases {
        { "a folder", [&] { return target.createDirectory().wasOk() && target.getChildFile ("kept").replaceWithText ("k"); }, false },
        { "a pipe", [&] { return ::mkfifo (path (target), 0600) == 0; }, false },
        // A device node of the test's own, with the null device's numbers: a
        // system file is never at stake, whatever the save did.
        { "a character device", [&] { return ::mknod (path (target), S_IFCHR | 0600, makedev (1, 3)) == 0; }, false },
        { "a shell's start-up file", [&] { return target.replaceWithText (shellStartUp); }, false },
        { "a settings file over the bound",
          [&] { return target.replaceWithText ("<PROPERTIES><VALUE name=\"k\" val=\"" + juce::String::repeatedString ("x", 1 << 20) + "\"/></PROPERTIES>"); },
          false },
        { "a link back (a loop)", [&] { return ::symlink (path (settingsFile), path (target)) == 0; }, false },
        { "a settings file",
          [&] { return target.replaceWithText ("<PROPERTIES><VALUE name=\"other_program\" val=\"kept\"/></PROPERTIES>"); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (elsewhere.createDirectory());
        if (! c.make())
        {
            // Making a device node takes privileges the test may not have.
            std::cout << "  (skipped: " << c.what << " cannot be made here)\n";
            ASSERT_TRUE (elsewhere.deleteRecursively());
            continue;
        }
        makeLink (settingsFile, target.getFullPathName());

        const auto before = identityOf (target);
        const auto namesBefore = namesInFolder (elsewhere);
        const auto textBefore = BoundedFileReader::isRegularFile (target) ? target.loadFileAsString() : juce::String();

        {
            PluginSettingState s;
            s.loadGlobalSettings();
            if (! c.ours)
                expectDefaults (s, folders);
            s.settings.setSkinTheme (1);
            s.saveGlobalSettings();
        }

        EXPECT_EQ (linkText (settingsFile), target.getFullPathName());
        EXPECT_EQ (namesInFolder (settingsFile.getParentDirectory()), juce::StringArray ("QEL-Trivexv2.ini")) << "no lock or set-aside file left";

        if (c.ours)
        {
            EXPECT_EQ (readEntries().at ("skintheme"), "1");
            EXPECT_EQ (readEntries().at ("other_program"), "kept");
            EXPECT_EQ (namesInFolder (elsewhere), juce::StringArray ("target"));
            EXPECT_TRUE (juce::File (target).existsAsFile());
        }
        else
        {
            expectSameIdentity (before, identityOf (target));
            EXPECT_EQ (namesInFolder (elsewhere), namesBefore) << "nothing made or moved beside it";
            if (BoundedFileReader::isRegularFile (target))
            {
                EXPECT_EQ (target.loadFileAsString(), textBefore);
            }
            if (juce::String (c.what) == "a folder")
            {
                EXPECT_EQ (namesInFolder (target), juce::StringArray ("kept"));
            }
        }

        ASSERT_TRUE (settingsFile.deleteFile());
        ASSERT_TRUE (elsewhere.deleteRecursively());
    }
}

// A refused file of our own is set aside under a name nothing holds: a file,
// a folder, a pipe or a link there - one that leads nowhere or loops too -
// stays as it was, and the refused file keeps everything it held.
TEST_F (SettingsFileTest, TheSetAsideNameHeldByAnythingIsLeftAsItIs)
{
    const auto settingsFile = folders.settingsFile();
    const auto bad = settingsFile.getSiblingFile ("QEL-Trivexv2.ini.bad");
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toRawUTF8(); };

    struct Case { const char* what; std::function<bool()> make; };
    const std::vector<Case> cases {
        { "a file", [&] { return bad.replaceWithText ("an earlier refused file"); } },
        { "a folder", [&] { return bad.createDirectory().wasOk(); } },
        { "a pipe", [&] { return ::mkfifo (path (bad), 0600) == 0; } },
        { "a link to a file", [&] { return folders.root.getChildFile ("kept").replaceWithText ("k")
                                           && ::symlink (path (folders.root.getChildFile ("kept")), path (bad)) == 0; } },
        { "a link that leads nowhere", [&] { return ::symlink (path (folders.root.getChildFile ("nowhere")), path (bad)) == 0; } },
        { "a link that loops", [&] { return ::symlink (path (bad), path (bad)) == 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeSettings ("not settings");
        ASSERT_TRUE (c.make());
        const auto before = identityOf (bad);
        const auto textBefore = linkText (bad);

        {
            PluginSettingState s;
            s.loadGlobalSettings();
            s.settings.setSkinTheme (1);
            s.saveGlobalSettings();
        }

        expectSameIdentity (before, identityOf (bad));
        EXPECT_EQ (linkText (bad), textBefore);
        EXPECT_EQ (settingsFile.getSiblingFile ("QEL-Trivexv2.ini2.bad").loadFileAsString(), "not settings");
        EXPECT_EQ (readEntries().at ("skintheme"), "1");

        ASSERT_TRUE (settingsFile.getParentDirectory().deleteRecursively());
    }
}

namespace
{
// A settings file with another program's key holding `length` copies of
// `fill` (as it stands in the file, markup escaped), and a skin.
juce::String paddedSettings (int length, const char* fill)
{
    return "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"other_program\" val=\""
           + juce::String::repeatedString (fill, length) + "\"/>\n  <VALUE name=\"skintheme\" val=\"1\"/>\n</PROPERTIES>\n";
}
} // namespace

// What the reader takes, a save writes back with every key the plug-in
// writes at its longest, and the reader takes that again. A file whose text
// as a save writes it would pass the bound is refused (the defaults; a change
// sets it aside), not read and then never saved.
TEST_F (SettingsFileTest, AFileAtTheSizeBoundIsSavedAtItsLongestAndReadAgain)
{
    const auto reads = [this] (int length) {
        writeSettings (paddedSettings (length, "x"));
        PluginSettingState s;
        s.loadGlobalSettings();
        return s.settingsFile->lastReadOutcome() == SettingsFile::ReadOutcome::read;
    };

    // The longest padding read.
    int lo = 0, hi = (int) SettingsFile::maxBytes;
    ASSERT_TRUE (reads (lo));
    ASSERT_FALSE (reads (hi));
    while (hi - lo > 1)
    {
        const int middle = lo + (hi - lo) / 2;
        (reads (middle) ? lo : hi) = middle;
    }
    EXPECT_GT (lo, (int) SettingsFile::maxBytes * 3 / 4) << "the room kept is a small part of the bound";

    writeSettings (paddedSettings (lo, "x"));
    const juce::String longestFolder = "/" + juce::String::repeatedString ("\"", PATH_MAX - 2);

    for (int save = 0; save < 2; ++save)
    {
        PluginSettingState s;
        s.loadGlobalSettings();
        ASSERT_EQ (s.settingsFile->lastReadOutcome(), SettingsFile::ReadOutcome::read) << save;
        EXPECT_EQ (s.settings.skinTheme(), 1);

        // Every key at its longest: folders of PATH_MAX bytes that all escape.
        s.settings.setPresetFolder (longestFolder);
        s.settings.setStepLfoPresetFolder (longestFolder);
        s.settings.setWindowWidth (100000000 + save);
        s.settings.setWindowScaleFactor (0.40000001f);
        juce::String longestId;
        for (const auto& id : QelMidiLearnHandler::midiLearnableIds())
            if (id.length() > longestId.length())
                longestId = id;
        for (auto& controller : s.midiCcMap)
            controller.store (QelMidiLearnHandler::learnableIndexOf (longestId));
        s.saveGlobalSettings();
        EXPECT_EQ (readEntries().at ("window_width"), juce::String (100000000 + save)) << "saved";
    }

    PluginSettingState again;
    again.loadGlobalSettings();
    EXPECT_EQ (again.settingsFile->lastReadOutcome(), SettingsFile::ReadOutcome::read);
    EXPECT_EQ (again.settings.presetFolder(), longestFolder);
    EXPECT_EQ (again.settings.windowWidth(), 100000001);
    EXPECT_EQ (readEntries().at ("other_program").length(), lo);

    // Small in the file, large as a save writes it (each '>' as "&gt;"): one
    // the old bound read, and then no save fitted.
    writeSettings (paddedSettings ((int) SettingsFile::maxBytes / 3, ">"));
    ASSERT_LT (folders.settingsFile().getSize(), SettingsFile::maxBytes);
    {
        PluginSettingState s;
        s.loadGlobalSettings();
        expectDefaults (s, folders);
        s.settings.setSkinTheme (1);
        s.saveGlobalSettings();
    }
    EXPECT_TRUE (folders.settingsFile().getSiblingFile ("QEL-Trivexv2.ini.bad").existsAsFile());
    PluginSettingState fresh;
    fresh.loadGlobalSettings();
    EXPECT_EQ (fresh.settings.skinTheme(), 1);
}
