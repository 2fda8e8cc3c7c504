// What the built bundles' format wrappers answer a host that hands them a
// saved state, called directly as a host calls them (the framework's own
// hosting keeps the answers to itself): the VST3 component's setState and
// the LV2 restore. A state the plug-in took is answered as a success and is
// what it then saves; one it could not take is answered as a failure and
// leaves what it had. A test loads only the binary it calls, and nothing here
// uses a framework of its own: the plug-in's is the only one in the process.

#include "tests/fuzz/BuiltLv2Plugin.h"
#include "tests/fuzz/BuiltVst3Component.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace builtplugin;

namespace
{
enum class After
{
    taken,   // the plug-in saves the written state
    kept     // it saves what it had
};

// The folder the plug-in keeps refused states in, under the private settings
// folder the loaded binary was given.
std::filesystem::path refusedStatesFolder()
{
    const char* configHome = std::getenv ("XDG_CONFIG_HOME");
    return std::filesystem::path (configHome != nullptr ? configHome : "") / "Qelwerk" / "QEL-Trivexv2 refused states";
}

void forgetKeptStates()
{
    std::error_code ignored;
    std::filesystem::remove_all (refusedStatesFolder(), ignored);
}

// The kept files' bytes.
std::vector<std::string> keptStates()
{
    std::error_code error;
    std::vector<std::string> kept;
    for (std::filesystem::directory_iterator entry (refusedStatesFolder(), error), end; ! error && entry != end; entry.increment (error))
    {
        if (! entry->is_regular_file())
            continue;
        std::ifstream in (entry->path(), std::ios::binary);
        kept.emplace_back (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }
    return kept;
}

//==============================================================================
BuiltVst3Component& vst3()
{
    static auto* component = []
    {
        static BuiltVst3Component loaded (QEL_VST3_BINARY);
        std::atexit ([] { loaded.unload(); });
        return &loaded;
    }();
    return *component;
}

// A written state of the defaults, taken apart at the wrapper's trailer.
struct WrittenVst3State
{
    std::string whole, front, tree;
};

const WrittenVst3State& writtenVst3State()
{
    static const auto written = []
    {
        WrittenVst3State w;
        w.whole = vst3().state();
        w.tree = bypassTree (false);
        const auto trailerSize = 8 + w.tree.size() + 8 + trailerMagic.size();
        if (w.whole.size() > trailerSize)
            w.front = w.whole.substr (0, w.whole.size() - trailerSize);
        return w;
    }();
    return written;
}

std::string int64Bytes (uint64_t value)
{
    std::string bytes;
    for (int shift = 0; shift < 64; shift += 8)
        bytes += (char) (value >> shift);
    return bytes;
}

std::string junkBlock (const WrittenVst3State& w)
{
    auto junk = w.front;
    for (size_t i = 8; i + 1 < junk.size(); ++i)
        junk[i] = '#';
    return junk;
}

struct Vst3AnswerCase
{
    const char* name;
    std::function<std::string (const WrittenVst3State&)> make;
    Steinberg::tresult answer;
    After after;
    bool tellsSize = true;
    int readSize = std::numeric_limits<int>::max();
};

void PrintTo (const Vst3AnswerCase& c, std::ostream* out) { *out << c.name; }

using Steinberg::kResultFalse, Steinberg::kResultTrue;

const Vst3AnswerCase vst3Cases[] {
    { "TheWrittenState", [] (const auto& w) { return w.whole; }, kResultTrue, After::taken },
    // A trailer not as the wrapper writes it is no trailer: the plug-in's
    // reader takes its own block from the front of the whole.
    { "TrailerLengthOneShort", [] (const auto& w) { return withTrailer (w.front, w.tree, w.tree.size() - 1); },
      kResultTrue, After::taken },
    { "TrailerLengthOneLong", [] (const auto& w) { return withTrailer (w.front, w.tree, w.tree.size() + 1); },
      kResultTrue, After::taken },
    { "TrailerLength2To63", [] (const auto& w) { return withTrailer (w.front, w.tree, 1ull << 63); },
      kResultTrue, After::taken },
    { "TrailerLength2To32PlusItsOwn", [] (const auto& w) { return withTrailer (w.front, w.tree, (1ull << 32) + w.tree.size()); },
      kResultTrue, After::taken },
    { "MagicWrittenTwice", [] (const auto& w) { return w.whole + std::string (trailerMagic); }, kResultTrue, After::taken },
    { "LengthZeroWithoutTheZeroBeforeIt", [] (const auto& w) { return w.front + int64Bytes (0) + std::string (trailerMagic); },
      kResultTrue, After::taken },
    // What the plug-in's reader refuses, however it comes.
    { "TheBlockCutShort", [] (const auto& w) { return w.front.substr (0, w.front.size() / 2); }, kResultFalse, After::kept },
    { "JunkBlockWithTheWrittenTrailer", [] (const auto& w) { return withTrailer (junkBlock (w), w.tree); },
      kResultFalse, After::kept },
    { "JunkBlockWithABypassedTrailer", [] (const auto& w) { return withTrailer (junkBlock (w), bypassTree (true)); },
      kResultFalse, After::kept },
    { "JunkBlockOverSeveralReads", [] (const auto& w) { return withTrailer (junkBlock (w), w.tree); },
      kResultFalse, After::kept, true, 4096 },
    { "JunkBlockWithoutItsSize", [] (const auto& w) { return withTrailer (junkBlock (w), w.tree); },
      kResultFalse, After::kept, false },
    { "MagicAlone", [] (const auto&) { return std::string (trailerMagic); }, kResultFalse, After::kept },
    // Nothing of the plug-in's: nothing is taken, not even the trailer's bypass flag.
    { "Nothing", [] (const auto&) { return std::string(); }, kResultFalse, After::kept },
    { "ABypassedTrailerAlone", [] (const auto&) { return withTrailer ({}, bypassTree (true)); }, kResultFalse, After::kept },
};

class Vst3Answers : public ::testing::TestWithParam<Vst3AnswerCase> {};

TEST_P (Vst3Answers, AnswerTellsWhetherTheStateWasTaken)
{
    const auto& written = writtenVst3State();
    ASSERT_EQ (written.whole, withTrailer (written.front, written.tree)) << "the written state's trailer is not the one taken apart here";

    // A state not the defaults, bypass off, before each case.
    auto& plugin = vst3();
    ASSERT_EQ (plugin.setState (withTrailer (smallPluginState(), bypassTree (false))), kResultTrue);
    const auto before = plugin.state();
    ASSERT_NE (before, written.whole);

    const auto& c = GetParam();
    const auto bytes = c.make (written);
    forgetKeptStates();
    EXPECT_EQ (plugin.setState (bytes, c.tellsSize, c.readSize), c.answer);
    EXPECT_EQ (plugin.state(), c.after == After::taken ? written.whole : before);

    // A refused state is kept once, unless the plug-in saw nothing of it (a
    // trailer as the wrapper writes it is not the plug-in's).
    const bool onlyATrailer = bytes.empty() || withTrailer ({}, bypassTree (true)) == bytes;
    EXPECT_EQ (keptStates().size(), c.answer == kResultFalse && ! onlyATrailer ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P (Cases, Vst3Answers, ::testing::ValuesIn (vst3Cases),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

// The trailer's bypass flag is taken with the block it follows, and only then.
TEST (Vst3Answers, BypassComesBackOnlyWithATakenBlock)
{
    const auto& written = writtenVst3State();
    auto& plugin = vst3();
    const auto bypassed = withTrailer (written.front, bypassTree (true));

    ASSERT_EQ (plugin.setState (withTrailer (smallPluginState(), bypassTree (false))), kResultTrue);
    EXPECT_EQ (plugin.setState (bypassed), kResultTrue);
    EXPECT_EQ (plugin.state(), bypassed);

    EXPECT_EQ (plugin.setState (withTrailer (junkBlock (written), bypassTree (false))), kResultFalse);
    EXPECT_EQ (plugin.state(), bypassed) << "a refused block switched bypass off";

    EXPECT_EQ (plugin.setState (written.whole), kResultTrue);
    EXPECT_EQ (plugin.state(), written.whole);
}

//==============================================================================
BuiltLv2Plugin& lv2()
{
    static auto* plugin = []
    {
        static BuiltLv2Plugin loaded (QEL_LV2_BINARY, QEL_LV2_URI);
        std::atexit ([] { loaded.unload(); });
        return &loaded;
    }();
    return *plugin;
}

const std::string& writtenLv2Text()
{
    static const auto text = lv2().savedText();
    return text;
}

// The written text with its length changed by this much.
std::string withLengthOver (const std::string& text, int over)
{
    const auto point = text.find ('.');
    return std::to_string (std::stoll (text.substr (0, point)) + over) + text.substr (point);
}

struct Lv2AnswerCase
{
    const char* name;
    // The bytes the host hands over, its terminating zero included where it has one.
    std::function<std::string (const std::string& written)> make;
    LV2_State_Status answer;
    After after;
    const char* type = LV2_ATOM__String;
};

void PrintTo (const Lv2AnswerCase& c, std::ostream* out) { *out << c.name; }

std::function<std::string (const std::string&)> text (const char* t)
{
    return [t] (const std::string&) { return std::string (t) + '\0'; };
}

// The written text with these bytes put in its middle.
std::function<std::string (const std::string&)> withInside (std::string inside)
{
    return [inside] (const std::string& w) { return w.substr (0, w.size() / 2) + inside + w.substr (w.size() / 2) + '\0'; };
}

// The written text with its length's digits changed.
std::function<std::string (const std::string&)> withLength (std::function<std::string (const std::string&)> change)
{
    return [change] (const std::string& w)
    {
        const auto point = w.find ('.');
        return change (w.substr (0, point)) + w.substr (point) + '\0';
    };
}

const Lv2AnswerCase lv2Cases[] {
    { "TheWrittenText", [] (const auto& w) { return w + '\0'; }, LV2_STATE_SUCCESS, After::taken },
    // The text decides its own length: a length that does not match it gets
    // what the text holds, and the plug-in's reader judges that.
    { "LengthOneOver", [] (const auto& w) { return withLengthOver (w, 1) + '\0'; }, LV2_STATE_SUCCESS, After::taken },
    { "LengthTwoOver", [] (const auto& w) { return withLengthOver (w, 2) + '\0'; }, LV2_STATE_SUCCESS, After::taken },
    { "LengthOneUnder", [] (const auto& w) { return withLengthOver (w, -1) + '\0'; }, LV2_STATE_SUCCESS, After::taken },
    { "LengthADigitShort", withLength ([] (const std::string& l) { return l.substr (0, l.size() - 1); }),
      LV2_STATE_SUCCESS, After::taken },
    { "LengthADigitOver", withLength ([] (const std::string& l) { return l + "7"; }), LV2_STATE_SUCCESS, After::taken },
    { "LengthZero", withLength ([] (const std::string&) { return std::string ("0"); }), LV2_STATE_SUCCESS, After::taken },
    { "LengthPastAnyInt", withLength ([] (const std::string&) { return std::string ("99999999999999999999"); }),
      LV2_STATE_SUCCESS, After::taken },
    { "LastCharacterMissing", [] (const auto& w) { return w.substr (0, w.size() - 1) + '\0'; }, LV2_STATE_SUCCESS, After::taken },
    // Bytes the decoding does not read are passed over.
    { "NonAsciiBytesInside", withInside ("\xc3\xa9\xff\x80"), LV2_STATE_SUCCESS, After::taken },
    { "BlanksInside", withInside (" \n\t"), LV2_STATE_SUCCESS, After::taken },
    // An empty state is no refusal.
    { "Empty", text (""), LV2_STATE_SUCCESS, After::kept },
    { "NothingAtAll", [] (const auto&) { return std::string(); }, LV2_STATE_SUCCESS, After::kept },
    // What gives no block, or a block the plug-in's reader refuses: kept as
    // the host handed it.
    { "NegativeLength", text ("-5.AAAA"), LV2_STATE_ERR_UNKNOWN, After::kept },
    { "SignedLength", text ("+5.AAAA"), LV2_STATE_ERR_UNKNOWN, After::kept },
    { "BlankBeforeTheLength", text (" 5.AAAA"), LV2_STATE_ERR_UNKNOWN, After::kept },
    { "NoDot", text ("AAAAAAAA"), LV2_STATE_ERR_UNKNOWN, After::kept },
    { "NoLength", text (".AAAA"), LV2_STATE_ERR_UNKNOWN, After::kept },
    { "LengthPastAnyIntOverAShortText", text ("99999999999999999999.AAAA"), LV2_STATE_ERR_UNKNOWN, After::kept },
    { "LengthZeroOverAShortText", text ("0.AAAA"), LV2_STATE_ERR_UNKNOWN, After::kept },
    { "NothingAfterTheDot", text ("5."), LV2_STATE_ERR_UNKNOWN, After::kept },
    { "ZerosTheReaderRefuses", text ("4.AAAA"), LV2_STATE_ERR_UNKNOWN, After::kept },
    { "TwoDots", text ("5.AAAA.AAAA"), LV2_STATE_ERR_UNKNOWN, After::kept },
    { "EqualsSignInside", withInside ("="), LV2_STATE_ERR_UNKNOWN, After::kept },
    { "ZeroByteInside", withInside (std::string (1, '\0')), LV2_STATE_ERR_UNKNOWN, After::kept },
    // A state of another type is kept and told too, and answered as a bad type.
    { "TheWrittenTextAsAChunk", [] (const auto& w) { return w + '\0'; }, LV2_STATE_ERR_BAD_TYPE, After::kept, LV2_ATOM__Chunk },
    { "AnInt", [] (const auto&) { return std::string ("\x07\0\0\0", 4); }, LV2_STATE_ERR_BAD_TYPE, After::kept, LV2_ATOM__Int },
    { "APath", text ("/home/musician/state.txt"), LV2_STATE_ERR_BAD_TYPE, After::kept, LV2_ATOM__Path },
};

class Lv2Answers : public ::testing::TestWithParam<Lv2AnswerCase> {};

TEST_P (Lv2Answers, AnswerTellsWhetherTheStateWasTaken)
{
    const auto& written = writtenLv2Text();

    auto& plugin = lv2();
    ASSERT_EQ (plugin.restore (stateText (smallPluginState())), LV2_STATE_SUCCESS);
    const auto before = plugin.savedText();
    ASSERT_NE (before, written);

    const auto& c = GetParam();
    const auto bytes = c.make (written);
    forgetKeptStates();
    EXPECT_EQ (plugin.restoreBytes (bytes, c.type), c.answer);
    EXPECT_EQ (plugin.savedText(), c.after == After::taken ? written : before);

    // Kept once, exactly as the host handed it.
    const auto kept = keptStates();
    ASSERT_EQ (kept.size(), c.answer != LV2_STATE_SUCCESS ? 1u : 0u) << "a refused state is kept once";
    if (! kept.empty())
    {
        EXPECT_TRUE (kept[0] == bytes) << "kept " << kept[0].size() << " bytes of " << bytes.size();
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, Lv2Answers, ::testing::ValuesIn (lv2Cases),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });
} // namespace
