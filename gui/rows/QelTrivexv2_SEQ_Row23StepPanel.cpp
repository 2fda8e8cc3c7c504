/*
 * Sets up the controls of a single step and binds them to that step's parameters. The attachments
 * carry values both ways between parameters and controls, and a knob change also comes back
 * through sliderValueChanged to refresh the three digits. Colours derive from panelColours[6] in
 * updateColours, while the colours of the toggles' off state are fixed at construction. resized
 * first has computeLayout work out the rectangles and then applies them.
 */
#include "gui/rows/QelTrivexv2_SEQ_Row23StepPanel.h"
#include "processor/ParameterTables.h"

QelTrivexv2_SEQ_Row23StepPanel::QelTrivexv2_SEQ_Row23StepPanel (juce::AudioProcessorValueTreeState& parameters,
                                                                int rowNumber, int index)
    : stepIndex (index)
{
    // The caption counts from 1, so stepIndex 0 reads "1", while the parameter lookups below use
    // the index from 0.
    const juce::String step (stepIndex + 1);

    setupRotarySlider (valueKnob, &cyberKnobLaf.get(), step, {});
    valueKnob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff707070));
    // Registered before the attachment is made, so a stored value that moves the knob also reaches
    // the label. Until the knob reports a change, the label keeps the "000" set below.
    valueKnob.addListener (this);
    valueKnob.setTooltip ("Step Val  :  sets the step value of this step");

    addAndMakeVisible (valueLabel);
    valueLabel.setLookAndFeel (&pitchDispLabelLaf);
    valueLabel.setEditable (false, false);
    valueLabel.setText ("000", juce::dontSendNotification);
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setColour (juce::Label::textColourId, juce::Colour (0xffbfbfbf));

    addAndMakeVisible (onOffButton);
    onOffButton.setButtonText ("On/Off");
    onOffButton.setLookAndFeel (&seqDirButton2Laf);
    // The toggle state is what a ButtonAttachment reads and writes, so a click has to flip it.
    onOffButton.setClickingTogglesState (true);
    onOffButton.setTooltip ("Step On/Off  :  if this button is on, knob value of this step will be triggered, "
                            "if off previous triggered value  will be remained");
    onOffButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                   | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);

    addAndMakeVisible (lockButton);
    lockButton.setButtonText ("Lock");
    lockButton.setLookAndFeel (&lockButtonLaf);
    lockButton.setClickingTogglesState (true);
    lockButton.setTooltip ("Step Lock  :  ");

    for (auto* b : { &onOffButton, &lockButton })
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0x25ffffff));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0x35ffffff));
    }
    updateColours();

    using ParamIndex::ValueStep;
    // Value rows are counted from 0 here: rowNumber 2 gives 0 and rowNumber 3 gives 1.
    const auto& valueId = ParamId::valueRowStep (rowNumber - 2, ValueStep::value, stepIndex);
    valueAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, valueId, valueKnob);
    valueKnob.setComponentID (valueId);

    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (
        parameters, ParamId::valueRowStep (rowNumber - 2, ValueStep::lock, stepIndex), lockButton));
    const auto& onOffId = ParamId::valueRowStep (rowNumber - 2, ValueStep::onOff, stepIndex);
    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (parameters, onOffId, onOffButton));
    onOffButton.setComponentID (onOffId);
}

// The member order matters after this body: the attachments are declared last and go first, while
// the controls still exist, and the look-and-feel members are declared before the controls and
// outlive them.
QelTrivexv2_SEQ_Row23StepPanel::~QelTrivexv2_SEQ_Row23StepPanel()
{
    cancelPendingUpdate();
}

void QelTrivexv2_SEQ_Row23StepPanel::sliderValueChanged (juce::Slider* slider)
{
    if (slider == nullptr)
        return;

    // Truncated, never rounded up: 0.999 reads "099".
    const auto n = (int) (slider->getValue() * 100.0);
    // Pads with zeros on the left: 0.5 gives 50 and reads "050", 1.0 reads "100". The label's own
    // listeners are not notified.
    valueLabel.setText (juce::String (n).paddedLeft ('0', 3), juce::dontSendNotification);
}

// Only the parts that follow the row colour are set here. The constructor calls it once before
// binding, so the controls have their colours from the start.
void QelTrivexv2_SEQ_Row23StepPanel::updateColours()
{
    const auto c = panelColours[6];

    valueKnob.setColour (juce::Slider::textBoxOutlineColourId, c);
    valueKnob.setColour (juce::Slider::thumbColourId, c);
    onOffButton.setColour (juce::TextButton::buttonOnColourId, c.withAlpha ((juce::uint8) 0x7f));
    onOffButton.setColour (juce::TextButton::textColourOnId, c.brighter (0.2f));
    lockButton.setColour (juce::TextButton::buttonOnColourId, c.darker (0.1f).withAlpha ((juce::uint8) 0xcc));
    lockButton.setColour (juce::TextButton::textColourOnId, c.brighter (0.35f));
    valueLabel.setColour (juce::Label::backgroundColourId, c.withAlpha ((juce::uint8) 0x1e));

    repaint();
}

// Stacks knob, label with lock button, and on/off button. With W 40 and H 160, w2 is 38 and the
// knob is 41 high from y 6, ending at 47. The second line starts at 53 and is 19 high, with the
// label from x 3 to 26 and the lock from 27 to 39, level with the knob's right edge. The on/off
// button follows at y 84, 34 wide and 25 high.
void QelTrivexv2_SEQ_Row23StepPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();
    const int w2 = juce::jmax (W - 2, 0);
    const int g = juce::jmax ((int) (0.035f * (float) H), 2);
    valueKnobBounds = { 1, g + 1, w2, (int) (1.09f * (float) w2) };

    const int s = juce::jmax ((int) (0.07f * (float) W), 1);
    const int w3 = juce::jmax (w2 - 2 * s, 0);
    const int t = (int) (0.77f * (float) w3);

    const int y1 = valueKnobBounds.getBottom() + juce::jmax ((int) (0.04f * (float) H), 1);
    const int h1 = (int) (0.12f * (float) H);
    // In a very narrow panel t can fall below s + 1; taking the smaller keeps the label width at 0
    // instead of negative.
    const int left = juce::jmin (s + 1, t);
    valueLabelBounds = { left, y1, t - left, h1 };

    onOffButtonBounds = { s + 1, y1 + h1 + juce::jmax ((int) (0.08f * (float) H), 1), w3, (int) (0.16f * (float) H) };

    const int l = t + juce::jmax ((int) (0.02f * (float) W), 1);
    lockButtonBounds = { juce::jmin (w2 + 1, l), y1, juce::jmax (w2 + 1 - l, 0), h1 };
}

void QelTrivexv2_SEQ_Row23StepPanel::resized()
{
    computeLayout();
    valueKnob.setBounds (valueKnobBounds);
    valueLabel.setBounds (valueLabelBounds);
    onOffButton.setBounds (onOffButtonBounds);
    lockButton.setBounds (lockButtonBounds);
}

void QelTrivexv2_SEQ_Row23StepPanel::handleAsyncUpdate()
{
    updateColours();
}
