#include "gui/shell/UiState.h"

namespace qelutils
{
int readUiIndex (const juce::ValueTree& tree, const juce::Identifier& key, int count)
{
    const auto text = tree.getProperty (key).toString();
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    // Digits beyond any valid index only need to be known as "too large".
    juce::int64 value = 0;
    while (p.isDigit() && value <= count)
        value = value * 10 + (p.getAndAdvance() - '0');

    if (negative)
        value = -value;

    return (value >= 0 && value < count) ? (int) value : 0;
}
} // namespace qelutils
