#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "gui/lookandfeel/SharedShapeMaps.h"

// The base of every look-and-feel of the program. On top of the framework's
// fourth look-and-feel it
//  - draws all text in the embedded typefaces, chosen by the font's typeface
//    name (see createEmbeddedTypeface); this acts process-wide only while a
//    style derived from this class is the default look-and-feel, because the
//    framework's typeface cache asks the default one;
//  - draws bubbles and the lasso flat;
//  - gives the slider value pop-up a bold font scaled to the slider;
//  - shares the icon shape maps (shapeMaps) among all styles of the process.
class QelCLAF_Base : public juce::LookAndFeel_V4
{
public:
    QelCLAF_Base();
    ~QelCLAF_Base() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&,
                     const juce::Point<float>& tip, const juce::Rectangle<float>& body) override;
    void drawLasso (juce::Graphics&, juce::Component& lasso) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    // A new typeface made from the embedded font for a typeface name: "Thin",
    // "Light", "Regular", "Medium", "Bold", "Bold Italic", "Black" (Roboto) or
    // "Gloria" (Passero One), compared exactly. Any other name, the empty one
    // and the framework's default sans-serif placeholder included, gets
    // Roboto Medium.
    static juce::Typeface::Ptr createEmbeddedTypeface (const juce::String& typefaceName);

    // The process-wide icon maps; read them with find() (see SharedShapeMaps).
    juce::SharedResourcePointer<SharedShapeMaps> shapeMaps;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelCLAF_Base)
};
