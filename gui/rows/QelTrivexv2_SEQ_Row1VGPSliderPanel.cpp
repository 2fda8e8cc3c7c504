/*
 * Provides the three upright sliders of a step, together with the grooves and captions painted
 * behind and below them. The owner calls setupSlider for each slider, sets its kind and binds it
 * to a parameter; this class handles look, layout and colours. computeLayout fills sliderBounds
 * and captionBounds, which both resized and paint use, so the index order velocity, gate,
 * probability must be the same throughout.
 */
#include "gui/rows/QelTrivexv2_SEQ_Row1VGPSliderPanel.h"

#include <cmath>

juce::String PopupSlider::getTextFromValue (double v)
{
    switch (sliderKind)
    {
        // Values are 0 to 1 and are rounded down: 0.5 gives 63.5 and shows 63, and 127 appears
        // only at the full value. An unknown kind gives an empty text.
        case 0:  return "Velo  :  " + juce::String ((int) std::floor (v * 127.0));
        case 1:  return "Gate  :  " + juce::String ((int) std::floor (v * 100.0)) + "%";
        case 2:  return "Prob  :  " + juce::String ((int) std::floor (v * 100.0)) + "%";
        default: return {};
    }
}

QelTrivexv2_SEQ_Row1VGPSliderPanel::QelTrivexv2_SEQ_Row1VGPSliderPanel() = default;

QelTrivexv2_SEQ_Row1VGPSliderPanel::~QelTrivexv2_SEQ_Row1VGPSliderPanel()
{
    cancelPendingUpdate();
}

bool QelTrivexv2_SEQ_Row1VGPSliderPanel::isLightSkin() const
{
    return sharedResources->isLightSkin();
}

void QelTrivexv2_SEQ_Row1VGPSliderPanel::setupSlider (PopupSlider& slider, const juce::String& name,
                                                     const juce::String& tooltip, juce::Component* popupParent)
{
    addAndMakeVisible (slider);
    slider.setName (name);
    slider.setLookAndFeel (&verticalSliderLaf.get());
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // The bubble appears on dragging and on hovering, there for 2000 ms. As a child of popupParent
    // it is not clipped to this narrow panel.
    slider.setPopupDisplayEnabled (true, true, popupParent, 2000);
    slider.setTooltip (tooltip);
    // Dragging stays absolute by default; holding ctrl, alt or command switches to
    // velocity-sensitive dragging.
    slider.setVelocityModeParameters (1.0, 1, 0.01, true, juce::ModifierKeys::ctrlAltCommandModifiers);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff151515));
    updateColours();
}

void QelTrivexv2_SEQ_Row1VGPSliderPanel::paint (juce::Graphics& g)
{
    const bool light = isLightSkin();

    // Children are drawn over their parent, so these grooves lie behind the sliders, which have
    // the same bounds.
    g.setColour (juce::Colour (light ? 0xff959595 : 0xff434343));
    for (auto& r : sliderBounds)
        g.fillRoundedRectangle (r.toFloat(), 2.0f);

    if (light)
    {
        g.setColour (juce::Colour (0xff565656));
        for (auto& r : sliderBounds)
            g.drawRoundedRectangle (r.toFloat(), 2.0f, 1.0f);
    }

    g.setColour (juce::Colour (light ? 0xff151515 : 0xffd3d3d3));
    g.setFont (juce::Font ("Bold", 10.0f, juce::Font::bold)
                   .withPointHeight (0.95f * (float) captionBounds[0].getHeight()));

    static const char* const captions[] = { "V", "G", "P" };
    for (size_t i = 0; i < 3; ++i)
        g.drawFittedText (captions[i], captionBounds[i], juce::Justification::centredBottom, 1, 0.3f);
}

void QelTrivexv2_SEQ_Row1VGPSliderPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();
    const int g = juce::jmax ((int) ((float) H * 0.02f), 1);
    const int sw = (int) ((float) juce::jmax (W, 0) * 0.29f);
    const int hs = H - (int) ((float) H * 0.175f);
    const int top = juce::jmin (hs, g);
    const int sh = juce::jmax (hs - g, 0);

    const int gap = (int) ((float) W * 0.05f);
    // Centres the three columns. For W = 62, sw is 17 and gap 3, leaving 5 pixels, so x0 is 2 and
    // the columns start at 2, 22 and 42.
    const int x0 = (int) ((float) (juce::jmax (W, 0) - 2 * gap - 3 * sw) * 0.5f);
    const int xs[] = { x0, x0 + gap + sw, x0 + 2 * (gap + sw) };

    // Captions start 3 pixels below the grooves and take the remaining height. For H = 210 the
    // groove runs from 4 to 174 and the caption from 177 to 210; with too little height both
    // shrink to zero.
    const int ct = top + sh + 3;
    for (size_t i = 0; i < 3; ++i)
    {
        sliderBounds[i] = { xs[i], top, sw, sh };
        captionBounds[i] = { xs[i], juce::jmin (ct, H), sw, juce::jmax (H - ct, 0) };
    }
}

void QelTrivexv2_SEQ_Row1VGPSliderPanel::resized()
{
    computeLayout();
    velocitySlider.setBounds (sliderBounds[0]);
    gateSlider.setBounds (sliderBounds[1]);
    probSlider.setBounds (sliderBounds[2]);
}

void QelTrivexv2_SEQ_Row1VGPSliderPanel::updateColours()
{
    const auto c = panelColours[6];
    const bool light = isLightSkin();

    for (auto* s : { &velocitySlider, &gateSlider, &probSlider })
    {
        s->setColour (juce::Slider::thumbColourId, light ? c : c.brighter (0.4f));
        s->setColour (juce::Slider::trackColourId, c.brighter (0.3f).withAlpha ((juce::uint8) 0x28));
        // Alpha 0 makes the outline fully transparent.
        s->setColour (juce::Slider::rotarySliderOutlineColourId, c.withAlpha ((juce::uint8) 0));
    }
    repaint();
}

void QelTrivexv2_SEQ_Row1VGPSliderPanel::handleAsyncUpdate()
{
    updateColours();
}
