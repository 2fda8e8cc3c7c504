#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "gui/shell/QelTrivexv2_CommonColor.h"
#include "gui/shell/QelGuiSharedResources.h"

// The base of the editor's panels: a component that is also an asynchronous
// updater, a timer and a listener of sliders, buttons, combo boxes and values,
// with its own palette (section colour = panelColours[6]), the bounds of its
// last layout and a handle on the process-wide skin and theme colours.
//
// Layout rule: a panel's resized() calls computeLayout() and then places its
// children from the rectangles computeLayout stored. computeLayout starts with
//     if (! updateCachedBounds()) return;
// so it does nothing while the size is unchanged (and at 0 x 0 before the
// first real size, as the cache starts at zero). Products are single
// precision, truncated toward zero: (int) (0.145f * w).
//
// Colours: updateColours() re-applies the widgets' colours from the palette
// and from sharedResources->currentColours(), hands the section colour down
// with setBaseColour and repaints. handleAsyncUpdate() is where panels call
// updateColours() so triggerAsyncUpdate() asks for a recolouring.
class QelTrivexv2_GuiCommon : public juce::Component,
                              public juce::AsyncUpdater,
                              public juce::Timer,
                              public juce::Slider::Listener,
                              public juce::Button::Listener,
                              public juce::ComboBox::Listener,
                              public juce::Value::Listener,
                              public QelTrivexv2_CommonColor
{
public:
    QelTrivexv2_GuiCommon();
    ~QelTrivexv2_GuiCommon() override;

    // The listener and timer callbacks do nothing unless a panel overrides them.
    void timerCallback() override {}
    void sliderValueChanged (juce::Slider*) override {}
    void buttonClicked (juce::Button*) override {}
    void comboBoxChanged (juce::ComboBox*) override {}
    void valueChanged (juce::Value&) override {}

    // Palette entry 6 = colour, then updateColours() at once (even when the
    // colour is the one already held).
    virtual void setBaseColour (const juce::Colour& colour);
    virtual void updateColours() {}
    virtual void computeLayout() {}
    void handleAsyncUpdate() override {}

    // The common knob set-up: visible front-most child, name, tooltip, look
    // and feel, rotary drag without text box, 1.2 pi .. 2.8 pi, range 0..1,
    // and the palette's colours (thumb = section colour darker by 0.1).
    virtual void setupRotarySlider (juce::Slider& slider, juce::LookAndFeel* style,
                                    const juce::String& name, const juce::String& tooltip);

    // The section colour (palette entry 6).
    juce::Colour getBaseColour() const noexcept { return panelColours[sectionColourIndex]; }

    // The local bounds of the last layout, and as floats; zero at construction.
    juce::Rectangle<int> cachedBounds;
    juce::Rectangle<float> cachedBoundsF;

    // The process-wide skin and theme colours.
    juce::SharedResourcePointer<QelGuiSharedResources> sharedResources;

protected:
    // For computeLayout: false when (0, 0, width, height) equals cachedBounds;
    // otherwise stores it in cachedBounds and cachedBoundsF and returns true.
    bool updateCachedBounds();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_GuiCommon)
};
