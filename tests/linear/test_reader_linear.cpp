// The readers of text from outside hold their time linear in its size. Each
// is given a shape of text that once cost it the square of its size (or
// names that all fall in one bucket of the standard hash) and a plain text
// of the same size, which the same reader reads in linear time, each at a
// size and at four (eight, sixteen) times it. All four are read in turn a
// few times in this run, each reading tens of milliseconds, and the least
// processor time of each is taken. A linear reading of the shape costs
// about what the plain text does at the larger size, and each text's time
// grows about as the size, a quadratic one as its square: the growth shows
// a quadratic whose step is cheap (it hardly shows against the plain text
// at the smaller size) and a reader quadratic for every text (which slows
// the plain text alike), such as a copy of the rest of the text at each
// element. A slower machine, or another program on the same core, slows all
// alike, so the ratios hold anywhere; the CTest timeout
// (tests/linear/CMakeLists.txt) only ends a hang. Where a bound is the
// mend, what the shape gives is checked too.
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
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <type_traits>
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

// Bounds with a margin for any machine and load; what the readings gave is
// in the README. A linear reading grows about as the size, a quadratic one
// as its square; the shapes took at most 2.8 times their plain texts
// (references, which cost more for each byte, up to 11 times).
constexpr double maxShapeToPlain = 4.0;
constexpr double maxGrowthOverSize = 2.5;   // times the sizes' ratio

// One reading of the plain text at the smaller size takes at least this
// long: a reading of a few milliseconds tells growth from disturbance too
// poorly on a busy or a faster machine.
constexpr double leastReading = 0.03;

// A figure that rests on a shorter reading is not judged: a shape refused at
// its first items takes a fraction of a millisecond at any size, and what it
// gives is checked instead.
constexpr double leastJudged = 0.01;

// The least of this many readings of each text is taken, the one the machine
// disturbed least; a figure past its bound is read again, up to the most,
// before it is told.
constexpr int readingsEach = 3;
constexpr int mostReadingsEach = 6;

// The sizes a check reads: the smaller starts at `least` and doubles while a
// reading of the plain text there is shorter than leastReading and the
// larger, `ratio` times it, stays within `most` (the reader's bound, or the
// most the test makes). The
// least is chosen so that a copy of the rest of the text for each element
// (or item) shows in the growth in the Debug tree, where the reader's own
// work for each element is costliest against it: its cost for each element
// grows with the size, the reader's does not.
struct Sizes
{
    size_t least, most, ratio = 4;
};

struct Bounds
{
    // The shape against its plain text at either size: looser where the
    // reader does more for each byte of the shape than of the plain text.
    double shapeToPlain = maxShapeToPlain;
    // The shape's growth against the plain text's, whose reading the cache
    // and the fixed costs change alike: off where not needed.
    double growthAgainstPlain = std::numeric_limits<double>::infinity();
};

// `make (size)` gives what reads the shape or the plain text of that size,
// `reading (shape)`, once, and returns the seconds it took, its preparation
// left out. The texts are read in turn - the shape, then its plain text, at
// the smaller size, then at the larger - and the least of each is taken. The
// shape is held to its plain text at each size, and each text's growth to
// the bound: a quadratic whose step is cheap shows most at the larger size,
// and a reader quadratic for every text slows the shape and the plain text
// alike. A shape read in less than a tenth of its plain text was refused at
// its first items: it is taken as that tenth, its own time saying nothing.
template <typename Make>
void expectLinear (const Sizes& sizes, Make&& make, const Bounds& bounds = {})
{
    using Reading = std::invoke_result_t<Make&, size_t>;
    constexpr auto none = std::numeric_limits<double>::infinity();
    double least[2][2] { { none, none }, { none, none } }; // [larger][shape]

    // The smaller size, and a first reading of its plain text.
    size_t size = sizes.least;
    std::optional<Reading> readings[2];
    for (;;)
    {
        readings[0].reset();
        readings[0].emplace (make (size));
        least[0][0] = (*readings[0]) (false);
        if (least[0][0] >= leastReading || 2 * size * sizes.ratio > sizes.most)
            break;
        size *= 2;
    }
    readings[1].emplace (make (sizes.ratio * size));

    struct Figure
    {
        const char* what;
        double value, bound;
        bool judged = true;
    };
    const double growthBound = maxGrowthOverSize * (double) sizes.ratio;
    const auto figures = [&] {
        const auto shapeAt = [&] (int larger) { return std::isinf (least[larger][0]) ? least[larger][1] : std::max (least[larger][1], least[larger][0] / 10.0); };
        const auto times = [] (double a, double b) { return a == none || b == none ? 0.0 : a / b; };
        const auto timed = [] (std::initializer_list<double> seconds) {
            return std::all_of (seconds.begin(), seconds.end(), [] (double r) { return r >= leastJudged; });
        };
        const auto shapeGrowth = times (shapeAt (1), shapeAt (0)), plainGrowth = times (least[1][0], least[0][0]);
        return std::array { Figure { "the shape against its plain text at the smaller size", times (shapeAt (0), least[0][0]), bounds.shapeToPlain,
                                     timed ({ least[0][0] }) },
                            Figure { "the shape against its plain text at the larger size", times (shapeAt (1), least[1][0]), bounds.shapeToPlain,
                                     timed ({ least[1][0] }) },
                            Figure { "the shape's growth", shapeGrowth, growthBound, timed ({ shapeAt (0) }) },
                            Figure { "the plain text's growth", plainGrowth, growthBound, timed ({ least[0][0] }) },
                            Figure { "the shape's growth against the plain text's", plainGrowth > 0.0 ? shapeGrowth / plainGrowth : 0.0,
                                     bounds.growthAgainstPlain, timed ({ shapeAt (0), least[0][0] }) } };
    };
    const auto any = [&] (double times) {
        const auto all = figures();
        return std::any_of (all.begin(), all.end(), [&] (const Figure& f) { return f.judged && f.value >= times * f.bound; });
    };

    // A figure twice its bound is past any disturbance: the quadratic
    // reading, slow at the larger size, is not made (again).
    for (int k = 0; k < mostReadingsEach && (k < readingsEach || any (1.0)) && ! any (2.0); ++k)
        for (const int larger : { 0, 1 })
            for (const bool shape : { true, false })
                if (! any (2.0) && ! (k == 0 && larger == 0 && ! shape))
                    least[larger][shape] = std::min (least[larger][shape], (*readings[larger]) (shape));

    const auto all = figures();
    std::printf ("sizes %zu and %zu: shape %.4f then %.4f s, plain %.4f then %.4f s: %.2f then %.2f times the plain text, grown %.2f and %.2f times (%.2f)\n",
                 size, sizes.ratio * size, least[0][1], least[1][1], least[0][0], least[1][0], all[0].value, all[1].value, all[2].value,
                 all[3].value, all[4].value);
    for (const auto& figure : all)
        if (! figure.judged)
            std::printf ("not judged, on a reading under %.0f ms: %s\n", 1000.0 * leastJudged, figure.what);
    for (const auto& figure : all)
    {
        if (figure.judged)
        {
            EXPECT_LT (figure.value, figure.bound) << figure.what << " (sizes " << size << " and " << sizes.ratio * size << "); the shape took "
                                                   << least[0][1] << " s, then " << least[1][1] << " s, the plain text " << least[0][0]
                                                   << " s, then " << least[1][0] << " s";
        }
    }
}

// A file whose reader's bound keeps one reading to a few milliseconds is
// read as many times in a row in one reading as take leastReading at the
// smaller size, where this is first asked (`readOne` reads the plain file),
// and as many at the larger: copies of it, each read from memory the
// reading before did not touch, as one file would be.
struct FilesEach
{
    std::optional<int> count;

    template <typename ReadOne>
    int operator() (ReadOne&& readOne)
    {
        if (! count.has_value())
            count = (int) std::clamp (std::ceil (leastReading / std::max (threadSeconds (readOne), 1.0e-5)), 1.0, 64.0);
        return *count;
    }
};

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
    // Counts of sections, the most as many as the guarded parse's bound holds.
    const Sizes sizes { 32000, (size_t) QelPresetFiles::maxStateTextBytes / 52 };
    expectLinear (sizes, [] (size_t count) {
        return [text = std::make_shared<const BlankCdata> (count)] (bool shape) {
            std::unique_ptr<juce::XmlElement> root;
            const auto seconds = threadSeconds ([&] { root = StateXmlFormat::parseDocument (shape ? text->shape : text->plain); });
            EXPECT_TRUE (root != nullptr && (size_t) root->getNumChildElements() == (shape ? 2 : 3) * text->elements);
            return seconds;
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
// does not change, so half a megabyte shows it as well as a state's 16 MiB.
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

const Sizes namesOfOneBucketSizes { 512 * 1024, (size_t) QelPresetFiles::maxStateTextBytes };

TEST (ReaderLinear, NamesOfOneBucketAreCountedByTheDirectStateReader)
{
    expectLinear (namesOfOneBucketSizes, [] (size_t bytes) {
        return [texts = std::make_shared<const NamesOfOneBucket> (bytes)] (bool shape) {
            StateXmlReader::StateContent content;
            bool taken = true;
            const auto seconds = threadSeconds ([&] { taken = StateXmlReader::readText (shape ? texts->shape : texts->plain, content); });
            EXPECT_FALSE (taken);
            return seconds;
        };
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
// a cheap step taken for each item shows most there: those shapes start at
// half a megabyte, and their growth is held under 2.2 times their plain
// texts', for the cache and the fixed costs change both alike; a quadratic
// reading's growth stands up to four times its plain text's. The reader's
// own work for an element is small against a copy of the rest of a text of
// a quarter of a megabyte, so a copy for each element shows in the growth
// of every shape and plain text.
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
    const Sizes sizes { passedOver (shape) ? (size_t) 512 * 1024 : (size_t) 256 * 1024, readershapes::boundBytes (reader) };

    Outcomes outcomes;
    Bounds bounds;
    bounds.shapeToPlain = 20.0;
    if (passedOver (shape))
        bounds.growthAgainstPlain = 2.2;
    // A plain text the reader passes over cheaply can take a few
    // milliseconds even at the bound: there it is read in copies (see
    // FilesEach), as is its shape.
    FilesEach textsEach;
    expectLinear (
        sizes,
        [&] (size_t bytes) {
            const auto shapeText = generator.text (reader, shape, bytes), plainText = generator.plainText (reader, shape, bytes);
            StateXmlReader::StateContent first;
            const auto texts = 2 * bytes * sizes.ratio > sizes.most ? std::min (textsEach ([&] { StateXmlReader::readText (plainText, first); }), 8) : 1;
            return [&, bytes, shapeTexts = std::vector<std::string> ((size_t) texts, shapeText),
                    plainTexts = std::vector<std::string> ((size_t) texts, plainText)] (bool isShape) {
                std::vector<bool> taken (shapeTexts.size());
                std::vector<StateXmlReader::StateContent> contents (taken.size());
                const auto seconds = threadSeconds ([&] {
                    for (size_t k = 0; k < taken.size(); ++k)
                        taken[k] = StateXmlReader::readText (isShape ? shapeTexts[k] : plainTexts[k], contents[k]);
                });
                for (const bool t : taken)
                    outcomes.expect (bytes, isShape, t);
                return seconds;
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
            const auto seconds = threadSeconds ([&] { root = StateXmlFormat::parseDocument (isShape ? shape : plain); });
            EXPECT_EQ (root, nullptr);
            return seconds;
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
    expectLinear (Sizes { 40000, 1600000 }, [] (size_t count) {
        return [tree = std::make_shared<const ManyChildren> ((int) count)] (bool shape) {
            std::unique_ptr<juce::XmlElement> xml;
            const auto seconds = threadSeconds ([&] { xml = StateXmlFormat::treeToXml (shape ? tree->shape : tree->plain); });
            EXPECT_TRUE (xml != nullptr && xml->getNumChildElements() == (shape ? tree->elements : tree->elements / ManyChildren::group));
            return seconds;
        };
    });
}

// A settings folder of "/./" well past PATH_MAX, which the framework tidies
// with a walk along the rest for each: it names no file, at every preset
// menu, nor does such a path from a state. Taken as a file, it cost 60 to
// 370 times a plain path as long at 8,000 names; refused, it costs nothing
// for its length, so what it gives is checked, not its time (the settings
// file's reading is timed among the readers below).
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

    // Digits: the file keeps room for the largest state the framework may
    // write back in it, which leaves it about 2.8 MB of its own. The plain
    // file of 100,000 is read in a few milliseconds (see FilesEach).
    FilesEach filesEach;
    expectLinear (Sizes { 100000, 400000 }, [&] (size_t digits) {
        const auto shapeText = shapeOf (digits), plainText = plainOf (digits);
        EXPECT_EQ (shapeText.size(), plainText.size());
        const auto standalone = readershapes::Reader::standaloneSettings;
        const auto first = rig.prepare (standalone, plainText);
        const auto files = filesEach ([&] { rig.read (first); });
        std::vector<readershapes::Input> shape, plain;
        for (int file = 0; file < files; ++file)
        {
            shape.push_back (rig.prepare (standalone, shapeText));
            plain.push_back (rig.prepare (standalone, plainText));
        }
        return [&rig, shape = std::move (shape), plain = std::move (plain)] (bool isShape) {
            std::vector<bool> took (shape.size());
            const auto seconds = threadSeconds ([&] {
                for (size_t file = 0; file < took.size(); ++file)
                    took[file] = rig.read (isShape ? shape[file] : plain[file]);
            });
            for (const bool t : took)
                EXPECT_EQ (t, ! isShape);
            return seconds;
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
// one does. Each reading is of a folder made anew; the making is not timed.
TEST (ReaderLinear, AKeepIntoAFolderOfManyKeptFilesPrunesIt)
{
    ScopedSettingsFolders folders;
    const auto root = folders.root.getChildFile ("kept");
    const std::vector<char> state (100, 's');
    const auto earlier = juce::Time (2026, 11, 15, 10, 0, 0, 0, true), when = juce::Time (2026, 11, 16, 10, 0, 0, 0, true);
    int made = 0;

    Bounds bounds;
    bounds.growthAgainstPlain = 2.0;
    expectLinear (Sizes { 2000, 16000, 8 }, [&] (size_t count) {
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
            const auto seconds = threadSeconds ([&] { kept = RefusedStateFiles::keep (folder, state.data(), state.size(), when); });
            EXPECT_TRUE (kept.wasKept()) << kept.failure;
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), RefusedStateFiles::maxKeptFiles);
            folder.deleteRecursively();
            return seconds;
        };
    }, bounds);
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
// elements, at a size and at four times it, or more where the reader's own
// work for each element is dear: a copy of the rest of the text for each
// element, put into the preset archive's reader, grew a reading 4 MiB
// against 256 KiB 80 to 141 times in the Debug tree (1 MiB against 256 KiB,
// 8.7 to 9.9 times: under the bound), and into the snapshot paste's 2 MiB
// against 256 KiB 32 to 64 times. The step-LFO preset's bound, 1 MiB, is
// read against a quarter of it: the same copy grew it 12 to 14 times in the
// Release tree, but in the Debug tree it costs only 1.5 times the reader's
// own work there, and grew it 6.5 to 7.8 times. A reading that found each
// key by a search from the front, or counted the '&' before each reference
// from the text's start, took 16 s or more at sizes a linear one reads in a
// tenth.
struct ReaderCase
{
    const char* name;
    Reader reader;
    Shape shape;
    size_t bytes;          // the least smaller size (see Sizes)
    size_t ratio;          // the larger size against the smaller
    bool guardedParse;     // the guarded parse alone, on the text the direct reader declines
    // A file of a quarter of its bound is read in a few milliseconds: read
    // again in one reading (see FilesEach).
    bool shortFile = false;
    // References cost more for each byte than plain letters, linearly.
    double shapeToPlain = maxShapeToPlain;
};

void PrintTo (const ReaderCase& c, std::ostream* out)
{
    *out << c.name;
}

const ReaderCase readerCases[] {
    { "settingsFileDistinctKeys", Reader::settingsFile, Shape::distinctKeys, 256 * 1024, 4, false, true },
    { "settingsFileRepeatedKeys", Reader::settingsFile, Shape::repeatedKeys, 256 * 1024, 4, false, true },
    { "presetFileSiblings", Reader::presetFile, Shape::siblings, 256 * 1024, 16, false },
    { "stepLfoPresetSiblings", Reader::stepLfoPreset, Shape::siblings, 256 * 1024, 4, false, true },
    { "stepLfoPresetChildrenOfOneName", Reader::stepLfoPreset, Shape::childrenOfOneName, 256 * 1024, 4, false, true },
    { "snapshotPasteSiblings", Reader::snapshotPaste, Shape::siblings, 256 * 1024, 8, false },
    { "snapshotPasteChildrenOfOneName", Reader::snapshotPaste, Shape::childrenOfOneName, 256 * 1024, 8, false },
    { "guardedParseReferencesInText", Reader::hostBlock, Shape::referencesInText, 128 * 1024, 4, true, false, 20.0 },
    { "guardedParseCdataTexts", Reader::hostBlock, Shape::cdataTexts, 128 * 1024, 4, true },
    { "guardedParseInstructionsBetween", Reader::hostBlock, Shape::instructionsBetween, 128 * 1024, 4, true },
    { "guardedParseInstructionsBeforeRoot", Reader::hostBlock, Shape::instructionsBeforeRoot, 128 * 1024, 4, true },
    { "guardedParseNestingPastBound", Reader::hostBlock, Shape::nestingPastBound, 128 * 1024, 4, true },
};

class EveryReader : public readershapes::SharedProcessorSuite<EveryReader, ReaderCase>
{
};

TEST_P (EveryReader, ReadsItsShapesInLinearTime)
{
    const auto& c = GetParam();
    auto& rig = shared->rig;
    const auto& generator = shared->generator;
    const Sizes sizes { c.bytes, readershapes::boundBytes (c.reader), c.ratio };
    Outcomes outcomes;
    Bounds bounds;
    bounds.shapeToPlain = c.shapeToPlain;

    if (c.guardedParse)
    {
        expectLinear (sizes, [&] (size_t bytes) {
            const auto shapeText = generator.text (c.reader, c.shape, bytes);
            StateXmlReader::StateContent content;
            EXPECT_FALSE (StateXmlReader::readText (shapeText, content)) << "the direct reader takes the shape of " << bytes;
            return [&, bytes, shape = stringOf (shapeText), plain = stringOf (generator.plainText (c.reader, c.shape, bytes))] (bool isShape) {
                bool taken = false;
                const auto seconds = threadSeconds ([&] { taken = StateXmlFormat::parseDocument (isShape ? shape : plain) != nullptr; });
                outcomes.expect (bytes, isShape, taken);
                return seconds;
            };
        }, bounds);
        return;
    }

    FilesEach filesEach;
    expectLinear (sizes, [&] (size_t bytes) {
        const auto shapeText = generator.text (c.reader, c.shape, bytes), plainText = generator.plainText (c.reader, c.shape, bytes);
        const auto first = rig.prepare (c.reader, plainText);
        const auto files = c.shortFile ? filesEach ([&] { rig.read (first); }) : 1;
        std::vector<readershapes::Input> shape, plain;
        for (int file = 0; file < files; ++file)
        {
            shape.push_back (rig.prepare (c.reader, shapeText));
            plain.push_back (rig.prepare (c.reader, plainText));
        }
        return [&, bytes, shape = std::move (shape), plain = std::move (plain)] (bool isShape) {
            rig.resetProcessor();
            std::vector<bool> taken (shape.size());
            const auto seconds = threadSeconds ([&] {
                for (size_t file = 0; file < taken.size(); ++file)
                    taken[file] = rig.read (isShape ? shape[file] : plain[file]);
            });
            for (const bool t : taken)
                outcomes.expect (bytes, isShape, t);
            return seconds;
        };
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

    // Keys: 200 and 800, no more (the least is the most over the ratio).
    // The file of 200 is checked in a few milliseconds (see FilesEach).
    FilesEach filesEach;
    expectLinear (Sizes { 200, 800 }, [&] (size_t count) {
        const auto shapeText = shapeOf (count), plainText = plainOf (shapeText.size());
        EXPECT_EQ (shapeText.size(), plainText.size());
        const auto files = filesEach ([&] { StandaloneSettingsCheck::check (juce::MemoryBlock (plainText.data(), plainText.size())); });
        std::vector<juce::MemoryBlock> shape, plain;
        for (int file = 0; file < files; ++file)
        {
            shape.emplace_back (shapeText.data(), shapeText.size());
            plain.emplace_back (plainText.data(), plainText.size());
        }
        return [shape = std::move (shape), plain = std::move (plain)] (bool isShape) {
            std::vector<StandaloneSettingsCheck::Verdict> verdicts (shape.size());
            const auto seconds = threadSeconds ([&] {
                for (size_t file = 0; file < verdicts.size(); ++file)
                    verdicts[file] = StandaloneSettingsCheck::check (isShape ? shape[file] : plain[file]);
            });
            for (const auto verdict : verdicts)
                EXPECT_EQ (verdict, StandaloneSettingsCheck::Verdict::accepted);
            return seconds;
        };
    });
}
} // namespace
