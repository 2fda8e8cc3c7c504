/*
 * Styles, colours and binds two knobs and a switch on behalf of derived panels, which pass in the
 * names, IDs and parameters. Both setup methods go through applyControlColours, which takes the
 * section colour afresh, so it can be called again whenever that colour changes. The attachments
 * made here tie the controls to the parameters until the destructor drops them.
 */
#include "gui/modulation/QelMod_RateKnobPanel.h"
#include "gui/modulation/ModControlParts.h"

QelMod_RateKnobPanel::~QelMod_RateKnobPanel()
{
    cancelPendingUpdate();
    // The attachments refer to the knobs and the switch, so they are deleted while those still
    // exist.
    buttonAttachments.clear (true);
    sliderAttachments.clear (true);
}

void QelMod_RateKnobPanel::setupKnob (juce::Slider& knob, const juce::String& name, const juce::String& tooltip,
                                      const juce::String& knobID)
{
    // Angles run clockwise from twelve o'clock, so the 1.4 pi sweep from 234 to 486 degrees is
    // centred on the top.
    constexpr float rotaryStart = 4.0840702f;   // 1.3 pi
    constexpr float rotaryEnd = 8.4823008f;     // 2.7 pi
    addAndMakeVisible (knob);
    qelmod::styleRotaryKnob (knob, knobStyle, name, tooltip, rotaryStart, rotaryEnd);
    applyControlColours();
    knob.setComponentID (knobID);
    knob.addListener (this);
}

void QelMod_RateKnobPanel::setupSyncButton()
{
    qelmod::styleSyncButton (syncButton, buttonStyle, this);
    applyControlColours();
    addAndMakeVisible (syncButton);
}

void QelMod_RateKnobPanel::applyControlColours()
{
    const auto base = baseColour();

    qelmod::setKnobAndSyncColours ({ &rateKnob, &secondKnob }, syncButton, base);
    syncButton.setColour (juce::TextButton::textColourOnId, backgroundColour());
}

void QelMod_RateKnobPanel::attachKnobsAndSync (juce::AudioProcessorValueTreeState& state, int unitIndex,
                                               ParamIndex::ModSetting rate, ParamIndex::ModSetting second, ParamIndex::ModSetting sync)
{
    using Attachments = juce::AudioProcessorValueTreeState;

    sliderAttachments.add (new Attachments::SliderAttachment (state, ParamId::mod (unitIndex, rate), rateKnob));
    sliderAttachments.add (new Attachments::SliderAttachment (state, ParamId::mod (unitIndex, second), secondKnob));
    buttonAttachments.add (new Attachments::ButtonAttachment (state, ParamId::mod (unitIndex, sync), syncButton));
}
