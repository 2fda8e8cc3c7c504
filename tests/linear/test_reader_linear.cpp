// The readers of text from outside hold their time linear in its size. Each
// is given a shape of text that once cost it the square of its size (or
// names that all fall in one bucket of the standard hash) and a plain text
// of the same size, which the same reader reads in linear time. The two are
// read in turn a few times in this run, and the least processor time of each
// is compared: a linear reading of the shape costs about what the plain text
// does, a quadratic one many times it. A slower machine, or another program
// on the same core, slows both alike, so the ratio holds anywhere; the CTest
// timeout (tests/linear/CMakeLists.txt) only ends a hang. Where a bound is
// the mend, what the shape gives is checked too. What each reading gives at
// any size is the shape tests' (tests/test_persistence_reader_shapes.cpp);
// its time at the bound against a plain text is the reader-shape benchmark's.
#include "tests/support/PersistenceSupport.h"
#include "tests/support/ReaderShapes.h"
#include "processor/PluginSettingState.h"
#include "processor/StateXmlReader.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_set>

namespace
{
// The processor time this thread spends in `read`: another program on the
// same core delays the reading but adds nothing to this.
template <typename Read>
double threadSeconds (Read&& read)
{
    timespec start {}, end {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &start);
    read();
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &end);
    return (double) (end.tv_sec - start.tv_sec) + 1.0e-9 * (double) (end.tv_nsec - start.tv_nsec);
}

// The linear readings of the shapes took 0.4 to 1.1 times their plain texts,
// in the Debug and the sanitizer trees, alone on a core or sharing it with a
// busy loop; the quadratic ones, at the sizes below, 16 to 440 times. The
// sizes keep a quadratic reading to a few seconds.
constexpr double maxShapeToPlain = 4.0;
constexpr int readingsEach = 3;

// Each reading returns the seconds it took, its preparation left out; the
// least of each is the one the machine disturbed least.
template <typename ReadShape, typename ReadPlain>
void expectLinear (ReadShape&& readShape, ReadPlain&& readPlain)
{
    auto shape = std::numeric_limits<double>::infinity(), plain = shape;
    for (int k = 0; k < readingsEach; ++k)
    {
        plain = std::min (plain, readPlain());
        shape = std::min (shape, readShape());
    }

    const auto ratio = shape / std::max (plain, 1.0e-9);
    std::printf ("shape %.4f s, plain %.4f s: %.2f times\n", shape, plain, ratio);
    EXPECT_LT (ratio, maxShapeToPlain) << "the shape took " << shape << " s, its plain text " << plain << " s";
}

juce::String stringOf (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// Blank CDATA sections (a carriage return alone in some) after many
// elements, which the guarded parse drops: each was dropped with a walk from
// the list's start, past all the elements. Blank text the framework's parser
// drops itself. The plain text has an element of the section's size in the
// place of each. The walks made a reading 16 to 31 times the plain one at
// this count, and more at any larger.
TEST (ReaderLinear, BlankCdataAfterManyElementsIsDropped)
{
    const size_t elements = 21000, sections = 21000;
    std::string shape = "<a>", plain = "<a>";
    for (size_t k = 0; k < elements; ++k)
    {
        shape.append ("<e/>");
        plain.append ("<e/>");
    }
    for (size_t k = 0; k < sections; ++k)
    {
        shape.append (k % 2 == 0 ? "<![CDATA[ ]]>" : "<![CDATA[\r]]>");
        plain.append ("<f v=\"1234\"/>");
    }
    shape += "</a>";
    plain += "</a>";
    ASSERT_EQ (shape.size(), plain.size());

    const auto shapeText = stringOf (shape), plainText = stringOf (plain);
    expectLinear ([&] {
                      std::unique_ptr<juce::XmlElement> root;
                      const auto seconds = threadSeconds ([&] { root = StateXmlFormat::parseDocument (shapeText); });
                      EXPECT_TRUE (root != nullptr && (size_t) root->getNumChildElements() == elements);
                      return seconds;
                  },
                  [&] {
                      std::unique_ptr<juce::XmlElement> root;
                      const auto seconds = threadSeconds ([&] { root = StateXmlFormat::parseDocument (plainText); });
                      EXPECT_TRUE (root != nullptr && (size_t) root->getNumChildElements() == elements + sections);
                      return seconds;
                  });
}

// As many names as a text may have, then one of them repeated to fill the
// size, then one name more. The readers that count a text's names refuse it
// only once they have counted the rest, and build nothing before: the
// counting is nearly all their work.
std::string textOfNames (const std::vector<std::string>& names, std::string_view repeated, size_t bytes)
{
    const std::string root = "QELTrivexv2";
    const std::string repeat = "<" + std::string (repeated) + "/>";
    const std::string end = "<oneNameTooMany/></" + root + ">";
    std::string text = "<" + root + ">";
    for (const auto& name : names)
        text.append ("<").append (name).append ("/>");
    while (text.size() + repeat.size() + end.size() <= bytes)
        text += repeat;
    text.append (bytes - text.size() - end.size(), ' ');
    return text + end;
}

// The shape's names all fall in one bucket of the standard library's hash,
// and its repeated one is the one a lookup finds last there; the plain
// text's are as many names of the same length, which a hash spreads. When
// the readers counted names in a hash table each repeat walked the bucket,
// and a reading took 45 to 80 times the plain one: a ratio that the size
// does not change, so half a megabyte shows it as well as a state's 16 MiB.
struct NamesOfOneBucket
{
    static constexpr size_t bytes = 512 * 1024;
    std::string shape, plain;

    NamesOfOneBucket()
    {
        auto names = readershapes::detail::collidingNames (StateXmlFormat::maxDistinctNames - 1).names;
        names.resize (StateXmlFormat::maxDistinctNames - 1);

        // The table as the readers filled it, in the text's order.
        std::unordered_set<std::string_view> table;
        table.insert ("QELTrivexv2");
        for (const auto& name : names)
            table.insert (name);
        const auto bucket = table.bucket (names.front());
        std::string_view last;
        for (auto name = table.begin (bucket); name != table.end (bucket); ++name)
            last = *name;
        shape = textOfNames (names, last, bytes);

        // As many names of the same length, as a hash spreads them.
        std::vector<std::string> ordinary;
        for (size_t k = 0; k < names.size(); ++k)
        {
            auto number = std::to_string (k);
            ordinary.push_back ("p" + std::string (names.front().size() - 1 - number.size(), '0') + number);
        }
        plain = textOfNames (ordinary, ordinary.back(), bytes);
    }
};

TEST (ReaderLinear, NamesOfOneBucketAreCountedByTheDirectStateReader)
{
    const NamesOfOneBucket texts;
    ASSERT_EQ (texts.shape.size(), texts.plain.size());

    const auto read = [] (const std::string& text) {
        StateXmlReader::StateContent content;
        bool taken = true;
        const auto seconds = threadSeconds ([&] { taken = StateXmlReader::readText (text, content); });
        EXPECT_FALSE (taken);
        return seconds;
    };
    expectLinear ([&] { return read (texts.shape); }, [&] { return read (texts.plain); });
}

TEST (ReaderLinear, NamesOfOneBucketAreCountedByTheGuardedParse)
{
    const NamesOfOneBucket texts;
    ASSERT_EQ (texts.shape.size(), texts.plain.size());

    const auto shape = stringOf (texts.shape), plain = stringOf (texts.plain);
    const auto read = [] (const juce::String& text) {
        std::unique_ptr<juce::XmlElement> root;
        const auto seconds = threadSeconds ([&] { root = StateXmlFormat::parseDocument (text); });
        EXPECT_EQ (root, nullptr);
        return seconds;
    };
    expectLinear ([&] { return read (shape); }, [&] { return read (plain); });
}

// A tree of many children written as XML, as a snapshot tree, a step-LFO
// panel's or a settings file's keys are: each child's append walked the list.
// The plain tree has as many elements, in groups of a hundred. The walks
// made writing it 65 to 110 times the plain one at this count.
TEST (ReaderLinear, ATreeOfManyChildrenIsWrittenAsXml)
{
    const int elements = 40000, group = 100;
    const juce::Identifier child ("c");
    juce::ValueTree shape ("tree"), plain ("tree");
    for (int k = 0; k < elements; ++k)
        shape.appendChild (juce::ValueTree (child), nullptr);
    for (int k = 0; k < elements / group; ++k)
    {
        juce::ValueTree parent (child);
        for (int c = 1; c < group; ++c)
            parent.appendChild (juce::ValueTree (child), nullptr);
        plain.appendChild (parent, nullptr);
    }

    const auto write = [] (const juce::ValueTree& tree, int children) {
        std::unique_ptr<juce::XmlElement> xml;
        const auto seconds = threadSeconds ([&] { xml = StateXmlFormat::treeToXml (tree); });
        EXPECT_TRUE (xml != nullptr && xml->getNumChildElements() == children);
        return seconds;
    };
    expectLinear ([&] { return write (shape, elements); }, [&] { return write (plain, elements / group); });
}

// A settings folder of "/./" well past PATH_MAX, which the framework tidies
// with a walk along the rest for each: it names no file, at every preset
// menu, and costs what a plain path as long (of one-letter names) costs.
// Taken as a file, it cost 60 to 370 times that at this length.
TEST (ReaderLinear, ALongPathInTheSettingsNamesNoFile)
{
    const ScopedSettingsFolders folders;
    ASSERT_TRUE (folders.settingsFile().getParentDirectory().createDirectory());

    const auto read = [&] (const juce::String& path) {
        juce::XmlElement root ("PROPERTIES");
        auto* value = root.createNewChildElement ("VALUE");
        value->setAttribute ("name", "presetLocation");
        value->setAttribute ("val", path);
        EXPECT_TRUE (root.writeTo (folders.settingsFile()));

        // As the preset menu takes the folder, and a path from a state.
        juce::File fromSettings, fromState;
        const auto seconds = threadSeconds ([&] {
            PluginSettingState state;
            state.loadGlobalSettings();
            fromSettings = PluginSettingState::fileFromText (state.settings.presetFolder());
            fromState = PluginSettingState::fileFromText (path);
        });
        EXPECT_EQ (fromSettings, folders.presetFolder());
        EXPECT_EQ (fromState, juce::File());
        return seconds;
    };

    const int names = 8000;
    const auto shape = "/tmp" + juce::String::repeatedString ("/.", names);
    const auto plain = "/tmp" + juce::String::repeatedString ("/a", names);
    expectLinear ([&] { return read (shape); }, [&] { return read (plain); });
}

// A device setup whose channel mask has many digits, which the framework
// reads by shifting the whole number once per digit at each start: the
// standalone's check refuses it, for no more than the plain file costs (a
// mask of one digit and a device name of the rest), which it takes. Taken,
// the mask cost 30 to 55 times the plain file at this length.
TEST (ReaderLinear, AChannelMaskOfManyDigitsIsRefused)
{
    const ScopedSettingsFolders folders;
    Qeltrivexv2AudioProcessor processor;
    readershapes::Rig rig (processor, folders.root);

    const size_t digits = 100000;
    const auto fileOf = [] (const std::string& attributes) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"audioSetup\">"
               "<DEVICESETUP " + attributes + "/></VALUE></PROPERTIES>";
    };
    const std::string mask = "audioDeviceInChans=\"", named = mask + "1\" audioOutputDeviceName=\"";
    const auto shape = fileOf (mask + std::string (digits, '1') + "\"");
    const auto plain = fileOf (named + std::string (mask.size() + digits - named.size(), '1') + "\"");
    ASSERT_EQ (shape.size(), plain.size());

    const auto read = [&] (const std::string& text, bool taken) {
        const auto input = rig.prepare (readershapes::Reader::standaloneSettings, text);
        bool took = false;
        const auto seconds = threadSeconds ([&] { took = rig.read (input); });
        EXPECT_EQ (took, taken);
        return seconds;
    };
    expectLinear ([&] { return read (shape, false); }, [&] { return read (plain, true); });
}
} // namespace
