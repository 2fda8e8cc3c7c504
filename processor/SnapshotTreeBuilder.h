#pragma once

#include "processor/ParameterTables.h"

#include <array>

// Snapshot children made in one pass. Setting 732 properties one at a time
// searches the ones already set for each new one; a whole state restore made
// 48 children that way.
namespace SnapshotTreeBuilder
{
// One normalised value per table entry, in table order.
using ParameterValues = std::array<float, ParameterTables::numParameters>;

// The child for a slot: type "snap" followed by slot + 1, one property per
// table entry in table order, named by the entry's ID, holding its value as a
// double.
juce::ValueTree makeChild (int slot, const ParameterValues& values);
} // namespace SnapshotTreeBuilder
