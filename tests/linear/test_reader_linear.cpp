// The readers of text from outside hold their work linear in its size. Each
// is given a shape of text that once cost it the square of its size (or
// names that all fall in one bucket of the standard hash) and a plain text
// of the same size, which the same reader reads in linear time, each at
// three sizes a ratio apart. Each reading is measured as the instructions it
// executes, counted by callgrind (linear_main.cpp runs the program under
// it): a count is the same on any machine, under any load, in any cache
// state, where a reading's time followed whatever else ran on the core, and
// it weighs a copy by its bytes, where a copy's time hid in the reader's
// own. So each text is read once at each size, and the bounds are tight:
// the shape against its plain text at each size, and each text's growth,
// taken between the differences of its counts so that what a reader costs
// whatever the size drops out, against the ratio (and the shape's against
// the plain text's). A linear reading grows as the ratio, a quadratic one as
// its square: the growth shows a quadratic whose step is cheap, and a reader
// quadratic for every text, such as one that copies the rest of the text at
// each element. Where a bound is the mend, what the shape gives is checked
// too. What each reading gives at any size is the shape tests'
// (tests/test_persistence_reader_shapes.cpp); its time at the bound against
// a plain text is the reader-shape benchmark's.
#include "tests/support/PersistenceSupport.h"
#include "tests/support/ReaderShapes.h"
#include "processor/PluginSettingState.h"
#include "processor/RefusedStateFiles.h"
#include "processor/StateXmlReader.h"

#include "InstructionCount.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_set>

namespace
{
using linearcount::instructions;

// The frames of the reader shapes' texts, which a processor gives (its
// state, its snapshot, its settings file), are made natively before valgrind
// starts the tests (linear_main.cpp): under it the processor alone would
// take seconds in each test's process.
const char* const framesFile = "frames";

bool runsReadersOfFrames (int argc, char** argv)
{
    const std::string_view option = "--gtest_filter=";
    for (int k = 1; k < argc; ++k)
    {
        const std::string_view argument (argv[k]);
        if (argument.substr (0, option.size()) != option)
            continue;
        const auto filter = argument.substr (option.size());
        return filter.find ("DirectStateReader") != std::string_view::npos || filter.find ("EveryReader") != std::string_view::npos
               || filter.find_first_of ("*?") != std::string_view::npos;
    }
    return true;
}

std::optional<readershapes::Generator> framesMadeBeforehand()
{
    const auto folder = linearcount::countsFolder();
    juce::MemoryBlock bytes;
    if (folder.empty() || ! juce::File (folder).getChildFile (framesFile).loadFileAsData (bytes))
        return {};
    auto generator = readershapes::Generator::fromFrameBytes (bytes);
    if (! generator)
        std::printf ("the frames made beforehand do not read: they are made here\n");
    return generator;
}

// The generator of the texts, and a processor only for the readers that
// restore into one (a Rig reads through one).
template <typename Param>
class TextsSuite : public ::testing::TestWithParam<Param>
{
public:
    static void SetUpTestSuite() { shared = new Shared(); }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

protected:
    struct Shared
    {
        ScopedSettingsFolders folders;
        std::unique_ptr<Qeltrivexv2AudioProcessor> processor;
        std::optional<readershapes::Generator> generator = framesMadeBeforehand();
        std::unique_ptr<readershapes::Rig> rigOnProcessor;

        Shared()
        {
            if (! generator)
                generator.emplace (processorMade());
        }

        Qeltrivexv2AudioProcessor& processorMade()
        {
            if (processor == nullptr)
                processor = std::make_unique<Qeltrivexv2AudioProcessor>();
            return *processor;
        }

        readershapes::Rig& rig()
        {
            if (rigOnProcessor == nullptr)
                rigOnProcessor = std::make_unique<readershapes::Rig> (processorMade(), folders.root);
            return *rigOnProcessor;
        }
    };
    static inline Shared* shared = nullptr;
};

// Bounds, from the counts of runs in the Debug and Release trees, which
// repeat but for the keep's (below) and a few instructions in the settings
// file's: the shape at most 2.09 times its plain text, a text's growth at
// most 1.07 times the sizes' ratio, and the shape's growth at most 1.06
// times the plain text's. Each bound leaves a margin of 5 to 20 percent over
// these, and a copy of the rest of the text (or of the list) at each element
// passes none of them in any reader here, but for the shapes of references,
// whose few elements are long, and the standalone check's list of keys (see
// there); for each child of a tree written as XML it runs into the timeout.
constexpr double maxShapeToPlain = 2.5;
constexpr double maxGrowthOverSize = 1.15;   // times the sizes' ratio

// The sizes a check reads: `least`, `ratio` times it and `ratio` times that.
// The growth of a count is taken between the differences of the counts, the
// larger size's over the smaller's against the smaller's over the least's:
// what the reader costs whatever the size (a processor's restore, a tree's
// making) drops out of it, and a linear reading grows as the ratio, a
// quadratic one as its square. Chosen so that a copy of the rest of the text
// for each element (or item) shows in the growth in the Debug tree, where
// the reader's own work for each element is costliest against it.
struct Sizes
{
    size_t least, ratio = 4;
};

struct Bounds
{
    // The shape against its plain text at each size: looser where the reader
    // does more for each byte of the shape than of the plain text.
    double shapeToPlain = maxShapeToPlain;
    // Each text's growth against the sizes' ratio.
    double growthOverSize = maxGrowthOverSize;
    // The shape's growth against the plain text's.
    double growthAgainstPlain = 1.12;
};

// `make (size)` gives what reads the shape or the plain text of that size,
// `reading (shape)`, once, and returns the instructions it took, its
// preparation left out. The shape is held to its plain text at each size,
// and each text's growth to the bound: a quadratic whose step is cheap shows
// most at the larger sizes, and a reader quadratic for every text grows the
// shape and the plain text alike. Both texts are read once at the least
// size before anything is counted: what the first reading of a kind does
// once (a table made, a pool filled) would count as growth.
template <typename Make>
void expectLinear (const Sizes& sizes, Make&& make, const Bounds& bounds = {})
{
    uint64_t counts[3][2] {}; // [size][shape]
    const size_t sizeOf[3] { sizes.least, sizes.ratio * sizes.least, sizes.ratio * sizes.ratio * sizes.least };
    for (const int size : { 0, 1, 2 })
    {
        auto reading = make (sizeOf[size]);
        if (size == 0)
        {
            const linearcount::Uncounted warmUp;
            reading (true);
            reading (false);
        }
        for (const bool shape : { true, false })
            counts[size][shape] = reading (shape);
    }

    // The growth between the differences. A shape refused at its first items
    // costs about the same at every size: a tenth of the plain text's
    // difference at the smaller step is added to both of its differences, so
    // a few instructions more or less there say nothing.
    const auto at = [&] (int size, bool shape) { return (double) counts[size][shape]; };
    const auto plainStep = at (1, false) - at (0, false);
    const auto growth = [&] (bool shape) {
        const auto steady = shape ? plainStep / 10.0 : 0.0;
        const auto smaller = at (1, shape) - at (0, shape) + steady, larger = at (2, shape) - at (1, shape) + steady;
        return smaller > 0.0 ? larger / smaller : std::numeric_limits<double>::infinity();
    };
    const auto plainAt = [&] (int size) { return at (size, false); };
    const auto shapeGrowth = growth (true), plainGrowth = growth (false);
    const double growthBound = bounds.growthOverSize * (double) sizes.ratio;

    struct Figure
    {
        const char* what;
        double value, bound;
    };
    const Figure figures[] {
        { "the shape against its plain text at the least size", (double) counts[0][1] / plainAt (0), bounds.shapeToPlain },
        { "the shape against its plain text at the middle size", (double) counts[1][1] / plainAt (1), bounds.shapeToPlain },
        { "the shape against its plain text at the largest size", (double) counts[2][1] / plainAt (2), bounds.shapeToPlain },
        { "the shape's growth", shapeGrowth, growthBound },
        { "the plain text's growth", plainGrowth, growthBound },
        { "the shape's growth against the plain text's", shapeGrowth / plainGrowth, bounds.growthAgainstPlain }
    };

    std::printf ("sizes %zu, %zu and %zu: shape %llu, %llu and %llu instructions, plain %llu, %llu and %llu: %.3f, %.3f and %.3f times the "
                 "plain text, grown %.3f and %.3f times (%.3f)\n",
                 sizeOf[0], sizeOf[1], sizeOf[2], (unsigned long long) counts[0][1], (unsigned long long) counts[1][1],
                 (unsigned long long) counts[2][1], (unsigned long long) counts[0][0], (unsigned long long) counts[1][0],
                 (unsigned long long) counts[2][0], figures[0].value, figures[1].value, figures[2].value, figures[3].value, figures[4].value,
                 figures[5].value);
    ASSERT_GT (counts[0][0], 0u) << "no instructions counted";
    for (const auto& figure : figures)
        EXPECT_LT (figure.value, figure.bound) << figure.what << " (sizes " << sizeOf[0] << ", " << sizeOf[1] << " and " << sizeOf[2]
                                               << "); the shape took " << counts[0][1] << ", " << counts[1][1] << " and " << counts[2][1]
                                               << " instructions, the plain text " << counts[0][0] << ", " << counts[1][0] << " and "
                                               << counts[2][0];
}

// The shape taken or refused alike at every size, the plain text taken.
struct Outcomes
{
    std::optional<bool> shapeTaken;

    void expect (size_t size, bool isShape, bool taken)
    {
        if (! isShape)
            EXPECT_TRUE (taken) << "the plain text of " << size;
        else if (! shapeTaken.has_value())
            shapeTaken = taken;
        else
            EXPECT_EQ (taken, *shapeTaken) << "the shape of " << size;
    }
};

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
    // Counts of sections.
    expectLinear (Sizes { 250 }, [] (size_t count) {
        return [text = std::make_shared<const BlankCdata> (count)] (bool shape) {
            std::unique_ptr<juce::XmlElement> root;
            const auto counted = instructions ([&] { root = StateXmlFormat::parseDocument (shape ? text->shape : text->plain); });
            EXPECT_TRUE (root != nullptr && (size_t) root->getNumChildElements() == (shape ? 2 : 3) * text->elements);
            return counted;
        };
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
// does not change, so a few tens of kilobytes show it as well as a state's
// 16 MiB.
struct NamesOfOneBucket
{
    std::string shape, plain;

    explicit NamesOfOneBucket (size_t bytes)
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

        shape = textOfNames (names, last, bytes);
        plain = textOfNames (ordinary, ordinary.back(), bytes);
        EXPECT_EQ (shape.size(), plain.size());
    }
};

const Sizes namesOfOneBucketSizes { 32 * 1024, 2 };

TEST (ReaderLinear, NamesOfOneBucketAreCountedByTheDirectStateReader)
{
    expectLinear (namesOfOneBucketSizes, [] (size_t bytes) {
        return [texts = std::make_shared<const NamesOfOneBucket> (bytes)] (bool shape) {
            StateXmlReader::StateContent content;
            bool taken = true;
            const auto counted = instructions ([&] { taken = StateXmlReader::readText (shape ? texts->shape : texts->plain, content); });
            EXPECT_FALSE (taken);
            return counted;
        };
    });
}

// Every shape of state text the reader-shape tests make, read by the direct
// state reader that every host's restore goes through (a shape it declines
// goes on to the guarded parse, counted below for its once-quadratic
// shapes). Its shapes cost it from a hundredth to one and a half times
// their plain texts, linearly, but references in attributes (up to 7.4
// times), which cost more for each byte than letters. Each shape's bytes beside the state's frame start at 2 KiB: the
// frame is read at every size and drops out of the growth, and a copy of the
// rest of the text at each element grows every shape and plain text past
// the bound, but those of references, whose few elements are long: a copy
// for each of them is linear work there.
class DirectStateReader : public TextsSuite<readershapes::Shape>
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
    const auto& generator = *shared->generator;
    // Bytes of the shape beside the state's frame; a value holding
    // references is as long as one may be, and fits at 32 KiB.
    const Sizes sizes { shape == readershapes::Shape::referencesInAttributes ? (size_t) 32 * 1024 : (size_t) 2 * 1024 };
    const auto frame = generator.frameBytes (reader);

    Outcomes outcomes;
    Bounds bounds;
    // A reference costs more than a letter: at most 7.4 times the plain text.
    if (shape == readershapes::Shape::referencesInAttributes)
        bounds.shapeToPlain = 9.0;
    expectLinear (
        sizes,
        [&] (size_t shapeBytes) {
            const auto bytes = frame + shapeBytes;
            return [&, bytes, shapeText = generator.text (reader, shape, bytes), plainText = generator.plainText (reader, shape, bytes)] (bool isShape) {
                bool taken = false;
                StateXmlReader::StateContent content;
                const auto counted = instructions ([&] { taken = StateXmlReader::readText (isShape ? shapeText : plainText, content); });
                outcomes.expect (bytes, isShape, taken);
                return counted;
            };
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
    expectLinear (namesOfOneBucketSizes, [] (size_t bytes) {
        const NamesOfOneBucket texts (bytes);
        return [shape = stringOf (texts.shape), plain = stringOf (texts.plain)] (bool isShape) {
            std::unique_ptr<juce::XmlElement> root;
            const auto counted = instructions ([&] { root = StateXmlFormat::parseDocument (isShape ? shape : plain); });
            EXPECT_EQ (root, nullptr);
            return counted;
        };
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
    // The most: as many as a state's text holds, about.
    expectLinear (Sizes { 2500 }, [] (size_t count) {
        return [tree = std::make_shared<const ManyChildren> ((int) count)] (bool shape) {
            std::unique_ptr<juce::XmlElement> xml;
            const auto counted = instructions ([&] { xml = StateXmlFormat::treeToXml (shape ? tree->shape : tree->plain); });
            EXPECT_TRUE (xml != nullptr && xml->getNumChildElements() == (shape ? tree->elements : tree->elements / ManyChildren::group));
            return counted;
        };
    });
}

// A settings folder of "/./" well past PATH_MAX, which the framework tidies
// with a walk along the rest for each: it names no file, at every preset
// menu, nor does such a path from a state. Taken as a file, it cost 60 to
// 370 times a plain path as long at 8,000 names; refused, it costs nothing
// for its length, so what it gives is checked, not its time (the settings
// file's reading is counted among the readers below).
TEST (ReaderLinear, ALongPathInTheSettingsNamesNoFile)
{
    const ScopedSettingsFolders folders;
    ASSERT_TRUE (folders.settingsFile().getParentDirectory().createDirectory());

    const auto path = "/tmp" + juce::String::repeatedString ("/.", 32000);
    juce::XmlElement root ("PROPERTIES");
    auto* value = root.createNewChildElement ("VALUE");
    value->setAttribute ("name", "presetLocation");
    value->setAttribute ("val", path);
    ASSERT_TRUE (root.writeTo (folders.settingsFile()));

    // As the preset menu takes the folder, and a path from a state.
    PluginSettingState state;
    state.loadGlobalSettings();
    EXPECT_EQ (PluginSettingState::fileFromText (state.settings.presetFolder()), folders.presetFolder());
    EXPECT_EQ (PluginSettingState::fileFromText (path), juce::File());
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

    // Digits, the least past the check's bound on them.
    static_assert (StandaloneSettingsCheck::maxChannelMaskDigits < 5000);
    expectLinear (Sizes { 5000 }, [&] (size_t digits) {
        const auto shapeText = shapeOf (digits), plainText = plainOf (digits);
        EXPECT_EQ (shapeText.size(), plainText.size());
        const auto standalone = readershapes::Reader::standaloneSettings;
        return [&rig, shape = rig.prepare (standalone, shapeText), plain = rig.prepare (standalone, plainText)] (bool isShape) {
            bool took = false;
            const auto counted = instructions ([&] { took = rig.read (isShape ? shape : plain); });
            EXPECT_EQ (took, ! isShape);
            return counted;
        };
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
// one does. Each reading is of a folder made anew; the making is not counted.
TEST (ReaderLinear, AKeepIntoAFolderOfManyKeptFilesPrunesIt)
{
    ScopedSettingsFolders folders;
    const auto root = folders.root.getChildFile ("kept");
    const std::vector<char> state (100, 's');
    const auto earlier = juce::Time (2026, 11, 15, 10, 0, 0, 0, true), when = juce::Time (2026, 11, 16, 10, 0, 0, 0, true);
    int made = 0;

    // Files: the least past the folder's bound, which every keep prunes to.
    static_assert (RefusedStateFiles::maxKeptFiles < 300);
    // The folder's listing comes in the file system's order, which differs
    // from folder to folder: the plain folder's growth went from 3.08 to 3.32
    // over runs. A walk of the list for each file grows more than 8 times.
    Bounds keepBounds;
    keepBounds.growthOverSize = 1.3;
    expectLinear (Sizes { 300, 3 }, [&] (size_t count) {
        return [&, count] (bool shape) {
            const auto folder = root.getChildFile (juce::String (made++));
            EXPECT_TRUE (folder.createDirectory());

            // The plain folder's load begins before its files come.
            RefusedStateFiles::forgetWhatThisProcessKept();
            if (! shape)
            {
                EXPECT_TRUE (RefusedStateFiles::keep (folder, state.data(), state.size(), when).wasKept());
            }

            for (size_t k = 0; k < count; ++k)
            {
                const auto name = "state " + (earlier + juce::RelativeTime::seconds ((double) k)).formatted ("%Y-%m-%d %H-%M-%S") + ".bin";
                const int fd = ::open (folder.getChildFile (name).getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                EXPECT_GE (fd, 0);
                ::close (fd);
            }

            RefusedStateFiles::Kept kept;
            const auto counted = instructions ([&] { kept = RefusedStateFiles::keep (folder, state.data(), state.size(), when); });
            EXPECT_TRUE (kept.wasKept()) << kept.failure;
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), RefusedStateFiles::maxKeptFiles);
            folder.deleteRecursively();
            return counted;
        };
    }, keepBounds);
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
// elements, in bytes beside the frame the reader takes them in (a state, a
// snapshot, a step-LFO preset, a settings file).
struct ReaderCase
{
    const char* name;
    Reader reader;
    Shape shape;
    size_t bytes;          // the smaller size (see Sizes)
    size_t ratio;          // the larger size against the smaller
    bool guardedParse;     // the guarded parse alone, on the text the direct reader declines
    // References cost more for each byte than plain letters, linearly.
    double shapeToPlain = maxShapeToPlain;
};

void PrintTo (const ReaderCase& c, std::ostream* out)
{
    *out << c.name;
}

const ReaderCase readerCases[] {
    { "settingsFileDistinctKeys", Reader::settingsFile, Shape::distinctKeys, 2 * 1024, 4, false },
    { "settingsFileRepeatedKeys", Reader::settingsFile, Shape::repeatedKeys, 2 * 1024, 4, false },
    { "presetFileSiblings", Reader::presetFile, Shape::siblings, 2 * 1024, 4, false },
    { "stepLfoPresetSiblings", Reader::stepLfoPreset, Shape::siblings, 2 * 1024, 4, false },
    { "stepLfoPresetChildrenOfOneName", Reader::stepLfoPreset, Shape::childrenOfOneName, 2 * 1024, 4, false },
    { "snapshotPasteSiblings", Reader::snapshotPaste, Shape::siblings, 2 * 1024, 4, false },
    { "snapshotPasteChildrenOfOneName", Reader::snapshotPaste, Shape::childrenOfOneName, 2 * 1024, 4, false },
    { "guardedParseReferencesInText", Reader::hostBlock, Shape::referencesInText, 4 * 1024, 4, true, 3.0 },
    { "guardedParseCdataTexts", Reader::hostBlock, Shape::cdataTexts, 4 * 1024, 4, true },
    { "guardedParseInstructionsBetween", Reader::hostBlock, Shape::instructionsBetween, 4 * 1024, 4, true },
    { "guardedParseInstructionsBeforeRoot", Reader::hostBlock, Shape::instructionsBeforeRoot, 4 * 1024, 4, true },
    { "guardedParseNestingPastBound", Reader::hostBlock, Shape::nestingPastBound, 4 * 1024, 4, true },
};

class EveryReader : public TextsSuite<ReaderCase>
{
};

TEST_P (EveryReader, ReadsItsShapesInLinearTime)
{
    const auto& c = GetParam();
    const auto& generator = *shared->generator;
    // Bytes of the shape beside the frame the reader takes it in.
    const Sizes sizes { c.bytes, c.ratio };
    const auto frame = generator.frameBytes (c.reader);
    ASSERT_LE (frame + sizes.ratio * sizes.ratio * sizes.least, readershapes::boundBytes (c.reader));
    Outcomes outcomes;
    Bounds bounds;
    bounds.shapeToPlain = c.shapeToPlain;

    if (c.guardedParse)
    {
        expectLinear (sizes, [&] (size_t shapeBytes) {
            const auto bytes = frame + shapeBytes;
            const auto shapeText = generator.text (c.reader, c.shape, bytes);
            StateXmlReader::StateContent content;
            EXPECT_FALSE (StateXmlReader::readText (shapeText, content)) << "the direct reader takes the shape of " << bytes;
            return [&, bytes, shape = stringOf (shapeText), plain = stringOf (generator.plainText (c.reader, c.shape, bytes))] (bool isShape) {
                bool taken = false;
                const auto counted = instructions ([&] { taken = StateXmlFormat::parseDocument (isShape ? shape : plain) != nullptr; });
                outcomes.expect (bytes, isShape, taken);
                return counted;
            };
        }, bounds);
        return;
    }

    auto& rig = shared->rig();
    expectLinear (sizes, [&] (size_t shapeBytes) {
        const auto bytes = frame + shapeBytes;
        return [&, bytes, shape = rig.prepare (c.reader, generator.text (c.reader, c.shape, bytes)),
                plain = rig.prepare (c.reader, generator.plainText (c.reader, c.shape, bytes))] (bool isShape) {
            rig.resetProcessor();
            bool taken = false;
            const auto counted = instructions ([&] { taken = rig.read (isShape ? shape : plain); });
            outcomes.expect (bytes, isShape, taken);
            return counted;
        };
    }, bounds);
}

INSTANTIATE_TEST_SUITE_P (Readers, EveryReader, ::testing::ValuesIn (readerCases),
                          [] (const ::testing::TestParamInfo<ReaderCase>& c) { return std::string (c.param.name); });

// The standalone's settings with many keys, as long as its check allows and
// alike but for their last digits (the costliest for a key compared from the
// front), against as many bytes in eight keys. Its check bounds the markup,
// so the keys are 200 and 800: what the framework then reads (its own
// quadratic property set) is bounded by it, and is not counted here.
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

    // Keys: 25, 100 and 400. A copy of the rest of the text for each key
    // fails here; a copy of the list of keys for each, bounded by the check's
    // 1,024 tags, is a hundredth of the work for the keys and passes in the
    // Release tree: the settings file's readers, which list the keys the same
    // way, fail it.
    expectLinear (Sizes { 25 }, [&] (size_t count) {
        const auto shapeText = shapeOf (count), plainText = plainOf (shapeText.size());
        EXPECT_EQ (shapeText.size(), plainText.size());
        return [shape = juce::MemoryBlock (shapeText.data(), shapeText.size()), plain = juce::MemoryBlock (plainText.data(), plainText.size())] (bool isShape) {
            auto verdict = StandaloneSettingsCheck::Verdict::accepted;
            const auto counted = instructions ([&] { verdict = StandaloneSettingsCheck::check (isShape ? shape : plain); });
            EXPECT_EQ (verdict, StandaloneSettingsCheck::Verdict::accepted);
            return counted;
        };
    });
}
} // namespace

bool linearcount::prepareNatively (const std::string& folder, int argc, char** argv)
{
    if (! runsReadersOfFrames (argc, argv))
        return true;
    const ScopedSettingsFolders folders;
    Qeltrivexv2AudioProcessor processor;
    const readershapes::Generator generator (processor);
    const auto bytes = generator.framesAsBytes();
    return juce::File (folder).getChildFile (framesFile).replaceWithData (bytes.getData(), bytes.getSize());
}
