#include "gui/lookandfeel/QelCLAF_Base.h"
#include "gui/lookandfeel/EmbeddedResources.h"

#include <mutex>

QelCLAF_Base::QelCLAF_Base()
{
    // The styles ask for more name/style pairs than the framework's ten cached
    // faces ("Bold" with and without the bold flag, the default sans name ...),
    // which would rebuild faces while painting.
    static std::once_flag cacheSizeSet;
    std::call_once (cacheSizeSet, [] { juce::Typeface::setTypefaceCacheSize (64); });
}

QelCLAF_Base::~QelCLAF_Base() = default;

juce::Typeface::Ptr QelCLAF_Base::createEmbeddedTypeface (const juce::String& typefaceName)
{
    auto font = embeddedFontForKey (typefaceName);
    if (font.data == nullptr)
        font = embeddedFontForKey ("Medium");

    if (font.data == nullptr) // no embedded data at all: never the case in a proper build
        return juce::Font::getDefaultTypefaceForFont (juce::Font());

    return juce::Typeface::createSystemTypefaceFor (font.data, font.size);
}

juce::Typeface::Ptr QelCLAF_Base::getTypefaceForFont (const juce::Font& font)
{
    // The name alone chooses: the bold and italic flags play no part.
    return createEmbeddedTypeface (font.getTypefaceName());
}

void QelCLAF_Base::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble,
                               const juce::Point<float>& tip, const juce::Rectangle<float>& body)
{
    const juce::Rectangle<float> area (body.getX() + 0.5f, body.getY() + 0.5f,
                                       juce::jmax (0.0f, body.getWidth() - 1.0f),
                                       juce::jmax (0.0f, body.getHeight() - 1.0f));

    // The maximum area equals the body, so no arrow is added: a plain rectangle.
    juce::Path outline;
    outline.addBubble (area, area, tip, 0.0f, 0.0f);

    g.setColour (juce::Colour (0x1c000000));
    g.fillPath (outline);

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (outline);

    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (outline, juce::PathStrokeType (juce::jmax (1.0f, 0.05f * body.getHeight()),
                                                 juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::butt));
}

void QelCLAF_Base::drawLasso (juce::Graphics& g, juce::Component& lasso)
{
    g.fillAll (lasso.findColour (0x1000440));
    g.setColour (lasso.findColour (0x1000441));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) lasso.getWidth(), (float) lasso.getHeight()), 1.0f);
}

juce::Font QelCLAF_Base::getSliderPopupFont (juce::Slider& slider)
{
    return juce::Font ("Bold", (float) juce::roundToInt ((float) slider.getHeight() * 0.28f), juce::Font::bold);
}
