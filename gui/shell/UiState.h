#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace qelutils
{
// A view-state index ("ui_centerpanel" ...) of the state tree, read as atoi
// reads text (leading blanks and sign, then digits; anything else ends it,
// none at all reads 0). A value outside 0 .. count - 1, from a foreign or
// damaged state, reads as 0; so does a missing property.
int readUiIndex (const juce::ValueTree& tree, const juce::Identifier& key, int count);
} // namespace qelutils
