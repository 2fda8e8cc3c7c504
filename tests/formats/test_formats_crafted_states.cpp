// Damaged or hostile project states handed back through the built bundles'
// format wrappers, which read them before the plug-in does: the VST3
// wrapper's private-data trailer at the end of the component's bytes, and the
// LV2 wrapper's "length.base64" state string. Each is made from a state the
// plug-in really wrote, altered where a damaged project would be. The plug-in
// must stay alive and answer within the suite's timeout, which a reading
// quadratic in what the state holds would not. Whatever its own reader can
// take is taken (a damaged trailer costs the intact block before it nothing);
// what it can't leaves the state it had (a non-default one).

#include "tests/formats/FormatTestSupport.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>

using namespace formattest;

namespace
{
    // A few settings away from the defaults, so a restore that lands on the
    // defaults (or on any other state) shows.
    const std::vector<Setting> nonDefaultSettings {
        { "seqrow1_seqspd", 5.0f },
        { "seqrow1_seqsize", 11.0f },
        { "seqrow1_stp_ptch2", 0.5f },
        { "nscale_scale", 2.0f },
    };

    constexpr float settingTolerance = 1.0e-5f;

    bool settingsReached (const std::vector<juce::AudioProcessorParameter*>& params, const std::vector<Setting>& settings)
    {
        const auto& table = ParameterTables::shared();

        for (const auto& s : settings)
        {
            auto* p = params[(size_t) table.indexOf (s.id)];

            if (p == nullptr || std::abs (p->getValue() - normalisedValueOf (s)) > settingTolerance)
                return false;
        }

        return true;
    }

    // The host state of a fresh instance, and the one it saves with the settings applied.
    std::pair<juce::MemoryBlock, juce::MemoryBlock> hostStatesBeforeAndAfter (Format format, const std::vector<Setting>& settings)
    {
        auto loaded = loadBuiltPlugin (format);

        if (! loaded.has_value())
            return {};

        auto& plugin = *loaded->instance;
        plugin.prepareToPlay (48000.0, 512);
        juce::MemoryBlock before, after;
        plugin.getStateInformation (before);

        const auto params = parametersInTableOrder (format, plugin);
        applySettings (params, settings);

        if (! settleUntil (plugin, [&] { return settingsReached (params, settings); }))
            ADD_FAILURE() << "the settings did not reach the host's view";

        plugin.getStateInformation (after);
        plugin.releaseResources();
        return { before, after };
    }

    // The plug-in processes a block and still gives a state.
    void expectAlive (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> audio (1, 512);
        juce::MidiBuffer midi;
        audio.clear();
        plugin.processBlock (audio, midi);

        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        EXPECT_GT (state.getSize(), 0u) << "the plug-in gives no state after the restore";
    }

    //==============================================================================
    // JUCE's VST3 host keeps its state as binary XML: a "VST3PluginState"
    // element whose "IComponent" child holds the component's bytes in base64.
    juce::MemoryBlock componentBytesOf (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock bytes;

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                bytes.fromBase64Encoding (component->getAllSubText());

        return bytes;
    }

    juce::MemoryBlock componentBytesOf (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock hostState;
        plugin.getStateInformation (hostState);
        return componentBytesOf (hostState);
    }

    // The host state with other bytes for the component, as a host hands them to IComponent::setState.
    juce::MemoryBlock withComponentBytes (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* child = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;

        if (child == nullptr)
            return {};

        child->deleteAllTextElements();
        child->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    // The component's bytes as the wrapper writes them: the plug-in's own
    // block, a zero int64, the private-data tree, the tree's length as a
    // little-endian int64 and the magic text without its terminator.
    const juce::String trailerMagic ("JUCEPrivateData");
    constexpr size_t magicSize = 15, lengthSize = 8;

    struct WrittenComponentState
    {
        juce::MemoryBlock whole, front, tree;
        juce::MemoryBlock treeHeader;   // the tree's type and property count
        juce::MemoryBlock treeProperties;   // its properties as written
    };

    // Splits a written state at its trailer (nothing when it is not there in
    // the shape the wrapper writes).
    std::optional<WrittenComponentState> splitWrittenState (const juce::MemoryBlock& whole)
    {
        const auto size = whole.getSize();
        const auto* bytes = static_cast<const char*> (whole.getData());

        if (size < magicSize + lengthSize + lengthSize || std::memcmp (bytes + size - magicSize, trailerMagic.toRawUTF8(), magicSize) != 0)
            return std::nullopt;

        const auto treeSize = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + size - magicSize - lengthSize);

        if (treeSize > size - magicSize - 2 * lengthSize)
            return std::nullopt;

        const auto treeStart = size - magicSize - lengthSize - treeSize;

        if (juce::ByteOrder::littleEndianInt64 (bytes + treeStart - lengthSize) != 0)
            return std::nullopt;

        WrittenComponentState state;
        state.whole = whole;
        state.front.append (bytes, treeStart - lengthSize);
        state.tree.append (bytes + treeStart, treeSize);

        // Type, property count, the properties, then a zero child count (one byte).
        juce::MemoryInputStream in (state.tree, false);
        in.readString();
        in.readCompressedInt();
        const auto propertiesStart = (size_t) in.getPosition();

        if (state.tree.isEmpty() || state.tree[treeSize - 1] != 0 || propertiesStart >= treeSize)
            return std::nullopt;

        state.treeHeader.append (bytes + treeStart, propertiesStart);
        state.treeProperties.append (bytes + treeStart + propertiesStart, treeSize - propertiesStart - 1);
        return state;
    }

    juce::MemoryBlock concatenate (std::initializer_list<const juce::MemoryBlock*> parts)
    {
        juce::MemoryBlock result;

        for (const auto* part : parts)
            result.append (part->getData(), part->getSize());

        return result;
    }

    juce::MemoryBlock int64Bytes (juce::uint64 value)
    {
        juce::MemoryOutputStream out;
        out.writeInt64 ((juce::int64) value);   // little-endian, as the wrapper writes it
        return out.getMemoryBlock();
    }

    juce::MemoryBlock magicBytes()
    {
        return juce::MemoryBlock (trailerMagic.toRawUTF8(), magicSize);
    }

    // The private-data tree as the wrapper writes it for its bypass flag.
    juce::MemoryBlock bypassTree (bool bypassed)
    {
        juce::MemoryOutputStream out;
        juce::ValueTree tree (trailerMagic);
        tree.setProperty ("Bypass", bypassed, nullptr);
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    // The plug-in's block with all but its 8-byte header junk.
    juce::MemoryBlock junkBlock (const juce::MemoryBlock& front)
    {
        auto junk = front;

        for (size_t i = 8; i + 1 < junk.getSize(); ++i)
            junk[i] = '#';

        return junk;
    }

    // The plug-in's block and the wrapper's trailer around a tree, with the length given.
    juce::MemoryBlock withTrailer (const juce::MemoryBlock& front, const juce::MemoryBlock& tree, juce::uint64 length)
    {
        const auto zero = int64Bytes (0), lengthBytes = int64Bytes (length), magic = magicBytes();
        return concatenate ({ &front, &zero, &tree, &lengthBytes, &magic });
    }

    juce::MemoryBlock withTrailer (const juce::MemoryBlock& front, const juce::MemoryBlock& tree)
    {
        return withTrailer (front, tree, tree.getSize());
    }

    // The written tree with a chain of children this many levels deep below it.
    juce::MemoryBlock treeNested (const WrittenComponentState& written, int levels)
    {
        juce::MemoryOutputStream out;
        out.write (written.treeHeader.getData(), written.treeHeader.getSize());
        out.write (written.treeProperties.getData(), written.treeProperties.getSize());

        for (int level = 0; level < levels; ++level)
        {
            out.writeCompressedInt (1);   // one child...
            out.writeString ("a");        // ...of this type, with no properties
            out.writeCompressedInt (0);
        }

        out.writeCompressedInt (0);
        return out.getMemoryBlock();
    }

    // The written tree with this many properties in all (its own first).
    juce::MemoryBlock treeWithProperties (const WrittenComponentState& written, int count)
    {
        juce::MemoryInputStream header (written.treeHeader, false);
        juce::MemoryOutputStream out;
        out.writeString (header.readString());
        out.writeCompressedInt (count);
        out.write (written.treeProperties.getData(), written.treeProperties.getSize());

        for (int i = 1; i < count; ++i)
        {
            out.writeString ("p" + juce::String (i));   // distinct names, each looked up among the others
            juce::var (false).writeToStream (out);
        }

        out.writeCompressedInt (0);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock firstBytes (const juce::MemoryBlock& block, size_t count)
    {
        return juce::MemoryBlock (block.getData(), juce::jmin (count, block.getSize()));
    }

    struct Vst3Case
    {
        const char* name;
        std::function<juce::MemoryBlock (const WrittenComponentState&)> make;
        // Whether the plug-in's own block at the front is intact: a trailer
        // not as the wrapper writes it is then no trailer, and the plug-in's
        // reader, bounded by the block's own length, takes the block from the
        // front of the whole. A damaged block leaves the state as it was.
        bool blockIntact = true;
    };

    void PrintTo (const Vst3Case& c, std::ostream* out) { *out << c.name; }

    // What each case hands the component, made from a written state (another
    // one than the plug-in holds when it gets it).
    const Vst3Case vst3Cases[] {
        { "TrailerLengthOneShort",
          [] (const auto& w) { return withTrailer (w.front, w.tree, w.tree.getSize() - 1); } },
        { "TrailerLength2To63",
          [] (const auto& w) { return withTrailer (w.front, w.tree, (juce::uint64) 1 << 63); } },
        { "TrailerLength2To32PlusItsOwn",   // as an int, the tree's own length
          [] (const auto& w) { return withTrailer (w.front, w.tree, ((juce::uint64) 1 << 32) + w.tree.getSize()); } },
        { "MagicWrittenTwice",
          [] (const auto& w)
          {
              const auto magic = magicBytes();
              return concatenate ({ &w.whole, &magic });
          } },
        { "LengthZeroWithoutTheZeroBeforeIt",
          [] (const auto& w)
          {
              const auto length = int64Bytes (0), magic = magicBytes();
              return concatenate ({ &w.front, &length, &magic });
          } },
        { "TrailerClaims256MiB",
          [] (const auto& w) { return withTrailer (w.front, w.tree, 256u << 20); } },
        { "TrailerLengthAllOnes",
          [] (const auto& w) { return withTrailer (w.front, w.tree, ~(juce::uint64) 0); } },
        { "TrailerLengthWrapsToThreeBytes",   // the length and the trailer's own 23 bytes add up to 3
          [] (const auto& w) { return withTrailer (w.front, w.tree, (juce::uint64) 0 - (magicSize + lengthSize) + 3); } },
        { "TrailerLengthOneByteTooLong",
          [] (const auto& w) { return withTrailer (w.front, w.tree, w.whole.getSize() - magicSize - lengthSize + 1); } },
        { "TreeNested100000Levels",
          [] (const auto& w) { return withTrailer (w.front, treeNested (w, 100000)); } },
        { "TreeWith80000Properties",
          [] (const auto& w) { return withTrailer (w.front, treeWithProperties (w, 80000)); } },
        { "MagicAlone",
          [] (const auto&) { return magicBytes(); }, false },
        { "ZeroLengthAndMagicOnly",   // long enough for the length, not for the leading int64
          [] (const auto&)
          {
              const auto length = int64Bytes (0), magic = magicBytes();
              return concatenate ({ &length, &magic });
          }, false },
        { "TreeFillsTheBlockWithoutTheLeadingInt64",
          [] (const auto& w)
          {
              const auto length = int64Bytes (w.tree.getSize()), magic = magicBytes();
              return concatenate ({ &w.tree, &length, &magic });
          }, false },
        { "NoZeroBeforeTheTree",   // the framework writes eight zero bytes there
          [] (const auto& w)
          {
              auto damaged = withTrailer (w.front, w.tree);
              damaged[w.front.getSize()] = 1;
              return damaged;
          } },
        { "TrailerOfTheRightLengthHoldingJunk",
          [] (const auto& w)
          {
              auto junk = w.tree;
              for (size_t i = 0; i < junk.getSize(); ++i)
                  junk[i] = (char) (junk[i] ^ 0x5a);
              return withTrailer (w.front, junk);
          } },
        { "CutShortInTheMagic",
          [] (const auto& w) { return firstBytes (w.whole, w.whole.getSize() - 5); } },
        { "MagicEndingInAUtf8LeadByte",   // read as text, it would go on past the block
          [] (const auto& w)
          {
              auto damaged = w.whole;
              damaged[damaged.getSize() - 1] = (char) 0xf4;
              return damaged;
          } },
        { "CutShortInThePluginsOwnBlock",
          [] (const auto& w) { return firstBytes (w.whole, w.front.getSize() / 2); }, false },
        { "WrittenTrailerAfterJunk",
          [] (const auto& w) { return withTrailer (junkBlock (w.front), w.tree); }, false },
        { "BypassedTrailerAfterJunk",   // a refused block leaves bypass off
          [] (const auto& w) { return withTrailer (junkBlock (w.front), bypassTree (true)); }, false },
    };

    // The two written states every case starts from: the defaults and a
    // non-default one, read from one instance once per test program.
    struct WrittenHostStates
    {
        juce::MemoryBlock defaults, nonDefault;
    };

    std::map<Format, WrittenHostStates> writtenStates;

    const WrittenHostStates& writtenHostStates (Format format)
    {
        auto& s = writtenStates[format];

        if (s.nonDefault.isEmpty())
            std::tie (s.defaults, s.nonDefault) = hostStatesBeforeAndAfter (format, nonDefaultSettings);

        return s;
    }

    // Lets the written states go before the framework counts what is left at exit.
    template <typename Base>
    struct ReleasesWrittenStates : public Base
    {
        static void TearDownTestSuite() { writtenStates.clear(); }
    };
}

class CraftedStateVst3 : public ReleasesWrittenStates<::testing::TestWithParam<Vst3Case>> {};

//==============================================================================
// A written state read back identically: on a fresh instance a non-default
// state moves the plug-in to it and is what it then saves.
TEST_F (CraftedStateVst3, WrittenStateReadsBackIdentically)
{
    const auto& written = writtenHostStates (Format::vst3);
    const auto nonDefault = componentBytesOf (written.nonDefault);
    ASSERT_GT (nonDefault.getSize(), 0u);
    ASSERT_FALSE (nonDefault == componentBytesOf (written.defaults));

    // The trailer is what this file takes apart and puts together again.
    const auto split = splitWrittenState (nonDefault);
    ASSERT_TRUE (split.has_value()) << "no trailer in the wrapper's shape at the end of the component's bytes";
    EXPECT_TRUE (withTrailer (split->front, split->tree) == nonDefault);
    EXPECT_TRUE (split->tree == bypassTree (false));
    EXPECT_TRUE (treeWithProperties (*split, 1) == split->tree);
    EXPECT_TRUE (treeNested (*split, 0) == split->tree);

    auto loaded = loadBuiltPlugin (Format::vst3);
    ASSERT_TRUE (loaded.has_value());
    auto& plugin = *loaded->instance;
    plugin.prepareToPlay (48000.0, 512);
    const auto params = parametersInTableOrder (Format::vst3, plugin);

    plugin.setStateInformation (written.nonDefault.getData(), (int) written.nonDefault.getSize());
    EXPECT_TRUE (settleUntil (plugin, [&] { return settingsReached (params, nonDefaultSettings); }));
    EXPECT_TRUE (componentBytesOf (plugin) == nonDefault);

    // Other bytes put in for the component's are what the plug-in then gets:
    // the crafted ones below reach it the same way.
    const auto defaults = componentBytesOf (written.defaults);
    const auto crafted = withComponentBytes (written.nonDefault, defaults);
    plugin.setStateInformation (crafted.getData(), (int) crafted.getSize());
    EXPECT_TRUE (componentBytesOf (plugin) == defaults);
}

TEST_P (CraftedStateVst3, LeavesThePluginAliveWithWhatItCanTake)
{
    const auto& written = writtenHostStates (Format::vst3);
    const auto split = splitWrittenState (componentBytesOf (written.defaults));
    ASSERT_TRUE (split.has_value());

    const auto crafted = GetParam().make (*split);
    const auto hostState = withComponentBytes (written.defaults, crafted);
    ASSERT_GT (hostState.getSize(), 0u);

    auto loaded = loadBuiltPlugin (Format::vst3);
    ASSERT_TRUE (loaded.has_value());
    auto& plugin = *loaded->instance;
    plugin.prepareToPlay (48000.0, 512);

    plugin.setStateInformation (written.nonDefault.getData(), (int) written.nonDefault.getSize());
    const auto before = componentBytesOf (plugin);
    ASSERT_TRUE (before == componentBytesOf (written.nonDefault));

    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());

    expectAlive (plugin);
    const auto after = componentBytesOf (plugin);

    // The crafted block's own, re-saved, is the written defaults' (bypass off, as before).
    if (GetParam().blockIntact)
        EXPECT_TRUE (after == split->whole) << "the plug-in's intact block was not taken"
                                            << (after == before ? ": the state did not change" : "");
    else
        EXPECT_TRUE (after == before) << "the state changed"
                                      << (after == split->whole ? ", to the crafted block's own" : "");

    plugin.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Cases, CraftedStateVst3, ::testing::ValuesIn (vst3Cases),
                          [] (const ::testing::TestParamInfo<Vst3Case>& paramInfo) { return std::string (paramInfo.param.name); });

// A project saved while bypassed reopens bypassed, and one saved while not
// switches bypass off again; a refused block between them leaves it alone.
TEST_F (CraftedStateVst3, BypassComesBackWithATakenBlockOnly)
{
    const auto& written = writtenHostStates (Format::vst3);
    const auto isBypassed = [] (juce::AudioPluginInstance& p) { return p.getBypassParameter()->getValue() >= 0.5f; };

    juce::MemoryBlock savedBypassed;
    {
        auto loaded = loadBuiltPlugin (Format::vst3);
        ASSERT_TRUE (loaded.has_value());
        auto& plugin = *loaded->instance;
        plugin.prepareToPlay (48000.0, 512);
        ASSERT_NE (plugin.getBypassParameter(), nullptr);

        plugin.setStateInformation (written.nonDefault.getData(), (int) written.nonDefault.getSize());
        plugin.getBypassParameter()->setValueNotifyingHost (1.0f);
        const auto unbypassed = componentBytesOf (written.nonDefault);
        ASSERT_TRUE (settleUntil (plugin, [&] { return componentBytesOf (plugin) != unbypassed; }));
        plugin.getStateInformation (savedBypassed);
        plugin.releaseResources();
    }

    const auto split = splitWrittenState (componentBytesOf (savedBypassed));
    ASSERT_TRUE (split.has_value());
    ASSERT_TRUE (split->tree == bypassTree (true));

    auto loaded = loadBuiltPlugin (Format::vst3);
    ASSERT_TRUE (loaded.has_value());
    auto& plugin = *loaded->instance;
    plugin.prepareToPlay (48000.0, 512);
    const auto params = parametersInTableOrder (Format::vst3, plugin);

    plugin.setStateInformation (savedBypassed.getData(), (int) savedBypassed.getSize());
    EXPECT_TRUE (settleUntil (plugin, [&] { return isBypassed (plugin) && settingsReached (params, nonDefaultSettings); }))
        << "the state saved while bypassed did not reopen bypassed";

    const auto refused = withComponentBytes (written.defaults, withTrailer (junkBlock (split->front), bypassTree (false)));
    plugin.setStateInformation (refused.getData(), (int) refused.getSize());
    EXPECT_TRUE (componentBytesOf (plugin) == split->whole) << "a refused block changed the state or bypass";
    EXPECT_TRUE (isBypassed (plugin));

    plugin.setStateInformation (written.nonDefault.getData(), (int) written.nonDefault.getSize());
    EXPECT_TRUE (settleUntil (plugin, [&] { return ! isBypassed (plugin); }))
        << "the state saved while not bypassed left bypass on";
    EXPECT_TRUE (componentBytesOf (plugin) == componentBytesOf (written.nonDefault));

    plugin.releaseResources();
}

//==============================================================================
// JUCE's LV2 host keeps its state as lilv's Turtle text, with the plug-in's
// own state in one string property: "<length>.<base64>" of the bytes its
// getStateInformation gives.
namespace
{
    const juce::String stateStringProperty = juce::String (QEL_LV2_URI) + ":StateString";

    // Where the state string's text starts and ends in the Turtle (both -1 when it is not there).
    std::pair<int, int> stateStringSpan (const juce::String& turtle)
    {
        const auto property = turtle.indexOf ("<" + stateStringProperty + ">");

        if (property < 0)
            return { -1, -1 };

        const auto open = turtle.indexOfChar (property + stateStringProperty.length() + 2, '"');
        const auto close = open < 0 ? -1 : turtle.indexOfChar (open + 1, '"');
        return close < 0 ? std::pair { -1, -1 } : std::pair { open + 1, close };
    }

    juce::String stateStringOf (const juce::MemoryBlock& hostState)
    {
        const auto turtle = hostState.toString();
        const auto [start, end] = stateStringSpan (turtle);
        return start < 0 ? juce::String() : turtle.substring (start, end);
    }

    juce::MemoryBlock withStateString (const juce::MemoryBlock& hostState, const juce::String& text)
    {
        const auto turtle = hostState.toString();
        const auto [start, end] = stateStringSpan (turtle);

        if (start < 0)
            return {};

        const auto changed = turtle.substring (0, start) + text + turtle.substring (end);
        return juce::MemoryBlock (changed.toRawUTF8(), changed.getNumBytesAsUTF8());
    }

    struct Lv2Case
    {
        const char* name;
        // The state string, made from a written one (the defaults').
        std::function<juce::String (const juce::String&)> make;
        // Whether what the text holds is the plug-in's intact block, which is
        // then taken; otherwise the state stays as it was.
        bool blockIntact = false;
    };

    void PrintTo (const Lv2Case& c, std::ostream* out) { *out << c.name; }

    std::function<juce::String (const juce::String&)> fixedString (const char* text)
    {
        return [text] (const juce::String&) { return juce::String (text); };
    }

    // The written string with its length this much over what its text holds.
    std::function<juce::String (const juce::String&)> lengthOver (int over)
    {
        return [over] (const juce::String& written)
        {
            const auto length = written.upToFirstOccurrenceOf (".", false, false).getLargeIntValue();
            return juce::String (length + over) + written.fromFirstOccurrenceOf (".", true, false);
        };
    }

    const Lv2Case lv2Cases[] {
        // The framework's base64 gives what the text holds (before, the block
        // was filled out with zeros: its own closing zero was what was missing).
        { "LengthOneByteOverItsText", lengthOver (1), true },
        { "LengthTwoBytesOverItsText", lengthOver (2), true },
        { "TextMissingItsLastCharacter", [] (const juce::String& w) { return w.dropLastCharacters (1); }, true },
        { "NegativeLength", fixedString ("-5.AAAA") },
        { "TwoThousandMillionBytesForThree", fixedString ("2000000000.AAAA") },   // three zero bytes: no block of the plug-in's
        { "LengthBeyondAnyInteger", fixedString ("99999999999999999999.AAAA") },
        { "SmallestInt", fixedString ("-2147483648.AAAA") },
        { "LengthWithNoText", fixedString ("12.") },
        { "NoDot", fixedString ("AAAAAAAA") },
        { "Empty", fixedString ("") },
        { "OneByteMoreThanItsTextHolds", fixedString ("4.AAAA") },
        { "SignedLength", fixedString ("+5.AAAA") },
        { "BlankBeforeTheLength", fixedString (" 5.AAAA") },
        { "NoTextAfterTheDot", fixedString ("5.") },
    };
}

class CraftedStateLv2 : public ReleasesWrittenStates<::testing::TestWithParam<Lv2Case>> {};

TEST_F (CraftedStateLv2, WrittenStateReadsBackIdentically)
{
    const auto& written = writtenHostStates (Format::lv2);
    const auto nonDefault = stateStringOf (written.nonDefault);
    ASSERT_TRUE (nonDefault.isNotEmpty()) << "no state string in:\n" << written.nonDefault.toString().substring (0, 1000);
    ASSERT_FALSE (nonDefault == stateStringOf (written.defaults));

    // The string is the plug-in's own block in the framework's base64, its length first.
    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (nonDefault));
    EXPECT_EQ (nonDefault.upToFirstOccurrenceOf (".", false, false), juce::String (block.getSize()));

    auto loaded = loadBuiltPlugin (Format::lv2);
    ASSERT_TRUE (loaded.has_value());
    auto& plugin = *loaded->instance;
    plugin.prepareToPlay (48000.0, 512);
    const auto params = parametersInTableOrder (Format::lv2, plugin);

    plugin.setStateInformation (written.nonDefault.getData(), (int) written.nonDefault.getSize());
    EXPECT_TRUE (settleUntil (plugin, [&] { return settingsReached (params, nonDefaultSettings); }));

    juce::MemoryBlock savedAgain;
    plugin.getStateInformation (savedAgain);
    EXPECT_TRUE (stateStringOf (savedAgain) == nonDefault) << "the state read back is saved differently";

    // A state string put into another state's text is what the plug-in then
    // gets: the crafted ones below reach it the same way.
    const auto defaults = stateStringOf (written.defaults);
    const auto crafted = withStateString (written.nonDefault, defaults);
    plugin.setStateInformation (crafted.getData(), (int) crafted.getSize());
    plugin.getStateInformation (savedAgain);
    EXPECT_TRUE (stateStringOf (savedAgain) == defaults) << "the state string put in was not taken";
}

TEST_P (CraftedStateLv2, LeavesThePluginAliveWithWhatItCanTake)
{
    const auto& written = writtenHostStates (Format::lv2);
    const auto defaults = stateStringOf (written.defaults);
    const auto hostState = withStateString (written.defaults, GetParam().make (defaults));
    ASSERT_GT (hostState.getSize(), 0u);

    auto loaded = loadBuiltPlugin (Format::lv2);
    ASSERT_TRUE (loaded.has_value());
    auto& plugin = *loaded->instance;
    plugin.prepareToPlay (48000.0, 512);

    plugin.setStateInformation (written.nonDefault.getData(), (int) written.nonDefault.getSize());
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    const auto before = stateStringOf (saved);
    ASSERT_TRUE (before == stateStringOf (written.nonDefault));

    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());

    expectAlive (plugin);
    plugin.getStateInformation (saved);

    if (GetParam().blockIntact)
        EXPECT_TRUE (stateStringOf (saved) == defaults) << "the plug-in's intact block was not taken"
                                                        << (stateStringOf (saved) == before ? ": the state did not change" : "");
    else
        EXPECT_TRUE (stateStringOf (saved) == before) << "the state changed";

    plugin.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Cases, CraftedStateLv2, ::testing::ValuesIn (lv2Cases),
                          [] (const ::testing::TestParamInfo<Lv2Case>& paramInfo) { return std::string (paramInfo.param.name); });
