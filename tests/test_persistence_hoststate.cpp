#include "support/PersistenceSupport.h"
#include "support/EngineTestAccess.h"
#include "processor/SettingsFile.h"
#include "processor/StateXmlFormat.h"
#include "processor/StateXmlReader.h"
#include "host/HostStateFile.h"
#include "processor/Utf8Text.h"

#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"

#include <thread>

namespace
{
juce::MemoryBlock stateBlock (Qeltrivexv2AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::String stateText (Qeltrivexv2AudioProcessor& p)
{
    return StateXmlFormat::toSingleLineText (*p.getStateXml());
}

void restoreText (Qeltrivexv2AudioProcessor& p, const juce::String& text)
{
    auto xml = StateXmlFormat::parseDocument (text);
    ASSERT_NE (xml, nullptr) << text;
    p.restoreStateFromXml (*xml);
}

juce::MemoryBlock frame (const juce::String& text)
{
    return frameHostBlock ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
}

// Everything a refused block must leave alone.
struct Fingerprint
{
    explicit Fingerprint (const Qeltrivexv2AudioProcessor& p)
        : presetName (p.settings.presetName()), slot (p.currentSnapshotSlot),
          children (p.snapshotTree.getNumChildren()), channel (p.outputMidiChannel()),
          firstRestore (p.firstRestorePending)
    {
        for (int i = 0; i < ParameterTables::numParameters; ++i)
            values.push_back (p.normalisedParameterValue (i));
    }

    bool operator== (const Fingerprint&) const = default;

    std::vector<float> values;
    juce::String presetName;
    int slot, children, channel;
    bool firstRestore;
};

void expectParametersInRange (const Qeltrivexv2AudioProcessor& p)
{
    for (int i = 0; i < ParameterTables::numParameters; ++i)
    {
        const float v = p.normalisedParameterValue (i);
        ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << ParameterTables::shared().ids[i] << " = " << v;
    }
}

// The row engines' record of (bank, snapshot) against normalised step values.
void expectRecordMatches (const Qeltrivexv2AudioProcessor& p, int bank, int snapshot,
                          const std::function<double (int)>& normalised)
{
    SCOPED_TRACE ("bank " + std::to_string (bank) + " snapshot " + std::to_string (snapshot));
    const auto& note = EngineTestAccess::noteRow (*p.engine).getRecord (bank, snapshot);
    for (int n = 0; n < 16; ++n)
    {
        EXPECT_FLOAT_EQ (note.pitch[(size_t) n].get(), (float) normalised (14 + n));
        EXPECT_EQ (note.octave[(size_t) n].get(), (int) ((float) normalised (30 + n) * 4.0f));
        EXPECT_FLOAT_EQ (note.velocity[(size_t) n].get(), (float) normalised (46 + n));
        EXPECT_FLOAT_EQ (note.gate[(size_t) n].get(), (float) normalised (62 + n));
        EXPECT_FLOAT_EQ (note.probability[(size_t) n].get(), (float) normalised (78 + n));
        EXPECT_EQ (note.tie[(size_t) n].get(), normalised (94 + n) > 0.0);
        EXPECT_EQ (note.mute[(size_t) n].get(), normalised (110 + n) > 0.0);

        for (const auto& [row, first] : { std::pair { &EngineTestAccess::valueRow (*p.engine, 0), 151 },
                                          { &EngineTestAccess::valueRow (*p.engine, 1), 208 } })
        {
            const auto& values = row->getRecord (bank, snapshot);
            EXPECT_FLOAT_EQ (values.value[(size_t) n].get(), (float) normalised (first + n));
            EXPECT_EQ (values.stepOn[(size_t) n].get(), normalised (first + 16 + n) > 0.0);
        }
    }
}

// A valid non-default proportion for every parameter.
float nonDefaultProportion (int index)
{
    const auto& t = ParameterTables::shared();
    const float end = t.ranges[index].end;
    if (t.ranges[index].interval > 0.0f)
        return (float) (((int) t.defaults[index] + 1) % ((int) end + 1)) / end;
    return std::fmod (t.defaults[index] / end + 0.375f, 1.0f);
}

struct HostStateTest : ::testing::Test
{
    ScopedSettingsFolders folders;
};
} // namespace

TEST (StateBlockFraming, GoldenBytesAndBothReaderForms)
{
    juce::XmlElement element ("QELTRIVEXV2");
    element.setAttribute ("a", "1");
    juce::MemoryBlock block;
    StateXmlFormat::writeHostBlock (element, block);

    const std::string text = "<QELTRIVEXV2 a=\"1\"/>";
    std::vector<unsigned char> expected { 0x56, 0x43, 0x32, 0x21, (unsigned char) text.size(), 0, 0, 0 };
    expected.insert (expected.end(), text.begin(), text.end());
    expected.push_back (0);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::vector<unsigned char> (bytes, bytes + block.getSize()), expected);

    auto back = StateXmlFormat::readHostBlock (block.getData(), (int) block.getSize());
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (&element, false));

    // The framework's own framing carries an XML declaration; it is read too.
    juce::MemoryBlock framework;
    juce::AudioProcessor::copyXmlToBinary (element, framework);
    back = StateXmlFormat::readHostBlock (framework.getData(), (int) framework.getSize());
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (&element, false));
}

// Found by fuzzing the state XML restore: text that is not UTF-8 (a preset
// file or a clipboard paste can hold any bytes) sent the framework's XML parser
// past the end of the text. Such text is now refused before parsing.
TEST (StateXmlText, TextTheParserCannotSafelyReadIsRefusedBeforeParsing)
{
    // Bytes become text only through the strict decoder, as a file's or the
    // clipboard's do; the parser never sees them.
    EXPECT_EQ (StateXmlFormat::parseHostBlockText (
                   "<QELTRIVEXV2 presetName=\"x\"><parent>text</parent\xff\xff\xff\xff\xff\xff\xff></QELTRIVEXV2>"),
               nullptr);

    // A lead byte right before the end, and one followed by a non-continuation byte.
    for (const std::string tail : { "\xc3", "\xe2\x82", "\xc3(", "\xf0\x9f\x98" })
        EXPECT_EQ (StateXmlFormat::parseHostBlockText ("<QELTRIVEXV2 presetName=\"" + tail + "\"/>"), nullptr);

    // Found by fuzzing: a processing instruction followed by text inside an
    // element kept the framework's parser going round for ever.
    for (const char* looping : { "<QELTRIVEXV2><?p?>x</QELTRIVEXV2>", "<QELTRIVEXV2><a><?p ?> x</a></QELTRIVEXV2>",
                                 "<QELTRIVEXV2/><?p?>" })
        EXPECT_EQ (StateXmlFormat::parseDocument (looping), nullptr) << looping;
    EXPECT_NE (StateXmlFormat::parseDocument ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QELTRIVEXV2 presetName=\"x\"/>"), nullptr);

    // Found by fuzzing the settings file: the framework's parser takes any
    // other name up to the next ';' as markup to parse again, past the end of it.
    for (const char* reference : { "<QELTRIVEXV2>&<a>#(((&#x1F600;(((;</QELTRIVEXV2>",
                                   "<QELTRIVEXV2 presetName=\"&e;\"/>", "<QELTRIVEXV2 presetName=\"a & b\"/>",
                                   "<QELTRIVEXV2 presetName=\"&#0;\"/>", "<QELTRIVEXV2 presetName=\"&#123456789012345;\"/>" })
        EXPECT_EQ (StateXmlFormat::parseDocument (reference), nullptr) << reference;
    const auto named = StateXmlFormat::parseDocument ("<QELTRIVEXV2 presetName=\"&AMP;&lt;&gt;&quot;&apos;&#65;&#x42;\"/>");
    ASSERT_NE (named, nullptr);
    EXPECT_EQ (named->getStringAttribute ("presetName"), "&<>\"'AB");

    // Found by fuzzing the settings file: the framework's one-line writer,
    // which gives a settings value its text, dereferences a null line break in
    // an element that follows text. Text and elements side by side are refused;
    // text alone or elements alone still parse.
    for (const char* mixed : { "<PROPERTIES><VALUE name=\"x\"><a>t<b><c/></b></a></VALUE></PROPERTIES>",
                               "<PROPERTIES><VALUE name=\"x\"><a><b/>t</a></VALUE></PROPERTIES>",
                               "<QELTRIVEXV2>t<a/></QELTRIVEXV2>" })
        EXPECT_EQ (StateXmlFormat::parseDocument (mixed), nullptr) << mixed;
    for (const char* plain : { "<PROPERTIES><VALUE name=\"x\"><a><b><c/></b> <b/></a></VALUE></PROPERTIES>",
                               "<PROPERTIES><VALUE name=\"x\"><a><b>t</b><b>u</b></a></VALUE></PROPERTIES>" })
    {
        const auto element = StateXmlFormat::parseDocument (plain);
        ASSERT_NE (element, nullptr) << plain;
        EXPECT_FALSE (StateXmlFormat::toSingleLineText (*element).isEmpty());
    }

    // Found by fuzzing the settings file: a carriage return kept by a CDATA
    // section or a reference, and a blank section, read back otherwise once
    // written as ordinary text. They read as that text reads.
    const auto sections = StateXmlFormat::parseDocument (
        "<PROPERTIES><a><![CDATA[x\ry\r\nz]]>&#13;w</a><b><![CDATA[ \t]]></b><c><![CDATA[]]></c></PROPERTIES>");
    ASSERT_NE (sections, nullptr);
    EXPECT_EQ (sections->getChildByName ("a")->getAllSubText(), "x\ny\nz\nw");
    EXPECT_EQ (sections->getChildByName ("b")->getNumChildElements(), 0);
    EXPECT_EQ (sections->getChildByName ("c")->getNumChildElements(), 0);
    const auto written = sections->toString();
    const auto again = StateXmlFormat::parseDocument (written);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->toString(), written);

    // Well-formed UTF-8 beyond ASCII still parses.
    const auto fine = StateXmlFormat::parseDocument (juce::String::fromUTF8 ("<QELTRIVEXV2 presetName=\"\xc3\xa9t\xc3\xa9\"/>"));
    ASSERT_NE (fine, nullptr);
    EXPECT_EQ (fine->getStringAttribute ("presetName"), juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
}

// Found by fuzzing the settings file: the framework's check takes overlong
// forms, its strings then count such text shorter than it is stored, and
// dropping a byte-order mark copied it past the end of the new string.
TEST (Utf8TextTest, OnlyStrictUtf8WithoutAZeroByteBecomesText)
{
    struct Case { const char* what; std::string bytes; bool taken; };
    const std::vector<Case> cases {
        { "ASCII", "<a/>", true },
        { "two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", true },
        { "highest code point", "\xf4\x8f\xbf\xbf", true },
        { "overlong two bytes", "a\xc1\x81", false },
        { "overlong three bytes", "\xe0\x81\x81", false },
        { "overlong four bytes", "\xf0\x80\x81\x81", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
        { "cut short", "ab\xe2\x82", false },
        { "lone continuation byte", "\x80", false },
        { "zero byte", std::string ("a\0b", 3), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = Utf8Text::read (c.bytes);
        ASSERT_EQ (text.has_value(), c.taken);
        if (c.taken)
        {
            EXPECT_EQ (text->toStdString(), c.bytes);
        }
    }

    // The mark goes only when asked to, and only at the start.
    const std::string marked ("\xef\xbb\xbf<a/>\xef\xbb\xbf");
    EXPECT_EQ (Utf8Text::read (marked, Utf8Text::ByteOrderMark::drop)->toStdString(), "<a/>\xef\xbb\xbf");
    EXPECT_EQ (Utf8Text::read (marked)->toStdString(), marked);

    // The readers that crashed on it refuse it.
    const std::string overlong ("\xef\xbb\xbf<PROPERTIES><VALUE name=\"skintheme\" val=\"\xc1\x81\xe0\x81\x81\"/></PROPERTIES>");
    SettingsFile settings (juce::File ("/nonexistent/QEL-Trivexv2.ini"));
    EXPECT_EQ (settings.readFrom (juce::MemoryBlock (overlong.data(), overlong.size())), SettingsFile::ReadOutcome::refused);
    EXPECT_EQ (StateXmlFormat::parseDocument (juce::String::fromUTF8 (overlong.data(), (int) overlong.size())), nullptr);
}

TEST_F (HostStateTest, WrittenStateHasTheFixedAttributeOrderNumberTextAndFraming)
{
    Qeltrivexv2AudioProcessor p;
    setPlain (p, ParamIndex::snapIndex, 1.0f);                    // 1/11 as a float
    p.valueTreeState->state.setProperty ("ui_modunit", "  12abc", nullptr); // read as atoi does
    p.valueTreeState->state.setProperty ("ui_bottompanel", -3, nullptr);

    const auto xml = p.getStateXml();
    ASSERT_EQ (xml->getNumAttributes(), 12 + ParameterTables::numParameters);

    const std::vector<juce::String> head { "pluginVersion", "presetName", "lastPresetFolder", "ui_centerpanel",
                                           "ui_modunit", "ui_bottompanel", "ui_seq1_bottompanel",
                                           "ui_seq2_bottompanel", "ui_seq3_bottompanel", "scalelock",
                                           "wndwmode", "midich" };
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        EXPECT_EQ (xml->getAttributeName (i),
                   i < 12 ? head[(size_t) i] : ParameterTables::shared().ids[i - 12]) << i;

    const juce::String prefix =
        "<QELTRIVEXV2 pluginVersion=\"1.00000000000000000000\" presetName=\"Preset\" lastPresetFolder=\"\" "
        "ui_centerpanel=\"0\" ui_modunit=\"12\" ui_bottompanel=\"-3\" ui_seq1_bottompanel=\"0\" "
        "ui_seq2_bottompanel=\"0\" ui_seq3_bottompanel=\"0\" scalelock=\"0\" wndwmode=\"0\" midich=\"1\" "
        "seqrow1_onoff=\"1.00000000000000000000\" seqrow1_clkcurv=\"0.00000000000000000000\" "
        "seqrow1_seqdir=\"0.00000000000000000000\" seqrow1_seqspd=\"0.13043478131294250488\" ";
    const auto text = StateXmlFormat::toSingleLineText (*xml);
    EXPECT_TRUE (text.startsWith (prefix)) << text.substring (0, prefix.length());
    EXPECT_EQ (xml->getStringAttribute ("seqrow1_stp_vel1"), "0.78906250000000000000");
    EXPECT_EQ (xml->getStringAttribute ("snap_index"), "0.09090909361839294434");
    EXPECT_EQ (xml->getStringAttribute ("snap_bank"), "0.00000000000000000000");

    // One child: the snapshot tree, 48 slots of 732 numbers each.
    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* tree = xml->getFirstChildElement();
    EXPECT_EQ (tree->getTagName(), "parent");
    ASSERT_EQ (tree->getNumChildElements(), 48);
    for (int k = 0; k < 48; ++k)
    {
        const auto* snap = tree->getChildElement (k);
        EXPECT_EQ (snap->getTagName(), "snap" + juce::String (k + 1));
        EXPECT_EQ (snap->getNumAttributes(), ParameterTables::numParameters);
    }
    EXPECT_EQ (tree->getChildElement (0)->getStringAttribute ("seqrow1_seqspd"), "0.13043478131294250488");
    EXPECT_EQ (tree->getChildElement (47)->getStringAttribute ("seqrow1_stp_oct1"), "0.50000000000000000000");

    // The host block frames exactly that text on one line.
    const auto block = stateBlock (p);
    const auto* bytes = static_cast<const char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    const auto framed = juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
    EXPECT_EQ (framed, text);
    EXPECT_FALSE (framed.containsChar ('\n'));
    EXPECT_FALSE (framed.startsWith ("<?xml"));
}

TEST_F (HostStateTest, AFullStateRoundTripsIntoAFreshInstanceFieldByField)
{
    Qeltrivexv2AudioProcessor a;
    selectSnapshot (a, 2, 5);
    for (int i = 0; i < ParamIndex::snapIndex; ++i)
        a.setParamByIndex (i, nonDefaultProportion (i));
    for (int i = 0; i < ParamIndex::snapIndex; ++i)
        ASSERT_NE (a.normalisedParameterValue (i), a.defaultProportion (i)) << i;

    juce::Random random (11);
    for (int slot = 0; slot < 48; ++slot)
        for (const int index : QelParamBase::snapshotStepIndexes())
        {
            const auto& range = ParameterTables::shared().ranges[index];
            const float v = range.interval > 0.0f ? (float) random.nextInt ((int) range.end + 1) / range.end
                                                  : 0.001f + 0.998f * random.nextFloat();
            a.snapshotTree.getChild (slot).setProperty (ParameterTables::shared().ids[index], (double) v, nullptr);
        }

    auto& state = a.valueTreeState->state;
    for (int k = 0; k < 6; ++k)
        state.setProperty (a.uiStateKeys[(size_t) k], k + 1, nullptr);
    state.setProperty ("scalelock", 1, nullptr);
    a.settings.setWindowMode (true);
    a.setOutputMidiChannel (7);
    a.settings.setPresetName ("Bass Line*");
    const auto archive = folders.presetFolder().getChildFile ("Bass Line.zip");
    ASSERT_TRUE (archive.create());
    a.settings.setLastPresetFolder (archive.getFullPathName());

    const auto block = stateBlock (a);
    const auto textA = stateText (a);

    Qeltrivexv2AudioProcessor b;
    b.setStateInformation (block.getData(), (int) block.getSize());

    for (int i = 0; i < ParameterTables::numParameters; ++i)
        EXPECT_EQ (b.normalisedParameterValue (i), a.normalisedParameterValue (i)) << ParameterTables::shared().ids[i];
    ASSERT_EQ (b.snapshotTree.getNumChildren(), 48);
    for (int slot = 0; slot < 48; ++slot)
        for (int i = 0; i < ParameterTables::numParameters; ++i)
        {
            const auto& id = ParameterTables::shared().ids[i];
            ASSERT_EQ ((double) b.snapshotTree.getChild (slot).getProperty (id),
                       (double) a.snapshotTree.getChild (slot).getProperty (id)) << "slot " << slot << " " << id;
        }
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ ((int) b.valueTreeState->state.getProperty (b.uiStateKeys[(size_t) k]), k + 1);
    EXPECT_EQ ((int) b.valueTreeState->state.getProperty ("scalelock"), 1);
    EXPECT_TRUE (b.settings.windowMode());
    EXPECT_EQ (b.outputMidiChannel(), 7);
    EXPECT_EQ (b.engine->getOutputChannel(), 7);
    EXPECT_EQ (b.settings.presetName(), "Bass Line*");
    EXPECT_EQ (b.settings.lastPresetFolder(), archive.getFullPathName());
    EXPECT_EQ (b.currentSnapshotSlot, 29);
    EXPECT_FALSE (b.firstRestorePending);
    EXPECT_FALSE (b.restoringState.load());

    // The engine plays the restored snapshots: every record matches the tree,
    // the current one the live parameters.
    for (int bank = 0; bank < 4; ++bank)
        for (int snapshot = 0; snapshot < 12; ++snapshot)
            expectRecordMatches (b, bank, snapshot, [&] (int index) {
                return (double) b.snapshotTree.getChild (12 * bank + snapshot).getProperty (ParameterTables::shared().ids[index]);
            });

    // A host restore is not an undoable edit and does not mark the preset.
    EXPECT_FALSE (b.undoManager.canUndo());
    EXPECT_FALSE (b.isDeadlineTimerRunning (Qeltrivexv2AudioProcessor::DeadlineTimer::presetMark));

    // And it writes back the very same state.
    EXPECT_EQ (stateText (b), textA);
}

TEST_F (HostStateTest, MissingOrUnreadableValuesGiveDefaultsAndNumbersAreHeldInRange)
{
    Qeltrivexv2AudioProcessor p;
    for (int i = 0; i < ParamIndex::snapIndex; ++i)
        p.setParamByIndex (i, nonDefaultProportion (i));
    p.snapshotTree.getChild (3).setProperty ("seqrow1_stp_ptch1", 0.5, nullptr);

    restoreText (p, "<qeltrivexv2/>"); // the tag in any letter case

    for (int i = 0; i < ParameterTables::numParameters; ++i)
        EXPECT_EQ (p.normalisedParameterValue (i), p.defaultProportion (i)) << ParameterTables::shared().ids[i];
    EXPECT_EQ (p.settings.presetName(), "Preset");
    EXPECT_DOUBLE_EQ ((double) p.snapshotTree.getChild (3).getProperty ("seqrow1_stp_ptch1"), 0.5) << "no child keeps the tree";

    restoreText (p, R"(<QELTRIVEXV2 seqrow1_stp_ptch1="abc" seqrow1_stp_ptch2="nan" seqrow1_stp_ptch3="inf"
                        seqrow1_stp_ptch4="1e300" seqrow1_stp_ptch5="-2" seqrow1_stp_ptch6="" seqrow1_stp_ptch7=" .25 "
                        seqrow1_stp_ptch8="5E-1" seqrow1_stp_ptch9="0.5.5" seqrow1_stp_ptch10="0x1"
                        seqrow1_stp_ptch11="0.25" seqrow1_stp_ptch11="0.75" seqrow1_seqspd="1e999"/>)");
    const std::vector<float> expected { 0, 0, 0, 1, 0, 0, 0.25f, 0.5f, 0, 0, 0.25f };
    for (size_t n = 0; n < expected.size(); ++n)
        EXPECT_FLOAT_EQ (p.normalisedParameterValue (14 + (int) n), expected[n]) << "step " << n + 1;
    EXPECT_FLOAT_EQ (plainValue (p, paramIndex ("seqrow1_seqspd")), 3.0f);
    expectParametersInRange (p);
}

TEST_F (HostStateTest, TheSnapshotPositionIsTakenBeforeTheParametersAndHeldInRange)
{
    Qeltrivexv2AudioProcessor p;
    const auto fiveOfEleven = StateXmlFormat::formatNumber ((double) (5.0f / 11.0f));
    const auto twoOfThree = StateXmlFormat::formatNumber ((double) (2.0f / 3.0f));
    restoreText (p, "<QELTRIVEXV2 snap_index=\"" + fiveOfEleven + "\" snap_bank=\"" + twoOfThree
                        + "\" seqrow1_stp_ptch1=\"0.25\"/>");

    EXPECT_EQ (p.currentSnapshotSlot, 29);
    EXPECT_FLOAT_EQ (plainValue (p, ParamIndex::snapIndex), 5.0f);
    EXPECT_FLOAT_EQ (plainValue (p, ParamIndex::snapBank), 2.0f);
    EXPECT_EQ (p.engine->getRow (0)->snapshotIndex.load(), 5);
    EXPECT_EQ (p.engine->getRow (2)->bank.load(), 2);

    // The next index change stores the live values into slot 29, not bank 0.
    setPlain (p, ParamIndex::snapIndex, 6.0f);
    EXPECT_DOUBLE_EQ ((double) p.snapshotTree.getChild (29).getProperty ("seqrow1_stp_ptch1"), 0.25);
    EXPECT_EQ (p.currentSnapshotSlot, 30);

    for (const auto& [index, bank, slot] : { std::tuple { "7", "-1", 11 }, { "0.5", "1", 41 }, { "x", "nan", 0 } })
    {
        restoreText (p, juce::String ("<QELTRIVEXV2 snap_index=\"") + index + "\" snap_bank=\"" + bank + "\"/>");
        EXPECT_EQ (p.currentSnapshotSlot, slot) << index << " " << bank;
        EXPECT_EQ (p.engine->getRow (0)->snapshotIndex.load() + 12 * p.engine->getRow (0)->bank.load(), slot);
        EXPECT_EQ ((int) plainValue (p, ParamIndex::snapIndex) + 12 * (int) plainValue (p, ParamIndex::snapBank), slot);
    }
}

TEST_F (HostStateTest, OnlyTheFirstRestoreTakesWindowModeChannelAndScaleLock)
{
    Qeltrivexv2AudioProcessor p;
    restoreText (p, R"(<QELTRIVEXV2 scalelock="1" wndwmode="1" midich="5" nscale_root="0.5" cscale_b3="0"/>)");
    EXPECT_EQ ((int) p.valueTreeState->state.getProperty ("scalelock"), 1);
    EXPECT_TRUE (p.settings.windowMode());
    EXPECT_EQ (p.outputMidiChannel(), 5);
    const auto scaleBefore = Fingerprint (p).values;

    // A preset load: the scale block is locked, the three attributes ignored.
    restoreText (p, R"(<QELTRIVEXV2 scalelock="0" wndwmode="0" midich="9" nscale_root="0.25" nscale_scale="1"
                        cscale_b3="1" seqrow1_stp_ptch1="0.5"/>)");
    EXPECT_EQ ((int) p.valueTreeState->state.getProperty ("scalelock"), 1);
    EXPECT_TRUE (p.settings.windowMode());
    EXPECT_EQ (p.outputMidiChannel(), 5);
    EXPECT_EQ (p.engine->getOutputChannel(), 5);
    for (int i = ParamIndex::scaleFirst; i <= ParamIndex::scaleLast; ++i)
        EXPECT_EQ (p.normalisedParameterValue (i), scaleBefore[(size_t) i]) << ParameterTables::shared().ids[i];
    EXPECT_FLOAT_EQ (p.normalisedParameterValue (14), 0.5f);

    // The channel is held to 1..16.
    for (const auto& [text, channel] : { std::pair { "0", 1 }, { "-4", 1 }, { "17", 16 }, { "16", 16 },
                                         { "abc", 1 }, { "99999999999999", 16 } })
    {
        Qeltrivexv2AudioProcessor fresh;
        restoreText (fresh, juce::String ("<QELTRIVEXV2 midich=\"") + text + "\"/>");
        EXPECT_EQ (fresh.outputMidiChannel(), channel) << text;
        EXPECT_EQ (fresh.getStateXml()->getStringAttribute ("midich"), juce::String (channel));
    }
}

TEST_F (HostStateTest, TheSnapshotChildIsCheckedAndTheLiveRecordFollowsTheParameters)
{
    Qeltrivexv2AudioProcessor p;
    auto tree12 = [&] (double pitch) {
        juce::String text = "<parent>";
        for (int k = 0; k < 12; ++k)
            text << "<snap" << (k + 1) << " seqrow1_stp_ptch1=\"" << StateXmlFormat::formatNumber (pitch) << "\"/>";
        return text + "</parent>";
    };

    // Bank 1 snapshot 2 (slot 14) is not live: its record comes from the tree.
    restoreText (p, "<QELTRIVEXV2>" + tree12 (0.875) + "</QELTRIVEXV2>");
    ASSERT_EQ (p.snapshotTree.getNumChildren(), 48);
    EXPECT_DOUBLE_EQ ((double) p.snapshotTree.getChild (11).getProperty ("seqrow1_stp_ptch1"), 0.875);
    EXPECT_DOUBLE_EQ ((double) p.snapshotTree.getChild (12).getProperty ("seqrow1_stp_ptch1"), 0.0);
    EXPECT_EQ (p.snapshotTree.getChild (47).getType().toString(), "snap48");
    EXPECT_FLOAT_EQ (EngineTestAccess::noteRow (*p.engine).getRecord (0, 11).pitch[0].get(), 0.875f);

    // Now make slot 14 live with a value equal to the parameter's current one
    // (0): the record must follow the parameters, not the stale tree.
    juce::String text = "<QELTRIVEXV2 snap_index=\"" + StateXmlFormat::formatNumber ((double) (2.0f / 11.0f))
                        + "\" snap_bank=\"" + StateXmlFormat::formatNumber ((double) (1.0f / 3.0f))
                        + "\" seqrow1_stp_ptch1=\"0\"><parent>";
    for (int k = 0; k < 48; ++k)
        text << "<snap" << (k + 1) << " seqrow1_stp_ptch1=\"0.625\"/>";
    text << "</parent></QELTRIVEXV2>";
    restoreText (p, text);
    EXPECT_EQ (p.currentSnapshotSlot, 14);
    EXPECT_FLOAT_EQ (EngineTestAccess::noteRow (*p.engine).getRecord (1, 2).pitch[0].get(), 0.0f);
    EXPECT_FLOAT_EQ (EngineTestAccess::noteRow (*p.engine).getRecord (1, 3).pitch[0].get(), 0.625f);

    // Not a snapshot tree: the tree and the records stay as they are.
    for (const juce::String& child : { juce::String ("text only"), juce::String ("<parent/>"),
                                       juce::String ("<parent>text</parent>") })
    {
        restoreText (p, "<QELTRIVEXV2>" + child + "</QELTRIVEXV2>");
        ASSERT_EQ (p.snapshotTree.getNumChildren(), 48) << child;
        EXPECT_DOUBLE_EQ ((double) p.snapshotTree.getChild (20).getProperty ("seqrow1_stp_ptch1"), 0.625) << child;
        EXPECT_FLOAT_EQ (EngineTestAccess::noteRow (*p.engine).getRecord (1, 8).pitch[0].get(), 0.625f) << child;
    }
}

TEST_F (HostStateTest, APasteIsUndoableAndMarksNothingWhileAHostRestoreClearsTheHistory)
{
    Qeltrivexv2AudioProcessor p;
    p.undoManager.clearUndoHistory();
    p.setParamByIndex (paramIndex ("seqrow1_seqspd"), 0.5f); // an edit just before the paste
    restoreText (p, R"(<QELTRIVEXV2 presetName="Lead" seqrow1_stp_ptch1="0.5"/>)");
    EXPECT_FALSE (p.restoringState.load());
    p.runDueTimers (juce::Time::getMillisecondCounter() + 1000);
    EXPECT_EQ (p.settings.presetName(), "Lead");
    ASSERT_TRUE (p.undoManager.canUndo());
    p.undoManager.undo();
    EXPECT_FLOAT_EQ (p.normalisedParameterValue (14), 0.0f);
    p.runDueTimers (juce::Time::getMillisecondCounter() + 1000);
    EXPECT_EQ (p.settings.presetName(), "Lead*") << "undo is an edit";

    const auto block = frame (R"(<QELTRIVEXV2 seqrow1_stp_ptch1="0.5"/>)");
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (p.normalisedParameterValue (14), 0.5f);
    EXPECT_FALSE (p.undoManager.canUndo());
}

TEST_F (HostStateTest, APresetPathFromTheStateIsCheckedBeforeItIsKept)
{
    Qeltrivexv2AudioProcessor p;
    const auto archive = folders.presetFolder().getChildFile ("Lead.zip");
    ASSERT_TRUE (archive.create());
    p.settings.setLastPresetFolder (archive.getFullPathName());

    for (const juce::String& path : { juce::String ("/etc/passwd"), folders.root.getChildFile ("x.zip").getFullPathName(),
                                      juce::String() })
    {
        // Refused (or none): no path is left, so Save cannot overwrite the
        // previous preset with this state.
        p.settings.setLastPresetFolder (archive.getFullPathName());
        restoreText (p, "<QELTRIVEXV2 lastPresetFolder=\"" + path + "\"/>");
        EXPECT_TRUE (p.settings.lastPresetFolder().isEmpty()) << path;
    }

    const auto other = folders.presetFolder().getChildFile ("Pad.zip");
    ASSERT_TRUE (other.create());
    restoreText (p, "<QELTRIVEXV2 lastPresetFolder=\"" + other.getFullPathName() + "\"/>");
    EXPECT_EQ (p.settings.lastPresetFolder(), other.getFullPathName());
    EXPECT_EQ (p.getStateXml()->getStringAttribute ("lastPresetFolder"), other.getFullPathName());
}

// The host block is written as text directly (building the XML of 48 x 732
// snapshot attributes one search at a time was most of a save); it must stay
// byte for byte the block of the state XML.
TEST_F (HostStateTest, TheHostBlockIsTheStateXmlByteForByte)
{
    Qeltrivexv2AudioProcessor p;

    auto blocksAgree = [&p]
    {
        juce::MemoryBlock direct, viaXml;
        p.getStateInformation (direct);
        StateXmlFormat::writeHostBlock (*p.getStateXml(), viaXml);
        return direct == viaXml;
    };

    EXPECT_TRUE (blocksAgree());

    // Text that needs escaping, values of every kind in the snapshot tree,
    // another slot, changed parameters.
    p.settings.setPresetName (juce::String::fromUTF8 ("A \"quoted\" <name> & 'more'\n\xc3\xa9\x09^`"));
    p.settings.setLastPresetFolder ("/tmp/a&b/<c>.zip");
    auto slot5 = p.snapshotTree.getChild (5);
    slot5.setProperty ("seqrow1_stp_ptch1", "not a number & <so> escaped", nullptr);
    slot5.setProperty ("seqrow1_stp_ptch2", 3, nullptr);
    slot5.setProperty ("seqrow1_stp_ptch3", true, nullptr);
    slot5.setProperty ("seqrow1_stp_ptch4", std::numeric_limits<double>::quiet_NaN(), nullptr);
    p.setParamByIndex (ParameterTables::shared().indexOf ("seqrow1_stp_vel3"), 0.123f);
    p.setParamByIndex (ParamIndex::snapIndex, 7.0f / 11.0f);
    EXPECT_TRUE (blocksAgree());

    // A state without a snapshot tree.
    p.snapshotTree = {};
    EXPECT_TRUE (blocksAgree());
}

// A save keeps each snapshot's text for the next one and writes only the
// snapshots changed since: whichever way the tree changes, the block must stay
// the state XML's, byte for byte.
TEST_F (HostStateTest, TheSnapshotTextKeptBetweenSavesFollowsEveryChangeOfTheTree)
{
    Qeltrivexv2AudioProcessor p;

    auto agree = [] (Qeltrivexv2AudioProcessor& processor)
    {
        juce::MemoryBlock direct, viaXml;
        processor.getStateInformation (direct);
        StateXmlFormat::writeHostBlock (*processor.getStateXml(), viaXml);
        return direct == viaXml;
    };
    auto blocksAgree = [&] { return agree (p); };

    const juce::Identifier pitch ("seqrow1_stp_ptch1");
    const std::vector<std::pair<const char*, std::function<void()>>> changes {
        { "a value through a handle of its own",
          [&] { auto child = p.snapshotTree.getChild (3); child.setProperty (pitch, 0.25, nullptr); } },
        { "a value through the undo history, then undone",
          [&] { p.snapshotTree.getChild (4).setProperty (pitch, 0.75, &p.undoManager);
                p.undoManager.beginNewTransaction(); p.undoManager.undo(); } },
        { "a property removed", [&] { p.snapshotTree.getChild (6).removeProperty (pitch, nullptr); } },
        { "a node below a snapshot",
          [&] { auto child = p.snapshotTree.getChild (7); child.appendChild (juce::ValueTree ("extra"), nullptr);
                child.getChild (0).setProperty ("x", 1, nullptr); } },
        { "two snapshots swapped", [&] { p.snapshotTree.moveChild (1, 2, nullptr); } },
        { "a snapshot changed while out of the tree",
          [&] { auto child = p.snapshotTree.getChild (9);
                p.snapshotTree.removeChild (child, nullptr);
                child.setProperty (pitch, 0.5, nullptr);
                p.snapshotTree.addChild (child, 9, nullptr); } },
        { "a snapshot removed", [&] { p.snapshotTree.removeChild (47, nullptr); } },
        { "the tree replaced by a copy with a change",
          [&] { auto copy = p.snapshotTree.createCopy(); copy.getChild (0).setProperty (pitch, 0.125, nullptr);
                p.snapshotTree = copy; } },
        { "the live steps stored by the save itself",
          [&] { p.setParamByIndex (ParameterTables::shared().indexOf ("seqrow1_stp_vel3"), 0.321f); } },
        { "no tree, then a tree again",
          [&] { const auto tree = p.snapshotTree; p.snapshotTree = {}; EXPECT_TRUE (blocksAgree()); p.snapshotTree = tree; } },
    };

    EXPECT_TRUE (blocksAgree());
    for (const auto& [what, change] : changes)
    {
        change();
        EXPECT_TRUE (blocksAgree()) << what;
    }

    // A restore replaces the tree of a processor that has saved before.
    Qeltrivexv2AudioProcessor other;
    EXPECT_TRUE (agree (other));
    const auto saved = stateBlock (p);
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (agree (other));
    other.snapshotTree.getChild (2).setProperty ("seqrow1_stp_ptch5", 0.5, nullptr);
    EXPECT_TRUE (agree (other));
}

// Host automation of the snapshot selection arrives off the message thread and
// is recalled there a moment later; a state saved in between used to name the
// new slot while holding the old slot's live step values.
TEST_F (HostStateTest, AStateSavedBeforeAnAutomatedSnapshotChangeIsRecalledNamesTheSlotItHolds)
{
    Qeltrivexv2AudioProcessor p;
    const auto& table = ParameterTables::shared();
    const int velocity1 = table.indexOf ("seqrow1_stp_vel1");
    p.setParamByIndex (velocity1, 0.25f);

    auto slot3 = p.snapshotTree.getChild (3);
    slot3.setProperty (table.ids[velocity1], 0.75, nullptr);

    std::thread automation ([&] { p.getParameters()[ParamIndex::snapIndex]->setValueNotifyingHost (3.0f / 11.0f); });
    automation.join();

    juce::MemoryBlock block;
    p.getStateInformation (block);

    Qeltrivexv2AudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    const int restoredIndex = juce::roundToInt (restored.normalisedParameterValue (ParamIndex::snapIndex) * 11.0f);
    const float restoredVelocity = restored.normalisedParameterValue (velocity1);

    // Either the old slot with its values or the new one with its own - never a mix.
    if (restoredIndex == 0)
        EXPECT_NEAR (restoredVelocity, 0.25f, 1.0e-5f);
    else
        EXPECT_NEAR (restoredVelocity, 0.75f, 1.0e-5f) << "slot " << restoredIndex;
}

TEST_F (HostStateTest, BadBlocksAreRefusedWithoutATraceAndOddOnesReadPartially)
{
    Qeltrivexv2AudioProcessor p;
    selectSnapshot (p, 1, 4);
    p.setParamByIndex (14, 0.3f);
    p.settings.setPresetName ("Keep");

    auto tryBlock = [&] (const void* data, int size, const char* what) -> bool {
        const auto parsed = StateXmlFormat::readHostBlock (data, size);
        const bool refused = parsed == nullptr || ! parsed->getTagName().equalsIgnoreCase ("QELTRIVEXV2");
        const Fingerprint before (p);
        p.setStateInformation (data, size);
        expectParametersInRange (p);
        if (refused)
        {
            EXPECT_TRUE (Fingerprint (p) == before) << what;
        }
        return refused;
    };

    // Framing: too short, wrong magic, zero, negative and huge lengths.
    const auto good = frame ("<QELTRIVEXV2 seqrow1_stp_ptch1=\"0.5\"/>");
    auto bytes = [&] { return std::vector<char> ((const char*) good.getData(), (const char*) good.getData() + good.getSize()); };
    EXPECT_TRUE (tryBlock (nullptr, 100, "null"));
    EXPECT_TRUE (tryBlock (good.getData(), 8, "8 bytes"));
    EXPECT_TRUE (tryBlock (good.getData(), -5, "negative size"));
    for (const juce::uint32 length : { 0u, 0x80000000u, 0xffffffffu })
    {
        auto b = bytes();
        std::memcpy (b.data() + 4, &length, 4);
        EXPECT_TRUE (tryBlock (b.data(), (int) b.size(), "length"));
    }
    {
        auto b = bytes();
        b[0] = 'X';
        EXPECT_TRUE (tryBlock (b.data(), (int) b.size(), "magic"));
    }
    {
        auto b = bytes();
        const juce::uint32 huge = 0x7fffffff; // longer than the block: the text that is there is read
        std::memcpy (b.data() + 4, &huge, 4);
        EXPECT_FALSE (tryBlock (b.data(), (int) b.size(), "huge length"));
        EXPECT_FLOAT_EQ (p.normalisedParameterValue (14), 0.5f);
    }

    // Text that is not a state.
    const auto deep = juce::String::repeatedString ("<a>", 100000);   // in one go, not 100000 copies
    juce::String deepInside = "<QELTRIVEXV2><parent>";
    for (int i = 0; i < 40; ++i) deepInside << "<n>";
    const std::vector<juce::String> texts {
        "", "<", "<QELTRIVEXV2", "<QELTRIVEXV2 seqrow1_stp_ptch1=\"0.5\">", "<<>>", "&amp;", "garbage",
        "<PROPERTIES><VALUE name=\"window_width\" val=\"900\"/></PROPERTIES>",
        "<QELTRIVEXV2X/>", deep, deepInside,
        "<!DOCTYPE QELTRIVEXV2 [<!ENTITY a \"&a;&a;\">]><QELTRIVEXV2 presetName=\"&a;\"/>",
        "<!DOCTYPE QELTRIVEXV2 SYSTEM \"/etc/passwd\"><QELTRIVEXV2/>",
    };
    for (const auto& text : texts)
    {
        const auto b = frame (text);
        EXPECT_TRUE (tryBlock (b.getData(), (int) b.getSize(), text.substring (0, 40).toRawUTF8())) << text.substring (0, 40);
    }
    {
        const char invalidUtf8[] = "<QELTRIVEXV2 presetName=\"\xc3\x28\"/>";
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt ((int) StateXmlFormat::hostBlockMagic);
        out.writeInt ((int) sizeof (invalidUtf8) - 1);
        out.write (invalidUtf8, sizeof (invalidUtf8));
        out.flush();
        EXPECT_TRUE (tryBlock (b.getData(), (int) b.getSize(), "invalid UTF-8"));
    }

    // Truncations of a real state are all refused, also those that end just
    // after an attribute of the root tag (which a lenient parser would take
    // for a complete, shorter state).
    const auto real = stateBlock (p);
    const auto* realText = static_cast<const char*> (real.getData()) + 8;
    const int afterQuote = (int) (std::strstr (realText, "\" seqrow1_stp_ptch5=") - realText) + 1;
    EXPECT_TRUE (tryBlock (real.getData(), 8 + afterQuote, "cut after a closing quote"));
    juce::Random random (3);
    for (int round = 0; round < 24; ++round)
    {
        const int limit = round % 2 == 0 ? 40000 : (int) real.getSize() - 10;
        EXPECT_TRUE (tryBlock (real.getData(), 9 + random.nextInt (limit), "truncated"));
    }

    // Random bytes, with and without a believable header.
    for (int round = 0; round < 1500; ++round)
    {
        std::vector<char> b ((size_t) random.nextInt (200));
        for (auto& c : b)
            c = (char) random.nextInt (256);
        if (round % 2 == 0 && b.size() >= 9)
        {
            const juce::uint32 magic = StateXmlFormat::hostBlockMagic, length = (juce::uint32) b.size() - 8;
            std::memcpy (b.data(), &magic, 4);
            std::memcpy (b.data() + 4, &length, 4);
            if (round % 4 == 0)
                std::memcpy (b.data() + 8, "<QELTRIVEXV2 ", juce::jmin<size_t> (13, b.size() - 8));
        }
        tryBlock (b.data(), (int) b.size(), "random");
    }
}

TEST_F (HostStateTest, AHostSavingOnItsOwnThreadNeverCatchesAHalfSwitchedSnapshot)
{
    Qeltrivexv2AudioProcessor p;
    // Every slot holds one value in all its continuous steps (pitch, velocity,
    // gate, probability, SEQ2 and SEQ3 values), different per slot.
    std::vector<int> continuous;
    for (const int index : QelParamBase::snapshotStepIndexes())
        if (ParameterTables::shared().ranges[index].interval == 0.0f)
            continuous.push_back (index);
    ASSERT_EQ (continuous.size(), 96u);
    for (int slot = 0; slot < 48; ++slot)
        for (const int index : continuous)
            p.snapshotTree.getChild (slot).setProperty (ParameterTables::shared().ids[index],
                                                        (double) ((float) (slot + 1) / 64.0f), nullptr);
    p.recallSnapshot (0);

    std::vector<juce::MemoryBlock> saved;
    std::atomic<bool> hostDone { false };
    std::thread host ([&] {
        for (int i = 0; i < 6; ++i)
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            saved.push_back (std::move (block));
        }
        hostDone.store (true);
    });

    for (int round = 0; ! hostDone.load(); ++round)
        setPlain (p, ParamIndex::snapIndex, (float) (round % 12));
    host.join();

    for (const auto& block : saved)
    {
        const auto xml = StateXmlFormat::readHostBlock (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);
        const auto first = xml->getStringAttribute (ParameterTables::shared().ids[continuous.front()]);
        for (const int index : continuous)
            ASSERT_EQ (xml->getStringAttribute (ParameterTables::shared().ids[index]), first) << index;
    }
}

TEST_F (HostStateTest, ARestoreFromAnotherThreadLeavesParametersEngineAndSlotInAgreement)
{
    Qeltrivexv2AudioProcessor source;
    selectSnapshot (source, 3, 7);
    source.setParamByIndex (14, 0.75f);
    const auto block = stateBlock (source);

    Qeltrivexv2AudioProcessor p;
    std::atomic<bool> hostDone { false };
    std::thread host ([&] {
        p.setStateInformation (block.getData(), (int) block.getSize());
        hostDone.store (true);
    });

    // The restore holds the message thread between two messages, so this
    // thread - the message thread - goes on dispatching until it is done.
    while (! hostDone.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    host.join();

    EXPECT_EQ (p.currentSnapshotSlot, 43);
    EXPECT_FLOAT_EQ (p.normalisedParameterValue (14), 0.75f);
    EXPECT_FLOAT_EQ (EngineTestAccess::noteRow (*p.engine).getRecord (3, 7).pitch[0].get(), 0.75f);
    EXPECT_FALSE (p.undoManager.canUndo());
}

//==============================================================================
// Names and texts: what the plug-in writes is text its own readers take back.

// An older version wrote a preset path whose file name was not UTF-8 as
// references to no character (ED A0 80 as &#55296;, F4 90 80 80 as
// &#1114112;). The readers refused the whole document: the project came back
// with the default state. Such a reference reads as U+FFFD.
TEST (StateXmlText, AReferenceToNoCharacterReadsAsTheReplacementCharacterBothWays)
{
    const auto expected = juce::String::fromUTF8 ("a\xef\xbf\xbd" "b");

    for (const char* reference : { "&#55296;", "&#xD800;", "&#xdfff;", "&#1114112;", "&#x110000;", "&#4294967361;", "&#xFFFFFFFF;" })
    {
        SCOPED_TRACE (reference);
        const std::string text = std::string ("<QELTRIVEXV2 presetName=\"a") + reference + "b\" seqrow1_stp_ptch1=\"0.25\"/>";

        const auto element = StateXmlFormat::parseDocument (juce::String::fromUTF8 (text.data(), (int) text.size()));
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getStringAttribute ("presetName").toStdString(), expected.toStdString());

        StateXmlReader::StateContent content;
        ASSERT_TRUE (StateXmlReader::readText (text, content));
        EXPECT_EQ (content.attribute ("presetName")->toStdString(), expected.toStdString());
        EXPECT_EQ (content.parameters[(size_t) paramIndex ("seqrow1_stp_ptch1")], 0.25f);
    }

    // The zero character, and more digits than the framework reads, stay refused.
    for (const char* reference : { "&#0;", "&#x000000000;", "&#1234567890123;" })
        EXPECT_EQ (StateXmlFormat::parseDocument (juce::String ("<QELTRIVEXV2 presetName=\"") + reference + "\"/>"), nullptr)
            << reference;
}

TEST_F (HostStateTest, AStateWhosePresetPathIsNotTextRestoresEverythingElseWithoutThePath)
{
    const int pitch = paramIndex ("seqrow1_stp_ptch3");

    for (const std::string name : { "a\xed\xa0\x80", "b\xf4\x90\x80\x80", "caf\xe9" })
    {
        SCOPED_TRACE (name);
        // The file exists: only its name is the trouble.
        const auto pathBytes = folders.presetFolder().getFullPathName().toStdString() + "/" + name + ".zip";
        ASSERT_TRUE (folders.presetFolder().createDirectory());
        std::FILE* f = std::fopen (pathBytes.c_str(), "wb");
        ASSERT_NE (f, nullptr);
        std::fclose (f);

        // What an older version wrote after loading that preset and saving
        // over it: the framework's writer given the name's bytes.
        Qeltrivexv2AudioProcessor source;
        source.setParamByIndex (pitch, 0.75f);
        auto old = source.getStateXml();
        old->setAttribute ("presetName", stringOfBytes (name));
        old->setAttribute ("lastPresetFolder", stringOfBytes (pathBytes));
        juce::MemoryBlock block;
        StateXmlFormat::writeHostBlock (*old, block);

        Qeltrivexv2AudioProcessor fresh;
        fresh.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (normalisedValue (fresh, pitch), 0.75f);
        EXPECT_TRUE (fresh.settings.lastPresetFolder().isEmpty());
        EXPECT_TRUE (Utf8Text::isText (fresh.settings.presetName()));

        // The state it writes now is one its readers take, both ways.
        const auto again = stateBlock (fresh);
        StateXmlReader::StateContent content;
        EXPECT_TRUE (StateXmlReader::readText (StateXmlFormat::hostBlockText (again.getData(), (int) again.getSize()), content));
        EXPECT_NE (StateXmlFormat::parseDocument (fresh.getStateXml()->toString()), nullptr);

        // Nor can such a name be put in: the settings hold only text.
        fresh.settings.setLastPresetFolder (stringOfBytes (pathBytes));
        EXPECT_TRUE (fresh.settings.lastPresetFolder().isEmpty());
        fresh.settings.setPresetName (stringOfBytes (name));
        EXPECT_TRUE (Utf8Text::isText (fresh.settings.presetName()));
        EXPECT_TRUE (fresh.settings.presetName().startsWith (juce::String::fromUTF8 (name.data(), 1)));
        const auto folderBefore = fresh.settings.presetFolder();
        fresh.settings.setPresetFolder (stringOfBytes ("/tmp/" + name));
        fresh.settings.setStepLfoPresetFolder (stringOfBytes ("/tmp/" + name));
        EXPECT_EQ (fresh.settings.presetFolder(), folderBefore);
        EXPECT_TRUE (Utf8Text::isText (fresh.settings.stepLfoPresetFolder()));
    }
}

// Property: any text in the fields the state and the settings carry comes
// back byte for byte, from the host block (read directly and through the
// framework's parser), the document a preset and the clipboard hold, and
// the settings file.
TEST_F (HostStateTest, AnyTextInTheStateAndSettingsIsWrittenAndReadBackByteIdentical)
{
    juce::Random random (20240611);
    Qeltrivexv2AudioProcessor p;

    for (int round = 0; round < 40; ++round)
    {
        const auto name = randomText (random, true);
        const auto path = "/" + randomText (random, true);
        SCOPED_TRACE (name.toStdString() + " | " + path.toStdString());
        p.settings.setPresetName (name);
        p.settings.setLastPresetFolder (path);
        ASSERT_EQ (p.settings.presetName().toStdString(), name.toStdString());
        ASSERT_EQ (p.settings.lastPresetFolder().toStdString(), path.toStdString());

        const auto block = stateBlock (p);
        const auto text = StateXmlFormat::hostBlockText (block.getData(), (int) block.getSize());
        StateXmlReader::StateContent direct;
        ASSERT_TRUE (StateXmlReader::readText (text, direct));
        EXPECT_EQ (direct.attribute ("presetName")->toStdString(), name.toStdString());
        EXPECT_EQ (direct.attribute ("lastPresetFolder")->toStdString(), path.toStdString());

        // The framework's parser, on every few rounds (a whole state is slow to parse).
        if (round % 4 == 0)
        {
            const auto parsed = StateXmlFormat::parseHostBlockText (text);
            ASSERT_NE (parsed, nullptr);
            EXPECT_EQ (parsed->getStringAttribute ("presetName").toStdString(), name.toStdString());
            EXPECT_EQ (parsed->getStringAttribute ("lastPresetFolder").toStdString(), path.toStdString());
        }

        if (round % 8 == 0)
        {
            const auto document = StateXmlFormat::parseDocument (p.getStateXml()->toString());
            ASSERT_NE (document, nullptr);
            EXPECT_EQ (document->getStringAttribute ("presetName").toStdString(), name.toStdString());
            EXPECT_EQ (document->getStringAttribute ("lastPresetFolder").toStdString(), path.toStdString());
        }
    }

    // The folders in the settings file. A folder name with U+FFFD is kept only
    // while such a folder exists (it most likely stands for a name an older
    // version could not write), so the random ones have none.
    for (int round = 0; round < 25; ++round)
    {
        const auto folder = "/" + randomText (random, false), stepLfoFolder = "/" + randomText (random, false);
        SCOPED_TRACE (folder.toStdString() + " | " + stepLfoFolder.toStdString());

        PluginSettingState writer;
        writer.loadGlobalSettings();
        writer.settings.setPresetFolder (folder);
        writer.settings.setStepLfoPresetFolder (stepLfoFolder);
        writer.saveGlobalSettings();

        PluginSettingState reader;
        reader.loadGlobalSettings();
        EXPECT_EQ (reader.settings.presetFolder().toStdString(), folder.toStdString());
        EXPECT_EQ (reader.settings.stepLfoPresetFolder().toStdString(), stepLfoFolder.toStdString());
    }
}

// Every distinct element and attribute name goes into the framework's string
// pool, a sorted array: a state of 1.3 million names took a minute to paste.
TEST (StateXmlText, MoreNamesThanAStateCanHoldAreRefusedBeforeTheFrameworkParsesThem)
{
    using StateXmlFormat::maxDistinctNames;
    StateXmlReader::StateContent content;

    for (const bool asElements : { false, true })
    {
        SCOPED_TRACE (asElements ? "element names" : "attribute names");
        // With the root and the parameter, exactly as many names as allowed.
        const auto fits = stateTextWithNames (maxDistinctNames - 2, asElements);
        const auto over = stateTextWithNames (maxDistinctNames - 1, asElements);

        EXPECT_NE (StateXmlFormat::parseDocument (fits), nullptr);
        EXPECT_TRUE (StateXmlReader::readText (fits, content));
        EXPECT_EQ (content.parameters[(size_t) paramIndex ("seqrow1_stp_ptch1")], 0.25f);

        EXPECT_EQ (StateXmlFormat::parseDocument (over), nullptr);
        EXPECT_FALSE (StateXmlReader::readText (over, content));
        // The framework itself would read it: the refusal is the guard's.
        EXPECT_NE (juce::parseXML (over), nullptr);
    }

    // Names repeated any number of times count once.
    std::string repeated = "<QELTRIVEXV2>";
    for (size_t k = 0; k < 3 * maxDistinctNames; ++k)
        repeated += "<a b=\"1\" c=\"2\"/>";
    repeated += "</QELTRIVEXV2>";
    EXPECT_NE (StateXmlFormat::parseDocument (repeated), nullptr);
    EXPECT_TRUE (StateXmlReader::readText (repeated, content));

    // A name longer than any this plug-in writes, up to a limit.
    for (const bool asElement : { false, true })
    {
        const std::string longest (StateXmlFormat::maxNameBytes, 'n'), tooLong (StateXmlFormat::maxNameBytes + 1, 'n');
        auto withName = [asElement] (const std::string& name)
        {
            return asElement ? "<QELTRIVEXV2><" + name + "/></QELTRIVEXV2>" : "<QELTRIVEXV2 " + name + "=\"1\"/>";
        };
        EXPECT_NE (StateXmlFormat::parseDocument (withName (longest)), nullptr);
        EXPECT_TRUE (StateXmlReader::readText (withName (longest), content));
        EXPECT_EQ (StateXmlFormat::parseDocument (withName (tooLong)), nullptr);
        EXPECT_FALSE (StateXmlReader::readText (withName (tooLong), content));
    }
}

// Texts within every reader's bound that the framework's parser would take
// minutes over: 1.3 million distinct names (each goes into its global string
// pool, a sorted array), and a name of millions of references (each copies
// the value read so far).
TEST_F (HostStateTest, CraftedStatesAreRefusedByEveryReaderAndChangeNothing)
{
    auto referencesIn = [] (const std::string& root, const std::string& attribute, size_t bytes) {
        std::string text = "<" + root + " " + attribute + "=\"";
        while (text.size() + 6 + 3 <= bytes)
            text += "&quot;";
        return text + "\"/>";
    };

    struct Case { const char* what; std::string state, settings; };
    const Case cases[] {
        { "names", stateTextWithNames (1300000, false), stateTextWithNames (1300000, false, "PROPERTIES") },
        { "references", referencesIn ("QELTRIVEXV2", "presetName", ((size_t) 16 << 20) - 1),
          "<PROPERTIES>" + referencesIn ("VALUE name=\"skintheme\"", "val", ((size_t) 1 << 20) - 32) + "</PROPERTIES>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_LT (c.state.size(), (size_t) 16 << 20);

        Qeltrivexv2AudioProcessor p;
        p.setParamByIndex (paramIndex ("seqrow1_stp_ptch1"), 0.75f);
        const Fingerprint before (p);

        // The guarded parse every other reading goes through (paste, preset
        // file, step-LFO text), and the render tool's --state with it.
        EXPECT_EQ (StateXmlFormat::parseDocument (juce::String::fromUTF8 (c.state.data(), (int) c.state.size())), nullptr);
        const auto stateFile = folders.root.getChildFile ("crafted.xml");
        ASSERT_TRUE (stateFile.replaceWithData (c.state.data(), c.state.size()));
        juce::String error;
        EXPECT_FALSE (hoststate::loadStateFile (stateFile, "QELTRIVEXV2", error).has_value());
        EXPECT_TRUE (error.contains ("refuses")) << error;

        // The host block, read directly and through the framework's parser.
        StateXmlReader::StateContent content;
        EXPECT_FALSE (StateXmlReader::readText (c.state, content));
        const auto block = frameHostBlock (c.state);
        EXPECT_FALSE (p.restoreHostBlock (block.getData(), (int) block.getSize()));
        EXPECT_TRUE (Fingerprint (p) == before);

        // The settings file.
        SettingsFile settings (folders.settingsFile());
        EXPECT_EQ (settings.readFrom (juce::MemoryBlock (c.settings.data(), c.settings.size())), SettingsFile::ReadOutcome::refused);
    }
}

// The framework's parser reads an attribute value's references one at a time,
// copying the value read so far each time. A value holding one is at most as
// long as the longest this plug-in or the framework writes (a path, every byte
// escaped), and so is what the framework's writer makes of a hand-made value.
TEST (StateXmlText, AttributeValuesTheParserReadsSlowlyAreRefusedAndWhatIsReadIsWrittenToReadAgain)
{
    constexpr size_t bound = StateXmlFormat::maxReferencedValueBytes;
    auto repeated = [] (const std::string& piece, size_t bytes) {
        std::string text;
        while (text.size() + piece.size() <= bytes)
            text += piece;
        return text;
    };
    const std::string eAcute = "\xc3\xa9"; // written as "&#233;", six bytes

    struct Case { const char* what; std::string value; bool taken; };
    const std::vector<Case> cases {
        { "references, exactly at the bound", repeated ("&quot;", bound), true },
        { "references, a byte over", repeated ("&quot;", bound) + "a", false },
        { "character references, at the bound", repeated ("&#9;", bound), true },
        { "character references, a byte over", repeated ("&#9;", bound) + "a", false },
        { "one reference after plain text", std::string (bound, 'a') + "&amp;", false },
        { "no reference, far longer", std::string (10 * bound, 'a'), true },
        { "raw characters written as references, at the bound", std::string (bound / 4, '>'), true },
        { "raw characters written as references, over", std::string (bound / 4 + 1, '>'), false },
        { "beyond ASCII, at the bound", repeated (eAcute, bound / 3), true },
        { "beyond ASCII, over", repeated (eAcute, bound / 3 + 2), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = "<QELTRIVEXV2 presetName=\"" + c.value + "\"/>";
        const auto element = StateXmlFormat::parseDocument (juce::String::fromUTF8 (text.data(), (int) text.size()));
        StateXmlReader::StateContent content;
        EXPECT_EQ (StateXmlReader::readText (text, content), c.taken);
        ASSERT_EQ (element != nullptr, c.taken);

        if (c.taken)
        {
            const auto framework = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
            EXPECT_EQ (element->getStringAttribute ("presetName"), framework->getStringAttribute ("presetName"));
            EXPECT_EQ (*content.attribute ("presetName"), framework->getStringAttribute ("presetName"));
            const auto again = StateXmlFormat::parseDocument (StateXmlFormat::toSingleLineText (*element));
            ASSERT_NE (again, nullptr);
            EXPECT_TRUE (again->isEquivalentTo (element.get(), false));
        }
    }
}

// Where the framework's parser meets anything but a name, '=' and a quoted
// value in a start tag, it gives up on the tag and reads on from there: what
// it then takes for markup or for a value is not what the guard checked.
TEST (StateXmlText, StartTagsTheParserReadsOtherwiseThanWrittenAreRefused)
{
    for (const char* refused : { "<QELTRIVEXV2 presetName=x/>", "<QELTRIVEXV2 presetName/>",
                                 "<QELTRIVEXV2 \"presetName\"/>", "<QELTRIVEXV2 presetName=\"1\"junk/>",
                                 "<QELTRIVEXV2 presetName=\"1\" / >", "<QELTRIVEXV2 <!-- c --> presetName=\"1\"/>",
                                 "<QELTRIVEXV2 \xc3\xa9=\"1\"/>", "<QELTRIVEXV2><a \"<b x='\">&amp;&amp;'/></a></QELTRIVEXV2>" })
        EXPECT_EQ (StateXmlFormat::parseDocument (juce::String::fromUTF8 (refused)), nullptr) << refused;

    // Blanks anywhere the parser allows them, either quote, no blank between
    // attributes: read as the framework reads them.
    for (const char* taken : { "< QELTRIVEXV2 presetName = 'a\"b'midich=\"2\"\n\t/>",
                               "<QELTRIVEXV2 presetName=\"x>y\"><a b='&lt;'></a ></QELTRIVEXV2>" })
    {
        const auto element = StateXmlFormat::parseDocument (taken);
        ASSERT_NE (element, nullptr) << taken;
        EXPECT_TRUE (element->isEquivalentTo (juce::parseXML (taken).get(), false)) << taken;
    }
}
