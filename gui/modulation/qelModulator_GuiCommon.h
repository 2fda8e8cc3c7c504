#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Base of every panel that edits a modulation engine. The unit panel creates
// engine panels without arguments and configures them through this interface:
// bind the parameters of unit N, hand over the display values the engine
// publishes, pass the section colour (palette entry 6). The listener, timer
// and colour plumbing and the size guard come from the common panel base.
class qelModulator_GuiCommon : public QelTrivexv2_GuiCommon
{
public:
    static constexpr int numTempoDivisions = 27;

    qelModulator_GuiCommon();
    ~qelModulator_GuiCommon() override = default;

    virtual void attachParameters (juce::AudioProcessorValueTreeState&, int /*unitIndex*/) {}
    virtual void setDisplayValueSource2 (juce::Value&) {}
    virtual void setDisplayValueSource3 (juce::Value&) {}
    virtual void setDisplayValueSource4 (juce::Value&) {}
    virtual juce::ValueTree& getPanelState() { return panelState; }
    virtual void setPresetFolder (const juce::String&) {}
    virtual juce::String getPresetFolder() { return {}; }
    virtual float rateValueToHz (float normalisedRate);

    // Pop-up menu sizing from the top-level component: minimum width and
    // standard item height, each rounded to the nearest integer.
    int popupMenuMinimumWidth() const;
    int popupMenuItemHeight() const;

    // Palette entries 3 (background) and 6 (section colour).
    juce::Colour backgroundColour() const;
    juce::Colour baseColour() const;

protected:
    float popupMenuWidthRatio = 0.13f;
    float popupMenuItemHeightRatio = 0.05f;
    juce::ValueTree panelState;
    const std::array<juce::String, numTempoDivisions> tempoDivisionNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (qelModulator_GuiCommon)
};

// Value texts shared by the engine panels.
namespace qelmod
{
// trunc (v x 26.9999) in double precision, limited to 0..26 (a value that is
// not finite gives 0).
int tempoDivisionIndex (double normalisedRate);

// floor (hz x 1000) x 0.001 in single precision: cut, never rounded up.
float cutToThousandths (float hz);

// A frequency written with at most six significant digits and no trailing
// zeros, then "Hz": "0.447Hz", "20Hz".
juce::String hzText (float hz);

// trunc (v x 100) padded to three digits, then "%": "005%", "100%".
juce::String percentText (double value);

// A display value read as a number from its text; void, non-numeric, NaN and
// infinite values read as 0.
float displayNumber (const juce::Value& value);
} // namespace qelmod
