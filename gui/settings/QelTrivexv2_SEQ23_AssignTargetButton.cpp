/*
 * Reduces clicks and parameter changes to one selectedIndex and has the enclosing
 * QelAssignTargetView follow it. buttonClicked stores the index before writing the slider, so when
 * the change returns through sliderValueChanged and handleAsyncUpdate no button needs relighting.
 * Both paths end in updateEnclosingRow, whether or not the index changed.
 */
#include "gui/settings/QelTrivexv2_SEQ23_AssignTargetButton.h"
#include "gui/shell/QelAssignTargetView.h"
#include "gui/shell/ParameterGesture.h"

QelTrivexv2_SEQ23_AssignTargetButton::QelTrivexv2_SEQ23_AssignTargetButton()
{
    for (int i = 0; i < 4; ++i)
    {
        auto& b = buttons[i];
        addAndMakeVisible (b);
        b.setRadioGroupId (1000);
        b.setLookAndFeel (&buttonStyle);
        b.setClickingTogglesState (true);
        b.setTooltip ("Target Param  :  sets the target parameter");
        b.setButtonText (buttonTexts[i]);
        b.addListener (this);
        // The outer buttons join only inwards and the middle two on both sides, so the four read
        // as one strip.
        b.setConnectedEdges (i == 0 ? juce::Button::ConnectedOnRight
                             : i == 3 ? juce::Button::ConnectedOnLeft
                                      : juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    }
    updateColours();

    valueSlider.setName ("Seq Dir");
    valueSlider.addListener (this);
    valueSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    valueSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
}

QelTrivexv2_SEQ23_AssignTargetButton::~QelTrivexv2_SEQ23_AssignTargetButton()
{
    // The update is cancelled and the attachments deleted while the slider and buttons they use
    // still exist.
    cancelPendingUpdate();
    attachments.clear (true);
}

void QelTrivexv2_SEQ23_AssignTargetButton::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const int w = getWidth(), h = getHeight();
    const int bw = (int) (0.25f * (float) w);
    // Splits the rounding remainder between both ends: width 203 gives buttons of 50 starting at
    // 1, 51, 101 and 151.
    const int x0 = (w - 4 * bw) / 2;
    for (int i = 0; i < 4; ++i)
        buttonAreas[i] = { x0 + i * bw, 0, bw, h };
}

void QelTrivexv2_SEQ23_AssignTargetButton::resized()
{
    computeLayout();
    for (int i = 0; i < 4; ++i)
        buttons[i].setBounds (buttonAreas[i]);
}

void QelTrivexv2_SEQ23_AssignTargetButton::updateColours()
{
    const auto base = getBaseColour();
    for (auto& b : buttons)
    {
        b.setColour (juce::TextButton::buttonOnColourId, base);
        b.setColour (juce::TextButton::buttonColourId, panelColours[1].brighter (0.13f));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff808080));
        b.setColour (juce::TextButton::textColourOnId, base.brighter (0.1f));
    }
    repaint();
}

void QelTrivexv2_SEQ23_AssignTargetButton::buttonClicked (juce::Button* b)
{
    // The button that goes dark reports too; only the one now lit carries a choice.
    if (b == nullptr || ! b->getToggleState())
        return;
    const int i = buttonTexts.indexOf (b->getButtonText());
    if (i >= 0 && i != selectedIndex)
    {
        selectedIndex = i;
        QelParameterGesture::writeOnce (parameterState, targetParameter,
                                        [&] { valueSlider.setValue ((double) i, juce::sendNotificationSync); });
    }
    // Outside the test above, so clicking the lit button again still refreshes the row.
    updateEnclosingRow();
}

void QelTrivexv2_SEQ23_AssignTargetButton::bindToParameter (juce::AudioProcessorValueTreeState& state,
                                                            const juce::String& parameterID)
{
    // parameterID must name a parameter of this tree. Building the attachment loads its current
    // value into the slider, which is read back below.
    attachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (state, parameterID, valueSlider));
    parameterState = &state;
    targetParameter = state.getParameter (parameterID);

    const double v = valueSlider.getValue();
    // Converting NaN or infinity to int is undefined, hence the test before the cast: 2.7 gives 2,
    // 7 gives 3 and NaN gives 0.
    const int t = std::isfinite (v) ? juce::jlimit (0, 3, (int) v) : 0;
    selectedIndex = t;
    buttons[t].setToggleState (true, juce::dontSendNotification);
}

void QelTrivexv2_SEQ23_AssignTargetButton::sliderValueChanged (juce::Slider*)
{
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QelTrivexv2_SEQ23_AssignTargetButton::handleAsyncUpdate()
{
    const double v = valueSlider.getValue();
    // The parameter's range is 0..3; anything else (never expected) is held to it.
    const int t = std::isfinite (v) ? juce::jlimit (0, 3, (int) v) : 0;
    // After a click the index already matches and this block is skipped, but the row is still told
    // below.
    if (t != selectedIndex)
    {
        selectedIndex = t;
        buttons[t].setToggleState (true, juce::dontSendNotification);
    }
    updateEnclosingRow();
}

void QelTrivexv2_SEQ23_AssignTargetButton::updateEnclosingRow()
{
    // Looks the row up at each call, so without such a parent, for instance before the strip is
    // added to one, nothing happens.
    if (auto* row = findParentComponentOfClass<QelAssignTargetView>())
        row->updateTargetView();
}
