/*
 * Gives the modulation panels their value texts, tempo-division names, colours and pop-up menu
 * sizes. The functions in qelmod keep no state; they turn raw values into display numbers and
 * texts. The class fills its division names once, at construction, and works out menu sizes anew
 * on each call from the top-level component.
 */
#include "gui/modulation/qelModulator_GuiCommon.h"

#include "engine/modulation/SyncRate.h"
#include "engine/modulation/ValueCurves.h"

#include <cmath>

namespace
{
std::array<juce::String, qelModulator_GuiCommon::numTempoDivisions> makeTempoDivisionNames()
{
    std::array<juce::String, qelModulator_GuiCommon::numTempoDivisions> names;
    // The loop runs over the 27 names, so tempoDivisions must hold at least that many entries.
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = tempoDivisions[i].name;
    return names;
}
} // namespace

qelModulator_GuiCommon::qelModulator_GuiCommon()
    : tempoDivisionNames (makeTempoDivisionNames())
{
}

float qelModulator_GuiCommon::rateValueToHz (float normalisedRate)
{
    return qelmod::cutToThousandths (qelutils::logInterpolate (normalisedRate, 0.01f, 20.0f));
}

int qelModulator_GuiCommon::popupMenuMinimumWidth() const
{
    return juce::roundToInt ((float) getTopLevelComponent()->getWidth() * popupMenuWidthRatio);
}

int qelModulator_GuiCommon::popupMenuItemHeight() const
{
    return juce::roundToInt ((float) getTopLevelComponent()->getHeight() * popupMenuItemHeightRatio);
}

juce::Colour qelModulator_GuiCommon::backgroundColour() const { return panelColours[3]; }
juce::Colour qelModulator_GuiCommon::baseColour() const { return getBaseColour(); }

//==============================================================================
namespace qelmod
{
int tempoDivisionIndex (double normalisedRate)
{
    if (! std::isfinite (normalisedRate))
        return 0;

    // The factor stays just below 27 so that 1.0 gives 26 and not 27; 0.5 gives 13.49995 and so
    // 13.
    return juce::jlimit (0, qelModulator_GuiCommon::numTempoDivisions - 1, (int) (normalisedRate * 26.9999));
}

float cutToThousandths (float hz)
{
    return std::floor (hz * 1000.0f) * 0.001f;
}

juce::String hzText (float hz)
{
    return juce::String ((double) hz) + "Hz";
}

juce::String percentText (double value)
{
    // The cast drops the fraction: 0.999 becomes 99 and reads "099%". Casting a NaN to int would
    // be undefined, hence the test first.
    const int percent = std::isfinite (value) ? (int) (value * 100.0) : 0;
    return juce::String (percent).paddedLeft ('0', 3) + "%";
}

float displayNumber (const juce::Value& value)
{
    const auto held = value.getValue();
    // Never turned into text: the framework's text of a NaN converts it to int.
    if (held.isDouble() && ! std::isfinite ((double) held))
        return 0.0f;
    const double number = held.toString().getDoubleValue();
    // A held text may itself parse to a number that is not finite, so the result is tested again.
    return std::isfinite (number) ? (float) number : 0.0f;
}
} // namespace qelmod
