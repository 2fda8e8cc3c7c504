#include "processor/SnapshotTreeBuilder.h"
#include "processor/QelParamBase.h"

#include <utility>

namespace SnapshotTreeBuilder
{
namespace
{
// The framework builds a tree's property set from a list in one pass; the list
// is spelt out entry by entry at compile time.
template <size_t... I>
juce::ValueTree makeTree (const juce::Identifier& type, const ParameterValues& values, std::index_sequence<I...>)
{
    const auto& ids = QelParamBase::parameterIdentifiers();
    return juce::ValueTree (type, { juce::NamedValueSet::NamedValue (ids[I], juce::var ((double) values[I]))... });
}
} // namespace

juce::ValueTree makeChild (int slot, const ParameterValues& values)
{
    return makeTree (juce::Identifier ("snap" + juce::String (slot + 1)), values,
                     std::make_index_sequence<ParameterTables::numParameters>());
}
} // namespace SnapshotTreeBuilder
