#pragma once

#include "processor/SnapshotTreeBuilder.h"

#include <optional>
#include <string_view>
#include <vector>

// What a restore takes from a state element, gathered in one pass: the
// attributes it reads by name, the parameter values by table index and the
// snapshot slots. Made either from an element the framework's parser built
// (a paste, a preset file) or straight from a host block's text, which skips
// building 49 elements of 732 attributes that are read once.
namespace StateXmlReader
{
using ParameterValues = SnapshotTreeBuilder::ParameterValues;

struct StateContent
{
    // The attributes a restore reads by name, besides the parameters.
    static constexpr std::array<const char*, 11> namedAttributes {
        "presetName", "lastPresetFolder", "ui_centerpanel", "ui_modunit", "ui_bottompanel",
        "ui_seq1_bottompanel", "ui_seq2_bottompanel", "ui_seq3_bottompanel", "scalelock", "wndwmode", "midich"
    };

    // The text of the first attribute with that name; null when the element
    // has none (or the name is not one of namedAttributes).
    const juce::String* attribute (const char* name) const;

    juce::String tagName;
    std::array<std::optional<juce::String>, namedAttributes.size()> named;

    // By table index: the first attribute with the entry's ID as a number held
    // to 0..1; NaN when there is none or it is not a number.
    ParameterValues parameters;

    // The slots of the element's first child when that is a snapshot tree:
    // its first 48 child elements, each holding per table index the first of
    // its attributes with that ID as a number held to 0..1, NaN where there is
    // none or it is not a number. Empty when the first child is missing, is
    // text or has no child element: the restore then keeps the snapshots it has.
    std::vector<ParameterValues> slots;
};

// From an element the framework's parser built. It must have passed
// StateXmlFormat::parseDocument's checks (or be one this plug-in made): its
// attributes go through the framework's property sets, which decode an
// attribute named "base64:..." into a block of whatever size its value names.
void readElement (const juce::XmlElement& element, StateContent& content);

// The slots of a snapshot tree element, as StateContent::slots holds them
// (with the same condition on the element).
void readSnapshotElement (const juce::XmlElement& element, std::vector<ParameterValues>& slots);

// Straight from state text (UTF-8, no zero byte). Reads plain elements,
// attributes in either quotes, the five named entities and character
// references (one to no character as U+FFFD, as the guarded parse reads it),
// and passes over what that parse drops between elements (blanks, blank
// character references, comments, blank CDATA sections). False for anything
// else - invalid UTF-8, comments or sections holding an '&', processing
// instructions, declarations, text content, other entities, mismatched or
// missing end tags, nesting deeper than 32, anything but blanks before or
// after the root, "base64:" attribute names, more
// distinct names or longer ones than StateXmlFormat allows - and then the
// caller hands the text to the framework's parser with StateXmlFormat's
// checks, which decide as before.
// When it returns true, `content` is what readElement makes of the element
// that parser builds from the same text.
bool readText (std::string_view text, StateContent& content);
} // namespace StateXmlReader
