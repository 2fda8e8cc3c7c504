/*
 * Lets the user pick one of 13 wave shapes and passes the index on to two target sliders. A click
 * reaches buttonClicked, which stores selectedShape, sets the inner slider and writes the targets.
 * The inner slider's change comes back later through handleAsyncUpdate. selectedShape is set
 * before a button is clicked from code, so that click only lights the button and writes nothing.
 */
#include "gui/modulation/qelModulator_PopupWaveSelector.h"
#include "gui/shell/LayoutScaling.h"
#include "gui/shell/ParameterGesture.h"

qelModulator_PopupWaveSelector::qelModulator_PopupWaveSelector()
{
    for (size_t i = 0; i < shapeButtons.size(); ++i)
    {
        auto& button = shapeButtons[i];
        button.setButtonText (shapeNames[(int) i]);
        addWaveButton (button);

        // The end buttons join a neighbour on one side only, the others on both.
        const int edges = i == 0 ? juce::Button::ConnectedOnRight
                        : i == shapeButtons.size() - 1 ? juce::Button::ConnectedOnLeft
                        : juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;
        button.setConnectedEdges (edges);
    }
    // Must follow the loop: only buttons already added to the strip are coloured.
    updateColours();

    waveformSlider.setName ("Waveform");
    waveformSlider.addListener (this);
    waveformSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    waveformSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    waveformSlider.setRange (0.0, 12.0, 0.0);

    setOpaque (true);
}

qelModulator_PopupWaveSelector::~qelModulator_PopupWaveSelector()
{
    cancelPendingUpdate();
}

void qelModulator_PopupWaveSelector::showShape (int shapeIndex)
{
    selectedShape = juce::jlimit (0, numShapes - 1, shapeIndex);
    shapeButtons[(size_t) selectedShape].triggerClick();
}

void qelModulator_PopupWaveSelector::setTargets (juce::Slider* displaySlider, juce::Slider* valueSlider)
{
    targetDisplaySlider = displaySlider;
    targetValueSlider = valueSlider;
}

void qelModulator_PopupWaveSelector::updateColours()
{
    colourWaveButtons (0x1e, juce::Colour (0xff121212), baseColour().brighter (0.3f).withAlpha ((juce::uint8) 0xbf));
}

void qelModulator_PopupWaveSelector::computeLayout()
{
    // Laid out on every call; the cache only records the size.
    updateCachedBounds();
    const int w = getWidth(), h = getHeight();

    // The factor is 1/13, one share of the width per shape; x0 centres the pixels left over.
    const int cell = scaleAndTruncate (w, 0.07692308f);
    const int x0 = scaleAndTruncate (w - numShapes * cell, 0.5f);

    for (size_t i = 0; i < shapeCells.size(); ++i)
        shapeCells[i] = { x0 + (int) i * cell, 0, cell, h };
}

void qelModulator_PopupWaveSelector::resized()
{
    computeLayout();

    for (size_t i = 0; i < shapeButtons.size(); ++i)
        shapeButtons[i].setBounds (shapeCells[i]);
}

void qelModulator_PopupWaveSelector::buttonClicked (juce::Button* button)
{
    // The button that goes off in the radio group can report here too; only the one now on counts.
    if (! button->getToggleState())
        return;

    // The button text is the key, and its position in shapeNames is the index: "Down" is 5 here
    // but 7 in buildWaveShapeIconPath.
    const int index = shapeNames.indexOf (button->getButtonText());
    if (index < 0 || index == selectedShape)
        return;

    selectedShape = index;
    waveformSlider.setValue ((double) index, juce::sendNotificationAsync);

    // Either target may have gone with a closed editor while the box stayed.
    if (targetDisplaySlider != nullptr && targetValueSlider != nullptr)
    {
        targetDisplaySlider->setTextValueSuffix (juce::String (index));
        targetDisplaySlider->repaint();
        QelParameterGesture::setBoundSlider (*targetValueSlider.getComponent(), (double) index);
    }
}

void qelModulator_PopupWaveSelector::handleAsyncUpdate()
{
    const int index = (int) waveformSlider.getValue();

    // After a click the slider already equals selectedShape, so this does nothing and no loop
    // arises.
    if (index != selectedShape && index >= 0 && index < numShapes)
    {
        selectedShape = index;
        shapeButtons[(size_t) index].triggerClick();
    }
}
