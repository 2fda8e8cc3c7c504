/*
 * Turns a list of texts into radio buttons and keeps the lit button, selectedIndex and a bound
 * parameter in step. A click goes through buttonClicked to the virtual choiceMade, which writes
 * valueSlider and so the parameter. Slider changes come back through sliderValueChanged and
 * handleAsyncUpdate, which do nothing further when selectedIndex already holds the value, and that
 * ends the loop after a click. computeLayout only fills buttonRects; resized hands them to the
 * buttons.
 */
#include "gui/settings/QelTrivexv2_RadioSelector.h"
#include "gui/shell/ParameterGesture.h"

QelTrivexv2_RadioSelector::QelTrivexv2_RadioSelector (const juce::StringArray& texts, Arrangement arrangementToUse)
    : buttonTexts (texts), arrangement (arrangementToUse)
{
    for (int i = 0; i < buttonTexts.size(); ++i)
    {
        auto* b = buttons.add (new QelLearnSafeTextButton());
        addAndMakeVisible (b);
        // Radio groups work among siblings, so selectors sharing this number don't switch each
        // other's buttons off.
        b->setRadioGroupId (1000);
        b->setClickingTogglesState (true);
        b->setButtonText (buttonTexts[i]);
        b->addListener (this);
        lookAndFeelRelease.add (b);
    }
    // Sized once here, because computeLayout writes by index and never grows the vector.
    buttonRects.resize ((size_t) buttons.size());

    valueSlider.addListener (this);
    valueSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    valueSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
}

QelTrivexv2_RadioSelector::~QelTrivexv2_RadioSelector()
{
    // Drops a waiting update first, so handleAsyncUpdate can't run on a half-destroyed selector.
    cancelPendingUpdate();
    attachments.clear();
}

void QelTrivexv2_RadioSelector::bindToParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    if (tree.getParameter (parameterID) == nullptr)
        return;
    attachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (tree, parameterID, valueSlider));
    boundState = &tree;
    boundParameter = tree.getParameter (parameterID);
    // The new attachment has already loaded the parameter into the slider. With two buttons, 1.9
    // gives index 1 and 5 is held to 1.
    selectedIndex = juce::jlimit (0, buttons.size() - 1, (int) valueSlider.getValue());
    buttons[selectedIndex]->setToggleState (true, juce::dontSendNotification);
}

void QelTrivexv2_RadioSelector::showIndex (int index)
{
    if (! juce::isPositiveAndBelow (index, buttons.size()))
        return;
    selectedIndex = index;
    buttons[index]->setToggleState (true, juce::dontSendNotification);
}

void QelTrivexv2_RadioSelector::setButtonColours (juce::Colour on, juce::Colour off, juce::Colour textOff, juce::Colour textOn)
{
    for (auto* b : buttons)
    {
        b->setColour (juce::TextButton::buttonOnColourId, on);
        b->setColour (juce::TextButton::buttonColourId, off);
        b->setColour (juce::TextButton::textColourOffId, textOff);
        b->setColour (juce::TextButton::textColourOnId, textOn);
    }
}

void QelTrivexv2_RadioSelector::setButtonStyle (juce::LookAndFeel* style)
{
    for (auto* b : buttons)
        b->setLookAndFeel (style);
}

void QelTrivexv2_RadioSelector::setButtonTooltip (const juce::String& tip)
{
    for (auto* b : buttons)
        b->setTooltip (tip);
}

void QelTrivexv2_RadioSelector::setConnectedEdges (const std::vector<int>& edges)
{
    // Stops at the shorter list, so surplus buttons keep their edges and surplus entries are
    // ignored.
    for (int i = 0; i < buttons.size() && i < (int) edges.size(); ++i)
        buttons[i]->setConnectedEdges (edges[(size_t) i]);
}

void QelTrivexv2_RadioSelector::resized()
{
    computeLayout();
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (buttonRects[(size_t) i]);
}

void QelTrivexv2_RadioSelector::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int w = getWidth(), h = getHeight(), n = buttons.size();
    switch (arrangement)
    {
        case Arrangement::columns:
        {
            const float share = n == 3 ? 0.33333334f : 1.0f / (float) n;
            const int q = (int) ((float) w * share);
            // Width 200 with three buttons gives q = 66 and 2 spare pixels, so x0 = 1 and the
            // buttons start at 1, 67 and 133.
            const int x0 = (int) ((float) (w - n * q) * 0.5f);
            for (int i = 0; i < n; ++i)
                buttonRects[(size_t) i] = { x0 + i * q, 0, q, h };
            break;
        }
        case Arrangement::twoRows:
        {
            // The jmax calls keep a strip under 2 pixels from getting negative sizes. A height of
            // 41 gives rows of 19 at y = 1 and 20.
            const int bw = juce::jmax (w - 2, 0);
            const int bh = (int) ((float) juce::jmax (h - 2, 0) * 0.5f);
            for (int i = 0; i < n; ++i)
                buttonRects[(size_t) i] = { 1, 1 + i * bh, bw, bh };
            break;
        }
        case Arrangement::snapGrid:
        {
            const int bw = (int) (0.25f * (float) w), bh = (int) (0.32f * (float) h);
            // Fills row by row. At 102 x 110 the cells are 25 x 35 from (1, 2), so button 6 lands
            // in column 2, row 1, at (51, 37).
            const int x0 = (int) ((float) (w - 4 * bw) * 0.5f), y0 = (int) ((float) (h - 3 * bh) * 0.5f);
            for (int i = 0; i < n; ++i)
                buttonRects[(size_t) i] = { x0 + (i % 4) * bw, y0 + (i / 4) * bh, bw, bh };
            break;
        }
        case Arrangement::bankColumn:
        {
            const int bh = (int) (0.23f * (float) h);
            // The centring counts on four buttons: height 110 gives rows of 25, the first at y =
            // 5.
            const int y0 = (int) ((float) (h - 4 * bh) * 0.5f);
            for (int i = 0; i < n; ++i)
                buttonRects[(size_t) i] = { 0, y0 + i * bh, w, bh };
            break;
        }
    }
}

void QelTrivexv2_RadioSelector::buttonClicked (juce::Button* button)
{
    // The radio group also reports the buttons it switches off.
    if (button == nullptr || ! button->getToggleState())
        return;

    // The position is found by text, so the texts must differ from each other. An unmatched text
    // gives -1, which never counts as changed.
    const int index = buttonTexts.indexOf (button->getButtonText());
    const bool changed = index >= 0 && index != selectedIndex;
    if (changed)
        selectedIndex = index;
    // A second click on the lit button also arrives here, with changed false, so an override can
    // react to it.
    choiceMade (index, changed);
}

void QelTrivexv2_RadioSelector::choiceMade (int index, bool changed)
{
    // selectedIndex is already updated, so the echo of this write lights nothing again.
    if (changed)
        QelParameterGesture::writeOnce (boundState, boundParameter,
                                        [&] { valueSlider.setValue ((double) index, juce::sendNotificationSync); });
}

void QelTrivexv2_RadioSelector::sliderValueChanged (juce::Slider*)
{
    // A burst of parameter changes folds into one update.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QelTrivexv2_RadioSelector::handleAsyncUpdate()
{
    const int v = (int) valueSlider.getValue();
    // A value outside the buttons leaves the selection alone, whereas bindToParameter holds it to
    // the range.
    if (v >= 0 && v != selectedIndex && v < buttons.size())
        showIndex (v);
}
