/*
 * Tests the check that decides, before juce::PropertiesFile opens the standalone's settings,
 * whether it may read them. Byte blocks built by small text helpers go straight to check(), while
 * the fixture's tests put real files, pipes and links in a scratch folder and call prepare(),
 * which accepts a file in place, moves a refused one aside or leaves a link alone. The later tests
 * write files back through the framework at the check's bounds and ask mayWrite() what may be
 * replaced at a save.
 */
#include "support/PersistenceSupport.h"
#include "processor/BoundedFileReader.h"
#include "standalone/StandaloneSettingsCheck.h"

#include <climits>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using StandaloneSettingsCheck::Verdict;

// The size comes from the string, so the block ends with the text and holds no closing null byte.
juce::MemoryBlock bytesOf (const std::string& text)
{
    return { text.data(), text.size() };
}

std::string header()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

// The values go in unescaped: a caller whose markup should stay text inside an attribute has to
// escape it first.
std::string properties (const std::string& values)
{
    return header() + "<PROPERTIES>" + values + "</PROPERTIES>";
}

// The root is a level of its own, so nested (2) is three levels deep. That is why the cases at the
// depth bound pass maxDepth - 1 for the deepest accepted file and maxDepth for the first refused
// one.
std::string nested (int depth)
{
    std::string text = header() + "<PROPERTIES>";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</PROPERTIES>";
}

// The running number keeps the names distinct, so the framework cannot merge keys: manyKeys (2)
// gives the names 0 and 1. A key is a single self-closing tag without a value, which makes the
// count of tags grow with the count of keys.
std::string manyKeys (int count)
{
    std::string values;
    for (int i = 0; i < count; ++i)
        values += "<VALUE name=\"" + std::to_string (i) + "\"/>";
    return properties (values);
}

// The framework's compressed form: its magic, then a zlib stream that
// inflates to a header naming two thousand million keys and a long run of
// them (it would read every one).
juce::MemoryBlock compressedBomb()
{
    juce::MemoryOutputStream out;
    // The magic goes in before the compressor exists, because it has to stay readable outside the
    // zlib stream.
    out.write ("CPRP", 4);
    {
        // The compressor writes its remaining output when it is destroyed, so the inner scope has
        // to close before the block is taken from out; otherwise the zlib stream would be cut
        // short.
        juce::GZIPCompressorOutputStream zip (out, 9);
        zip.writeInt (0x7fffffff);
        const std::string pairs (1 << 16, 'k');
        // 256 runs of 65,536 bytes inflate to 16 MiB, yet one repeated letter packs into a small
        // block, so the size of the input alone does not give it away.
        for (int i = 0; i < 256; ++i)
            zip.write (pairs.data(), pairs.size());
    }
    return out.getMemoryBlock();
}

juce::MemoryBlock binaryForm()
{
    juce::MemoryOutputStream out;
    // The framework's uncompressed form: its magic, a count of one, then the key and its value as
    // null-terminated strings. It is well formed, so the refusal expected for it concerns the form
    // and not damaged content.
    out.write ("PROP", 4);
    out.writeInt (1);
    out.writeString ("shouldMuteInput");
    out.writeString ("1");
    return out.getMemoryBlock();
}

// what appears in the failure message and is the only thing that tells one row of the table from
// another.
struct CheckCase
{
    const char* what;
    juce::MemoryBlock bytes;
    Verdict expected;
};

// Where a limit is tested from both sides, the sizes come from the check's own constants or from
// PATH_MAX, so the cases move with a changed bound and still fail if the comparison is off by one.
std::vector<CheckCase> checkCases()
{
    // The instruction stands directly before the text t inside the root; the key after it is
    // ordinary.
    const std::string processingInstructionSpin =
        "<?xml version=\"1.0\"?><PROPERTIES><?x?>t<VALUE name=\"shouldMuteInput\" val=\"1\"/></PROPERTIES>";
    // Text the framework parses as XML when it saves (and as the device setup
    // when it starts), spelled as an attribute value.
    const std::string spinInAValue =
        "<VALUE name=\"audioSetup\" val=\"&lt;A&gt;&lt;?x?&gt;t&lt;/A&gt;\"/>";

    // Long keys sharing a prefix, a channel mask of many digits and a long
    // path cost the framework's reading the square of their length.
    const auto keyOf = [] (size_t bytes) {
        // Only the name grows; the value stays one character, so the refusal can come from the key
        // length alone.
        return properties ("<VALUE name=\"" + std::string (bytes, 'k') + "\" val=\"1\"/>");
    };
    // The device setup can sit in the file as a child element, as here, or as escaped text in the
    // val attribute, as in outputMaskOf below. Between them the two helpers cover both spellings
    // and both directions of channels.
    const auto inputMaskOf = [] (size_t digits) {
        return properties ("<VALUE name=\"audioSetup\"><DEVICESETUP audioDeviceInChans=\"" + std::string (digits, '1')
                           + "\"/></VALUE>");
    };
    const auto outputMaskOf = [] (size_t digits) {
        return properties ("<VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP audioDeviceOutChans=&quot;"
                           + std::string (digits, '1') + "&quot;/&gt;\"/>");
    };
    // The slash takes one byte, so bytes - 1 dots follow it and the path is exactly the asked
    // length.
    const auto lastStateFileOf = [] (size_t bytes) {
        return properties ("<VALUE name=\"lastStateFile\" val=\"/" + std::string (bytes - 1, '.') + "\"/>");
    };
    const auto keyBound = (size_t) StandaloneSettingsCheck::maxKeyBytes;
    const auto maskBound = (size_t) StandaloneSettingsCheck::maxChannelMaskDigits;

    return {
        { "a key at the bound", bytesOf (keyOf (keyBound)), Verdict::accepted },
        { "a key a byte longer", bytesOf (keyOf (keyBound + 1)), Verdict::refused },
        { "an input mask at the bound", bytesOf (inputMaskOf (maskBound)), Verdict::accepted },
        { "an input mask a digit longer", bytesOf (inputMaskOf (maskBound + 1)), Verdict::refused },
        { "an output mask, as text, at the bound", bytesOf (outputMaskOf (maskBound)), Verdict::accepted },
        { "an output mask, as text, a digit longer", bytesOf (outputMaskOf (maskBound + 1)), Verdict::refused },
        { "a last state file as long as a path", bytesOf (lastStateFileOf (PATH_MAX)), Verdict::accepted },
        { "a last state file longer", bytesOf (lastStateFileOf (PATH_MAX + 1)), Verdict::refused },
        // The framework keeps a blank section the guarded parse drops: text
        // before an element, which its one-line writer dies on.
        { "a blank CDATA section before a value's element",
          bytesOf (properties ("<VALUE name=\"audioSetup\"><A><![CDATA[ ]]><B/></A></VALUE>")), Verdict::refused },
        { "the same in a value as text",
          bytesOf (properties ("<VALUE name=\"x\" val=\"&lt;A&gt;&lt;![CDATA[ ]]&gt;&lt;B/&gt;&lt;/A&gt;\"/>")),
          Verdict::refused },
        { "empty", {}, Verdict::missing },
        { "a few keys", bytesOf (properties ("<VALUE name=\"shouldMuteInput\" val=\"0\"/><VALUE name=\"windowX\" val=\"37\"/>")),
          Verdict::accepted },
        { "a byte order mark", bytesOf ("\xEF\xBB\xBF" + properties ("<VALUE name=\"windowX\" val=\"37\"/>")), Verdict::accepted },
        { "the device setup as text", bytesOf (properties ("<VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP deviceType=&quot;ALSA&quot;/&gt;\"/>")),
          Verdict::accepted },
        { "five hundred keys", bytesOf (manyKeys (500)), Verdict::accepted },
        { "a state with no length prefix", bytesOf (properties ("<VALUE name=\"filterState\" val=\"junk\"/>")), Verdict::accepted },

        { "200,000 nested elements", bytesOf (nested (200000)), Verdict::refused },
        { "nesting at the bound", bytesOf (nested (StandaloneSettingsCheck::maxDepth - 1)), Verdict::accepted },
        { "nesting one level too deep", bytesOf (nested (StandaloneSettingsCheck::maxDepth)), Verdict::refused },
        { "a processing instruction before text", bytesOf (processingInstructionSpin), Verdict::refused },
        { "the same inside a value", bytesOf (properties (spinInAValue)), Verdict::refused },
        { "text before an element in a value", bytesOf (properties ("<VALUE name=\"audioSetup\"><A>t<B><C/></B></A></VALUE>")),
          Verdict::refused },
        { "a million keys", bytesOf (manyKeys (1000000)), Verdict::refused },
        { "as many keys as the markup bound", bytesOf (manyKeys (StandaloneSettingsCheck::maxTags)), Verdict::refused },
        { "the compressed form", compressedBomb(), Verdict::refused },
        { "the binary form", binaryForm(), Verdict::refused },
        { "a document type", bytesOf ("<!DOCTYPE PROPERTIES [<!ENTITY a \"b\">]><PROPERTIES/>"), Verdict::refused },
        { "not UTF-8", bytesOf (properties ("<VALUE name=\"windowX\" val=\"\xC0\xAF\"/>")), Verdict::refused },
        { "another root", bytesOf (header() + "<STATE/>"), Verdict::refused },
        { "not XML", bytesOf ("windowX=37\n"), Verdict::refused },
        { "unterminated", bytesOf (header() + "<PROPERTIES><VALUE name=\"windowX\" val=\"37\"/>"), Verdict::refused },
        { "over the size bound", bytesOf (properties ("<VALUE name=\"lastStateFile\" val=\""
                                                      + std::string ((size_t) StandaloneSettingsCheck::maxBytes, 'x') + "\"/>")),
          Verdict::refused },
    };
}

// gtest builds a new fixture for each test, so the scratch folder and the settings path are set up
// afresh and no test sees another's files.
struct StandaloneSettingsTest : ::testing::Test
{
    // Declared before settings, whose initialiser takes its path from folders.root.
    ScopedSettingsFolders folders;
    juce::File settings = folders.root.getChildFile ("QEL-Trivexv2.settings");

    // The name and suffix together give the file name used for settings above. The rest stays at
    // the framework's defaults, among them XML as the storage format and saving after a delay,
    // which is why the tests call save() themselves.
    static juce::PropertiesFile::Options frameworkOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "QEL-Trivexv2";
        options.filenameSuffix = ".settings";
        return options;
    }

    // A file as the standalone writes it: the device setup as an element,
    // the plug-in's whole state in the framework's base64, the window's place
    // and a state file path with characters XML escapes.
    void writeGoodFile()
    {
        juce::PropertiesFile props (settings, frameworkOptions());

        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        // The ampersand, quotes and angle brackets have to survive being turned into text, stored,
        // and parsed again.
        setup.setAttribute ("audioOutputDeviceName", "Card & \"Co\" <1>");
        setup.setAttribute ("audioDeviceRate", 48000);
        setup.createNewChildElement ("MIDIINPUT")->setAttribute ("name", "Keys");
        props.setValue ("audioSetup", &setup);

        Qeltrivexv2AudioProcessor processor;
        // A value away from the default, so that the test reading the file back can tell a
        // restored state from a new processor.
        processor.setParamByIndex (paramIndex ("seqrow1_stp_vel3"), 0.321f);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        props.setValue ("filterState", state.toBase64Encoding());

        props.setValue ("shouldMuteInput", false);
        props.setValue ("windowX", 37);
        props.setValue ("lastStateFile", "/home/u/<states> & 'more'.xml");
        // Saving here shows a failed write at once instead of leaving it to the destructor. The
        // assertion leaves only this helper; the calling test would go on.
        ASSERT_TRUE (props.save());
    }
};
} // namespace

TEST (StandaloneSettingsCheck, DecidesFromTheBytesWhatTheFrameworkMayRead)
{
    // EXPECT lets the loop go on after a wrong verdict, so one run shows each row that disagrees.
    for (const auto& c : checkCases())
        EXPECT_EQ (StandaloneSettingsCheck::check (c.bytes), c.expected) << c.what;
}

// A saved state that gives no block costs only itself: the file is read, and
// the plug-in is handed its text with why, in the words every format uses. A
// length that does not match its text gets what the text holds: a digit lost
// or added still gives the whole state.
TEST (StandaloneSettingsCheck, AStateThatGivesNoBlockCostsOnlyTheState)
{
    juce::MemoryBlock block;
    Qeltrivexv2AudioProcessor().getStateInformation (block);
    const auto real = block.toBase64Encoding();
    const auto dot = real.indexOfChar ('.');
    // The text is the block's size in bytes, a dot, then the characters. For a block of 1234 bytes
    // the three variants start with 1235, 123 and 12340, while what follows the dot stays
    // untouched.
    const auto oneOver = juce::String (real.substring (0, dot).getLargeIntValue() + 1) + real.substring (dot);
    const auto digitLost = real.substring (0, dot - 1) + real.substring (dot);
    const auto digitAdded = real.substring (0, dot) + "0" + real.substring (dot);

    // An empty reason means the text does give a block. wholeState asks for more: the decoded
    // block must equal the processor's state byte for byte.
    struct Case { const char* what; juce::String value; const char* reason; bool wholeState = false; };
    const std::vector<Case> cases {
        { "the plug-in's own state", real, "", true },
        { "its length one over", oneOver, "", true },
        { "a digit of its length lost", digitLost, "", true },
        { "a digit added to its length", digitAdded, "", true },
        { "an empty block, as the framework writes one", "0.", "its data is missing" },
        { "a length and no text", "5.", "its data is missing" },
        { "one character, less than a byte", "5.A", "its data is missing" },
        { "-5", "-5.AAAA", "its length is negative" },
        { "-2^31", "-2147483648.AAAA", "its length is negative" },
        { "2^31", "2147483648.AAAA", "" },
        { "twenty digits", "99999999999999999999.AAAA", "" },
        { "a plus sign", "+5.AAAA", "its length is not a number" },
        { "a blank before it", " 5.AAAA", "its length is not a number" },
        { "no length before the dot", ".AAAA", "it has no length" },
        { "a letter in it", "5x.AAAA", "its length is not a number" },
        { "no dot", "junk", "it has no length" },
        { "0 before some text", "0.AAAA", "" },
        { "2,000,000,000 over a short text", "2000000000.AAAA", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The second key makes this a file with something to lose: it has to be accepted even when
        // the state beside it is useless.
        const auto file = properties ("<VALUE name=\"filterState\" val=\"" + c.value.toStdString()
                                      + "\"/><VALUE name=\"windowX\" val=\"37\"/>");
        EXPECT_EQ (StandaloneSettingsCheck::check (bytesOf (file)), Verdict::accepted);

        const auto reason = StateXmlFormat::whyBlockTextGivesNoBlock (c.value.toRawUTF8(), c.value.getNumBytesAsUTF8());
        EXPECT_EQ (reason, c.reason);

        juce::MemoryBlock decoded;
        // An empty block counts as none, whatever the decoder returns. The next comparison ties
        // the wording to the framework's real behaviour: a reason has to be given exactly when
        // decoding yields nothing, so the two cannot drift apart unnoticed.
        const bool givesABlock = decoded.fromBase64Encoding (c.value) && decoded.getSize() > 0;
        EXPECT_EQ (givesABlock, reason.isEmpty()) << reason;
        // The stated length must not decide how much is allocated. 2000000000.AAAA has 15
        // characters, so it may decode to at most 15 bytes and not to two thousand million.
        EXPECT_LE (decoded.getSize(), (size_t) c.value.length()) << "no more than the text holds";
        if (c.wholeState)
        {
            EXPECT_EQ (decoded, block);
        }
    }
}

TEST_F (StandaloneSettingsTest, AFileTheStandaloneWroteIsAcceptedAndReadAsItWas)
{
    writeGoodFile();
    // Kept to show that prepare() does not rewrite what it accepts.
    const auto before = settings.loadFileAsString();

    const auto preparation = StandaloneSettingsCheck::prepare (settings);
    EXPECT_EQ (preparation.verdict, Verdict::accepted);
    EXPECT_TRUE (preparation.frameworkMayReadPath);
    EXPECT_EQ (settings.loadFileAsString(), before) << "an accepted file stays as it is";

    juce::PropertiesFile props (settings, frameworkOptions());
    // The fallback is true while the file says false, so a key that was lost would fail here
    // rather than pass by its default.
    EXPECT_FALSE (props.getBoolValue ("shouldMuteInput", true));
    EXPECT_EQ (props.getIntValue ("windowX"), 37);
    EXPECT_EQ (props.getValue ("lastStateFile"), "/home/u/<states> & 'more'.xml");
    const auto setup = props.getXmlValue ("audioSetup");
    // getXmlValue() gives null when the value does not parse, so this has to hold before the
    // attribute is read.
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "Card & \"Co\" <1>");

    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (props.getValue ("filterState")));
    // A new processor starts from defaults, so 0.321 can only have come from the stored state.
    Qeltrivexv2AudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (normalisedValue (restored, paramIndex ("seqrow1_stp_vel3")), 0.321f, 1.0e-6f);
}

TEST_F (StandaloneSettingsTest, ARefusedFileIsMovedAsideWholeAndANewOneTakesItsPlace)
{
    const std::string spin = "<?xml version=\"1.0\"?><PROPERTIES><?x?>t<VALUE name=\"shouldMuteInput\" val=\"1\"/></PROPERTIES>";
    ASSERT_TRUE (settings.replaceWithText (spin));

    const auto first = StandaloneSettingsCheck::prepare (settings);
    EXPECT_EQ (first.verdict, Verdict::refused);
    // The path is free again once the refused file has moved, so the framework may use it and
    // begins with a new file. A refused verdict therefore does not by itself keep the framework
    // away; frameworkMayReadPath decides that.
    EXPECT_TRUE (first.frameworkMayReadPath);
    EXPECT_EQ (first.setAsideTo, folders.root.getChildFile ("QEL-Trivexv2.settings.bad"));
    EXPECT_EQ (first.setAsideTo.loadFileAsString().toStdString(), spin);
    EXPECT_FALSE (settings.exists());
    // A second call finds nothing at the path, which is its own verdict and not a refusal.
    EXPECT_EQ (StandaloneSettingsCheck::prepare (settings).verdict, Verdict::missing);

    // A second refused file keeps the first one's copy.
    ASSERT_TRUE (settings.replaceWithText ("not xml"));
    const auto second = StandaloneSettingsCheck::prepare (settings);
    EXPECT_EQ (second.verdict, Verdict::refused);
    EXPECT_TRUE (second.setAsideTo.existsAsFile());
    // A different name shows that the earlier copy was not replaced; both contents are compared
    // below as well.
    EXPECT_NE (second.setAsideTo, first.setAsideTo);
    EXPECT_EQ (second.setAsideTo.loadFileAsString(), "not xml");
    EXPECT_EQ (first.setAsideTo.loadFileAsString().toStdString(), spin);

    // A name held by a link that leads nowhere is taken as well: the link stays.
    const auto linkHolding = folders.root.getChildFile ("QEL-Trivexv2.settings3.bad");
    // The link has to sit on the name that would be taken next. With the copies at settings.bad
    // and settings2.bad that is settings3.bad, so the third file must land on settings4.bad.
    ASSERT_EQ (second.setAsideTo, folders.root.getChildFile ("QEL-Trivexv2.settings2.bad"));
    ASSERT_EQ (::symlink ("nowhere", linkHolding.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (settings.replaceWithText ("third"));
    const auto third = StandaloneSettingsCheck::prepare (settings);
    EXPECT_EQ (third.setAsideTo, folders.root.getChildFile ("QEL-Trivexv2.settings4.bad"));
    EXPECT_EQ (third.setAsideTo.loadFileAsString(), "third");
    // readlink() adds no closing null, so one zero byte of the buffer is held back for it. It
    // returns the length of the link's text, 7 for nowhere.
    char text[16] {};
    EXPECT_EQ (::readlink (linkHolding.getFullPathName().toRawUTF8(), text, sizeof (text) - 1), 7);
    EXPECT_STREQ (text, "nowhere");
}

TEST_F (StandaloneSettingsTest, APipeAtThePathIsRefusedWithoutBlockingAndMovedAside)
{
    // Opening a pipe for reading waits until somebody writes to it, so a check that simply opened
    // the path would hang this test instead of failing it.
    ASSERT_EQ (::mkfifo (settings.getFullPathName().toRawUTF8(), 0600), 0);

    const auto preparation = StandaloneSettingsCheck::prepare (settings);
    EXPECT_EQ (preparation.verdict, Verdict::refused);
    EXPECT_TRUE (preparation.frameworkMayReadPath);
    EXPECT_FALSE (settings.exists());
    struct stat info {};
    // stat() looks at the moved entry without opening it, and the type shows that the pipe itself
    // was moved rather than something read from it.
    ASSERT_EQ (::stat (preparation.setAsideTo.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}

TEST_F (StandaloneSettingsTest, ARefusedFileThatCannotBeMovedIsNotForTheFrameworkToRead)
{
    // A file system that renames nothing: the kernel's process files.
    const juce::File unmovable ("/proc/self/status");
    // Needs a mounted /proc, so the test stops here on a system without one.
    ASSERT_TRUE (unmovable.existsAsFile());

    const auto preparation = StandaloneSettingsCheck::prepare (unmovable);
    EXPECT_EQ (preparation.verdict, Verdict::refused);
    // Unlike a file that was moved, this one still sits at the path, and the framework would read
    // it if it were let near. The empty setAsideTo tells a caller that nothing was moved.
    EXPECT_FALSE (preparation.frameworkMayReadPath);
    EXPECT_EQ (preparation.setAsideTo, juce::File());
}

namespace
{
// Takes the link first and its target second, the reverse of symlink(). The target need not exist,
// which the cases with nothing at the end rely on.
void linkTo (const juce::File& link, const juce::File& target)
{
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}

// Reads the link's own text without following it, so it works for links that lead nowhere too.
// Anything that is not a link makes readlink() fail and gives an empty string.
juce::String textOfLink (const juce::File& link)
{
    char text[4096] {};
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), text, sizeof (text) - 1);
    return length > 0 ? juce::String::fromUTF8 (text, (int) length) : juce::String();
}

} // namespace

// The settings file as a link (into a dotfiles folder, say) stays one: the
// framework reads and writes the file at its end, or makes it there. A link
// to anything the check refuses, or one that cannot be followed, is left as
// it is with what it points at: the session keeps no settings.
TEST_F (StandaloneSettingsTest, ALinkedFileIsWrittenAtItsEndAndAForeignTargetIsLeftAlone)
{
    const auto elsewhere = folders.root.getChildFile ("dotfiles");
    const auto target = elsewhere.getChildFile ("trivex.settings");
    // The pointer reaches into the File's own path string, so it is valid only while that File
    // lives.
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toRawUTF8(); };

    // make() sets up what the link will lead to and returns false if that failed. ours says
    // whether the framework is then given the target to read and write.
    struct Case { const char* what; std::function<bool()> make; bool ours; };
    const std::vector<Case> cases {
        { "a settings file", [&] { return target.replaceWithText (properties ("<VALUE name=\"windowX\" val=\"37\"/>")); }, true },
        { "nothing yet", [] { return true; }, true },
        { "a shell's start-up file", [&] { return target.replaceWithText ("export PATH=\"$HOME/bin:$PATH\"\n"); }, false },
        { "a folder", [&] { return target.createDirectory().wasOk(); }, false },
        { "a pipe", [&] { return ::mkfifo (path (target), 0600) == 0; }, false },
        { "a link back (a loop)", [&] { return ::symlink (path (settings), path (target)) == 0; }, false },
        { "into a missing folder", [&] { return elsewhere.deleteRecursively(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (elsewhere.createDirectory());
        // Runs before the link at settings exists. In the loop case the target therefore points at
        // a name that is still free, and the circle closes with linkTo() below.
        ASSERT_TRUE (c.make());
        linkTo (settings, target);
        // Never opened unless a regular file: a pipe would block.
        const bool regular = BoundedFileReader::isRegularFile (target);
        const auto textBefore = regular ? target.loadFileAsString() : juce::String();
        // The names are compared again after a refusal, so a copy or a renamed file left in
        // somebody else's folder would show.
        const auto namesBefore = namesInFolder (elsewhere);

        const auto preparation = StandaloneSettingsCheck::prepare (settings);
        EXPECT_EQ (textOfLink (settings), target.getFullPathName());
        // The link must not be set aside either: the move that a refused plain file gets does not
        // apply here.
        EXPECT_FALSE (settings.getSiblingFile ("QEL-Trivexv2.settings.bad").exists());

        if (c.ours)
        {
            EXPECT_TRUE (preparation.frameworkMayReadPath);
            // The framework is handed the file at the end and not the link, so the save below
            // lands there. Where nothing existed yet, the save creates it.
            EXPECT_EQ (preparation.frameworkFile, target);

            juce::PropertiesFile props (preparation.frameworkFile, frameworkOptions());
            props.setValue ("windowY", 99);
            ASSERT_TRUE (props.save());

            EXPECT_EQ (textOfLink (settings), target.getFullPathName()) << "still the link";
            EXPECT_TRUE (target.loadFileAsString().contains ("name=\"windowY\" val=\"99\""));
            // Exactly one name: the save leaves no temporary file beside the target.
            EXPECT_EQ (namesInFolder (elsewhere), juce::StringArray ("trivex.settings"));
        }
        else
        {
            EXPECT_EQ (preparation.verdict, Verdict::refused);
            EXPECT_FALSE (preparation.frameworkMayReadPath);
            EXPECT_TRUE (preparation.linkLeftAlone);
            EXPECT_EQ (namesInFolder (elsewhere), namesBefore);
            // Contents can be compared for a regular file alone; for a folder, a pipe or a loop
            // the names above have to do.
            if (regular)
            {
                EXPECT_EQ (target.loadFileAsString(), textBefore);
            }
        }

        // Removes the link and not what it points at. Without this the next linkTo() would find
        // the name taken.
        ASSERT_TRUE (settings.deleteFile());
        elsewhere.deleteRecursively();
    }
}

namespace
{
// The framework writing the file back at the end of a session, with each key
// of its own at its longest: the largest state the plug-in writes, a device
// setup with 128 MIDI inputs, a last state file of PATH_MAX bytes that all
// escape.
void writeBackAsTheFrameworkDoes (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    juce::PropertiesFile props (file, options);

    // Base64 length depends on the size and not on the content, 8 characters for 6 bytes, so a
    // block of zeros gives as long a text as a real state of that size.
    juce::MemoryBlock largestState ((size_t) StandaloneSettingsCheck::largestStateBlockBytes, true);
    props.setValue ("filterState", largestState.toBase64Encoding());

    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    // An ampersand takes five characters once escaped, so 100 of them become 500 in the file. The
    // quotes and angle brackets below grow in the same way.
    setup.setAttribute ("audioOutputDeviceName", juce::String::repeatedString ("&", 100));
    setup.setAttribute ("audioInputDeviceName", juce::String::repeatedString ("&", 100));
    setup.setAttribute ("audioDeviceRate", 192000);
    setup.setAttribute ("audioDeviceBufferSize", 4096);
    setup.setAttribute ("audioDeviceOutChans", juce::String::repeatedString ("1", 64));
    for (int i = 0; i < 128; ++i)
    {
        auto* input = setup.createNewChildElement ("MIDIINPUT");
        input->setAttribute ("name", juce::String::repeatedString ("\"", 100) + juce::String (i));
        input->setAttribute ("identifier", juce::String::repeatedString ("<", 100) + juce::String (i));
    }
    props.setValue ("audioSetup", &setup);

    props.setValue ("shouldMuteInput", true);
    // The lowest int, -2147483648, prints as 11 characters, the longest text a window position can
    // take.
    props.setValue ("windowX", std::numeric_limits<int>::min());
    props.setValue ("windowY", std::numeric_limits<int>::min());
    // The slash and PATH_MAX - 2 quotes make PATH_MAX - 1 bytes, which a closing null brings to
    // PATH_MAX. A quote becomes six characters when escaped.
    props.setValue ("lastStateFile", "/" + juce::String::repeatedString ("\"", PATH_MAX - 2));
    ASSERT_TRUE (props.save());
}

// The largest n for which the file `make (n)` is accepted (it is for 0).
int largestAccepted (const std::function<std::string (int)>& make, int hi)
{
    // Halves the range while keeping lo accepted and hi refused, and stops when they are
    // neighbours. With a bound of 5 and hi at 8 it tries 4 (accepted), 6 (refused) and 5
    // (accepted) and returns 5. This needs a make() whose files stay refused once n has passed the
    // bound.
    int lo = 0;
    EXPECT_EQ (StandaloneSettingsCheck::check (bytesOf (make (lo))), Verdict::accepted);
    EXPECT_EQ (StandaloneSettingsCheck::check (bytesOf (make (hi))), Verdict::refused);
    while (hi - lo > 1)
    {
        const int middle = lo + (hi - lo) / 2;
        (StandaloneSettingsCheck::check (bytesOf (make (middle))) == Verdict::accepted ? lo : hi) = middle;
    }
    return lo;
}
} // namespace

// A file accepted right at each bound - its size, its markup, its nesting -
// comes back from the framework, with the session's own keys at their
// longest, as a file the next start accepts; one step past the bound is
// refused before the framework reads it.
TEST_F (StandaloneSettingsTest, AFileAtEachBoundIsWrittenBackWithinIt)
{
    // hi has to be a value that is already refused, or the search has no upper end. For the size
    // case that is an eighth of maxBytes, so another program's key is expected to be turned down
    // well before the file itself reaches maxBytes.
    struct Case { const char* what; std::function<std::string (int)> make; int hi; };
    const std::vector<Case> cases {
        { "size: another program's key of n bytes",
          [] (int n) { return properties ("<VALUE name=\"other\" val=\"" + std::string ((size_t) n, 'x') + "\"/>"); },
          (int) (StandaloneSettingsCheck::maxBytes / 8) },
        { "markup: n keys", [] (int n) { return manyKeys (n); }, StandaloneSettingsCheck::maxTags },
        { "nesting: a value n levels deep, as text",
          [] (int n) {
              // The elements are escaped, so in this file they are mere text; the framework turns
              // them into real ones when it saves. For n = 2 the saved file nests PROPERTIES,
              // VALUE, a and a, deeper than the value alone.
              std::string value;
              for (int i = 0; i < n; ++i)
                  value += "&lt;a&gt;";
              for (int i = 0; i < n; ++i)
                  value += "&lt;/a&gt;";
              return properties ("<VALUE name=\"deep\" val=\"" + value + "\"/>");
          },
          StandaloneSettingsCheck::maxDepth },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The bound is found by asking the check, so the test holds for whatever it really accepts
        // and not for a constant's stated value.
        const int bound = largestAccepted (c.make, c.hi);
        ASSERT_GT (bound, 0);

        const auto atBound = c.make (bound);
        ASSERT_TRUE (settings.replaceWithData (atBound.data(), atBound.size()));
        // Confirms that the file on disk gets the verdict its bytes got during the search, before
        // the framework adds to it.
        ASSERT_EQ (StandaloneSettingsCheck::checkFile (settings), Verdict::accepted);

        writeBackAsTheFrameworkDoes (settings, frameworkOptions());
        EXPECT_EQ (StandaloneSettingsCheck::checkFile (settings), Verdict::accepted) << "the next start reads it";
        EXPECT_LE (settings.getSize(), StandaloneSettingsCheck::maxBytes);

        // The file kept the other program's keys: the framework read it whole.
        const auto ownKeys = juce::StringArray ({ "filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY", "lastStateFile" });
        juce::PropertiesFile props (settings, frameworkOptions());
        // The session writes six keys of its own, so a seventh must have been in the file before.
        EXPECT_GT (props.getAllProperties().size(), ownKeys.size());
    }
}

TEST_F (StandaloneSettingsTest, WhatTookTheFilesPlaceDuringASessionIsNotWrittenOver)
{
    // The path the framework was given at start, as it may be at a save.
    const auto folder = folders.root.getChildFile ("dotfiles");
    const auto target = folder.getChildFile ("trivex.settings");
    const auto other = folders.root.getChildFile ("other-program.conf");
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toRawUTF8(); };

    // mayWrite is the answer expected when the second argument is false, mayWriteInOwnFolder the
    // one when it is true. They differ in one row, the missing folder, which may be created only
    // if it is the application's own.
    struct Case { const char* what; std::function<bool()> make; bool mayWrite, mayWriteInOwnFolder; };
    const std::vector<Case> cases {
        { "the settings file", [&] { return target.replaceWithText ("<PROPERTIES/>"); }, true, true },
        { "nothing, in its folder", [] { return true; }, true, true },
        { "a pipe", [&] { return ::mkfifo (path (target), 0600) == 0; }, false, false },
        { "a folder", [&] { return target.createDirectory().wasOk(); }, false, false },
        { "a link to another program's file",
          [&] { return other.replaceWithText ("x=1\n") && ::symlink (path (other), path (target)) == 0; }, false, false },
        { "a dangling link", [&] { return ::symlink (path (other), path (target)) == 0; }, false, false },
        // A link's folder is not made again; the application's own is, on a first run.
        { "no folder", [&] { return folder.deleteRecursively(); }, false, true },
        { "a file where its folder is", [&] { return folder.deleteRecursively() && folder.replaceWithText ("x"); }, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();
        // The dangling link points at this file, so a copy left from the case before would turn it
        // into a link to something real.
        other.deleteFile();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (c.make());
        EXPECT_EQ (StandaloneSettingsCheck::mayWrite (target, false), c.mayWrite);
        EXPECT_EQ (StandaloneSettingsCheck::mayWrite (target, true), c.mayWriteInOwnFolder);
    }
    // The last case leaves a plain file at the folder's path, which a single delete removes.
    folder.deleteFile();
}
