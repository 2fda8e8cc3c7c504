/*
 * Creates, styles, binds and places the header controls of a sequencer row, which become children
 * of the panel that is passed in. addControls has to run first, because it creates the direction
 * panel that bindParameters needs. The colour button is added and placed separately by the owner.
 * Later colour changes arrive through applyRowColour, which reaches the power button, the
 * direction panel and the colour button but leaves the menus and number boxes as they are.
 */
#include "gui/rows/QelTrivexv2_SEQ_RowHeader.h"
#include "processor/ParameterTables.h"
#include "gui/rows/StepRowParts.h"

void QelTrivexv2_SEQ_RowHeader::addControls (juce::Component& panel, juce::Colour rowColour, juce::Colour menuGround,
                                             juce::Colour menuText, bool filledStyle, bool lightSkin,
                                             const juce::String& speedTooltip, juce::Slider::Listener& windowListener)
{
    panel.addAndMakeVisible (powerButton);
    steprow::stylePowerButton (powerButton, powerStyle, rowColour, lightSkin);

    directionPanel = std::make_unique<QelTrivexv2_SEQ_SeqDirPanel> (filledStyle);
    panel.addAndMakeVisible (*directionPanel);

    addMenu (panel, speedMenu, lightSkin);
    speedMenu.setTooltip (speedTooltip);
    // The lists are filled here so that the menus already have their items when bindParameters
    // attaches them.
    steprow::addSpeedItems (speedMenu);
    // Both menus are styled with the same menuStyle, so its colours are set once for the two of
    // them.
    steprow::setMenuColours (menuStyle, menuGround, menuText);

    addMenu (panel, curveMenu, lightSkin);
    curveMenu.setTooltip ("Curve  :  sets the clock curve for the sequencer unit");
    steprow::addCurveItems (curveMenu);

    addNumberBox (panel, startBox, lightSkin, "Start ", "Start  :  sets the start positon of the sequencer",
                  windowListener);
    addNumberBox (panel, sizeBox, lightSkin, "Size ", "Size  :  sets the step size of the sequencer",
                  windowListener);
}

void QelTrivexv2_SEQ_RowHeader::addMenu (juce::Component& panel, juce::ComboBox& menu, bool lightSkin)
{
    panel.addAndMakeVisible (menu);
    // The text is dark on the light skin and light on the dark one.
    steprow::styleMenu (menu, menuStyle, juce::Colour (lightSkin ? 0xff202020 : 0xffdddddd));
}

void QelTrivexv2_SEQ_RowHeader::addNumberBox (juce::Component& panel, juce::Slider& box, bool lightSkin,
                                              const juce::String& name, const juce::String& tooltip,
                                              juce::Slider::Listener& windowListener)
{
    panel.addAndMakeVisible (box);
    steprow::styleNumberBox (box, numberBoxStyle, lightSkin);
    box.setName (name);
    box.setTooltip (tooltip);
    // Added before any binding, so the owner also hears of a change that comes from the stored
    // parameter value.
    box.addListener (&windowListener);
}

// Kept apart from addControls so the owner can choose when to add the button: a later child lies
// in front of earlier ones.
void QelTrivexv2_SEQ_RowHeader::addColourButton (juce::Component& panel, juce::Colour rowColour, bool lightSkin)
{
    panel.addAndMakeVisible (colourButton);
    colourButton.setLookAndFeel (&colourPickStyle);
    colourButton.setTooltip ("Color Picker  :  pick a color for this section");
    setColourButtonOnColour (rowColour, lightSkin);
}

void QelTrivexv2_SEQ_RowHeader::bindParameters (juce::AudioProcessorValueTreeState& parameters, int rowNumber)
{
    using ParamIndex::RowSetting;
    // Rows are counted from 0 here, so rowNumber 2 gives row 1. This offset differs from the step
    // panels, which subtract 2 to count value rows only.
    const int row = rowNumber - 1;

    powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters,
                                                                                               ParamId::row (row, RowSetting::onOff),
                                                                                               powerButton);
    // Relies on addControls having been called; there is no null check.
    directionPanel->attachParameter (parameters, ParamId::row (row, RowSetting::direction));

    auto bindMenu = [&] (std::unique_ptr<QelComboBoxAttachment>& attachment, juce::ComboBox& menu,
                         const juce::String& id)
    {
        attachment = std::make_unique<QelComboBoxAttachment> (parameters, id, menu);
        // The control carries its parameter's ID as component ID, so the ID can be read back from
        // the component. The boxes get theirs in the same way below.
        menu.setComponentID (id);
    };
    bindMenu (speedAttachment, speedMenu, ParamId::row (row, RowSetting::speed));
    bindMenu (curveAttachment, curveMenu, ParamId::row (row, RowSetting::clockCurve));

    auto bindBox = [&] (std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
                        juce::Slider& box, const juce::String& id)
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, id, box);
        box.setComponentID (id);
    };
    // While the start box takes its stored value, the size box is not bound yet, so a listener
    // that reads both sees the stored start with the old size. The pair is complete only after the
    // next line.
    bindBox (startAttachment, startBox, ParamId::row (row, RowSetting::start));
    bindBox (sizeAttachment, sizeBox, ParamId::row (row, RowSetting::size));
}

// All six arguments have the same type, so a swapped pair compiles and merely puts controls in the
// wrong place. The order is direction, power, curve, speed, start, size.
void QelTrivexv2_SEQ_RowHeader::placeControls (juce::Rectangle<int> direction, juce::Rectangle<int> power,
                                               juce::Rectangle<int> curve, juce::Rectangle<int> speed,
                                               juce::Rectangle<int> start, juce::Rectangle<int> size)
{
    if (directionPanel != nullptr)
        directionPanel->setBounds (direction);
    powerButton.setBounds (power);
    curveMenu.setBounds (curve);
    speedMenu.setBounds (speed);
    startBox.setBounds (start);
    sizeBox.setBounds (size);
}

void QelTrivexv2_SEQ_RowHeader::setColourButtonOnColour (juce::Colour c, bool lightSkin)
{
    // The light skin gets a darker shade with the colour's own alpha. The dark skin gets a
    // brighter one at alpha 0xcc, which is 204 of 255 or 80 percent.
    colourButton.setColour (juce::TextButton::buttonOnColourId,
                            lightSkin ? c.darker (0.2f) : c.brighter (0.2f).withAlpha ((juce::uint8) 0xcc));
}

void QelTrivexv2_SEQ_RowHeader::applyRowColour (juce::Colour c, bool lightSkin)
{
    setColourButtonOnColour (c, lightSkin);
    steprow::setPowerColours (powerButton, c, lightSkin);

    // The direction panel exists only after addControls, so a colour that comes earlier skips it.
    if (directionPanel != nullptr)
        directionPanel->setBaseColour (c);
}
