#pragma once

// Texts of many shapes for every reader of text from outside (host state,
// render-tool state file, preset archive, state and snapshot paste, step-LFO
// preset, settings file, the standalone's settings), at any size up to the
// reader's bound, and each reader's entry point as the plug-in calls it.
//
// Each shape sits inside a text the reader otherwise takes - the processor's
// own state, a settings file as a save writes it, a step-LFO preset as Copy
// writes it - which carries a marker, so a reading shows either the marker
// arriving (read as written) or nothing changing (refused). A shape's plain
// counterpart is a text of the same size and about as many elements, with
// plain attribute values and no CDATA, comment, instruction or reference.
//
// The shape tests (tests/test_persistence_reader_shapes.cpp) read them small
// for their outcome; the benchmark (bench/ReaderShapesBench.cpp) times them
// at the bound against their plain texts and against a quarter of the size.
#include "tests/fuzz/FrameworkPropertiesFile.h"
#include "gui/modulation/QelStepLfo_PresetMenuHandler.h"
#include "gui/settings/QelTrivexv2_Setting_PatternSnapPanel.h"
#include "gui/shell/QelPresetFiles.h"
#include "host/HostStateFile.h"
#include "processor/ParameterTables.h"
#include "processor/PluginProcessor.h"
#include "processor/PropertiesDocument.h"
#include "processor/SettingsFile.h"
#include "processor/StateXmlFormat.h"
#include "standalone/StandaloneSettingsCheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace readershapes
{
enum class Reader
{
    hostBlock,            // setStateInformation on a framed block (VST3, LV2)
    renderState,          // the render tool's --state file, then setStateInformation
    presetFile,           // a preset archive, read and restored as the preset menu does
    statePaste,           // the main menu's Paste
    snapshotPaste,        // the snapshot page's Paste
    stepLfoPreset,        // a step-LFO preset file or paste
    settingsFile,         // the plug-in's settings file, read and saved again
    standaloneSettings    // the standalone's settings check, then the framework's reading
};

enum class Shape
{
    siblings,                 // many sibling elements, their names from a pool
    blankCdata,               // a blank CDATA section after each element
    carriageReturnCdata,      // "<![CDATA[\r]]>" after each element
    blankText,                // blanks, line breaks and blank references after each element
    comments,                 // a comment after each element
    instructionsBetween,      // a processing instruction after each element
    instructionsBeforeRoot,   // processing instructions before the root
    blanksInsideTags,         // blanks and line breaks around every name and '='
    manyAttributes,           // on the element whose attributes the reader reads, names from a pool
    repeatedAttribute,        // one of that element's own attributes, repeated
    childrenOfOneName,        // all inside one element
    longNames,                // elements named with the longest names allowed
    nestingAtBound,           // nests as deep as the reader allows, one after another
    nestingPastBound,         // the same one level deeper
    referencesInAttributes,   // values as long as one holding a reference may be, a reference after every letter
    referencesInText,         // text elements of references (carriage returns among them)
    cdataTexts,               // CDATA sections holding text, many in one element
    distinctKeys,             // settings files: a key for every element
    repeatedKeys,             // settings files: one key, repeated
    collidingNames            // many siblings, their names from a pool that falls in one bucket of the standard hash
};

inline const std::array<Reader, 8>& allReaders()
{
    static const std::array<Reader, 8> readers { Reader::hostBlock, Reader::renderState, Reader::presetFile,
                                                 Reader::statePaste, Reader::snapshotPaste, Reader::stepLfoPreset,
                                                 Reader::settingsFile, Reader::standaloneSettings };
    return readers;
}

inline const std::array<Shape, 20>& allShapes()
{
    static const std::array<Shape, 20> shapes {
        Shape::siblings, Shape::blankCdata, Shape::carriageReturnCdata, Shape::blankText, Shape::comments,
        Shape::instructionsBetween, Shape::instructionsBeforeRoot, Shape::blanksInsideTags, Shape::manyAttributes,
        Shape::repeatedAttribute, Shape::childrenOfOneName, Shape::longNames, Shape::nestingAtBound,
        Shape::nestingPastBound, Shape::referencesInAttributes, Shape::referencesInText, Shape::cdataTexts,
        Shape::distinctKeys, Shape::repeatedKeys, Shape::collidingNames
    };
    return shapes;
}

inline const char* nameOf (Reader reader)
{
    switch (reader)
    {
        case Reader::hostBlock:          return "hostBlock";
        case Reader::renderState:        return "renderState";
        case Reader::presetFile:         return "presetFile";
        case Reader::statePaste:         return "statePaste";
        case Reader::snapshotPaste:      return "snapshotPaste";
        case Reader::stepLfoPreset:      return "stepLfoPreset";
        case Reader::settingsFile:       return "settingsFile";
        case Reader::standaloneSettings: return "standaloneSettings";
    }
    return "?";
}

inline const char* nameOf (Shape shape)
{
    switch (shape)
    {
        case Shape::siblings:               return "siblings";
        case Shape::blankCdata:             return "blankCdata";
        case Shape::carriageReturnCdata:    return "carriageReturnCdata";
        case Shape::blankText:              return "blankText";
        case Shape::comments:               return "comments";
        case Shape::instructionsBetween:    return "instructionsBetween";
        case Shape::instructionsBeforeRoot: return "instructionsBeforeRoot";
        case Shape::blanksInsideTags:       return "blanksInsideTags";
        case Shape::manyAttributes:         return "manyAttributes";
        case Shape::repeatedAttribute:      return "repeatedAttribute";
        case Shape::childrenOfOneName:      return "childrenOfOneName";
        case Shape::longNames:              return "longNames";
        case Shape::nestingAtBound:         return "nestingAtBound";
        case Shape::nestingPastBound:       return "nestingPastBound";
        case Shape::referencesInAttributes: return "referencesInAttributes";
        case Shape::referencesInText:       return "referencesInText";
        case Shape::cdataTexts:             return "cdataTexts";
        case Shape::distinctKeys:           return "distinctKeys";
        case Shape::repeatedKeys:           return "repeatedKeys";
        case Shape::collidingNames:         return "collidingNames";
    }
    return "?";
}

inline bool readsSettings (Reader reader)
{
    return reader == Reader::settingsFile || reader == Reader::standaloneSettings;
}

// Keys are a shape of the settings files alone.
inline bool applies (Reader reader, Shape shape)
{
    return readsSettings (reader) || (shape != Shape::distinctKeys && shape != Shape::repeatedKeys);
}

// The most text the reader takes.
inline size_t boundBytes (Reader reader)
{
    if (reader == Reader::stepLfoPreset)
        return (size_t) QelStepLfo_PresetMenuHandler::maxPresetBytes;
    if (reader == Reader::settingsFile)
        return (size_t) SettingsFile::maxBytes;
    if (reader == Reader::standaloneSettings)
        return (size_t) StandaloneSettingsCheck::maxBytes;
    return (size_t) QelPresetFiles::maxStateTextBytes;
}

// The deepest nesting the reader takes: the guarded parse's default for
// states and presets, the settings file's PROPERTIES > VALUE > an XML value
// (SettingsFile.cpp), the standalone's own.
inline int depthBound (Reader reader)
{
    if (reader == Reader::settingsFile)
        return 8;
    if (reader == Reader::standaloneSettings)
        return StandaloneSettingsCheck::maxDepth;
    return 32;
}

// The standalone's file holds at most maxTags '<': its shapes take at most
// this many, with room left for its own keys and what the framework adds when
// it writes the file back. Their items grow instead to fill the size.
constexpr size_t standaloneShapeTags = 800;

//==============================================================================
// The markers: what a text carries, and what the processor or settings hold
// before it is read.
struct Markers
{
    static constexpr const char* parameterId = "seqrow1_stp_ptch3";   // a snapshot step parameter
    static constexpr float parameterValue = 0.6875f;
    static constexpr float parameterBefore = 0.1875f;
    static constexpr const char* presetName = "Shape marker";
    static constexpr const char* presetNameBefore = "Before the shape";
    static constexpr const char* stepLfoProperty = "wf_step3";
    static constexpr const char* settingsKey = "color_mod";
    static constexpr const char* settingsValue = "ff5a1e0d";
    static constexpr const char* standaloneKey = "windowX";
    static constexpr const char* standaloneValue = "4711";
};

// The key a settings shape writes, to find it again after a save.
inline juce::String shapeKey (Shape shape)
{
    if (shape == Shape::distinctKeys)
        return "k000000";
    return shape == Shape::repeatedKeys ? "qelRepeated" : "qelShapes";
}

namespace detail
{
constexpr const char* attributesHere = " qelShapeAttributes=\"0\"";
constexpr const char* elementsHere = "qelShapeElements";
constexpr const char* keysHere = "qelShapeKeys";

// A document with the places where a shape goes.
struct Frame
{
    std::string text;
    size_t prologAt = 0, attributesAt = 0, elementsAt = 0, keysAt = 0, paddingAt = 0;
    int elementsDepth = 2;    // of an element put at elementsAt
    bool lines = false;       // laid out as the framework's writer lays out a file
    size_t attributeIndent = 0;   // where the writer puts an attribute it wraps (lines only)
    std::string repeatedAttribute;   // one of the element's own attributes at attributesAt
};

// Takes `what` out of the frame's text (with the line it stands on, when
// `wholeLine`) and returns where it stood; places after it move up.
inline size_t takeOut (Frame& frame, const std::string& what, bool wholeLine)
{
    auto at = frame.text.find (what);
    jassert (at != std::string::npos);
    auto end = at + what.size();
    if (wholeLine)
    {
        while (at > 0 && frame.text[at - 1] == ' ')
            --at;
        if (at >= 2 && frame.text.compare (at - 2, 2, "\r\n") == 0)
            at -= 2;
    }
    frame.text.erase (at, end - at);

    for (auto* place : { &frame.prologAt, &frame.attributesAt, &frame.elementsAt, &frame.keysAt, &frame.paddingAt })
        if (*place > at)
            *place -= juce::jmin (*place - at, end - at);
    return at;
}

inline std::string linePrefix (bool lines, int depth)
{
    return lines ? "\r\n" + std::string ((size_t) (2 * (depth - 1)), ' ') : std::string();
}

// Three digits of a number, for names from a pool.
inline std::string threeDigits (size_t n)
{
    const char digits[] = { (char) ('0' + n / 100 % 10), (char) ('0' + n / 10 % 10), (char) ('0' + n % 10), 0 };
    return digits;
}

// Names that all fall in one bucket of the standard library's hash table of
// names (std::unordered_set<std::string_view>) as it stands when it holds
// the most names a text may have, found as anyone could find them: by trying
// names and asking the table where each goes. At least `count` of them (at
// most StateXmlFormat::maxDistinctNames), the search going on where it left.
struct CollidingNames
{
    std::vector<std::string> names;
    size_t inAShape = 0;   // the fewest at which the table has that many buckets
};

inline const CollidingNames& collidingNames (size_t count)
{
    struct Search
    {
        std::vector<std::string> numbered;
        std::unordered_set<std::string_view> table;
        size_t target = 0, tried = 0;
        CollidingNames found;
    };
    static Search search = [] {
        Search start;
        for (size_t k = 0; k < StateXmlFormat::maxDistinctNames; ++k)
            start.numbered.push_back ("n" + std::to_string (k));
        for (const auto& name : start.numbered)
            start.table.insert (name);

        std::unordered_set<std::string_view> growing;
        while (growing.bucket_count() != start.table.bucket_count())
            growing.insert (start.numbered[start.found.inAShape++]);
        start.target = start.table.bucket ("qaaaaa");
        return start;
    }();

    // "q" and five of 36 letters and digits: some sixty million to try, of
    // which one in the table's bucket count falls where the first does.
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    char candidate[] = "qaaaaa";
    while (search.found.names.size() < count)
    {
        size_t rest = search.tried++;
        for (size_t place = 5; place >= 1; --place, rest /= 36)
            candidate[place] = alphabet[rest % 36];
        jassert (rest == 0);   // candidates left
        if (search.table.bucket (std::string_view (candidate, 6)) == search.target)
            search.found.names.emplace_back (candidate, 6);
    }
    return search.found;
}

// As many as a shape takes: so many that the table, with the reader's own
// names beside them, has as many buckets as at its fullest, and few enough
// that a state's own names with them stay within the bound.
inline const std::vector<std::string>& collidingNamesOfAShape()
{
    static const std::vector<std::string> names = [] {
        const auto& found = collidingNames (collidingNames (0).inAShape);
        return std::vector<std::string> (found.names.begin(), found.names.begin() + (std::ptrdiff_t) found.inAShape);
    }();
    return names;
}

// One repetition of a shape: its text, and where and how it may grow when the
// reader's tag bound leaves fewer of them than would fill the size.
enum class Growth
{
    none,
    attribute,        // one attribute with a long value, after the first tag's name
    text,             // more of the text inside it
    attributeBlocks   // more attributes like its own, after the first tag's name
};

struct Unit
{
    std::string text;
    size_t growAt = std::string::npos;
    Growth growth = Growth::none;
};

inline Unit elementUnit (const std::string& prefix, const std::string& element, const std::string& after = {})
{
    // "<name" then the rest.
    size_t nameEnd = 1;
    while (nameEnd < element.size() && element[nameEnd] != ' ' && element[nameEnd] != '/' && element[nameEnd] != '>')
        ++nameEnd;
    return { prefix + element + after, prefix.size() + nameEnd, Growth::attribute };
}

// Sixteen plain attributes, as an ordinary element holds them.
inline std::vector<std::string> plainAttributes()
{
    std::vector<std::string> attributes;
    for (int k = 0; k < 16; ++k)
        attributes.push_back (" a" + std::to_string (k) + "=\"1\"");
    return attributes;
}

// An element of attributes, on its line and wrapped as the framework's writer
// writes it in a file (after a line of more than 60 bytes), or on one line.
inline std::string elementWithAttributes (bool lines, int depth, const std::vector<std::string>& attributes)
{
    std::string text = linePrefix (lines, depth) + "<e";
    size_t lineLength = 0;
    for (const auto& attribute : attributes)
    {
        if (lines && lineLength > 60)
        {
            text += "\r\n" + std::string ((size_t) (2 * (depth - 1)) + 2, ' ');
            lineLength = 0;
        }
        text += attribute;
        lineLength += attribute.size();
    }
    return text + "/>";
}

// Plain elements of exactly `bytes` bytes in all, each on its line in the
// writer's layout.
inline std::string plainElements (size_t count, size_t bytes, const std::string& prefix)
{
    const std::string open = "<e v=\"", close = "\"/>";
    const size_t least = prefix.size() + open.size() + close.size();
    count = juce::jmax ((size_t) 1, juce::jmin (count, bytes / least));
    std::string text;
    size_t left = bytes;
    for (size_t k = 0; k < count && left >= least; ++k)
    {
        const size_t size = k + 1 == count ? left : juce::jmax (least, left / (count - k));
        text += prefix + open + std::string (size - least, 'x') + close;
        left -= size;
    }
    return text + std::string (left, ' ');
}

inline size_t countOf (const std::string& text, char c)
{
    return (size_t) std::count (text.begin(), text.end(), c);
}

// Start tags: a '<' followed by a name.
inline size_t startTags (const std::string& text)
{
    size_t count = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '<' && text[i + 1] != '/' && text[i + 1] != '!' && text[i + 1] != '?')
            ++count;
    return count;
}

// Units one after another within `room` bytes, and no more '<' than the tag
// budget (0: none); with fewer units than would fill the room, each grows to
// share it. `wrapIndent`: attributes wrapped as the framework's writer wraps
// them (after a line of more than 60 bytes).
inline std::string fill (size_t room, const std::function<Unit (size_t)>& unitAt, size_t tagBudget,
                         std::optional<size_t> wrapIndent = {})
{
    std::string body;
    size_t count = 0, tags = 0, lineLength = 0;
    bool capped = false;

    for (;; ++count)
    {
        auto unit = unitAt (count);
        if (wrapIndent && lineLength > 60)
        {
            unit.text = "\r\n" + std::string (*wrapIndent, ' ') + unit.text;
            lineLength = 0;
        }
        if (body.size() + unit.text.size() > room)
            break;
        const auto unitTags = countOf (unit.text, '<');
        if (tagBudget > 0 && tags + unitTags > tagBudget)
        {
            capped = true;
            break;
        }
        body += unit.text;
        tags += unitTags;
        lineLength += unit.text.size();
    }

    if (! capped || count == 0)
        return body;

    // Fewer units than fit: each takes its share of the room.
    const size_t extra = (room - body.size()) / count;
    body.clear();
    for (size_t k = 0; k < count; ++k)
    {
        auto unit = unitAt (k);
        if (unit.growth == Growth::attribute && extra >= 6)
            unit.text.insert (unit.growAt, " p=\"" + std::string (extra - 5, 'x') + "\"");
        else if (unit.growth == Growth::text)
            unit.text.insert (unit.growAt, std::string (extra, 'x'));
        else if (unit.growth == Growth::attributeBlocks)
        {
            std::string block, more;
            for (const auto& attribute : plainAttributes())
                block += attribute;
            while (more.size() + block.size() <= extra)
                more += block;
            unit.text.insert (unit.growAt, more + std::string (extra - more.size(), ' '));
        }
        body += unit.text;
    }
    return body;
}

// One step-LFO preset as the step-LFO page's Copy writes it.
inline std::unique_ptr<juce::XmlElement> stepLfoPreset()
{
    QelStepLfo_PresetMenuHandler handler;
    auto element = handler.buildPresetXml ("steplfo");
    element->setAttribute ("presetname", Markers::presetName);
    if (auto* steps = element->getChildByName ("stepwave"))
        steps->setAttribute (Markers::stepLfoProperty, StateXmlFormat::formatNumber (Markers::parameterValue));
    return element;
}
} // namespace detail

//==============================================================================
// Makes the texts. The frames come from the processor once: its state, its
// current snapshot, its settings file (saved into the settings folder the
// caller set up) and a step-LFO preset of the page's defaults.
class Generator
{
public:
    explicit Generator (Qeltrivexv2AudioProcessor& processor)
    {
        using namespace detail;
        const auto& table = ParameterTables::shared();
        const juce::String firstId = table.ids[0];

        // The state: the processor's own, with the markers, its snapshot tree
        // kept but emptied (the restore keeps the snapshots it has), so that it
        // takes tens of KB rather than one and a half MB.
        {
            auto state = processor.getStateXml();
            state->setAttribute (Markers::parameterId, StateXmlFormat::formatNumber (Markers::parameterValue));
            state->setAttribute ("presetName", Markers::presetName);
            if (auto* snapshots = state->getFirstChildElement())
                snapshots->deleteAllChildElements();
            cleanState = StateXmlFormat::toSingleLineText (*state).toStdString();

            state->setAttribute ("qelShapeAttributes", 0);
            state->createNewChildElement (elementsHere);
            auto& frame = frames[stateFrame];
            frame.text = StateXmlFormat::toSingleLineText (*state).toStdString();
            frame.repeatedAttribute = " " + firstId.toStdString() + "=\"" + state->getStringAttribute (firstId).toStdString() + "\"";
            frame.attributesAt = takeOut (frame, attributesHere, false);
            frame.elementsAt = frame.paddingAt = takeOut (frame, "<" + std::string (elementsHere) + "/>", false);
            frame.prologAt = 0;
        }

        // The snapshot as its Copy writes it, the marker among its step values.
        {
            auto snapshot = juce::parseXML (QelTrivexv2_SnapCopyPasteButton::copySnapshot (processor));
            jassert (snapshot != nullptr);
            snapshot->setAttribute (Markers::parameterId, StateXmlFormat::formatNumber (Markers::parameterValue));
            snapshot->setAttribute ("qelShapeAttributes", 0);
            snapshot->createNewChildElement (elementsHere);
            auto& frame = frames[snapshotFrame];
            frame.text = StateXmlFormat::toSingleLineText (*snapshot).toStdString();
            frame.repeatedAttribute = " " + firstId.toStdString() + "=\"" + snapshot->getStringAttribute (firstId).toStdString() + "\"";
            frame.attributesAt = takeOut (frame, attributesHere, false);
            frame.elementsAt = frame.paddingAt = takeOut (frame, "<" + std::string (elementsHere) + "/>", false);
        }

        // A step-LFO preset: shapes inside its last panel's tree, which the
        // reader makes a tree of.
        {
            auto preset = stepLfoPreset();
            auto* panel = preset->getChildElement (4);
            jassert (panel != nullptr);
            const auto ownName = panel->getAttributeName (0), ownValue = panel->getAttributeValue (0);
            panel->setAttribute ("qelShapeAttributes", 0);
            panel->createNewChildElement (elementsHere);
            auto& frame = frames[stepLfoFrame];
            frame.text = StateXmlFormat::toSingleLineText (*preset).toStdString();
            frame.repeatedAttribute = " " + ownName.toStdString() + "=\"" + ownValue.toStdString() + "\"";
            frame.elementsDepth = 3;
            frame.attributesAt = takeOut (frame, attributesHere, false);
            frame.elementsAt = frame.paddingAt = takeOut (frame, "<" + std::string (elementsHere) + "/>", false);
        }

        // The settings file as a save writes it, the marker in one of its keys.
        {
            processor.saveGlobalSettings();
            juce::MemoryBlock bytes;
            PluginSettingState::settingsFileLocation().loadFileAsData (bytes);
            auto root = PropertiesDocument::parse (bytes, depthBound (Reader::settingsFile));
            jassert (root != nullptr);
            for (auto* value : root->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == Markers::settingsKey)
                    value->setAttribute ("val", Markers::settingsValue);
            frames[settingsFrame] = propertiesFrame (*root);
        }

        // The standalone's file as the framework writes it: the device setup,
        // the state (the one above, with its markers) and the window's place.
        {
            juce::XmlElement root ("PROPERTIES");
            auto* setup = root.createNewChildElement ("VALUE");
            setup->setAttribute ("name", "audioSetup");
            auto* devices = setup->createNewChildElement ("DEVICESETUP");
            devices->setAttribute ("deviceType", "ALSA");
            devices->setAttribute ("audioOutputDeviceName", "Card & \"Co\" <1>");
            devices->setAttribute ("audioDeviceRate", 48000);
            devices->createNewChildElement ("MIDIINPUT")->setAttribute ("name", "Keys");
            const auto state = hoststate::frameText (juce::String::fromUTF8 (cleanState.data(), (int) cleanState.size()));
            for (const auto& [key, text] : { std::pair<juce::String, juce::String> { "filterState", state.toBase64Encoding() },
                                             { "shouldMuteInput", "0" },
                                             { Markers::standaloneKey, Markers::standaloneValue },
                                             { "windowY", "42" } })
            {
                auto* value = root.createNewChildElement ("VALUE");
                value->setAttribute ("name", key);
                value->setAttribute ("val", text);
            }
            frames[standaloneFrame] = propertiesFrame (root);
        }
    }

    // The shape's text of `bytes` bytes (or of the frame's own size, when
    // that is larger).
    std::string text (Reader reader, Shape shape, size_t bytes) const { return make (reader, shape, bytes, false); }

    // Its plain counterpart: the same size and about as many elements, plain.
    std::string plainText (Reader reader, Shape shape, size_t bytes) const { return make (reader, shape, bytes, true); }

    // The size of the text that holds no shape.
    size_t frameBytes (Reader reader) const { return frames[frameOf (reader)].text.size(); }

    // The frames as bytes, and a generator made again from them: a program
    // may make the frames in one process and the texts in another, which
    // then needs no processor for them. Bytes not written here give none.
    juce::MemoryBlock framesAsBytes() const
    {
        juce::MemoryOutputStream out;
        const auto write = [&] (const std::string& text) {
            out.writeInt64 ((juce::int64) text.size());
            out.write (text.data(), text.size());
        };
        out.write (framesMagic, sizeof (framesMagic));
        for (const auto& frame : frames)
        {
            write (frame.text);
            for (const auto place : { frame.prologAt, frame.attributesAt, frame.elementsAt, frame.keysAt, frame.paddingAt, frame.attributeIndent })
                out.writeInt64 ((juce::int64) place);
            out.writeInt (frame.elementsDepth);
            out.writeBool (frame.lines);
            write (frame.repeatedAttribute);
        }
        write (cleanState);
        return out.getMemoryBlock();
    }

    static std::optional<Generator> fromFrameBytes (const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream in (bytes, false);
        bool good = true;
        const auto readPlace = [&] (juce::int64 most) {
            const auto value = in.readInt64();
            good = good && value >= 0 && value <= most;
            return good ? (size_t) value : size_t {};
        };
        const auto read = [&] {
            std::string text (readPlace (in.getNumBytesRemaining()), '\0');
            good = good && in.read (text.data(), (int) text.size()) == (int) text.size();
            return text;
        };
        char magic[sizeof (framesMagic)] {};
        if (in.read (magic, sizeof (magic)) != (int) sizeof (magic) || std::memcmp (magic, framesMagic, sizeof (magic)) != 0)
            return {};
        Generator generator;
        for (auto& frame : generator.frames)
        {
            frame.text = read();
            for (auto* place : { &frame.prologAt, &frame.attributesAt, &frame.elementsAt, &frame.keysAt, &frame.paddingAt, &frame.attributeIndent })
                *place = readPlace ((juce::int64) frame.text.size());
            frame.elementsDepth = in.readInt();
            frame.lines = in.readBool();
            frame.repeatedAttribute = read();
        }
        generator.cleanState = read();
        if (! good || ! in.isExhausted())
            return {};
        return generator;
    }

private:
    static constexpr char framesMagic[] = "qel-reader-shape-frames 1";

    Generator() = default;

    enum { stateFrame, snapshotFrame, stepLfoFrame, settingsFrame, standaloneFrame, numFrames };
    std::array<detail::Frame, numFrames> frames;
    std::string cleanState;

    static size_t frameOf (Reader reader)
    {
        if (reader == Reader::snapshotPaste)
            return snapshotFrame;
        if (reader == Reader::stepLfoPreset)
            return stepLfoFrame;
        if (reader == Reader::settingsFile)
            return settingsFrame;
        return reader == Reader::standaloneSettings ? standaloneFrame : stateFrame;
    }

    // A PROPERTIES document as the framework writes it, with a key holding
    // an XML value for the shapes and a place for more keys.
    static detail::Frame propertiesFrame (juce::XmlElement root)
    {
        using namespace detail;
        root.createNewChildElement ("VALUE")->setAttribute ("name", keysHere);
        auto* value = root.createNewChildElement ("VALUE");
        value->setAttribute ("name", "qelShapes");
        auto* shapes = value->createNewChildElement ("shapes");
        shapes->setAttribute ("qelShapeAttributes", 0);
        shapes->createNewChildElement (elementsHere);

        juce::MemoryOutputStream out;
        root.writeTo (out);
        Frame frame;
        frame.text = out.toString().toStdString();
        frame.lines = true;
        frame.elementsDepth = 4;
        frame.attributeIndent = 4 + std::string ("shapes").size() + 1;
        frame.repeatedAttribute = " r=\"1\"";
        frame.prologAt = frame.text.find ("<PROPERTIES");
        frame.paddingAt = frame.text.rfind ("\r\n</PROPERTIES>");
        frame.attributesAt = takeOut (frame, attributesHere, false);
        frame.elementsAt = takeOut (frame, "<" + std::string (elementsHere) + "/>", true);
        frame.keysAt = takeOut (frame, "<VALUE name=\"" + std::string (keysHere) + "\"/>", true);
        return frame;
    }

    enum class Place { prolog, attributes, elements, keys };

    static Place placeOf (Shape shape)
    {
        if (shape == Shape::instructionsBeforeRoot)
            return Place::prolog;
        if (shape == Shape::manyAttributes || shape == Shape::repeatedAttribute)
            return Place::attributes;
        if (shape == Shape::distinctKeys || shape == Shape::repeatedKeys)
            return Place::keys;
        return Place::elements;
    }

    std::string make (Reader reader, Shape shape, size_t bytes, bool plain) const
    {
        using namespace detail;
        const auto& frame = frames[frameOf (reader)];
        const auto tagBudget = reader == Reader::standaloneSettings ? standaloneShapeTags : (size_t) 0;
        const auto room = bytes > frame.text.size() ? bytes - frame.text.size() : (size_t) 0;

        const auto place = plain ? Place::elements : placeOf (shape);
        const int depth = frame.elementsDepth;
        const auto prefix = linePrefix (frame.lines, depth);

        // A wrapping element, for shapes that sit inside one.
        std::string open, close;
        if (! plain && shape == Shape::childrenOfOneName)
            open = prefix + "<m>", close = prefix + "</m>";
        if (! plain && shape == Shape::cdataTexts)
            open = prefix + "<t>", close = "</t>";
        const auto bodyRoom = room > open.size() + close.size() ? room - open.size() - close.size() : (size_t) 0;

        std::string body;
        if (plain)
            body = fill (bodyRoom, [&] (size_t i) { return plainUnit (frame, reader, shape, i, depth); }, tagBudget);
        else
            body = fill (bodyRoom, [&] (size_t i) { return unit (frame, reader, shape, i, depth); }, tagBudget,
                         place == Place::attributes && frame.lines ? std::optional<size_t> (frame.attributeIndent) : std::nullopt);
        body = open + body + close;

        const size_t at = place == Place::prolog       ? frame.prologAt
                          : place == Place::attributes ? frame.attributesAt
                          : place == Place::keys       ? frame.keysAt
                                                       : frame.elementsAt;
        const std::string padding (room > body.size() ? room - body.size() : 0, ' ');

        // The body before the padding where both go at one place.
        std::string text;
        text.reserve (frame.text.size() + body.size() + padding.size());
        const auto first = juce::jmin (at, frame.paddingAt), second = juce::jmax (at, frame.paddingAt);
        const bool bodyFirst = at <= frame.paddingAt;
        text.append (frame.text, 0, first);
        text += bodyFirst ? body : padding;
        text.append (frame.text, first, second - first);
        text += bodyFirst ? padding : body;
        text.append (frame.text, second, std::string::npos);
        return text;
    }

    static detail::Unit unit (const detail::Frame& frame, Reader reader, Shape shape, size_t i, int depth)
    {
        using namespace detail;
        const auto prefix = linePrefix (frame.lines, depth);
        switch (shape)
        {
            case Shape::siblings:            return elementUnit (prefix, "<s" + threeDigits (i % 1000) + " v=\"1\"/>");
            case Shape::blankCdata:          return elementUnit (prefix, "<e v=\"1\"/>", "<![CDATA[ ]]>");
            case Shape::carriageReturnCdata: return elementUnit (prefix, "<e v=\"1\"/>", "<![CDATA[\r]]>");
            case Shape::blankText:           return elementUnit (prefix, "<e v=\"1\"/>", " \t&#32;\r\n&#9;&#13;&#10;\n ");
            case Shape::comments:            return elementUnit (prefix, "<e v=\"1\"/>", "<!-- a comment -->");
            case Shape::instructionsBetween: return elementUnit (prefix, "<e v=\"1\"/>", "<?qel an instruction?>");
            case Shape::instructionsBeforeRoot:
                return { "<?qel an instruction?>" + std::string (frame.lines ? "\r\n" : ""), 6, Growth::text };
            case Shape::blanksInsideTags:
                return elementUnit (prefix, "<e \t\r\n v \r\n= \t\"1\"  \r\n\t w\t=\r\n'2' \n\t/>");
            case Shape::manyAttributes:      return { " z" + threeDigits (i % 1000) + "=\"1\"" };
            case Shape::repeatedAttribute:   return { frame.repeatedAttribute };
            case Shape::childrenOfOneName:   return elementUnit (linePrefix (frame.lines, depth + 1), "<c v=\"1\"/>");
            case Shape::longNames:
            {
                auto name = "l" + threeDigits (i % 500);
                name += std::string (StateXmlFormat::maxNameBytes - name.size(), 'n');
                return elementUnit (prefix, "<" + name + "/>");
            }
            case Shape::nestingAtBound:
            case Shape::nestingPastBound:
            {
                // Open elements down to the bound, and an empty one below them
                // (which the parsers do not descend into).
                const int levels = depthBound (reader) - depth + 2 + (shape == Shape::nestingPastBound ? 1 : 0);
                std::string text;
                for (int level = 0; level < levels - 1; ++level)
                    text += linePrefix (frame.lines, depth + level) + "<n v=\"1\">";
                text += linePrefix (frame.lines, depth + levels - 1) + "<n v=\"1\"/>";
                for (int level = levels - 2; level >= 0; --level)
                    text += linePrefix (frame.lines, depth + level) + "</n>";
                return { text, prefix.size() + 2, Growth::attribute };
            }
            case Shape::referencesInAttributes:
            {
                // The costliest form for the framework's parser, which copies
                // what it has of the value at every reference.
                std::string value;
                while (value.size() + 5 <= StateXmlFormat::maxReferencedValueBytes)
                    value += "a&#9;";
                return elementUnit (prefix, "<e v=\"" + value + "\"/>");
            }
            case Shape::referencesInText:
            {
                std::string text;
                while (text.size() < 2000)
                    text += "x&amp;&lt;y&#233;&#x1F600;&#13;&gt;&quot;&apos;z";
                return elementUnit (prefix, "<t>" + text + "</t>");
            }
            case Shape::cdataTexts:          return { "<![CDATA[text in a section]]>", 9, Growth::text };
            case Shape::distinctKeys:
            {
                auto number = std::to_string (i);
                number.insert (0, number.size() < 6 ? 6 - number.size() : 0, '0');
                return elementUnit (linePrefix (true, 2), "<VALUE name=\"k" + number + "\" val=\"v\"/>");
            }
            case Shape::repeatedKeys:
                return elementUnit (linePrefix (true, 2), "<VALUE name=\"" + shapeKey (shape).toStdString() + "\" val=\"v\"/>");
            case Shape::collidingNames:
            {
                const auto& names = collidingNamesOfAShape();
                return elementUnit (prefix, "<" + names[i % names.size()] + "/>");
            }
        }
        return {};
    }

    // As many plain elements as the unit has (one for a unit of none);
    // attributes in elements of sixteen.
    static detail::Unit plainUnit (const detail::Frame& frame, Reader reader, Shape shape, size_t i, int depth)
    {
        using namespace detail;
        const auto prefix = linePrefix (frame.lines, depth);
        if (placeOf (shape) == Place::attributes)
        {
            const auto text = elementWithAttributes (frame.lines, depth, plainAttributes());
            return { text, text.find ("<e") + 2, Growth::attributeBlocks };
        }

        const auto shaped = unit (frame, reader, shape, i, depth).text;
        const auto text = plainElements (juce::jmax ((size_t) 1, startTags (shaped)), shaped.size(), prefix);
        jassert (startTags (text) > 0);
        return { text, text.find ("<e") + 2, Growth::attribute };
    }
};

//==============================================================================
// What a reader was given, in the form it takes it.
struct Input
{
    Reader reader = Reader::hostBlock;
    juce::MemoryBlock bytes;   // a framed block, a preset archive, a settings file
    juce::String text;         // what a paste takes
    juce::File file;           // the render tool's state file
};

// Each reader's entry point as the plug-in (or the framework, for the
// standalone's settings) calls it, on one processor.
class Rig
{
public:
    Rig (Qeltrivexv2AudioProcessor& p, const juce::File& scratchFolder) : processor (p), folder (scratchFolder) {}

    // What the reader takes from the text; the work of getting it there (a
    // file written, an archive built) is done here, not in read().
    Input prepare (Reader reader, const std::string& text) const
    {
        Input input;
        input.reader = reader;
        const auto string = juce::String::fromUTF8 (text.data(), (int) text.size());
        switch (reader)
        {
            case Reader::hostBlock:
                input.bytes = hoststate::frameText (string);
                break;
            case Reader::renderState:
                input.file = folder.getChildFile ("state.xml");
                input.file.replaceWithData (text.data(), text.size());
                break;
            case Reader::presetFile:
                input.bytes = QelPresetFiles::buildArchive ("Shapes.qelpreset", string);
                break;
            case Reader::statePaste:
            case Reader::snapshotPaste:
            case Reader::stepLfoPreset:
                input.text = string;
                break;
            case Reader::settingsFile:
            case Reader::standaloneSettings:
                input.bytes = juce::MemoryBlock (text.data(), text.size());
                break;
        }
        return input;
    }

    // The reader at work; true when it took the text.
    bool read (const Input& input)
    {
        auto& p = processor;
        preset.reset();
        saved.reset();
        frameworkValues.clear();
        frameworkDies = false;

        switch (input.reader)
        {
            case Reader::hostBlock:
                return p.restoreHostBlock (input.bytes.getData(), (int) input.bytes.getSize());

            case Reader::renderState:
            {
                juce::String error;
                const auto block = hoststate::loadStateFile (input.file, p.stateTypeName, error);
                return block && p.restoreHostBlock (block->getData(), (int) block->getSize());
            }

            case Reader::presetFile:
            {
                juce::String text;
                if (QelPresetFiles::readArchiveText (input.bytes, text).failed())
                    return false;
                return restoreAsTheMenuDoes (QelPresetFiles::parseStateDocument (text, p.stateTypeName));
            }

            case Reader::statePaste:
                if (input.text.length() > QelPresetFiles::maxStateTextBytes)
                    return false;
                return restoreAsTheMenuDoes (QelPresetFiles::parseStateDocument (input.text, p.stateTypeName));

            case Reader::snapshotPaste:
                return QelTrivexv2_SnapCopyPasteButton::pasteSnapshot (p, input.text);

            case Reader::stepLfoPreset:
                preset = QelStepLfo_PresetMenuHandler::readPresetText (input.text);
                return preset.has_value();

            case Reader::settingsFile:
            {
                // As the fuzz target reads one: no room kept for keys to come.
                SettingsFile settings (juce::File ("/nonexistent/QEL-Trivexv2.ini"));
                if (settings.readFrom (input.bytes) != SettingsFile::ReadOutcome::read)
                    return false;
                saved = settings.toBytes();
                return true;
            }

            case Reader::standaloneSettings:
            {
                if (StandaloneSettingsCheck::check (input.bytes) != StandaloneSettingsCheck::Verdict::accepted)
                    return false;
                const auto values = loadAsTheFrameworkDoes (input.bytes);
                frameworkDies = ! values.has_value();
                if (frameworkDies)
                    return true;
                frameworkValues = *values;

                // The device setup's channel masks, as the framework reads them at start.
                if (const auto setup = juce::parseXML (frameworkValues["audioSetup"]))
                    for (const auto* mask : { "audioDeviceInChans", "audioDeviceOutChans" })
                        juce::BigInteger().parseString (setup->getStringAttribute (mask), 2);

                juce::MemoryBlock state;
                if (state.fromBase64Encoding (frameworkValues["filterState"]) && state.getSize() > 0)
                    p.setStateInformation (state.getData(), (int) state.getSize());
                return true;
            }
        }
        return false;
    }

    // The processor as it is before a text is read: the marker parameter
    // away from the marker, in the live snapshot too, and no undo history.
    void resetProcessor()
    {
        auto& p = processor;
        p.setParamByIndex (ParameterTables::shared().indexOf (Markers::parameterId), Markers::parameterBefore);
        p.settings.setPresetName (Markers::presetNameBefore);
        {
            const juce::ScopedLock lock (p.parameterTableLock);
            p.storeSnapshot (p.currentSnapshotSlot);
        }
        p.undoManager.clearUndoHistory();
    }

    // What the last reading left.
    std::optional<QelStepLfo_PresetMenuHandler::PresetContent> preset;   // stepLfoPreset
    std::optional<juce::MemoryBlock> saved;                                // settingsFile: what a save writes
    juce::StringPairArray frameworkValues;                                 // standaloneSettings
    bool frameworkDies = false;   // standaloneSettings: the framework would die reading what the check took

private:
    bool restoreAsTheMenuDoes (std::unique_ptr<juce::XmlElement> state)
    {
        if (state == nullptr)
            return false;
        processor.undoManager.beginNewTransaction();
        processor.restoreStateFromXml (*state);
        processor.undoManager.beginNewTransaction();
        return true;
    }

    Qeltrivexv2AudioProcessor& processor;
    juce::File folder;
};
} // namespace readershapes
