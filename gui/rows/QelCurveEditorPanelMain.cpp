/*
 * Builds the frame around one clock curve and keeps its mode buttons, Reset button and editing
 * surface in step. A click on a mode button goes through a hidden slider to the mode parameter,
 * and the button then finds the frame among its parents to switch the surface at once. A change of
 * the parameter from outside reaches the same slider, but is handled later in an async update that
 * writes nothing back. Reset goes straight from the frame to the surface.
 */
#include "gui/rows/QelCurveEditorPanelMain.h"
#include "processor/ParameterTables.h"
#include "gui/shell/ParameterGesture.h"
#include "gui/shell/LayoutScaling.h"

namespace
{
const char* const modeTooltip = "Mode  :  1 = one curve point,  2 = two curve points";
} // namespace

void applyCurveButtonColours (juce::TextButton& button, const QelTrivexv2_CommonColor& palette)
{
    // The button keeps its own copy of these colours, so this has to run again after a palette
    // change. Slot 6 is the base colour the frame hands to its children.
    const auto c = palette.panelColours[6];
    button.setColour (juce::TextButton::buttonOnColourId, c);
    button.setColour (juce::TextButton::buttonColourId, palette.panelColours[1].brighter (0.13f));
    button.setColour (juce::TextButton::textColourOnId, c.brighter (0.1f));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff909090));
}

//==============================================================================
QelTrivexv2_Curve_ModeButton::QelTrivexv2_Curve_ModeButton (juce::AudioProcessorValueTreeState& parameters,
                                                            const juce::String& parameterID)
{
    for (int k = 0; k < 2; ++k)
    {
        auto& b = buttons[(size_t) k];
        addAndMakeVisible (b);
        b.addListener (this);
        // JUCE applies a radio group among the children of one parent, so the frames can share
        // this number and still switch independently.
        b.setRadioGroupId (1000);
        b.setClickingTogglesState (true);
        b.setLookAndFeel (&buttonStyle);
        b.setTooltip (modeTooltip);
        applyCurveButtonColours (b, *this);
        b.setButtonText (modeTexts[k]);
        b.setComponentID (parameterID);
    }
    buttons[0].setConnectedEdges (juce::Button::ConnectedOnBottom);
    buttons[1].setConnectedEdges (juce::Button::ConnectedOnTop);

    modeSlider.addListener (this);
    modeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    modeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    if (auto* parameter = parameters.getParameter (parameterID))
    {
        modeParameter = parameter;
        parameterState = &parameters;
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, parameterID,
                                                                                            modeSlider);
    }
    // Building the attachment sets the slider, which this object already listens to, so an update
    // may be waiting. The value is read directly below instead.
    cancelPendingUpdate();

    currentMode = juce::jlimit (0, 1, (int) modeSlider.getValue());
    buttons[(size_t) currentMode].setToggleState (true, juce::dontSendNotification);
}

QelTrivexv2_Curve_ModeButton::~QelTrivexv2_Curve_ModeButton()
{
    cancelPendingUpdate();
    attachment.reset();
    modeSlider.removeListener (this);
}

void QelTrivexv2_Curve_ModeButton::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int iw = juce::jmax (getWidth() - 2, 0), ih = juce::jmax (getHeight() - 2, 0);
    const int hh = scaleAndTruncate (ih, 0.5f);
    buttonAreas[0] = { 1, 1, iw, hh };
    buttonAreas[1] = { 1, hh + 1, iw, hh };
}

void QelTrivexv2_Curve_ModeButton::resized()
{
    computeLayout();
    for (int k = 0; k < 2; ++k)
        buttons[(size_t) k].setBounds (buttonAreas[(size_t) k]);
}

void QelTrivexv2_Curve_ModeButton::buttonClicked (juce::Button* b)
{
    if (b == nullptr || ! b->getToggleState())
        return;   // the button that went off in the same radio change

    // The position of the text is the mode: "1" gives 0 and "2" gives 1. A click on the button
    // that is already lit ends here, without a write or an undo step.
    const int k = modeTexts.indexOf (b->getButtonText());
    if (k < 0 || k == currentMode)
        return;

    // Set before the slider is written: that write queues an async update, which then finds the
    // value equal to currentMode and stops.
    currentMode = k;

    // The hidden slider is never dragged, so its attachment would write
    // without a gesture: write it inside one, as one undo step.
    QelParameterGesture::writeOnce (parameterState, modeParameter,
                                    [&] { modeSlider.setValue ((double) k, juce::sendNotificationSync); });

    if (auto* frame = findParentComponentOfClass<QelCurveEditorPanelMain>())
    {
        if (frame->surface != nullptr)
        {
            frame->surface->setMode (juce::jlimit (0, 1, (int) modeSlider.getValue()));
            // The sound follows what the points show: values outside the new
            // quarters are limited once, by this click.
            frame->surface->writeLimitedPositions();
        }
    }
}

void QelTrivexv2_Curve_ModeButton::sliderValueChanged (juce::Slider*)
{
    // Several changes in a row end in one update, which reads the slider's latest value.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QelTrivexv2_Curve_ModeButton::handleAsyncUpdate()
{
    const int v = (int) modeSlider.getValue();
    if (v < 0 || v == currentMode)
        return;

    currentMode = v;
    // Without a notification buttonClicked does not run, so a value from outside is not written
    // again. currentMode keeps the slider's own value, while the button index and the surface's
    // mode are held to 0..1.
    buttons[(size_t) juce::jlimit (0, 1, v)].setToggleState (true, juce::dontSendNotification);

    if (auto* frame = findParentComponentOfClass<QelCurveEditorPanelMain>())
        if (frame->surface != nullptr)
            frame->surface->setMode (juce::jlimit (0, 1, v));
}

void QelTrivexv2_Curve_ModeButton::updateColours()
{
    for (auto& b : buttons)
        applyCurveButtonColours (b, *this);
    repaint();
}

//==============================================================================
QelCurveEditorPanelMain::QelCurveEditorPanelMain (juce::AudioProcessorValueTreeState& parameters, int index)
    : curveIndex (index)
{
    modeButton = std::make_unique<QelTrivexv2_Curve_ModeButton> (parameters, ParamId::curve (curveIndex, ParamIndex::CurveSetting::mode));
    addAndMakeVisible (*modeButton);

    surface = std::make_unique<QelCurveEditorPanel> (parameters, curveIndex);
    addAndMakeVisible (*surface);

    addAndMakeVisible (resetButton);
    resetButton.addListener (this);
    resetButton.setLookAndFeel (&resetStyle);
    applyCurveButtonColours (resetButton, *this);
    resetButton.setButtonText ("Reset");
    resetButton.setComponentID ("reset");
    resetButton.setTooltip ("Reset  :  resets the curve");
}

QelCurveEditorPanelMain::~QelCurveEditorPanelMain()
{
    cancelPendingUpdate();
    // The surface goes first, so the buttons that chosenCurveMode reads outlive it.
    surface.reset();
    modeButton.reset();
}

int QelCurveEditorPanelMain::chosenCurveMode() const
{
    if (modeButton == nullptr)
        return 0;
    // Read from the slider and not from currentMode, which lags behind an outside change until the
    // async update has run.
    return juce::jlimit (0, 1, (int) modeButton->modeSlider.getValue());
}

void QelCurveEditorPanelMain::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();
    const int m = juce::jmax (scaleAndTruncate (W, 0.03f), 1);
    int s = scaleAndTruncate (H, 0.99f);
    // A multiple of 16 gives each cell of the surface's grid a whole number of pixels: 198 becomes
    // 192, with cells of 12.
    s -= s % 16;
    const int y0 = H / 2 - s / 2;
    surfaceRect = { m, y0, s, s };

    // The right column takes what the surface and three margins leave. With W 300, s 192 and m 9
    // it starts at 210 and is 81 wide, which leaves 9 at the right edge.
    const int cx = juce::jmin (s + 2 * m, W - m);
    const int cw = juce::jmax (W - 3 * m - s, 0);
    labelRect = { cx, y0, cw, s - scaleAndTruncate (s, 0.8f) };

    const int modeTop = y0 + labelRect.getHeight() + juce::jmax (scaleAndTruncate (s, 0.1f), 1);
    const int modeBottom = scaleAndTruncate (s, 0.8f);
    // In a frame too low for the gaps the height becomes 0 and the top is held to the bottom, so
    // no rectangle gets a negative size.
    modeRect = { cx, juce::jmin (modeTop, modeBottom), cw, juce::jmax (modeBottom - modeTop, 0) };

    const int resetTop = modeRect.getBottom() + juce::jmax (scaleAndTruncate (H, 0.09f), 1);
    const int resetBottom = y0 + s;
    resetRect = { cx, juce::jmin (resetTop, resetBottom), cw, juce::jmax (resetBottom - resetTop, 0) };
}

void QelCurveEditorPanelMain::resized()
{
    computeLayout();
    if (surface != nullptr)
        surface->setBounds (surfaceRect);
    if (modeButton != nullptr)
        modeButton->setBounds (modeRect);
    resetButton.setBounds (resetRect);
}

void QelCurveEditorPanelMain::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff404040));
    g.drawRect (labelRect.toFloat(), 1.0f);

    g.setColour (panelColours[8]);
    g.setFont (juce::Font ("Bold", 10.0f, juce::Font::bold).withPointHeight ((float) labelRect.getHeight() * 0.6f));
    g.drawFittedText (juce::String (curveIndex + 1), labelRect, juce::Justification::centred, 1, 0.3f);
}

void QelCurveEditorPanelMain::buttonClicked (juce::Button* b)
{
    if (b != &resetButton || surface == nullptr)
        return;

    surface->resetPoints();
}

void QelCurveEditorPanelMain::updateColours()
{
    // The mode buttons and the surface have palettes of their own and are given the base colour;
    // Reset is a plain button and is coloured from this frame's palette.
    const auto c = panelColours[6];
    if (modeButton != nullptr)
        modeButton->setBaseColour (c);
    if (surface != nullptr)
        surface->setBaseColour (c);
    applyCurveButtonColours (resetButton, *this);
    repaint();
}

void QelCurveEditorPanelMain::handleAsyncUpdate()
{
    updateColours();
}
