// The step-LFO page's own presets: files, clipboard text, the preset menu and
// the preset folder, on the real processor with its settings in a temporary
// XDG folder and the dialogs answered by the test.
#include "gui/modulation/QelStepLfo_Main.h"
#include "menu_handler_test_support.h"
#include "panel_test_support.h"
#include "processor/Utf8Text.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

using paneltest::plainValue;
using paneltest::setFromHost;
using Handler = QelStepLfo_PresetMenuHandler;

namespace
{
// Drives real step-LFO panels, one per modulation unit, by sending preset-menu results straight to
// the panel's handler and then checking parameters, files, clipboard text and recorded dialogs. A
// test usually builds a panel, changes parameters as a host would, runs a menu result, answers the
// dialog it opened and compares the outcome. Menu results for presets are positions in the panel's
// file list, so the menu must be built before one is run. The processor, the parameter spy and the
// scripted dialogs are shared by both units, so counts of writes or notices cover both of them.
struct StepLfoPresetTest : ::testing::Test
{
    // Member order matters here. The temporary folders exist before the processor is constructed
    // and outlive it, because members are destroyed in reverse order.
    ScopedSettingsFolders folders;
    paneltest::AssertionCatcher assertionCatcher;
    std::unique_ptr<Qeltrivexv2AudioProcessor> processor = std::make_unique<Qeltrivexv2AudioProcessor>();
    paneltest::ParameterSpy spy { *processor };
    ScriptedInteraction dialogs;
    // Declared after the dialogs it refers to, so the replacement ends before they are destroyed.
    QelUserInteraction::ScopedReplacement replacement { dialogs };
    // Last, so the panels are destroyed while the processor they are attached to still exists. A
    // slot is null until build() fills it.
    std::unique_ptr<QelStepLfo_Main> panels[2];

    StepLfoPresetTest() { processor->writeExtraStateProperties(); }

    // Building a unit again replaces its panel, so a reference from an earlier build of that unit
    // dangles afterwards. Posted messages are pumped before returning, so a test starts with the
    // work that attaching queued already done.
    QelStepLfo_Main& build (int unit)
    {
        auto& panel = panels[unit];
        panel = std::make_unique<QelStepLfo_Main>();
        panel->setSize (900, 420);
        panel->attachParameters (*processor->valueTreeState, unit);
        qeltest::pumpPosted();
        return *panel;
    }

    // Skips the menu and acts as if the user had picked the item with this result. The unit's
    // panel must have been built, since the slot is dereferenced unchecked.
    void run (int unit, int result)
    {
        panels[unit]->handlePresetMenuResult (result, panels[unit].get());
        qeltest::pumpPosted();
    }

    // Only names the default folder and does not create it. Tests that put files there themselves
    // call createDirectory() first.
    juce::File wendra() const { return folders.dataHome.getChildFile ("Audio/Presets/Qelwerk/QEL-Wendra"); }

    // Units count from 0 but the IDs from 1, so unit 0 collects the IDs that start with
    // "mod1_slfo_". Parameters without an ID are passed over.
    juce::StringArray unitIDs (int unit) const
    {
        juce::StringArray ids;
        for (auto* p : processor->getParameters())
            if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                if (withID->paramID.startsWith ("mod" + juce::String (unit + 1) + "_slfo_"))
                    ids.add (withID->paramID);
        return ids;
    }

    // A snapshot keyed by ID, so that comparing two maps covers the whole unit and also catches a
    // parameter that changed when it should not have.
    std::map<juce::String, float> values (int unit) const
    {
        std::map<juce::String, float> m;
        for (auto& id : unitIDs (unit))
            m[id] = plainValue (*processor, id);
        return m;
    }

    // Every parameter the presets hold gets a random value in its range.
    void scramble (int unit, juce::Random& random)
    {
        for (auto& id : unitIDs (unit))
        {
            if (id.endsWith ("_slfo_wave"))
                continue;   // the wave strip's choice is not part of a preset
            const auto range = processor->valueTreeState->getParameter (id)->getNormalisableRange();
            // A stepped range draws whole numbers with both ends possible: for 0 to 12, nextInt
            // (13) gives 0 to 12. Without the + 1 the top value would never be tried.
            const float v = range.interval >= 1.0f ? range.start + (float) random.nextInt ((int) (range.end - range.start) + 1)
                                                   : range.start + random.nextFloat() * (range.end - range.start);
            setFromHost (*processor, id, v);
        }
        qeltest::pumpPosted();
    }

    // Parameter writes of the whole test so far.
    int writes() const { return spy.writtenIDs().size(); }
};

// Spells a whole number the way the preset text writes a floating-point value, with twenty
// decimals: zeros (7) is "7." and twenty zeros. Integer attributes are written bare, so they do
// not use this.
juce::String zeros (int whole) { return juce::String (whole) + ".00000000000000000000"; }

// An element as the preset file writes it: attributes wrap once the ones on
// a line exceed 60 characters, aligned after the element's name.
juce::String fileElement (const juce::String& tag, const std::vector<std::pair<juce::String, juce::String>>& attributes)
{
    // The length is tested before an attribute is added, so a line may end well past 60. The
    // numbsliders element shows it: spd, start and size take 9 + 31 + 30 = 70 characters, so
    // stepratemode opens the second line. The indent is not counted.
    juce::String s = "  <" + tag;
    int lineLength = 0;
    for (auto& [name, value] : attributes)
    {
        if (lineLength > 60)
        {
            // Two leading spaces, the "<" and the tag name: 11 for stepwave. Each attribute brings
            // its own leading space, which lines it up with the first one above.
            s << "\r\n" << juce::String::repeatedString (" ", 2 + 1 + tag.length());
            lineLength = 0;
        }
        const auto attribute = " " + name + "=\"" + value + "\"";
        s << attribute;
        lineLength += attribute.length();
    }
    return s + "/>\r\n";
}

// Keeps the attributes of one step together, so two per step come out as step 1's pair, then step
// 2's pair, up to step 16.
std::vector<std::pair<juce::String, juce::String>> perStep (std::function<std::vector<std::pair<juce::String, juce::String>> (int)> f)
{
    std::vector<std::pair<juce::String, juce::String>> all;
    for (int n = 1; n <= 16; ++n)
        for (auto& a : f (n))
            all.push_back (a);
    return all;
}
} // namespace

//==============================================================================
TEST_F (StepLfoPresetTest, SaveAsWritesTheExactFileInTheCreatedDefaultFolder)
{
    build (0);
    // At least one value for each of the five children differs from what the other steps hold, so
    // an attribute written under the wrong step or name shows up in the text comparison.
    for (auto [id, v] : std::vector<std::pair<const char*, float>> {
             { "mod1_slfo_vl1", 0.3f }, { "mod1_slfo_w1", 2 }, { "mod1_slfo_lk2", 1 }, { "mod1_slfo_m1_r3", 5 },
             { "mod1_slfo_on4", 0 }, { "mod1_slfo_start", 2 }, { "mod1_slfo_size", 7 }, { "mod1_slfo_spd", 10 },
             { "mod1_slfo_stepratemode", 1 }, { "mod1_slfo_swg", 0.25f } })
        setFromHost (*processor, id, v);
    qeltest::pumpPosted();

    // Building the panel must not create the folder. Only Save as... does, which the check on the
    // directory below relies on.
    ASSERT_FALSE (wendra().exists());
    run (0, Handler::resultSaveAs);
    ASSERT_EQ (dialogs.choosers.size(), 1u);
    EXPECT_EQ (dialogs.choosers[0].kind, "save");
    EXPECT_EQ (dialogs.choosers[0].title, "save preset as...");
    EXPECT_EQ (dialogs.choosers[0].patterns, "*.qelwendra");
    EXPECT_EQ (dialogs.choosers[0].start, wendra());
    EXPECT_TRUE (wendra().isDirectory()) << "the factory folder is created for the chooser";
    // The name is chosen without an extension, so the file gets one appended while the preset name
    // stays "Bass line".
    dialogs.choose (wendra().getChildFile ("Bass line"));

    const auto file = wendra().getChildFile ("Bass line.qelwendra");
    // Steps that were not set above appear with their defaults. The 0.3 shows the float widened to
    // double, hence its odd digits, and a rate is stored as a menu item ID, one above the
    // parameter: 5 is written as 6 and 0 as 1.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<wendra presetname=\"Bass line\">\r\n"
        + fileElement ("stepwave", perStep ([] (int n) { return std::vector<std::pair<juce::String, juce::String>> {
              { "wf_step" + juce::String (n), n == 1 ? "0.30000001192092895508" : zeros (0) },
              { "wf_wave" + juce::String (n), n == 1 ? "2" : "0" } }; }))
        + fileElement ("steplock", perStep ([] (int n) { return std::vector<std::pair<juce::String, juce::String>> {
              { "lock_step" + juce::String (n), n == 2 ? "1" : "0" } }; }))
        + fileElement ("steprate", perStep ([] (int n) { return std::vector<std::pair<juce::String, juce::String>> {
              { "rate_mode1_step" + juce::String (n), n == 3 ? "6" : "1" },
              { "rate_mode2_step" + juce::String (n), "0.50000000000000000000" } }; }))
        + fileElement ("steponoff", perStep ([] (int n) { return std::vector<std::pair<juce::String, juce::String>> {
              { "onoff_step" + juce::String (n), n == 4 ? "0" : "1" } }; }))
        + fileElement ("numbsliders", { { "spd", "10" }, { "start", zeros (2) }, { "size", zeros (7) },
                                        { "stepratemode", "1" }, { "swing", "0.25000000000000000000" } })
        + "</wendra>\r\n";
    EXPECT_EQ (file.loadFileAsString().toStdString(), expected.toStdString());

    // A successful save commits three things together: the current file, the folder the next
    // chooser starts in and the shown name.
    auto& p = *panels[0];
    EXPECT_EQ (p.currentPresetFile, file.getFullPathName());
    EXPECT_EQ (p.lastSaveFolder, wendra().getFullPathName());
    EXPECT_EQ (p.stepLfoPresetName.toString(), "Bass line");
}

TEST_F (StepLfoPresetTest, SaveAndLoadOrCopyAndPasteRestoreEveryParameterAndTheName)
{
    // The seed is fixed, so a failure repeats with the same values.
    juce::Random random (19);
    for (int unit : { 0, 1 })
    {
        auto& p = build (unit);
        scramble (unit, random);
        const auto saved = values (unit);
        // Sixteen steps with six parameters each make 96, the five sliders bring it to 101, and
        // the wave strip's choice, which scramble() leaves alone, makes 102. A new step-LFO
        // parameter changes this count and is a reminder to decide whether presets hold it.
        ASSERT_EQ (saved.size(), 102u);

        run (unit, Handler::resultSaveAs);
        dialogs.choose (wendra().getChildFile ("unit" + juce::String (unit)));
        scramble (unit, random);
        // Without this difference the load below could do nothing and still pass.
        ASSERT_NE (values (unit), saved);

        p.stepLfoPresetName = juce::String ("changed");
        // Fills presetFiles, which the menu result indexes. The file was saved after the panel was
        // built, so the list has to be made anew to contain it.
        p.buildPresetMenu();
        const int index = p.presetFiles.indexOf (wendra().getChildFile ("unit" + juce::String (unit) + ".qelwendra").getFullPathName());
        ASSERT_GE (index, 0);
        run (unit, Handler::firstPresetResult + index);
        EXPECT_EQ (values (unit), saved) << "load, unit " << unit;
        EXPECT_EQ (p.stepLfoPresetName.toString(), "unit" + juce::String (unit));

        run (unit, Handler::resultCopy);
        // The clipboard form differs from the file form in its root tag, steplfo instead of
        // wendra, and in being a single line without the XML header.
        EXPECT_TRUE (dialogs.clipboard.startsWith ("<steplfo presetname=\"unit" + juce::String (unit) + "\"><stepwave "));
        EXPECT_FALSE (dialogs.clipboard.containsAnyOf ("\r\n"));
        scramble (unit, random);
        p.stepLfoPresetName = juce::String ("other");
        run (unit, Handler::resultPaste);
        EXPECT_EQ (values (unit), saved) << "paste, unit " << unit;
        EXPECT_EQ (p.stepLfoPresetName.toString(), "unit" + juce::String (unit));

        // A preset file's text pastes like a load.
        scramble (unit, random);
        // The text now has the wendra root, the header and the wrapped lines, so the reader has to
        // accept both forms from either source.
        dialogs.clipboard = wendra().getChildFile ("unit" + juce::String (unit) + ".qelwendra").loadFileAsString();
        run (unit, Handler::resultPaste);
        EXPECT_EQ (values (unit), saved) << "file text pasted, unit " << unit;
    }
}

// Many text editors begin a file with a byte-order mark.
TEST_F (StepLfoPresetTest, APresetFileStartingWithAByteOrderMarkLoads)
{
    juce::Random random (23);
    auto& p = build (0);
    scramble (0, random);
    const auto saved = values (0);
    // Copy is used only to get a valid preset text; the clipboard form also serves as the file's
    // content here.
    run (0, Handler::resultCopy);

    wendra().createDirectory();
    const auto file = wendra().getChildFile ("bom.qelwendra");
    juce::MemoryOutputStream bytes;
    // The three bytes are written with an explicit length, as raw data ahead of the text, so no
    // text conversion can drop or change them.
    bytes.write ("\xef\xbb\xbf", 3);
    bytes << dialogs.clipboard;
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));

    scramble (0, random);
    p.buildPresetMenu();
    const int index = p.presetFiles.indexOf (file.getFullPathName());
    ASSERT_GE (index, 0);
    run (0, Handler::firstPresetResult + index);
    EXPECT_TRUE (dialogs.notices.isEmpty()) << dialogs.notices.joinIntoString ("|");
    EXPECT_EQ (values (0), saved);
    EXPECT_EQ (p.currentPresetFile, file.getFullPathName());
}

// A text may stop after any number of children, as long as they come in order from stepwave.
// Panels without a child, and steps without an attribute in a child that is present, keep their
// values, which comparing the whole map proves.
TEST_F (StepLfoPresetTest, ThreeChildrenChangeOnlyTheFirstThreePanels)
{
    build (0);
    const auto before = values (0);
    dialogs.clipboard = "<steplfo presetname=\"x\"><stepwave wf_step5=\"1\" wf_wave5=\"4\"/>"
                        "<steplock lock_step1=\"1\"/><steprate rate_mode1_step2=\"3\"/></steplfo>";
    run (0, Handler::resultPaste);
    qeltest::pumpPosted();

    auto expected = before;
    expected["mod1_slfo_vl5"] = 1.0f;
    expected["mod1_slfo_w5"] = 4.0f;
    expected["mod1_slfo_lk1"] = 1.0f;
    expected["mod1_slfo_m1_r2"] = 2.0f;   // item ID 3
    EXPECT_EQ (values (0), expected);
}

// Save falls back to Save as... until there is a current file. From then on it asks before
// overwriting, and unlike Save as... it writes no presetname and leaves the shown name alone.
TEST_F (StepLfoPresetTest, SaveRewritesTheLoadedFileWithoutANameAfterAsking)
{
    auto& p = build (0);
    run (0, Handler::resultSave);
    ASSERT_EQ (dialogs.choosers.size(), 1u) << "no current file: Save is Save as...";
    dialogs.choose (wendra().getChildFile ("a"));
    const auto file = wendra().getChildFile ("a.qelwendra");
    // Differs from the file's name "a", so a Save that took the name from the file would be
    // noticed.
    p.stepLfoPresetName = juce::String ("kept");

    setFromHost (*processor, "mod1_slfo_vl1", 0.75f);
    qeltest::pumpPosted();
    run (0, Handler::resultSave);
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].message, "Overwrite existing file?\na.qelwendra");
    EXPECT_EQ (dialogs.questions[0].first, "OK");
    // Read while the question is still open, which also means nothing may be written before the
    // answer.
    const auto old = file.loadFileAsString();
    dialogs.answer (false);
    EXPECT_EQ (file.loadFileAsString(), old);

    run (0, Handler::resultSave);
    dialogs.answer (true);
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("wf_step1=\"0.75000000000000000000\""));
    EXPECT_FALSE (text.contains ("presetname"));
    EXPECT_EQ (p.currentPresetFile, file.getFullPathName());
    EXPECT_EQ (p.stepLfoPresetName.toString(), "kept");
}

TEST_F (StepLfoPresetTest, SaveAsAppendsTheExtensionAndAsksForAnAppendedNameThatExists)
{
    auto& p = build (0);
    wendra().createDirectory();
    struct Case { const char* chosen; const char* written; const char* name; };
    // The extension is appended, not swapped in, so "foo.xml" becomes "foo.xml.qelwendra" and
    // keeps ".xml" in its name. An extension already there in another case counts as present and
    // is left as typed.
    for (auto c : { Case { "foo", "foo.qelwendra", "foo" }, Case { "foo.xml", "foo.xml.qelwendra", "foo.xml" },
                    Case { "bar.QELWENDRA", "bar.QELWENDRA", "bar" } })
    {
        run (0, Handler::resultSaveAs);
        dialogs.choose (wendra().getChildFile (c.chosen));
        // None of the written names exists yet, so no overwrite question may appear.
        EXPECT_TRUE (dialogs.questions.empty()) << c.chosen;
        EXPECT_TRUE (wendra().getChildFile (c.written).existsAsFile()) << c.chosen;
        EXPECT_EQ (p.stepLfoPresetName.toString(), c.name);
        EXPECT_EQ (juce::parseXML (wendra().getChildFile (c.written))->getStringAttribute ("presetname"), c.name);
    }
    EXPECT_FALSE (wendra().getChildFile ("foo.xml").exists());

    // "foo" again: the chooser did not see "foo.qelwendra", so the panel asks.
    const auto old = wendra().getChildFile ("foo.qelwendra").loadFileAsString();
    // Changes a value so that an overwrite despite the refusal would alter the file's text.
    setFromHost (*processor, "mod1_slfo_vl2", 0.5f);
    qeltest::pumpPosted();
    run (0, Handler::resultSaveAs);
    dialogs.choose (wendra().getChildFile ("foo"));
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].message, "Overwrite existing file?\nfoo.qelwendra");
    dialogs.answer (false);
    EXPECT_EQ (wendra().getChildFile ("foo.qelwendra").loadFileAsString(), old);
}

// Covers two ways for a write to fail, a writer that returns false and a folder that is missing.
// In both, the current file, the last folder and the name must stay as the last successful save
// left them.
TEST_F (StepLfoPresetTest, AFailedWriteWarnsKeepsTheOldFileAndCommitsNothing)
{
    auto& p = build (0);
    run (0, Handler::resultSaveAs);
    dialogs.choose (wendra().getChildFile ("a"));
    const auto file = wendra().getChildFile ("a.qelwendra");
    const auto old = file.loadFileAsString();

    // A full disk: the writer fails; the old file stays whole.
    p.writePresetXml = [] (const juce::XmlElement&, const juce::File&) { return false; };
    // Makes the text to be saved differ from the one on disk, so the comparison below can detect a
    // partial or finished write.
    setFromHost (*processor, "mod1_slfo_vl1", 0.9f);
    qeltest::pumpPosted();
    run (0, Handler::resultSave);
    dialogs.answer (true);
    EXPECT_EQ (file.loadFileAsString(), old);
    ASSERT_EQ (dialogs.notices.size(), 1);
    // The scripted dialogs record a notice as its title, a line break, its message and the button
    // in brackets.
    EXPECT_EQ (dialogs.notices[0], "Preset could not be saved\n" + file.getFullPathName() + " [OK]");
    EXPECT_EQ (dialogs.noticeIcons, std::vector { juce::MessageBoxIconType::WarningIcon });

    // A chosen folder that does not exist is not created; nothing is committed.
    p.writePresetXml = [] (const juce::XmlElement& e, const juce::File& f) { return e.writeTo (f, {}); };
    // The real writer is back in place, so this failure comes from the missing folder and not from
    // the stub.
    const auto gone = folders.root.getChildFile ("gone");
    run (0, Handler::resultSaveAs);
    dialogs.choose (gone.getChildFile ("b"));
    EXPECT_FALSE (gone.exists());
    EXPECT_EQ (dialogs.notices.size(), 2);
    EXPECT_EQ (p.currentPresetFile, file.getFullPathName());
    EXPECT_EQ (p.lastSaveFolder, wendra().getFullPathName());
    EXPECT_EQ (p.stepLfoPresetName.toString(), "a");
}

// A text is accepted or refused as a whole. Each refused text is tried twice: pasted, where it is
// ignored in silence, and loaded from a file, where the user picked it by name and gets a warning.
TEST_F (StepLfoPresetTest, RefusedTextsChangeNothingAndAPasteSaysNothing)
{
    auto& p = build (0);
    // Gives a valid text whose first half serves as the truncated one below.
    run (0, Handler::resultCopy);
    const auto good = dialogs.clipboard;
    // The two builders give texts that would be accepted with an ordinary number, so a refusal can
    // only come from the value itself.
    auto withStep1 = [] (const char* v) { return "<steplfo><stepwave wf_step1=\"" + juce::String (v) + "\"/></steplfo>"; };
    auto withWave1 = [] (const char* v) { return "<steplfo><stepwave wf_wave1=\"" + juce::String (v) + "\"/></steplfo>"; };

    // Besides broken XML the list holds a document type, other root elements, stray content
    // between children, a first child that is not stepwave, a child given twice, and values that
    // are not finite numbers, such as 1e400, which overflows a double. The wendra text has its bad
    // number in the last child, so the first four must not be applied before it is found. The last
    // text exceeds the size limit by its name alone.
    const juce::StringArray refused {
        "", "not xml at all", good.substring (0, good.length() / 2),
        "<!DOCTYPE steplfo [<!ENTITY e \"x\">]><steplfo><stepwave wf_step1=\"1\"/></steplfo>",
        processor->getStateXml()->toString(),
        "<snap3 mod1_slfo_vl1=\"1\"/>",
        "<steplfo><?x y?>z<stepwave wf_step1=\"1\"/></steplfo>",
        "<steplfo><steplock lock_step1=\"1\"/></steplfo>",
        "<steplfo><stepwave/><stepwave/></steplfo>",
        "<wendra><stepwave/><steplock/><steprate/><steponoff/><numbsliders spd=\"fast\"/></wendra>",
        withStep1 ("nan"), withStep1 ("inf"), withStep1 ("1e400"), withStep1 ("abc"), withWave1 ("nan"),
        "<steplfo presetname=\"" + juce::String::repeatedString ("a", Handler::maxPresetBytes) + "\"><stepwave wf_step1=\"1\"/></steplfo>"
    };

    p.stepLfoPresetName = juce::String ("kept");
    // Building and copying are over, so from here on a single write by a refused text shows in the
    // count.
    spy.clear();
    for (auto& text : refused)
    {
        dialogs.clipboard = text;
        run (0, Handler::resultPaste);
        EXPECT_EQ (writes(), 0) << text.substring (0, 80);
    }
    EXPECT_EQ (p.stepLfoPresetName.toString(), "kept");
    EXPECT_TRUE (dialogs.notices.isEmpty());

    // The same as files: each warns with its name and keeps the current file.
    wendra().createDirectory();
    // Set directly to a path that is not on disk, so it does not turn up in the list, yet a load
    // that wrongly commits its file would replace it.
    p.currentPresetFile = wendra().getChildFile ("current.qelwendra").getFullPathName();
    for (int i = 0; i < refused.size(); ++i)
    {
        // Two digits keep the alphabetical order of the menu equal to the order of the list: "r02"
        // before "r10".
        const auto f = wendra().getChildFile ("r" + juce::String (i).paddedLeft ('0', 2) + ".qelwendra");
        f.create();
        // The empty text needs no writing, since create() already left an empty file. The others
        // are written without a byte-order mark and with their line endings untouched, so the file
        // holds the same text as the paste.
        if (refused[i].isNotEmpty())
            f.replaceWithText (refused[i], false, false, nullptr);
    }
    // An endless device is neither listed nor, put in place of a listed
    // file after the menu was built, read at all; nor is a pipe.
    const auto device = wendra().getChildFile ("zz.qelwendra");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));
    ASSERT_EQ (::mkfifo (wendra().getChildFile ("pipe.qelwendra").getFullPathName().toRawUTF8(), 0600), 0);
    p.buildPresetMenu();
    EXPECT_EQ (p.presetFiles.size(), refused.size());
    // An ordinary file takes the device's name just long enough to be listed, then the link
    // returns. The load therefore has to check the file again instead of relying on the scan.
    ASSERT_TRUE (device.deleteFile() && device.replaceWithText ("x"));
    p.buildPresetMenu();
    ASSERT_TRUE (device.deleteFile() && juce::File ("/dev/zero").createSymbolicLink (device, true));
    ASSERT_EQ (p.presetFiles.size(), refused.size() + 1);
    for (int k = 0; k < p.presetFiles.size(); ++k)
        run (0, Handler::firstPresetResult + k);
    EXPECT_EQ (writes(), 0);
    // One warning for each refused text and one for the device, so every load both ended and was
    // reported.
    ASSERT_EQ (dialogs.notices.size(), refused.size() + 1);
    EXPECT_EQ (dialogs.notices[0], "Preset could not be loaded\n" + juce::File (p.presetFiles[0]).getFileName() + " [OK]");
    EXPECT_EQ (p.currentPresetFile, wendra().getChildFile ("current.qelwendra").getFullPathName());
}

// Unlike a refused text, a clipboard that cannot be used is reported for paste too, since the user
// would otherwise not know why nothing happened.
TEST_F (StepLfoPresetTest, ACopyOrPasteTheClipboardFailsIsToldAndChangesNothing)
{
    auto& p = build (0);
    p.stepLfoPresetName = juce::String ("kept");
    dialogs.clipboard = "kept";
    dialogs.clipboardFails = true;
    spy.clear();

    run (0, Handler::resultCopy);
    run (0, Handler::resultPaste);

    EXPECT_EQ (writes(), 0);
    EXPECT_EQ (p.stepLfoPresetName.toString(), "kept");
    EXPECT_EQ (dialogs.notices, (juce::StringArray { "Step-LFO preset could not be copied to the clipboard [OK]",
                                                     "Step-LFO preset could not be pasted\n(the clipboard could not be read) [OK]" }));
}

TEST_F (StepLfoPresetTest, NumbersAreClampedIntoTheirControlsRanges)
{
    build (0);
    struct Case { const char* child; const char* attribute; const char* id; float expected; };
    // A finite number outside the range is pulled to the nearer end, not refused. Rates are
    // clamped as item IDs: 0 becomes the first item, parameter 0, and 40 becomes the last,
    // parameter 25. Only the parameter named in a case is checked, so in the last one that is
    // size, taken from 16 to 15.
    for (auto c : { Case { "stepwave", "wf_wave1=\"99\"", "mod1_slfo_w1", 12.0f },
                    Case { "stepwave", "wf_step2=\"-3\"", "mod1_slfo_vl2", 0.0f },
                    Case { "steprate", "rate_mode1_step1=\"0\"", "mod1_slfo_m1_r1", 0.0f },
                    Case { "steprate", "rate_mode1_step2=\"40\"", "mod1_slfo_m1_r2", 25.0f },
                    Case { "numbsliders", "spd=\"99\"", "mod1_slfo_spd", 24.0f },
                    Case { "numbsliders", "start=\"-1\" size=\"16\" swing=\"2\"", "mod1_slfo_size", 15.0f } })
    {
        // Move the control away first, so the clamp has something to do.
        const auto range = processor->valueTreeState->getParameter (c.id)->getNormalisableRange();
        // Picks the end of the range away from the expected value. A size expected at 15, for
        // instance, starts from the bottom of its range.
        setFromHost (*processor, c.id, c.expected == range.start ? range.end : range.start);
        qeltest::pumpPosted();

        const juce::StringArray types { "stepwave", "steplock", "steprate", "steponoff", "numbsliders" };
        juce::String text = "<steplfo>";
        for (auto& t : types)
        {
            // Children must come in order from the first, so empty ones are written ahead of the
            // one under test: a steprate case becomes stepwave, steplock, then steprate with its
            // attribute. An empty child changes nothing.
            text << "<" << t << (t == c.child ? " " + juce::String (c.attribute) : juce::String()) << "/>";
            if (t == c.child)
                break;
        }
        dialogs.clipboard = text + "</steplfo>";
        run (0, Handler::resultPaste);
        EXPECT_EQ (plainValue (*processor, c.id), c.expected) << c.attribute;
        if (juce::String (c.id) == "mod1_slfo_w1")
        {
            // The slider's suffix is a second place that shows the shape, so it must not display
            // the 99 from the text.
            EXPECT_EQ (panels[0]->stepPanel.stepSliders[0]->getTextValueSuffix(), "12") << "the suffix follows the clamped shape";
        }
    }
}

// A name a text repeats counts once, with its first value, as a lookup finds
// it, and a copy then writes it once: the panels keep what they are given,
// and the list holding every repeat would be walked once per name.
TEST_F (StepLfoPresetTest, ANameRepeatedInATextCountsOnceWithItsFirstValue)
{
    build (0);
    // "later" is a name the panel does not know. It is kept and written out again, so it has to
    // follow the same first-value rule as a known name.
    dialogs.clipboard = "<steplfo><stepwave wf_step1=\"0.25\" later=\"1\" wf_step1=\"0.75\" later=\"2\" wf_step1=\"1\"/></steplfo>";
    run (0, Handler::resultPaste);
    EXPECT_NEAR (plainValue (*processor, "mod1_slfo_vl1"), 0.25f, 1.0e-6f);

    run (0, Handler::resultCopy);
    const auto copied = juce::parseXML (dialogs.clipboard);
    ASSERT_NE (copied, nullptr);
    const auto* wave = copied->getChildByName ("stepwave");
    ASSERT_NE (wave, nullptr);
    std::map<juce::String, int> times;
    // Counts by position, because a lookup by name stops at the first match and would hide a
    // repeat.
    for (int i = 0; i < wave->getNumAttributes(); ++i)
        ++times[wave->getAttributeName (i)];
    EXPECT_EQ (times["wf_step1"], 1);
    EXPECT_EQ (times["later"], 1);
    EXPECT_EQ (wave->getStringAttribute ("later"), "1");
}

//==============================================================================
TEST_F (StepLfoPresetTest, MenuListsSubFoldersThenTopFilesIgnoringCaseAndLeavesOutHiddenAndOtherFiles)
{
    auto& p = build (0);
    const auto root = folders.root.getChildFile ("lib");
    // Every file contains just "x", which no load would accept. Listing goes by name and kind of
    // file and does not look at the content.
    for (auto* path : { "Pads/a.qelwendra", "Pads/.h.qelwendra", "Keys/Pads/b.qelwendra", ".hidden/x.qelwendra",
                        "top.qelwendra", "Alpha.QelWendra", ".tophidden.qelwendra", "other.xml", "p.zip", "Keys/c.txt" })
    {
        root.getChildFile (path).getParentDirectory().createDirectory();
        root.getChildFile (path).replaceWithText ("x");
    }
    // A link inside Keys that points back to Keys. The scan must show it without entering it, or
    // it would go round until a limit stops it.
    ASSERT_TRUE (root.getChildFile ("Keys").createSymbolicLink (root.getChildFile ("Keys/loop"), true));
    p.setPresetFolder (root.getFullPathName());

    // subItems is -1 for an item without a submenu, which tells it apart from a folder whose
    // submenu is empty.
    struct Row { juce::String text; int id; int subItems; bool operator== (const Row&) const = default; };
    auto rows = [] (const juce::PopupMenu& menu)
    {
        std::vector<Row> r;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            r.push_back ({ it.getItem().isSeparator ? "-" : it.getItem().text, it.getItem().itemID,
                           it.getItem().subMenu != nullptr ? it.getItem().subMenu->getNumItems() : -1 });
        return r;
    };

    const auto menu = p.buildPresetMenu();
    // Preset IDs follow the six actions and run through the folders first: b is 1006, the two
    // files in Pads are 1007 and 1008, so Alpha at index 3 is 1009. Folders are listed flat,
    // nested ones after their parent, and have no ID of their own. Hidden folders and hidden top
    // files are left out, but a hidden file inside a visible folder is listed.
    const std::vector<Row> expected {
        { "Save", 1000, -1 }, { "Save as...", 1001, -1 }, { "Copy to Clipboard", 1002, -1 }, { "Paste From Clipboard", 1003, -1 },
        { "-", 0, -1 },
        { "Keys", 0, 0 }, { "loop", 0, 0 }, { "Pads", 0, 1 }, { "Pads", 0, 2 },
        { "Alpha", 1009, -1 }, { "top", 1010, -1 },
        { "-", 0, -1 }, { "Open Preset Folder", 1004, -1 }, { "Set Preset Folder", 1005, -1 } };
    EXPECT_EQ (rows (menu), expected);

    auto path = [&root] (const char* relative) { return root.getChildFile (relative).getFullPathName(); };
    // The same order as the IDs. If the two drifted apart, picking an item would load a different
    // file.
    EXPECT_EQ (p.presetFiles, juce::StringArray (juce::Array<juce::String> { path ("Keys/Pads/b.qelwendra"), path ("Pads/.h.qelwendra"),
                                                   path ("Pads/a.qelwendra"), path ("Alpha.QelWendra"), path ("top.qelwendra") }));
}

TEST_F (StepLfoPresetTest, TheScanStopsAtEightLevelsAndAThousandPresetsAndListsNothingForABadFolder)
{
    auto& p = build (0);
    const auto root = folders.root.getChildFile ("deep");
    auto folder = root;
    // Each level holds one preset and the next folder, so the number of presets found equals the
    // depth reached. The ninth exists only to be missed.
    for (int level = 1; level <= 9; ++level)
    {
        folder = folder.getChildFile ("d" + juce::String (level));
        folder.createDirectory();
        folder.getChildFile ("l" + juce::String (level) + ".qelwendra").replaceWithText ("x");
    }
    p.setPresetFolder (root.getFullPathName());
    p.buildPresetMenu();
    EXPECT_EQ (p.presetFiles.size(), 8);
    EXPECT_TRUE (p.presetFiles[7].endsWith ("l8.qelwendra"));

    const auto many = folders.root.getChildFile ("many");
    many.createDirectory();
    // Five more than the limit, so the scan has to stop and not merely come out at a round number.
    for (int i = 0; i < 1005; ++i)
        many.getChildFile (juce::String (i).paddedLeft ('0', 4) + ".qelwendra").create();
    p.setPresetFolder (many.getFullPathName());
    p.buildPresetMenu();
    EXPECT_EQ (p.presetFiles.size(), 1000);

    // Carries the preset extension but is a plain file, so it must not pass as a preset folder.
    root.getChildFile ("file.qelwendra").create();
    for (auto bad : { juce::String(), juce::String ("relative/folder"), folders.root.getChildFile ("missing").getFullPathName(),
                      root.getChildFile ("file.qelwendra").getFullPathName() })
    {
        p.setPresetFolder (bad);
        // getNumItems() does not count separators, so 6 means the six fixed actions and no folder
        // or preset.
        EXPECT_EQ (p.buildPresetMenu().getNumItems(), 6) << bad;
        EXPECT_TRUE (p.presetFiles.isEmpty()) << bad;
    }
}

TEST_F (StepLfoPresetTest, PresetMenuOpensAtTheButtonAndHandsTheChoiceOn)
{
    auto& p = build (0);
    std::function<void (int)> answer;
    int columns = 0;
    // Stands in for showing the menu. It keeps the callback, so the test can make the choice
    // later, after the click has returned, as with a real asynchronous menu.
    p.presentMenu = [&] (juce::PopupMenu&, const juce::PopupMenu::Options& options, std::function<void (int)> done)
    {
        EXPECT_EQ (options.getTargetComponent(), &p.controlPanel.menuButton);
        columns = options.getMaximumNumColumns();
        answer = std::move (done);
    };
    paneltest::click (p.controlPanel.menuButton);
    // Proves that the click reached the replacement. Calling an empty std::function below would
    // throw.
    ASSERT_TRUE (answer != nullptr);
    EXPECT_EQ (columns, 16);
    answer (Handler::resultCopy);
    EXPECT_TRUE (dialogs.clipboard.startsWith ("<steplfo"));
}

//==============================================================================
TEST_F (StepLfoPresetTest, SetPresetFolderIsSavedAtOnceAndSurvivesTheOtherUnitClosing)
{
    EXPECT_EQ (build (0).presetFolder, wendra().getFullPathName());
    // The second panel is built before the change and so starts out with the old folder. This sets
    // up the check that closing it does not put that folder back.
    build (1);
    const auto chosen = folders.root.getChildFile ("mine");
    chosen.createDirectory();

    run (0, Handler::resultSetFolder);
    ASSERT_EQ (dialogs.choosers.size(), 1u);
    EXPECT_EQ (dialogs.choosers[0].kind, "folder");
    EXPECT_EQ (dialogs.choosers[0].title, "Select Preset Folder");
    dialogs.choose (chosen);

    // Parses the settings file on disk, not the processor's copy in memory, so it proves that the
    // choice was saved without waiting for the editor to close.
    auto settingsFolder = [this]
    {
        auto xml = juce::parseXML (folders.settingsFile());
        if (xml != nullptr)
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                if (e->getStringAttribute ("name") == "presetLocation_steplfo")
                    return e->getStringAttribute ("val");
        return juce::String();
    };
    EXPECT_EQ (settingsFolder(), chosen.getFullPathName());

    panels[1].reset();
    processor->saveGlobalSettings();   // as the editor does when it closes
    EXPECT_EQ (processor->settings.stepLfoPresetFolder(), chosen.getFullPathName());
    // Saving after the other panel closed must still write the new folder, both in memory and on
    // disk.
    EXPECT_EQ (settingsFolder(), chosen.getFullPathName());
    EXPECT_EQ (build (1).presetFolder, chosen.getFullPathName()) << "the next panel reads it";
}

TEST_F (StepLfoPresetTest, OpenPresetFolderPassesTheNameAsOneArgumentAndRefusesWhatIsNotAFolder)
{
    auto& p = build (0);
    RecordingOpener opener (folders.root);
    // Quotes, spaces and a command substitution would be split or run if the name passed through a
    // shell. Arriving as one unchanged argument shows that it does not.
    const auto folder = folders.root.getChildFile ("a\"$(touch pwned)\"b 'q'");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    p.setPresetFolder (folder.getFullPathName());
    run (0, Handler::resultOpenFolder);
    EXPECT_EQ (opener.arguments(), juce::StringArray (folder.getFullPathName()));
    // Where the touch command would have left its file, had the name been run as a command.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());

    const auto file = folders.root.getChildFile ("a file");
    file.create();
    for (auto bad : { file.getFullPathName(), folders.root.getChildFile ("missing").getFullPathName(), juce::String() })
    {
        p.setPresetFolder (bad);
        run (0, Handler::resultOpenFolder);
    }
    EXPECT_EQ (dialogs.notices, juce::StringArray ({ "Preset folder not found [OK]", "Preset folder not found [OK]",
                                                     "Preset folder not found [OK]" }));
    EXPECT_EQ (dialogs.noticeIcons, std::vector (3, juce::MessageBoxIconType::WarningIcon)) << "a warning, as for a failure";

    // "Save as..." with no folder to start in says the same.
    p.lastSaveFolder = {};
    // The fourth notice joins the three above, and no chooser opens because it would have nowhere
    // to start.
    run (0, Handler::resultSaveAs);
    EXPECT_EQ (dialogs.notices.size(), 4);
    EXPECT_TRUE (dialogs.choosers.empty());
}

// An opener that starts and fails is told as one that could not start.
TEST_F (StepLfoPresetTest, OpenPresetFolderTellsAnOpenerThatStartsAndFails)
{
    auto& p = build (0);
    ExitingOpener opener (folders.root, 3);
    p.setPresetFolder (folders.root.getFullPathName());
    run (0, Handler::resultOpenFolder);
    // The opener's failure is known only after it has run, so the notice arrives later through the
    // message loop and cannot be expected right after run() returns.
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! dialogs.notices.isEmpty(); }, 60000));
    EXPECT_TRUE (opener.finished.exists());
    EXPECT_EQ (dialogs.notices, juce::StringArray ("Preset folder could not be opened [OK]"));
}

// Leaves a menu, a question and two choosers open, destroys the panel and then answers them all.
// Each callback has to notice that its panel is gone before it touches a member, the clipboard, a
// file or the settings.
TEST_F (StepLfoPresetTest, ContinuationsDoNothingOnceThePanelIsGone)
{
    auto& p = build (0);
    run (0, Handler::resultSaveAs);
    // Gives the panel a current file. Without it, Save below would open another chooser instead of
    // the overwrite question.
    dialogs.choose (wendra().getChildFile ("a"));
    const auto file = wendra().getChildFile ("a.qelwendra");
    const auto old = file.loadFileAsString();
    // A late overwrite would put this value into the file, so the text comparison at the end can
    // detect it.
    setFromHost (*processor, "mod1_slfo_vl1", 0.6f);
    qeltest::pumpPosted();

    std::function<void (int)> menuDone;
    p.presentMenu = [&] (juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)> done) { menuDone = std::move (done); };
    paneltest::click (p.controlPanel.menuButton);                   // menu open
    run (0, Handler::resultSave);                                    // question open
    run (0, Handler::resultSaveAs);                                  // save chooser open
    run (0, Handler::resultSetFolder);                               // folder chooser open
    ASSERT_TRUE (menuDone != nullptr);
    // Taken after all dialogs are open but before the panel goes, so neither its destruction nor a
    // late answer may alter the file.
    const auto settingsBefore = folders.settingsFile().loadFileAsString();
    panels[0].reset();

    // The answers are all ones that would have acted on a living panel: copy, overwrite, save as
    // "b" and change the folder.
    menuDone (Handler::resultCopy);
    dialogs.answer (true);
    dialogs.choose (wendra().getChildFile ("b"));
    dialogs.choose (folders.root);
    qeltest::pumpPosted();

    EXPECT_TRUE (dialogs.clipboard.isEmpty());
    EXPECT_EQ (file.loadFileAsString(), old);
    EXPECT_FALSE (wendra().getChildFile ("b.qelwendra").exists());
    EXPECT_EQ (folders.settingsFile().loadFileAsString(), settingsBefore);
    EXPECT_EQ (processor->settings.stepLfoPresetFolder(), wendra().getFullPathName());
}

//==============================================================================
// A name that is not UTF-8 (from an archive made elsewhere or a damaged file
// system) could not be written into a preset or the settings and read back.
TEST_F (StepLfoPresetTest, ANameThatIsNotTextIsRefusedOrNotOfferedAndTheLongestNameIsWritten)
{
    auto& p = build (0);
    ASSERT_TRUE (wendra().createDirectory());
    // Paths are kept as byte strings and handled with system calls below, because the names under
    // test have no valid text form.
    const auto folderBytes = wendra().getFullPathName().toStdString();

    run (0, Handler::resultSaveAs);
    dialogs.choose (wendra().getChildFile ("good"));
    const auto good = wendra().getChildFile ("good.qelwendra");
    ASSERT_TRUE (good.existsAsFile());
    const auto goodText = good.loadFileAsString();

    // Each name breaks UTF-8 in its own way: an encoded surrogate, a code point above U+10FFFF,
    // and a lone Latin-1 byte that starts a sequence without finishing it.
    for (const std::string name : { "a\xed\xa0\x80", "b\xf4\x90\x80\x80", "caf\xe9" })
    {
        SCOPED_TRACE (name);
        // Skips the path checks and text conversion, so the dialog hands over exactly these bytes.
        const auto raw = [] (const std::string& path) { return juce::File::createFileWithoutCheckingPath (stringOfBytes (path)); };
        // Cleared in each round so that the counts restart: one notice for the save, then a second
        // for the folder.
        dialogs.notices.clear();

        run (0, Handler::resultSaveAs);
        dialogs.choose (raw (folderBytes + "/" + name));
        ASSERT_EQ (dialogs.notices.size(), 1);
        EXPECT_TRUE (dialogs.notices[0].startsWith ("Preset could not be saved\n")) << dialogs.notices[0];
        EXPECT_FALSE (std::filesystem::exists (folderBytes + "/" + name + ".qelwendra"));
        EXPECT_EQ (p.currentPresetFile, good.getFullPathName());

        const auto folder = folderBytes + "/" + name;
        // The folder really exists, so refusing it can only be due to its name.
        ASSERT_EQ (::mkdir (folder.c_str(), 0700), 0);
        run (0, Handler::resultSetFolder);
        dialogs.choose (raw (folder));
        ASSERT_EQ (dialogs.notices.size(), 2);
        EXPECT_TRUE (dialogs.notices[1].startsWith ("Preset folder could not be set\n")) << dialogs.notices[1];
        EXPECT_EQ (p.presetFolder, wendra().getFullPathName());
        EXPECT_EQ (processor->settings.stepLfoPresetFolder(), wendra().getFullPathName());

        // The preset under that name, and in the folder of that name: not offered.
        for (const auto& path : { folderBytes + "/" + name + ".qelwendra", folder + "/inside.qelwendra" })
        {
            // Both files hold a valid preset text, so only their names or their folder's name can
            // keep them out of the menu.
            std::FILE* f = std::fopen (path.c_str(), "wb");
            ASSERT_NE (f, nullptr);
            std::fputs (goodText.toRawUTF8(), f);
            std::fclose (f);
        }
    }

    // The longest name a file system takes, the extension included.
    const auto longest = wendra().getChildFile (juce::String::repeatedString ("w", 255 - 10) + ".qelwendra");
    // The extension has 10 characters, so 245 letters and the extension make 255. The name already
    // ends in it, and appending it again, or adding a suffix for a temporary file beside it, would
    // exceed the limit.
    run (0, Handler::resultSaveAs);
    dialogs.choose (longest);
    EXPECT_TRUE (longest.existsAsFile());
    // Still the two notices of the last round, so this save added none.
    EXPECT_EQ (dialogs.notices.size(), 2) << dialogs.notices.joinIntoString ("\n");

    p.buildPresetMenu();
    // The three rounds left six more preset files on disk, and none of them may appear.
    EXPECT_EQ (p.presetFiles, juce::StringArray (good.getFullPathName(), longest.getFullPathName()));
    run (0, Handler::firstPresetResult + 1);
    EXPECT_EQ (p.currentPresetFile, longest.getFullPathName());
    EXPECT_EQ (dialogs.notices.size(), 2) << dialogs.notices.joinIntoString ("\n");
}

// Property: any preset name comes back byte for byte from the clipboard text
// and from the file.
TEST_F (StepLfoPresetTest, AnyPresetNameIsWrittenAndReadBackByteIdentical)
{
    auto& p = build (0);
    ASSERT_TRUE (wendra().createDirectory());
    const auto file = wendra().getChildFile ("named.qelwendra");
    // A fixed seed gives the same names on each run, and the trace in the loop shows which one
    // failed.
    juce::Random random (611);

    for (int round = 0; round < 30; ++round)
    {
        const auto name = randomText (random, true);
        SCOPED_TRACE (name.toStdString());

        p.stepLfoPresetName = name;
        run (0, Handler::resultCopy);
        // Reads the text directly instead of pasting it, so the name is compared before any panel
        // or control handles it.
        const auto pasted = Handler::readPresetText (dialogs.clipboard);
        ASSERT_TRUE (pasted.has_value());
        EXPECT_EQ (pasted->name.toStdString(), name.toStdString());

        auto element = p.buildPresetXml ("wendra");
        // buildPresetXml() is given only the root tag, so the name is added here. The element then
        // goes through the panel's own writer without a chooser, as a random name need not be a
        // valid file name.
        element->setAttribute ("presetname", name);
        ASSERT_TRUE (p.writePresetXml (*element, file));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // Goes from bytes to text with the strict reader first, so a name written as invalid UTF-8
        // fails here instead of being silently repaired.
        const auto text = Utf8Text::read (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (text.has_value());
        const auto loaded = Handler::readPresetText (*text);
        ASSERT_TRUE (loaded.has_value());
        EXPECT_EQ (loaded->name.toStdString(), name.toStdString());
    }
}
