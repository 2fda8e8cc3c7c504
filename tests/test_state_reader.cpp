#include "support/PersistenceSupport.h"
#include "support/EngineTestAccess.h"
#include "fuzz/SameStateContent.h"
#include "processor/StateXmlFormat.h"
#include "processor/StateXmlReader.h"

#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"

namespace
{
using StateXmlReader::StateContent;

juce::MemoryBlock frame (std::string_view text)
{
    return frameHostBlock (text);
}

std::string repeated (const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string snapshotTreeText (int children, const std::string& attributes)
{
    std::string text = "<parent>";
    for (int k = 0; k < children; ++k)
        text += "<snap" + std::to_string (k + 1) + " " + attributes + "/>";
    return text + "</parent>";
}

// What the framework's parser makes of the text, or nothing when it refuses it.
std::optional<StateContent> frameworkReading (std::string_view text)
{
    const auto element = StateXmlFormat::parseHostBlockText (text);
    if (element == nullptr)
        return std::nullopt;

    StateContent content;
    StateXmlReader::readElement (*element, content);
    return content;
}

// Everything a restore leaves behind that a later save or the engine shows.
struct Outcome
{
    explicit Outcome (Qeltrivexv2AudioProcessor& p)
        : slot (p.currentSnapshotSlot), windowMode (p.settings.windowMode()), firstRestore (p.firstRestorePending)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        text = std::string (StateXmlFormat::hostBlockText (block.getData(), (int) block.getSize()));

        for (int b = 0; b < 4; ++b)
            for (int s = 0; s < 12; ++s)
                for (size_t n = 0; n < 16; ++n)
                {
                    records.push_back (EngineTestAccess::noteRow (*p.engine).getRecord (b, s).pitch[n].get());
                    records.push_back (EngineTestAccess::noteRow (*p.engine).getRecord (b, s).gate[n].get());
                    records.push_back (EngineTestAccess::valueRow (*p.engine, 0).getRecord (b, s).value[n].get());
                    records.push_back (EngineTestAccess::valueRow (*p.engine, 1).getRecord (b, s).value[n].get());
                }
    }

    bool operator== (const Outcome&) const = default;

    std::string text;
    int slot;
    bool windowMode, firstRestore;
    std::vector<float> records;
};

// Two processors that see the same texts: one as host blocks, the other
// through the framework's parser and the element restore (a host restore
// clears the undo history). They must end up alike after every text, and a
// text the framework refuses must change nothing. Nothing else touches the
// two between restores, so what each held after its last restore is kept
// rather than saved again (a save is most of the cost).
struct TwoWays
{
    void restore (std::string_view text)
    {
        SCOPED_TRACE (std::string (text.substr (0, 80)));
        const auto element = StateXmlFormat::parseHostBlockText (text);
        const bool taken = element != nullptr && element->getTagName().equalsIgnoreCase ("QELTRIVEXV2");

        const auto block = frame (text);
        direct.setStateInformation (block.getData(), (int) block.getSize());

        if (taken)
        {
            viaFramework.restoreStateFromXml (*element);
            viaFramework.undoManager.clearUndoHistory();
            frameworkOutcome = Outcome (viaFramework);
        }

        const Outcome after (direct);

        if (! taken)
        {
            EXPECT_TRUE (after == directOutcome) << "a refused text changed the state";
        }

        EXPECT_TRUE (after == frameworkOutcome);
        EXPECT_EQ (direct.settings.presetName(), viaFramework.settings.presetName());
        EXPECT_EQ (direct.outputMidiChannel(), viaFramework.outputMidiChannel());
        EXPECT_FALSE (direct.undoManager.canUndo());
        directOutcome = after;
    }

    Qeltrivexv2AudioProcessor direct, viaFramework;
    Outcome directOutcome { direct }, frameworkOutcome { viaFramework };
};

struct StateReaderTest : ::testing::Test
{
    ScopedSettingsFolders folders;
};
} // namespace

TEST_F (StateReaderTest, TextTheFrameworkTakesIsReadDirectlyToTheSameValues)
{
    const std::string ptch = "seqrow1_stp_ptch";
    const std::vector<std::string> texts {
        // Entities in any letter case, character references, quotes of both kinds.
        R"(<QELTRIVEXV2 presetName="a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;" lastPresetFolder='say "hi"'/>)",
        "<qeltrivexv2 presetName='&AMP;&Lt;&#65;&#x42;&#X43;&#xe9;&#233;&#128512;&#x10FFFF;&#000000000065;&#x0000041;'/>",
        // Text beyond ASCII, and markup characters, blanks and line breaks kept inside values.
        "<QELTRIVEXV2 presetName=\"Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac <b> x\n\ty\r\"/>",
        // Attribute order, blanks around '=', none between attributes, names the restore ignores.
        "\r\n <QELTRIVEXV2 midich = \"3\"" + ptch + "2='0.25'\n\t" + ptch + "1=\"0.5\" other=\"1\" snap_bank=\"1\" "
            "presetName=\"x\" snap_index=\"0.5\" scalelock=\"1\" wndwmode=\"1\" ui_modunit=\"  12abc\" >\n</QELTRIVEXV2 >\t",
        // The first of equal parameter or name attributes counts, even when it is not a number.
        "<QELTRIVEXV2 " + ptch + "1=\"x\" " + ptch + "1=\"0.5\" " + ptch + "2=\"0.5\" " + ptch + "2=\"x\" presetName=\"A\" presetName=\"B\"/>",
        // Numbers in every form the state takes, and some it does not.
        "<QELTRIVEXV2 " + ptch + "1=\" .25 \" " + ptch + "2=\"5E-1\" " + ptch + "3=\"+1\" " + ptch + "4=\"-2\" " + ptch
            + "5=\"1e999\" " + ptch + "6=\"nan\" " + ptch + "7=\"\" " + ptch + "8=\"0x1\" " + ptch + "9=\"&#32;0.5&#9;\" " + ptch
            + "10=\"0.5\xc2\xa0\" " + ptch + "11=\"1.\" " + ptch + "12=\"&#x2e;5\"/>",
        // So it does in a slot.
        "<QELTRIVEXV2><parent><snap1 " + ptch + "1=\"0.25\" " + ptch + "1=\"0.75\"/><snap2 " + ptch + "1=\"x\" " + ptch
            + "1=\"0.75\"/></parent></QELTRIVEXV2>",
        // More than 48 slots, a nested element in a slot, attributes on the tree,
        // a second child of the state: all dropped.
        "<QELTRIVEXV2><parent a=\"1\">" + snapshotTreeText (50, ptch + "1=\"0.5\"").substr (8)
            + "<other " + ptch + "1=\"1\"/></QELTRIVEXV2>",
        "<QELTRIVEXV2><parent><snap1 " + ptch + "1=\"0.5\"><a><b><c><d><e " + ptch + "1=\"1\"/></d></c></b></a></snap1></parent></QELTRIVEXV2>",
        // A tree without slots is not a snapshot tree.
        "<QELTRIVEXV2 " + ptch + "1=\"0.5\"><parent/></QELTRIVEXV2>",
        "<QELTRIVEXV2><parent></parent><parent><snap1/></parent></QELTRIVEXV2>",
        // Another element altogether (the restore ignores it).
        R"(<PROPERTIES><VALUE name="window_width" val="900"/></PROPERTIES>)",
        // References to no character (surrogates, beyond U+10FFFF) read as U+FFFD.
        "<QELTRIVEXV2 presetName=\"&#xD800;&#x110000;&#4294967361;\"/>",
        // What the framework's parser drops between elements: comments, blank
        // sections and blank references, the slots still counted from the first.
        "<QELTRIVEXV2 " + ptch + "1=\"0.5\"><!-- c --><![CDATA[ \r\n]]>&#32;&#x9;\n<parent><!----><snap1 " + ptch
            + "1=\"0.25\"/><![CDATA[]]><snap2/>&#13;<!-- <b> -- --></parent><![CDATA[\r]]></QELTRIVEXV2>",
        // Nesting as deep as the guarded parse takes, an empty element below.
        "<QELTRIVEXV2><parent><snap1>" + repeated ("<n>", 29) + "<e/>" + repeated ("</n>", 29) + "</snap1></parent></QELTRIVEXV2>",
    };

    TwoWays twoWays;
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.substr (0, 80));
        StateContent direct;
        ASSERT_TRUE (StateXmlReader::readText (text, direct));
        const auto framework = frameworkReading (text);
        ASSERT_TRUE (framework.has_value());
        EXPECT_TRUE (sameStateContent (direct, *framework));
        twoWays.restore (text);
    }

    // A few readings spelt out, so that both readers being wrong alike shows.
    StateContent c;
    ASSERT_TRUE (StateXmlReader::readText (texts[0], c));
    EXPECT_EQ (*c.attribute ("presetName"), "a & b <c> \"d\" 'e'");
    EXPECT_EQ (*c.attribute ("lastPresetFolder"), "say \"hi\"");
    ASSERT_TRUE (StateXmlReader::readText (texts[1], c));
    EXPECT_EQ (*c.attribute ("presetName"), juce::String::fromUTF8 ("&<ABC\xc3\xa9\xc3\xa9\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf" "AA"));
    ASSERT_TRUE (StateXmlReader::readText (texts[4], c));
    EXPECT_TRUE (std::isnan (c.parameters[14]));
    EXPECT_EQ (c.parameters[15], 0.5f);
    EXPECT_EQ (*c.attribute ("presetName"), "A");
    ASSERT_TRUE (StateXmlReader::readText (texts[6], c));
    ASSERT_EQ (c.slots.size(), 2u);
    EXPECT_EQ (c.slots[0][14], 0.25f);
    EXPECT_TRUE (std::isnan (c.slots[1][14]));
    ASSERT_TRUE (StateXmlReader::readText (texts[7], c));
    EXPECT_EQ (c.slots.size(), 48u);
    ASSERT_TRUE (StateXmlReader::readText (texts[9], c));
    EXPECT_TRUE (c.slots.empty());
    ASSERT_TRUE (StateXmlReader::readText (texts[13], c));
    ASSERT_EQ (c.slots.size(), 2u);
    EXPECT_EQ (c.slots[0][14], 0.25f);
}

TEST_F (StateReaderTest, AnythingElseIsLeftToTheFrameworkParserAndRefusedTextChangesNothing)
{
    // A level deeper than the guarded parse takes.
    const std::string deep = "<QELTRIVEXV2><parent><snap1>" + repeated ("<n>", 30) + repeated ("</n>", 30)
                             + "</snap1></parent></QELTRIVEXV2>";

    const std::string state = "<QELTRIVEXV2 seqrow1_stp_ptch1=\"0.5\">" + snapshotTreeText (3, "seqrow1_stp_ptch1=\"0.25\"")
                              + "</QELTRIVEXV2>";

    // The framework's parser decides these, as it always has.
    const std::vector<std::string> texts {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + state,
        "<!-- a comment -->" + state,
        "<QELTRIVEXV2 seqrow1_stp_ptch1=\"0.5\"><!-- a & b --><parent><snap1/></parent></QELTRIVEXV2>",
        "<QELTRIVEXV2 seqrow1_stp_ptch1=\"0.5\"><!-- c --><parent><snap1/></parent><!-- unclosed</QELTRIVEXV2>",
        "<QELTRIVEXV2><![CDATA[ &amp; ]]><parent><snap1/></parent></QELTRIVEXV2>",
        "<QELTRIVEXV2>&#160;<parent><snap1/></parent></QELTRIVEXV2>",
        "<QELTRIVEXV2>&#32;x<parent><snap1/></parent></QELTRIVEXV2>",
        "<QELTRIVEXV2 seqrow1_stp_ptch1=\"0.5\"><?pi x?><parent><snap1/></parent></QELTRIVEXV2>",
        "<QELTRIVEXV2>text first<parent><snap1/></parent></QELTRIVEXV2>",
        "<QELTRIVEXV2><![CDATA[x]]><parent><snap1/></parent></QELTRIVEXV2>",
        "<QELTRIVEXV2 presetName=\"&nbsp;\" lastPresetFolder=\"&#0;\"/>",
        "<QELTRIVEXV2 presetName=\"&#x;&#1a;&#\"/>",
        "<QELTRIVEXV2 presetName=\"&amp\" x=\";\"/>",
        "<QELTRIVEXV2><parent><snap1></snap2></parent></QELTRIVEXV2>",
        "<qeltrivexv2></QELTRIVEXV2>",
        "<QELTRIVEXV2/><other/>",
        "<QELTRIVEXV2/>junk",
        "< QELTRIVEXV2 presetName=\"gap\"/>",
        "<QELTRIVEXV2 presetName=gap/>",
        "<QELTRIVEXV2 \xc3\xa9=\"1\" presetName=\"name\"/>",
        deep,
        "\xef\xbb\xbf" + state,
        // An overlong form and a surrogate, which the framework lets through.
        "<QELTRIVEXV2 presetName=\"\xc0\xaf\"/>",
        "<QELTRIVEXV2 presetName=\"\xed\xa0\x80\"/>",
    };

    // These it refuses, and nothing changes.
    const std::vector<std::string> refused {
        "<QELTRIVEXV2 seqrow1_stp_ptch1=\"0.5\"",
        "<QELTRIVEXV2 seqrow1_stp_ptch1=\"0.5\">",
        state.substr (0, state.size() - 1),
        state.substr (0, state.find ("</parent>")),
        "<QELTRIVEXV2/></QELTRIVEXV2>",
        "<QELTRIVEXV2 presetName=\"\xf4\x90\x80\x80\"/>",
        "<QELTRIVEXV2 presetName=\"\xe2\x82\"/>",
        "<!DOCTYPE QELTRIVEXV2 [<!ENTITY a \"x\">]><QELTRIVEXV2 presetName=\"&a;\"/>",
        // The framework would decode these into blocks of the size the value
        // names: a negative one threw, a huge one took gigabytes.
        "<QELTRIVEXV2 base64:seqrow1_stp_ptch1=\"0.\" seqrow1_stp_ptch1=\"0.5\"/>",
        "<QELTRIVEXV2><parent><snap1 a=\"1\"base64:seqrow1_stp_ptch1=\"-1.x\"/></parent></QELTRIVEXV2>",
        "<QELTRIVEXV2><parent base64:a=\"2000000000.x\"><snap1/></parent></QELTRIVEXV2>",
        "<QELTRIVEXV2><parent><snap1><n\tbase64:a='-5.'/></snap1></parent></QELTRIVEXV2>",
    };

    TwoWays twoWays;
    twoWays.restore (state);
    for (const auto& text : texts)
    {
        StateContent content;
        EXPECT_FALSE (StateXmlReader::readText (text, content)) << text.substr (0, 80);
        twoWays.restore (text);
    }

    for (const auto& text : refused)
    {
        StateContent content;
        EXPECT_FALSE (StateXmlReader::readText (text, content)) << text.substr (0, 80);
        EXPECT_EQ (StateXmlFormat::parseHostBlockText (text), nullptr) << text.substr (0, 80);
        twoWays.restore (text);
    }

    // A name that only contains the prefix is an ordinary attribute.
    const std::string ordinary = "<QELTRIVEXV2 xbase64:a=\"-1.x\" presetName=\"base64:x\"/>";
    StateContent content;
    EXPECT_TRUE (StateXmlReader::readText (ordinary, content));
    EXPECT_NE (StateXmlFormat::parseHostBlockText (ordinary), nullptr);
    twoWays.restore (ordinary);
}

TEST_F (StateReaderTest, AWrittenStateIsReadDirectlyAndRestoresAsThroughTheFrameworkParser)
{
    Qeltrivexv2AudioProcessor source;
    selectSnapshot (source, 2, 7);
    juce::Random random (5);
    for (int i = 0; i < ParamIndex::snapIndex; ++i)
        source.setParamByIndex (i, random.nextFloat());
    for (int slot = 0; slot < 48; ++slot)
        for (const int index : QelParamBase::snapshotStepIndexes())
            source.snapshotTree.getChild (slot).setProperty (ParameterTables::shared().ids[index], (double) random.nextFloat(), nullptr);

    // A name with everything the writer escapes.
    source.settings.setPresetName (juce::String::fromUTF8 ("A&B <\"x\"> 'y'\t\xc3\xa9\n*"));
    const auto archive = folders.presetFolder().getChildFile ("A&B 'y'.zip");
    ASSERT_TRUE (archive.create());
    source.settings.setLastPresetFolder (archive.getFullPathName());

    juce::MemoryBlock block;
    source.getStateInformation (block);
    const auto text = StateXmlFormat::hostBlockText (block.getData(), (int) block.getSize());

    StateContent direct;
    ASSERT_TRUE (StateXmlReader::readText (text, direct)) << "a written state must not need the framework's parser";
    const auto framework = frameworkReading (text);
    ASSERT_TRUE (framework.has_value());
    EXPECT_TRUE (sameStateContent (direct, *framework));
    EXPECT_EQ (*direct.attribute ("presetName"), source.settings.presetName());
    EXPECT_EQ (direct.slots.size(), 48u);

    TwoWays twoWays;
    twoWays.restore (text);
    EXPECT_EQ (twoWays.direct.settings.presetName(), source.settings.presetName());
    EXPECT_EQ (twoWays.direct.settings.lastPresetFolder(), archive.getFullPathName());
    EXPECT_EQ (twoWays.direct.currentSnapshotSlot, 31);
    EXPECT_EQ (Outcome (twoWays.direct).text, Outcome (source).text);
}
