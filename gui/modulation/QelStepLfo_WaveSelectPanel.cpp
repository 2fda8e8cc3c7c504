/*
 * Keeps a bar of wave buttons and a slider in step, with the slider as the holder of the choice. A
 * click writes the button's index to the slider. A slider change, whether from that click or from
 * elsewhere, queues an async update that lights the matching button if it is not lit yet. The
 * showingWave flag breaks the loop, since a button lit from the slider must not write to the
 * slider again.
 */
#include "gui/modulation/QelStepLfo_WaveSelectPanel.h"
#include "gui/shell/LayoutScaling.h"
#include "gui/shell/ParameterGesture.h"

namespace
{
using namespace qelsteplfo;

// A name's position is also its slider value and component ID, so reordering changes what a stored
// value selects; "Lock" has to stay at lockIndex.
const char* const waveNames[] = { "Sin", "SinRev", "Tri", "TriRev", "Up", "Down", "UpC1", "DownC1",
                                  "UpC2", "DownC2", "RectUp", "RectDown", "Bias", "Lock" };
} // namespace

QelStepLfo_WaveSelectPanel::QelStepLfo_WaveSelectPanel()
{
    const char* tip = "Waveform  :  selects the waveform here and change the value of each step,  step waveform will be changed,  also you can change it with right-click on each step slider";
    for (int i = 0; i <= lockIndex; ++i)
    {
        auto* b = waveButtons.add (new QelLearnSafeTextButton (waveNames[i]));
        b->setButtonText (waveNames[i]);
        b->setTooltip (tip);
        b->setComponentID (juce::String (i));
        addWaveButton (*b);
        // One segmented bar: the style squares the corners where buttons touch.
        b->setConnectedEdges (i == 0 ? juce::Button::ConnectedOnRight
                            : i == lockIndex ? juce::Button::ConnectedOnLeft
                            : juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    }
    waveSlider.setName ("waveselect");
    waveSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    waveSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    waveSlider.setRange (0.0, 13.0);
    waveSlider.addListener (this);
    updateColours();
    setOpaque (true);
}

QelStepLfo_WaveSelectPanel::~QelStepLfo_WaveSelectPanel()
{
    // A queued update would use the buttons, and the attachments refer to waveSlider, so both go
    // while those members still exist.
    cancelPendingUpdate();
    attachments.clear();
}

void QelStepLfo_WaveSelectPanel::updateColours()
{
    colourWaveButtons (0x17, juce::Colour (0xff121212), baseColour().brighter (0.3f).withAlpha ((juce::uint8) 0xbf));
}

void QelStepLfo_WaveSelectPanel::resized()
{
    // Fourteen touching buttons, the odd pixels split between the two ends.
    const int b = scaleAndTruncate (getWidth(), 0.071428575f);
    const int m = scaleAndTruncate (getWidth() - 14 * b, 0.5f);
    for (int i = 0; i < waveButtons.size(); ++i)
        waveButtons[i]->setBounds (m + i * b, 0, b, getHeight());
}

int QelStepLfo_WaveSelectPanel::currentWave() const
{
    const double v = waveSlider.getValue();
    // 12.9 gives 12 and 20 gives 13. NaN and infinity fall back to Lock, because casting them to
    // int is undefined.
    return std::isfinite (v) ? juce::jlimit (0, lockIndex, (int) v) : lockIndex;
}

void QelStepLfo_WaveSelectPanel::showWave (int index)
{
    const juce::ScopedValueSetter<bool> guard (showingWave, true);
    waveButtons[juce::jlimit (0, lockIndex, index)]->setToggleState (true, juce::sendNotificationSync);
}

void QelStepLfo_WaveSelectPanel::switchToLock()
{
    // Setting a button on that is already on sends nothing, so it goes off first. buttonClicked
    // ignores the off step and acts on the on step.
    waveButtons[lockIndex]->setToggleState (false, juce::sendNotificationSync);
    waveButtons[lockIndex]->setToggleState (true, juce::sendNotificationSync);
}

void QelStepLfo_WaveSelectPanel::sliderValueChanged (juce::Slider*)
{
    // Host changes arrive on any thread's message callback; the buttons follow later.
    triggerAsyncUpdate();
}

void QelStepLfo_WaveSelectPanel::handleAsyncUpdate()
{
    if (! waveButtons[currentWave()]->getToggleState())
        showWave (currentWave());
}

void QelStepLfo_WaveSelectPanel::buttonClicked (juce::Button* b)
{
    if (showingWave || ! b->getToggleState())
        return;
    const int index = b->getComponentID().getIntValue();
    // The comparison uses the cut value: with the slider at 3.7, a click on button 3 leaves it at
    // 3.7.
    if (index != currentWave())
        QelParameterGesture::setBoundSlider (waveSlider, index);
}
