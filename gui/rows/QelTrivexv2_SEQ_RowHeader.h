#pragma once

#include "gui/lookandfeel/WidgetStyles.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/QelColorChangeButton.h"
#include "gui/shell/QelComboBoxAttachment.h"
#include "gui/rows/QelTrivexv2_SEQ_SeqDirPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

// The header controls every sequencer row has: power button, direction
// selector, speed and clock-curve menus, start and size boxes and the colour
// button, with the styles they draw with and their parameter bindings.
// Not a component: the controls are children of the row panel itself, which
// lays them out beside what it draws and owns the row's tools.
//
// The styles are declared before the controls and the bindings after them,
// so every binding goes before its control and every control before its style.
class QelTrivexv2_SEQ_RowHeader
{
public:
    QelTrivexv2_SEQ_RowHeader() = default;

    // Everything but the colour button, added to the panel as visible
    // children in this order: power, direction, speed, curve, start, size.
    // filledStyle: the note row's filled direction buttons. lightSkin: the
    // light skin's text and off colours (the value rows always pass false).
    // menuGround and menuText colour both menus' pop-ups; the window listener
    // hears the start and size boxes.
    void addControls (juce::Component& panel, juce::Colour rowColour, juce::Colour menuGround, juce::Colour menuText,
                      bool filledStyle, bool lightSkin, const juce::String& speedTooltip,
                      juce::Slider::Listener& windowListener);

    // The colour button, added after the row's tools so it lies above them.
    void addColourButton (juce::Component& panel, juce::Colour rowColour, bool lightSkin);

    // Binds power, direction, speed, curve, start and size, in this order, to
    // "seqrowN_onoff", "_seqdir", "_seqspd", "_clkcurv", "_seqstrt" and
    // "_seqsize". Menus and boxes take their parameter ID as component ID,
    // so MIDI learn finds them.
    void bindParameters (juce::AudioProcessorValueTreeState& parameters, int rowNumber);

    // Places direction, power, curve, speed, start and size, in this order.
    void placeControls (juce::Rectangle<int> direction, juce::Rectangle<int> power, juce::Rectangle<int> curve,
                        juce::Rectangle<int> speed, juce::Rectangle<int> start, juce::Rectangle<int> size);

    // The row colour's share of the header: colour button, power button and
    // direction selector.
    void applyRowColour (juce::Colour rowColour, bool lightSkin);

    QelCLAF_ColorPickButton colourPickStyle;
    QelCLAF_PowerButton2 powerStyle;
    QelCLAF_Trivexv2_FlatMenu menuStyle;
    QelTrivexv2_CLAF_NumbBoxSlider numberBoxStyle;

    QelLearnSafeTextButton powerButton;
    std::unique_ptr<QelTrivexv2_SEQ_SeqDirPanel> directionPanel;
    QelLearnSafeComboBox speedMenu, curveMenu;
    QelLearnSafeSlider startBox, sizeBox;
    QelColorChangeButton colourButton;

private:
    void setColourButtonOnColour (juce::Colour rowColour, bool lightSkin);
    void addMenu (juce::Component& panel, juce::ComboBox& menu, bool lightSkin);
    void addNumberBox (juce::Component& panel, juce::Slider& box, bool lightSkin, const juce::String& name,
                       const juce::String& tooltip, juce::Slider::Listener& windowListener);

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    std::unique_ptr<QelComboBoxAttachment> speedAttachment, curveAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> startAttachment, sizeAttachment;

    JUCE_DECLARE_NON_COPYABLE (QelTrivexv2_SEQ_RowHeader)
};
