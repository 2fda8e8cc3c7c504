/*
 * Six radio buttons and a hidden slider hold the same direction index, which travels between them
 * on two paths. A click goes from buttonClicked through the slider to the parameter at once; a
 * parameter change reaches the slider through its attachment and lights a button later, by way of
 * sliderValueChanged and handleAsyncUpdate. selectedDirection is shared by both paths and ends the
 * loop, since each returns early when it already holds the index. attachParameter comes before the
 * first click, because until then both pointers handed to the parameter write are null.
 */
#include "gui/rows/QelTrivexv2_SEQ_SeqDirPanel.h"
#include "gui/shell/ParameterGesture.h"

QelTrivexv2_SEQ_SeqDirPanel::QelTrivexv2_SEQ_SeqDirPanel (bool filled)
    : useFilledStyle (filled)
{
    for (int k = 0; k < numDirections; ++k)
    {
        auto& b = directionButtons[(size_t) k];
        addAndMakeVisible (b);
        // A radio group works among siblings only, and the buttons are children of this panel, so
        // every row can use the same id.
        b.setRadioGroupId (1000);
        b.setLookAndFeel (useFilledStyle ? static_cast<juce::LookAndFeel*> (&seqDirButtonLaf)
                                         : static_cast<juce::LookAndFeel*> (&seqDirButton2Laf));
        b.setClickingTogglesState (true);
        b.setTooltip ("Direction  :  sets the running direction of the sequencer");
        b.setButtonText (directionNames[k]);
        b.addListener (this);

        if (k == 0)
            b.setConnectedEdges (juce::Button::ConnectedOnRight);
        else if (k == numDirections - 1)
            b.setConnectedEdges (juce::Button::ConnectedOnLeft);
        else
            b.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    }
    updateColours();

    directionSlider.setName ("Seq Dir");
    directionSlider.addListener (this);
    directionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    directionSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
}

QelTrivexv2_SEQ_SeqDirPanel::~QelTrivexv2_SEQ_SeqDirPanel()
{
    // A slider change may have left an update queued; it is dropped while the buttons and the
    // slider still exist.
    cancelPendingUpdate();
}

void QelTrivexv2_SEQ_SeqDirPanel::attachParameter (juce::AudioProcessorValueTreeState& parameters,
                                                   const juce::String& parameterID)
{
    // The attachment gives the slider the parameter's range and current value, so it has to exist
    // before the value is read below.
    sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (parameters, parameterID, directionSlider));
    directionParameter = parameters.getParameter (parameterID);
    parameterState = &parameters;

    // A stored value outside the buttons is clamped, so 7 lights button 5 and -1 button 0. The
    // toggle sends no notification, which keeps buttonClicked from writing the value back.
    selectedDirection = juce::jlimit (0, numDirections - 1, (int) directionSlider.getValue());
    directionButtons[(size_t) selectedDirection].setToggleState (true, juce::dontSendNotification);

    for (auto& b : directionButtons)
        b.setComponentID (parameterID);
}

// The index is used unchecked: callers pass 0 to 5.
void QelTrivexv2_SEQ_SeqDirPanel::lightDirection (int direction)
{
    selectedDirection = direction;
    directionButtons[(size_t) direction].setToggleState (true, juce::dontSendNotification);
}

void QelTrivexv2_SEQ_SeqDirPanel::buttonClicked (juce::Button* b)
{
    if (b == nullptr || ! b->getToggleState())
        return;   // the button that went off in the same radio change

    // The button's text is looked up to get the index, so "><1" gives 2 and the names must stay
    // distinct. A click on the button already lit ends here, without a gesture.
    const int chosen = directionNames.indexOf (b->getButtonText());
    if (chosen < 0 || chosen == selectedDirection)
        return;

    // Stored before the write: the slider change below queues an update, which then finds the same
    // index and leaves the buttons alone.
    selectedDirection = chosen;

    // The hidden slider is never dragged, so its attachment would write
    // without a gesture: hosts would not record the click and undo would not
    // see it. Write it here, inside one gesture, through the attachment.
    QelParameterGesture::writeOnce (parameterState, directionParameter,
                                    [&] { directionSlider.setValue ((double) chosen, juce::sendNotificationSync); });
}

void QelTrivexv2_SEQ_SeqDirPanel::sliderValueChanged (juce::Slider*)
{
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QelTrivexv2_SEQ_SeqDirPanel::handleAsyncUpdate()
{
    // The slider takes the parameter's range, but a direction outside the six
    // buttons must never index one.
    const int v = juce::jmin ((int) directionSlider.getValue(), numDirections - 1);
    // A negative value keeps the present light, while one above the range was already cut to the
    // last button.
    if (v < 0 || v == selectedDirection)
        return;

    lightDirection (v);
}

void QelTrivexv2_SEQ_SeqDirPanel::updateColours()
{
    const auto section = panelColours[6];
    const auto face = panelColours[1].brighter (0.13f);
    const auto litText = useFilledStyle ? juce::Colour (0xff000000) : section.brighter (0.1f);

    for (auto& b : directionButtons)
    {
        b.setColour (juce::TextButton::buttonOnColourId, section);
        b.setColour (juce::TextButton::buttonColourId, face);
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff909090));
        b.setColour (juce::TextButton::textColourOnId, litText);
    }
}

void QelTrivexv2_SEQ_SeqDirPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int w = getWidth(), h = getHeight();
    // Cells are whole pixels and the remainder is split. With w = 200 a cell is 33, six take 198,
    // and x0 is 1.
    const int cell = (int) ((float) w * 0.16666667f);
    const int x0 = (int) ((float) (w - 6 * cell) * 0.5f);

    for (int k = 0; k < numDirections; ++k)
        directionButtonBounds[(size_t) k] = { x0 + k * cell, 0, cell, h };
}

void QelTrivexv2_SEQ_SeqDirPanel::resized()
{
    computeLayout();
    for (int k = 0; k < numDirections; ++k)
        directionButtons[(size_t) k].setBounds (directionButtonBounds[(size_t) k]);
}
