// The readers of text from outside hold their time linear in its size: each
// is given a shape of text that once cost it the square of its size, or names
// that all fall in one bucket of the standard hash, at a size where such a
// reading takes minutes and a linear one a few seconds. The CTest timeout of
// these tests (tests/linear/CMakeLists.txt) lies between the two; nothing
// here reads a clock. What each reading gives at any size is the shape
// tests' (tests/test_persistence_reader_shapes.cpp); its time against a
// plain text is the reader-shape benchmark's.
#include "tests/support/PersistenceSupport.h"
#include "tests/support/ReaderShapes.h"
#include "processor/PluginSettingState.h"
#include "processor/StateXmlReader.h"

#include <unordered_set>

namespace
{
// Blank CDATA sections (a carriage return alone in some) between many
// elements, which the guarded parse drops: each was dropped with a walk from
// the list's start. Blank text the framework's parser drops itself.
TEST (ReaderLinear, BlankCdataBetweenManyElementsIsDropped)
{
    const size_t elements = 300000;
    std::string text = "<a>";
    for (size_t k = 0; k < elements; ++k)
        text.append ("<e/>").append (k % 2 == 0 ? "<![CDATA[ ]]>" : "<![CDATA[\r]]>");
    text += "</a>";

    const auto root = StateXmlFormat::parseDocument (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ ((size_t) root->getNumChildElements(), elements);
}

// As many names as a text may have, all in one bucket of the standard
// library's hash, then the one a lookup finds last there, repeated to fill a
// state's bound, then one name more. The readers that count a text's names
// refuse it only once they have counted the rest, and build nothing before:
// the counting is nearly all their work. Each repeat walked the bucket:
// fifteen to thirty times what it takes now, in the sanitizers' build too.
std::string namesOfOneBucket()
{
    const std::string root = "QELTrivexv2";
    auto names = readershapes::detail::collidingNames (StateXmlFormat::maxDistinctNames - 1).names;
    names.resize (StateXmlFormat::maxDistinctNames - 1);

    // The table as the readers filled it, in the text's order.
    std::unordered_set<std::string_view> table;
    table.insert (root);
    for (const auto& name : names)
        table.insert (name);
    const auto bucket = table.bucket (names.front());
    std::string_view last;
    for (auto name = table.begin (bucket); name != table.end (bucket); ++name)
        last = *name;

    const std::string repeat = "<" + std::string (last) + "/>";
    const std::string end = "<oneNameTooMany/></" + root + ">";
    std::string text = "<" + root + ">";
    for (const auto& name : names)
        text.append ("<").append (name).append ("/>");
    while (text.size() + repeat.size() + end.size() <= (size_t) QelPresetFiles::maxStateTextBytes)
        text += repeat;
    text += end;
    return text;
}

TEST (ReaderLinear, NamesOfOneBucketAreCountedByTheDirectStateReader)
{
    StateXmlReader::StateContent content;
    EXPECT_FALSE (StateXmlReader::readText (namesOfOneBucket(), content));
}

TEST (ReaderLinear, NamesOfOneBucketAreCountedByTheGuardedParse)
{
    const auto text = namesOfOneBucket();
    EXPECT_EQ (StateXmlFormat::parseDocument (juce::String::fromUTF8 (text.data(), (int) text.size())), nullptr);
}

// A tree of many children written as XML, as a snapshot tree, a step-LFO
// panel's or a settings file's keys are: each child's append walked the list.
TEST (ReaderLinear, ATreeOfManyChildrenIsWrittenAsXml)
{
    const int children = 500000;
    juce::ValueTree tree ("tree");
    const juce::Identifier child ("c");
    for (int k = 0; k < children; ++k)
        tree.appendChild (juce::ValueTree (child), nullptr);
    const auto xml = StateXmlFormat::treeToXml (tree);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), children);
}

// A settings folder of a megabyte of "/./", which the framework tidies with a
// walk along the rest for each: it names no file, at every preset menu.
TEST (ReaderLinear, AMegabytePathInTheSettingsNamesNoFile)
{
    const ScopedSettingsFolders folders;
    const auto path = "/tmp" + juce::String::repeatedString ("/.", 500000);
    juce::XmlElement root ("PROPERTIES");
    auto* value = root.createNewChildElement ("VALUE");
    value->setAttribute ("name", "presetLocation");
    value->setAttribute ("val", path);
    ASSERT_TRUE (folders.settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (root.writeTo (folders.settingsFile()));

    // As the preset menu takes the folder, and a path from a state.
    PluginSettingState state;
    state.loadGlobalSettings();
    EXPECT_EQ (PluginSettingState::fileFromText (state.settings.presetFolder()), folders.presetFolder());
    EXPECT_EQ (PluginSettingState::fileFromText (path), juce::File());
}

// A device setup whose channel mask has millions of digits, which the
// framework reads by shifting the whole number once per digit at each start.
TEST (ReaderLinear, AChannelMaskOfMillionsOfDigitsIsRefused)
{
    const ScopedSettingsFolders folders;
    Qeltrivexv2AudioProcessor processor;
    readershapes::Rig rig (processor, folders.root);
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"audioSetup\">"
                             "<DEVICESETUP audioDeviceInChans=\"" + std::string (2500000, '1') + "\"/></VALUE></PROPERTIES>";
    EXPECT_FALSE (rig.read (rig.prepare (readershapes::Reader::standaloneSettings, text)));
}
} // namespace
