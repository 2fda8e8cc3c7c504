// The readers of text from outside hold their time linear in its size. Each
// is given a shape of text that once cost it the square of its size (or
// names that all fall in one bucket of the standard hash) and a plain text
// of the same size, which the same reader reads in linear time, each at a
// size and at four times it. All four are read in turn a few times in this
// run, and the least processor time of each is taken. A linear reading of
// the shape costs about what the plain text does at the larger size, and
// each text's time grows about 4 times with the size, a quadratic one 16
// times: the growth shows a quadratic whose step is cheap (it hardly shows
// against the plain text at the smaller size) and a reader quadratic for
// every text (which slows the plain text alike). A slower machine, or
// another program on the same core, slows all alike, so the ratios hold
// anywhere; the CTest timeout (tests/linear/CMakeLists.txt) only ends a
// hang. Where a bound is the mend, what the shape gives is checked too.
// What each reading gives at any size is the shape tests'
// (tests/test_persistence_reader_shapes.cpp); its time at the bound against
// a plain text is the reader-shape benchmark's.
#include "tests/support/PersistenceSupport.h"
#include "tests/support/ReaderShapes.h"
#include "tests/support/ReaderShapesSuite.h"
#include "processor/PluginSettingState.h"
#include "processor/RefusedStateFiles.h"
#include "processor/StateXmlReader.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <optional>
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

// The processor time of one reading, read again (each after `prepare`,
// which is not timed) until the readings have taken tens of milliseconds:
// a reading of a few milliseconds alone tells growth from disturbance too
// poorly on a busy or a faster machine. A slow reading is read once.
template <typename Prepare, typename Read>
double secondsEach (Prepare&& prepare, Read&& read)
{
    constexpr double enough = 0.05;
    double total = 0.0;
    int readings = 0;
    do
    {
        prepare();
        total += threadSeconds (read);
        ++readings;
    } while (total < enough);
    return total / readings;
}

// Bounds with a margin for any machine and load; what the readings gave is
// in the README. A linear reading grows about 4 times from one size to four
// times it, a quadratic one 16 times (less where fixed costs weigh); the
// linear ones grew at most 7.2 times, alone or beside a busy loop, in the
// Debug and the sanitizer trees, and their shapes took at most 1.7 times
// their plain texts.
constexpr double maxShapeToPlain = 4.0;
constexpr double maxGrowth = 10.0;
constexpr int readingsEach = 3;

// A reading shorter than this says nothing of growth: a reader that declines
// a shape at its first items takes a tenth of a millisecond at either size.
constexpr double leastTimed = 1.0e-3;

struct Bounds
{
    // The shape against its plain text at either size: looser where the
    // reader does more for each byte of the shape than of the plain text.
    double shapeToPlain = maxShapeToPlain;
    // Each text's growth from one size to the larger (four times it, unless
    // the test says otherwise).
    double growth = maxGrowth;
    // The shape's growth against the plain text's, whose reading the cache
    // and the fixed costs change alike: off where not needed.
    double growthAgainstPlain = std::numeric_limits<double>::infinity();
};

// `read (larger, shape)` reads the shape or the plain text at the smaller
// size or at four times it and returns the seconds it took, its preparation
// left out; the least of each is the one the machine disturbed least. The
// shape is held to its plain text at each size, and each text's growth to
// the bound: a quadratic whose step is cheap shows most at the larger size,
// and a reader quadratic for every text slows the shape and the plain text
// alike.
template <typename Read>
void expectLinear (Read&& read, const Bounds& bounds = {})
{
    constexpr auto none = std::numeric_limits<double>::infinity();
    double least[2][2] { { none, none }, { none, none } }; // [larger][shape]

    struct Figure
    {
        const char* what;
        double value, bound;
    };
    const auto figures = [&] {
        const auto times = [] (double a, double b) {
            return a == none || b == none ? 0.0 : std::max (a, leastTimed) / std::max (b, leastTimed);
        };
        const auto shapeGrowth = times (least[1][1], least[0][1]), plainGrowth = times (least[1][0], least[0][0]);
        return std::array { Figure { "the shape against its plain text at the smaller size", times (least[0][1], least[0][0]), bounds.shapeToPlain },
                            Figure { "the shape against its plain text at the larger size", times (least[1][1], least[1][0]), bounds.shapeToPlain },
                            Figure { "the shape's growth", shapeGrowth, bounds.growth },
                            Figure { "the plain text's growth", plainGrowth, bounds.growth },
                            Figure { "the shape's growth against the plain text's", plainGrowth > 0.0 ? shapeGrowth / plainGrowth : 0.0,
                                     bounds.growthAgainstPlain } };
    };

    // A figure twice its bound is past any disturbance: the quadratic
    // reading, slow at the larger size, is not made (again).
    const auto farOut = [&] {
        const auto all = figures();
        return std::any_of (all.begin(), all.end(), [] (const Figure& f) { return f.value >= 2.0 * f.bound; });
    };
    for (int k = 0; k < readingsEach && ! farOut(); ++k)
        for (const bool larger : { false, true })
            for (const bool shape : { false, true })
                if (! farOut())
                    least[larger][shape] = std::min (least[larger][shape], read (larger, shape));

    const auto all = figures();
    std::printf ("shape %.4f then %.4f s, plain %.4f then %.4f s: %.2f then %.2f times the plain text, grown %.2f and %.2f times (%.2f)\n",
                 least[0][1], least[1][1], least[0][0], least[1][0], all[0].value, all[1].value, all[2].value, all[3].value, all[4].value);
    for (const auto& figure : all)
        EXPECT_LT (figure.value, figure.bound) << figure.what << "; the shape took " << least[0][1] << " s, then " << least[1][1]
                                               << " s at four times the size, the plain text " << least[0][0] << " s, then " << least[1][0] << " s";
}

juce::String stringOf (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// Blank CDATA sections (a carriage return alone in some) between many
// elements, which the guarded parse drops: each was dropped with a walk from
// the list's start, past all the elements before, which made a reading 16 to
// 31 times the plain one at 21,000 sections after as many elements. Dropped
// one by one from a vector, each moved all the children after it: a cheap
// step, which took 2.4 to 2.9 times the plain reading at the smaller count
// and 6.7 to 9.8 times at the larger in the Debug tree, grown 11 to 13 times
// (in the sanitizer tree 7.5 to 20 times at the smaller count). Blank text
// the framework's parser drops itself. The plain text has an element of the
// section's size in the place of each.
struct BlankCdata
{
    size_t elements;
    juce::String shape, plain;

    explicit BlankCdata (size_t count) : elements (count)
    {
        std::string shapeText = "<a>", plainText = "<a>";
        for (size_t k = 0; k < count; ++k)
        {
            shapeText.append ("<e/>");
            plainText.append ("<e/>");
        }
        for (size_t k = 0; k < count; ++k)
        {
            shapeText.append (k % 2 == 0 ? "<![CDATA[ ]]>" : "<![CDATA[\r]]>");
            plainText.append ("<f v=\"1234\"/>");
        }
        for (size_t k = 0; k < count; ++k)
        {
            shapeText.append ("<e/>");
            plainText.append ("<e/>");
        }
        shapeText += "</a>";
        plainText += "</a>";
        EXPECT_EQ (shapeText.size(), plainText.size());
        shape = stringOf (shapeText);
        plain = stringOf (plainText);
    }
};

TEST (ReaderLinear, BlankCdataAfterManyElementsIsDropped)
{
    const size_t count = 32000;
    const BlankCdata texts[] { BlankCdata (count), BlankCdata (4 * count) };

    expectLinear ([&] (bool larger, bool shape) {
        const auto& text = texts[larger];
        std::unique_ptr<juce::XmlElement> root;
        const auto seconds = threadSeconds ([&] { root = StateXmlFormat::parseDocument (shape ? text.shape : text.plain); });
        EXPECT_TRUE (root != nullptr && (size_t) root->getNumChildElements() == (shape ? 2 : 3) * text.elements);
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
    std::string shape[2], plain[2]; // at the size and at four times it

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

        // As many names of the same length, as a hash spreads them.
        std::vector<std::string> ordinary;
        for (size_t k = 0; k < names.size(); ++k)
        {
            auto number = std::to_string (k);
            ordinary.push_back ("p" + std::string (names.front().size() - 1 - number.size(), '0') + number);
        }

        for (const bool larger : { false, true })
        {
            shape[larger] = textOfNames (names, last, larger ? 4 * bytes : bytes);
            plain[larger] = textOfNames (ordinary, ordinary.back(), larger ? 4 * bytes : bytes);
            EXPECT_EQ (shape[larger].size(), plain[larger].size());
        }
    }
};

TEST (ReaderLinear, NamesOfOneBucketAreCountedByTheDirectStateReader)
{
    const NamesOfOneBucket texts;
    expectLinear ([&] (bool larger, bool shape) {
        StateXmlReader::StateContent content;
        bool taken = true;
        const auto& text = shape ? texts.shape[larger] : texts.plain[larger];
        const auto seconds = threadSeconds ([&] { taken = StateXmlReader::readText (text, content); });
        EXPECT_FALSE (taken);
        return seconds;
    });
}

// Every shape of state text the reader-shape tests make, read by the direct
// state reader that every host's restore goes through (a shape it declines
// goes on to the guarded parse, timed above for its once-quadratic shapes).
// Its shapes cost it from a twentieth to ten times their plain texts,
// linearly (a reference after every letter costs more than plain letters),
// so each shape is held to twenty times its plain text, which stops a
// reading quadratic at both sizes after the smaller, and by growth: its own
// and its plain text's under the bound. What the reader passes over between
// elements - sections, comments, blanks - costs it least for each byte, so
// a cheap step taken for each item shows most there: those shapes are read
// at half a megabyte and eight times it, where a linear reading grows eight
// times and a quadratic one up to 64 (their growth bound is twice the
// others'), and their growth is held under 2.2 times their plain texts',
// for the cache and the fixed costs change both alike; a quadratic
// reading's growth stands up to eight times its plain text's. The others'
// plain texts take a few milliseconds, too few for that ratio on a busy
// core (a reference in every attribute's grew 2.6 times its plain text's
// once in twenty loaded runs).
class DirectStateReader : public readershapes::SharedProcessorSuite<DirectStateReader, readershapes::Shape>
{
protected:
    static bool passedOver (readershapes::Shape shape)
    {
        using readershapes::Shape;
        return shape == Shape::blankCdata || shape == Shape::carriageReturnCdata || shape == Shape::comments
               || shape == Shape::blankText;
    }
};

TEST_P (DirectStateReader, ReadsEveryShapeInLinearTime)
{
    const auto shape = GetParam();
    const auto reader = readershapes::Reader::hostBlock;
    const auto& generator = shared->generator;
    const size_t bytes = passedOver (shape) ? 512 * 1024 : 256 * 1024, ratio = passedOver (shape) ? 8 : 4;
    const std::string shapeText[] { generator.text (reader, shape, bytes), generator.text (reader, shape, ratio * bytes) };
    const std::string plainText[] { generator.plainText (reader, shape, bytes), generator.plainText (reader, shape, ratio * bytes) };

    // The shape taken or declined alike at both sizes, the plain text taken.
    std::optional<bool> shapeTaken;
    Bounds bounds;
    bounds.shapeToPlain = 20.0;
    bounds.growth = maxGrowth * (double) ratio / 4.0;
    if (passedOver (shape))
        bounds.growthAgainstPlain = 2.2;
    expectLinear (
        [&] (bool larger, bool isShape) {
            StateXmlReader::StateContent content;
            bool taken = false;
            const auto& text = isShape ? shapeText[larger] : plainText[larger];
            const auto seconds = threadSeconds ([&] { taken = StateXmlReader::readText (text, content); });
            if (! isShape)
                EXPECT_TRUE (taken) << "the plain text, at the " << (larger ? "larger" : "smaller") << " size";
            else if (! shapeTaken.has_value())
                shapeTaken = taken;
            else
                EXPECT_EQ (taken, *shapeTaken) << "the shape at the " << (larger ? "larger" : "smaller") << " size";
            return seconds;
        },
        bounds);
}

std::vector<readershapes::Shape> stateTextShapes()
{
    std::vector<readershapes::Shape> shapes;
    for (const auto shape : readershapes::allShapes())
        if (readershapes::applies (readershapes::Reader::hostBlock, shape))
            shapes.push_back (shape);
    return shapes;
}

INSTANTIATE_TEST_SUITE_P (EveryShape, DirectStateReader, ::testing::ValuesIn (stateTextShapes()),
                          [] (const ::testing::TestParamInfo<readershapes::Shape>& shape) {
                              return std::string (readershapes::nameOf (shape.param));
                          });

TEST (ReaderLinear, NamesOfOneBucketAreCountedByTheGuardedParse)
{
    const NamesOfOneBucket texts;
    const juce::String shape[] { stringOf (texts.shape[0]), stringOf (texts.shape[1]) };
    const juce::String plain[] { stringOf (texts.plain[0]), stringOf (texts.plain[1]) };
    expectLinear ([&] (bool larger, bool isShape) {
        std::unique_ptr<juce::XmlElement> root;
        const auto& text = isShape ? shape[larger] : plain[larger];
        const auto seconds = threadSeconds ([&] { root = StateXmlFormat::parseDocument (text); });
        EXPECT_EQ (root, nullptr);
        return seconds;
    });
}

// A tree of many children written as XML, as a snapshot tree, a step-LFO
// panel's or a settings file's keys are: each child's append walked the list.
// The plain tree has as many elements, in groups of a hundred. The walks
// made writing it 65 to 110 times the plain one at the smaller count.
struct ManyChildren
{
    static constexpr int group = 100;
    int elements;
    juce::ValueTree shape { "tree" }, plain { "tree" };

    explicit ManyChildren (int count) : elements (count)
    {
        const juce::Identifier child ("c");
        for (int k = 0; k < elements; ++k)
            shape.appendChild (juce::ValueTree (child), nullptr);
        for (int k = 0; k < elements / group; ++k)
        {
            juce::ValueTree parent (child);
            for (int c = 1; c < group; ++c)
                parent.appendChild (juce::ValueTree (child), nullptr);
            plain.appendChild (parent, nullptr);
        }
    }
};

TEST (ReaderLinear, ATreeOfManyChildrenIsWrittenAsXml)
{
    const int count = 40000;
    const ManyChildren trees[] { ManyChildren (count), ManyChildren (4 * count) };

    expectLinear ([&] (bool larger, bool shape) {
        const auto& tree = trees[larger];
        std::unique_ptr<juce::XmlElement> xml;
        const auto seconds = threadSeconds ([&] { xml = StateXmlFormat::treeToXml (shape ? tree.shape : tree.plain); });
        EXPECT_TRUE (xml != nullptr && xml->getNumChildElements() == (shape ? tree.elements : tree.elements / ManyChildren::group));
        return seconds;
    });
}

// A settings folder of "/./" well past PATH_MAX, which the framework tidies
// with a walk along the rest for each: it names no file, at every preset
// menu, and costs what a plain path as long (of one-letter names) costs.
// Taken as a file, it cost 60 to 370 times that at 8,000 names.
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

    const int names = 32000;
    expectLinear ([&] (bool larger, bool shape) {
        return read ("/tmp" + juce::String::repeatedString (shape ? "/." : "/a", larger ? 4 * names : names));
    });
}

// A device setup whose channel mask has many digits, which the framework
// reads by shifting the whole number once per digit at each start: the
// standalone's check refuses it, for no more than the plain file costs (a
// mask of one digit and a device name of the rest), which it takes. Taken,
// the mask cost 30 to 55 times the plain file at the smaller length.
TEST (ReaderLinear, AChannelMaskOfManyDigitsIsRefused)
{
    const ScopedSettingsFolders folders;
    Qeltrivexv2AudioProcessor processor;
    readershapes::Rig rig (processor, folders.root);

    const auto fileOf = [] (const std::string& attributes) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"audioSetup\">"
               "<DEVICESETUP " + attributes + "/></VALUE></PROPERTIES>";
    };
    const std::string mask = "audioDeviceInChans=\"", named = mask + "1\" audioOutputDeviceName=\"";
    const auto shapeOf = [&] (size_t digits) { return fileOf (mask + std::string (digits, '1') + "\""); };
    const auto plainOf = [&] (size_t digits) { return fileOf (named + std::string (mask.size() + digits - named.size(), '1') + "\""); };

    const size_t digits = 100000;
    const std::string shape[] { shapeOf (digits), shapeOf (4 * digits) };
    const std::string plain[] { plainOf (digits), plainOf (4 * digits) };
    ASSERT_EQ (shape[0].size(), plain[0].size());
    ASSERT_EQ (shape[1].size(), plain[1].size());

    expectLinear ([&] (bool larger, bool isShape) {
        const auto input = rig.prepare (readershapes::Reader::standaloneSettings, isShape ? shape[larger] : plain[larger]);
        bool took = false;
        const auto seconds = threadSeconds ([&] { took = rig.read (input); });
        EXPECT_EQ (took, ! isShape);
        return seconds;
    });
}
} // namespace

// A refused state kept into a folder that holds many files of the kept form,
// left by an earlier load (or by anyone), which pruning removes down to the
// folder's bounds. The plain folder holds the same files, come since this
// process's load began (another process's), which it remembers none of: its
// keep lists, looks up, sorts and removes as many, and costs about the same
// (tens of milliseconds and more, the removals most of it), but a lookup in
// what the process remembers finds an empty list there. Pruning the former
// looked each file up in what the process remembered with a walk of it,
// which took 1.1 s at 4,000 files and 14 s at 16,000; held to the plain
// folder's growth, from 2,000 files to 16,000, it grew 3.6 to 20 times as
// much, where a keep that looks them up in sorted views grows as the plain
// one does. Each reading is of a folder made anew; the making is not timed.
TEST (ReaderLinear, AKeepIntoAFolderOfManyKeptFilesPrunesIt)
{
    ScopedSettingsFolders folders;
    const auto root = folders.root.getChildFile ("kept");
    const std::vector<char> state (100, 's');
    const auto earlier = juce::Time (2026, 11, 15, 10, 0, 0, 0, true), when = juce::Time (2026, 11, 16, 10, 0, 0, 0, true);
    int made = 0;

    Bounds bounds;
    bounds.growth = maxGrowth * 2.0;   // eight times the files
    bounds.growthAgainstPlain = 2.0;
    expectLinear (
        [&] (bool larger, bool shape) {
            const auto folder = root.getChildFile (juce::String (made++));
            EXPECT_TRUE (folder.createDirectory());

            // The plain folder's load begins before its files come.
            RefusedStateFiles::forgetWhatThisProcessKept();
            if (! shape)
            {
                EXPECT_TRUE (RefusedStateFiles::keep (folder, state.data(), state.size(), when).wasKept());
            }

            const int count = larger ? 16000 : 2000;
            for (int k = 0; k < count; ++k)
            {
                const auto name = "state " + (earlier + juce::RelativeTime::seconds (k)).formatted ("%Y-%m-%d %H-%M-%S") + ".bin";
                const int fd = ::open (folder.getChildFile (name).getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                EXPECT_GE (fd, 0);
                ::close (fd);
            }

            RefusedStateFiles::Kept kept;
            const auto seconds = threadSeconds ([&] { kept = RefusedStateFiles::keep (folder, state.data(), state.size(), when); });
            EXPECT_TRUE (kept.wasKept()) << kept.failure;
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), RefusedStateFiles::maxKeptFiles);
            folder.deleteRecursively();
            return seconds;
        },
        bounds);
}

namespace
{
using readershapes::Reader;
using readershapes::Shape;

// Every other reader a user's file reaches, given the shapes of text that
// cost it most for each item, through its entry point as the plug-in calls
// it (tests/support/ReaderShapes.h): the settings file with many keys, or one
// key many times; a preset archive; a step-LFO preset and a snapshot paste of
// many items, side by side or in one element; and the guarded parse (which a
// host's restore falls back to) for each shape the direct state reader
// declines. Each against its plain text of the same size and about as many
// elements, at a size and at four times it, read again until the readings
// take tens of milliseconds. A reading that found each key by a search from
// the front, or counted the '&' before each reference from the text's
// start, took 16 s or more at sizes a linear one reads in a tenth.
struct ReaderCase
{
    const char* name;
    Reader reader;
    Shape shape;
    size_t bytes;          // the smaller size; the larger is four times it
    bool guardedParse;     // the guarded parse alone, on the text the direct reader declines
    // References cost more for each byte than plain letters, linearly.
    double shapeToPlain = maxShapeToPlain;
};

void PrintTo (const ReaderCase& c, std::ostream* out)
{
    *out << c.name;
}

const ReaderCase readerCases[] {
    { "settingsFileDistinctKeys", Reader::settingsFile, Shape::distinctKeys, 128 * 1024, false },
    { "settingsFileRepeatedKeys", Reader::settingsFile, Shape::repeatedKeys, 128 * 1024, false },
    { "presetFileSiblings", Reader::presetFile, Shape::siblings, 256 * 1024, false },
    { "stepLfoPresetSiblings", Reader::stepLfoPreset, Shape::siblings, 128 * 1024, false },
    { "stepLfoPresetChildrenOfOneName", Reader::stepLfoPreset, Shape::childrenOfOneName, 128 * 1024, false },
    { "snapshotPasteSiblings", Reader::snapshotPaste, Shape::siblings, 256 * 1024, false },
    { "snapshotPasteChildrenOfOneName", Reader::snapshotPaste, Shape::childrenOfOneName, 256 * 1024, false },
    { "guardedParseReferencesInText", Reader::hostBlock, Shape::referencesInText, 128 * 1024, true, 20.0 },
    { "guardedParseCdataTexts", Reader::hostBlock, Shape::cdataTexts, 128 * 1024, true },
    { "guardedParseInstructionsBetween", Reader::hostBlock, Shape::instructionsBetween, 128 * 1024, true },
    { "guardedParseInstructionsBeforeRoot", Reader::hostBlock, Shape::instructionsBeforeRoot, 128 * 1024, true },
    { "guardedParseNestingPastBound", Reader::hostBlock, Shape::nestingPastBound, 128 * 1024, true },
};

class EveryReader : public readershapes::SharedProcessorSuite<EveryReader, ReaderCase>
{
};

TEST_P (EveryReader, ReadsItsShapesInLinearTime)
{
    const auto& c = GetParam();
    auto& rig = shared->rig;
    const auto& generator = shared->generator;
    const std::string shapeText[] { generator.text (c.reader, c.shape, c.bytes), generator.text (c.reader, c.shape, 4 * c.bytes) };
    const std::string plainText[] { generator.plainText (c.reader, c.shape, c.bytes), generator.plainText (c.reader, c.shape, 4 * c.bytes) };

    // The shape taken or refused alike at both sizes, the plain text taken.
    std::optional<bool> shapeTaken;
    const auto check = [&] (bool larger, bool isShape, bool taken) {
        if (! isShape)
            EXPECT_TRUE (taken) << "the plain text, at the " << (larger ? "larger" : "smaller") << " size";
        else if (! shapeTaken.has_value())
            shapeTaken = taken;
        else
            EXPECT_EQ (taken, *shapeTaken) << "the shape at the " << (larger ? "larger" : "smaller") << " size";
    };

    Bounds bounds;
    bounds.shapeToPlain = c.shapeToPlain;
    if (c.guardedParse)
    {
        for (const auto& text : shapeText)
        {
            StateXmlReader::StateContent content;
            ASSERT_FALSE (StateXmlReader::readText (text, content)) << "the direct reader takes the shape";
        }
        const juce::String shape[] { stringOf (shapeText[0]), stringOf (shapeText[1]) };
        const juce::String plain[] { stringOf (plainText[0]), stringOf (plainText[1]) };
        expectLinear ([&] (bool larger, bool isShape) {
            bool taken = false;
            const auto seconds = secondsEach ([] {}, [&] { taken = StateXmlFormat::parseDocument (isShape ? shape[larger] : plain[larger]) != nullptr; });
            check (larger, isShape, taken);
            return seconds;
        }, bounds);
        return;
    }

    const readershapes::Input shape[] { rig.prepare (c.reader, shapeText[0]), rig.prepare (c.reader, shapeText[1]) };
    const readershapes::Input plain[] { rig.prepare (c.reader, plainText[0]), rig.prepare (c.reader, plainText[1]) };
    expectLinear ([&] (bool larger, bool isShape) {
        bool taken = false;
        const auto seconds = secondsEach ([&] { rig.resetProcessor(); }, [&] { taken = rig.read (isShape ? shape[larger] : plain[larger]); });
        check (larger, isShape, taken);
        return seconds;
    }, bounds);
}

INSTANTIATE_TEST_SUITE_P (Readers, EveryReader, ::testing::ValuesIn (readerCases),
                          [] (const ::testing::TestParamInfo<ReaderCase>& c) { return std::string (c.param.name); });

// The standalone's settings with many keys, as long as its check allows and
// alike but for their last digits (the costliest for a key compared from the
// front), against as many bytes in eight keys. Its check bounds the markup,
// so the keys are 200 and 800: what the framework then reads (its own
// quadratic property set) is bounded by it, and is not timed here.
TEST (ReaderLinear, TheStandalonesSettingsOfManyKeysAreChecked)
{
    const auto fileOf = [] (const std::vector<std::pair<std::string, std::string>>& keys) {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n";
        for (const auto& [key, value] : keys)
            text += "  <VALUE name=\"" + key + "\" val=\"" + value + "\"/>\r\n";
        return text + "</PROPERTIES>\r\n";
    };
    const auto shapeOf = [&] (size_t count) {
        std::vector<std::pair<std::string, std::string>> keys;
        for (size_t k = 0; k < count; ++k)
        {
            auto number = std::to_string (k);
            keys.push_back ({ std::string ((size_t) StandaloneSettingsCheck::maxKeyBytes - 8 - number.size(), 'k') + number,
                              std::string (300, 'v') });
        }
        return fileOf (keys);
    };
    const auto plainOf = [&] (size_t bytes) {
        std::vector<std::pair<std::string, std::string>> keys;
        for (int k = 0; k < 8; ++k)
            keys.push_back ({ "p" + std::to_string (k), {} });
        const auto room = bytes - fileOf (keys).size();
        for (size_t k = 0; k < keys.size(); ++k)
            keys[k].second = std::string (room / keys.size() + (k < room % keys.size() ? 1 : 0), 'v');
        return fileOf (keys);
    };

    const size_t count = 200;
    const std::string shapeText[] { shapeOf (count), shapeOf (4 * count) };
    const juce::MemoryBlock shape[] { { shapeText[0].data(), shapeText[0].size() }, { shapeText[1].data(), shapeText[1].size() } };
    const std::string plainText[] { plainOf (shapeText[0].size()), plainOf (shapeText[1].size()) };
    const juce::MemoryBlock plain[] { { plainText[0].data(), plainText[0].size() }, { plainText[1].data(), plainText[1].size() } };
    ASSERT_EQ (shape[1].getSize(), plain[1].getSize());

    expectLinear ([&] (bool larger, bool isShape) {
        auto verdict = StandaloneSettingsCheck::Verdict::refused;
        const auto seconds = secondsEach ([] {}, [&] { verdict = StandaloneSettingsCheck::check (isShape ? shape[larger] : plain[larger]); });
        EXPECT_EQ (verdict, StandaloneSettingsCheck::Verdict::accepted);
        return seconds;
    });
}
} // namespace
