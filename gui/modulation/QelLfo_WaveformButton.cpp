/*
 * Keeps the wave buttons, the hidden slider and the display on one wave index. A click goes from
 * button to slider, and from there through the attachment to the parameter; handleAsyncUpdate runs
 * the other way, from the slider's value back to the buttons, currentWave and the display. Both
 * directions use a button's place in waveButtons as the wave number, so the order of the buttons
 * is the order of the parameter's values.
 */
#include "gui/modulation/QelLfo_WaveformButton.h"
#include "gui/shell/LayoutScaling.h"
#include "gui/shell/ParameterGesture.h"

QelLfo_WaveformButton::QelLfo_WaveformButton()
{
    for (size_t i = 0; i < waveButtons.size(); ++i)
    {
        auto& button = waveButtons[i];
        button.setButtonText (waveNames[i]);
        button.setToggleState (false, juce::dontSendNotification);
        button.setTooltip ("Waveform  :   selects the lfo waveform");
        addWaveButton (button);
    }
    updateColours();

    waveSlider.setName ("Waveform");
    waveSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    waveSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    waveSlider.addListener (this);

    // With nothing attached yet the slider stands at its default, so one button is lit from the
    // start; the clamp keeps the index inside waveButtons.
    const int lit = juce::jlimit (0, numWaves - 1, (int) waveSlider.getValue());
    waveButtons[(size_t) lit].setToggleState (true, juce::dontSendNotification);
    currentWave = lit;

    setOpaque (true);
}

QelLfo_WaveformButton::~QelLfo_WaveformButton()
{
    cancelPendingUpdate();
    // The attachment refers to waveSlider, so it goes while the slider still exists.
    waveAttachment.reset();
}

void QelLfo_WaveformButton::attachWaveButtons (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
{
    auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, waveSlider);
    waveAttachment = std::move (attachment);
    parameterState = &state;
    waveParameter = state.getParameter (parameterID);

    for (auto& button : waveButtons)
        button.setComponentID (parameterID);
}

void QelLfo_WaveformButton::resized()
{
    // Eight widths of 0.122 take 0.976 of the strip; x0 halves the remainder so the row sits
    // centred, with one pixel free above and below.
    const int buttonWidth = scaleAndTruncate (getWidth(), 0.122f);
    const int height = juce::jmax (0, getHeight() - 2);
    const int x0 = scaleAndTruncate (getWidth() - numWaves * buttonWidth, 0.5f);

    for (size_t i = 0; i < waveButtons.size(); ++i)
    {
        buttonAreas[i] = { x0 + (int) i * buttonWidth, 1, buttonWidth, height };
        waveButtons[i].setBounds (buttonAreas[i]);
    }
}

void QelLfo_WaveformButton::buttonClicked (juce::Button*)
{
    for (size_t i = 0; i < waveButtons.size(); ++i)
    {
        if (waveButtons[i].getToggleState())
        {
            // The radio group reports the button it switches off too: write once.
            if (waveSlider.getValue() != (double) i)
                QelParameterGesture::writeOnce (parameterState, waveParameter,
                                                [&] { waveSlider.setValue ((double) i, juce::sendNotificationSync); });
            currentWave = (int) i;
            return;
        }
    }
}

void QelLfo_WaveformButton::handleAsyncUpdate()
{
    const int wave = (int) waveSlider.getValue();

    // Set without notification, so that lighting a button here does not call buttonClicked.
    for (size_t i = 0; i < waveButtons.size(); ++i)
        waveButtons[i].setToggleState ((int) i == wave, juce::dontSendNotification);
    currentWave = wave;

    if (auto* display = waveDisplay.getComponent())
        display->showWave (currentWave);
}

void QelLfo_WaveformButton::updateColours()
{
    colourWaveButtons (0x1e, juce::Colour (0xff000000), baseColour().withAlpha ((juce::uint8) 0xb3));
}
