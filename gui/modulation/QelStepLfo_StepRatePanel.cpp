/*
 * Builds and lays out two controls for each of the sixteen steps, a menu and a number box in the
 * same cell, and shows one kind at a time according to rateMode. Both kinds keep their values
 * while hidden, and presets and rotation handle both whichever is visible. Preset loading and
 * rotation send notifications, so listeners on the controls hear of the new values.
 */
#include "gui/modulation/QelStepLfo_StepRatePanel.h"
#include "gui/shell/ParameterGesture.h"

namespace
{
using namespace qelsteplfo;

// The position in this list fixes the item ID, index plus one, and presets store that ID: "Slave"
// is 1 and "1/4" is 14. Inserting or moving an entry changes what saved presets select.
const char* const rateItems[] = { "Slave", "1/64", "1/32T", "1/64D", "1/32", "1/16T", "1/32D", "1/16", "1/8T",
                                  "1/16D", "1/8", "1/4T", "1/8D", "1/4", "1/2T", "1/4D", "1/2", "1/1T", "1/2D",
                                  "1/1", "2/1T", "1/1D", "2/1", "4/1T", "2/1D", "4/1" };
} // namespace

QelStepLfo_StepRatePanel::QelStepLfo_StepRatePanel()
{
    for (int i = 0; i < numSteps; ++i)
    {
        auto* m = menus.add (new QelLearnSafeComboBox ("Step Rate Menu"));
        styleRelease.add (m);
        m->setEditableText (false);
        m->setJustificationType (juce::Justification::centredLeft);
        m->setScrollWheelEnabled (true);
        m->setLookAndFeel (&menuStyle);
        // The bound must match the length of rateItems. IDs start at 1 because a ComboBox uses 0
        // for "nothing selected".
        for (int k = 0; k < 26; ++k)
            m->addItem (rateItems[k], k + 1);
        // Added hidden, like the box below; updateRateModeVisibility at the end of the constructor
        // shows the right kind.
        addChildComponent (m);

        auto* b = boxes.add (new QelLearnSafeSlider ("stepratemode2"));
        styleRelease.add (b);
        b->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        b->setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
        b->setRotaryParameters (rotaryStart, rotaryEnd, false);
        b->setVelocityBasedMode (true);
        b->setVelocityModeParameters (1.0, 1, 0.015, true);
        b->setMouseCursor (juce::MouseCursor::NoCursor);
        b->setLookAndFeel (&boxStyle);
        b->setRange (0.0, 1.0);
        // The same middle value that createStateTree and setState use as the default.
        b->setValue (0.5, juce::dontSendNotification);
        addChildComponent (b);
    }
    createStateTree();
    updateColours();
    updateRateModeVisibility();
}

void QelStepLfo_StepRatePanel::updateColours()
{
    const auto base = baseColour();
    for (int i = 0; i < numSteps; ++i)
    {
        menus[i]->setColour (juce::ComboBox::backgroundColourId, backgroundColour());
        menus[i]->setColour (juce::ComboBox::textColourId, base.brighter (0.5f));
        menus[i]->setColour (juce::ComboBox::outlineColourId, base.withAlpha ((juce::uint8) 0x59));
        boxes[i]->setColour (juce::Slider::backgroundColourId, backgroundColour());
        boxes[i]->setColour (juce::Slider::textBoxOutlineColourId, base.withAlpha ((juce::uint8) 0x59));
        boxes[i]->setColour (juce::Slider::textBoxTextColourId, base.brighter (0.5f));
    }
    // The opened list is coloured through the look-and-feel, so these colours are set once there
    // and not on each menu.
    menuStyle.setColour (juce::PopupMenu::backgroundColourId, base.darker (0.5f));
    menuStyle.setColour (juce::PopupMenu::textColourId, juce::Colour (0xff080808));
    menuStyle.setColour (juce::PopupMenu::highlightedTextColourId, base.brighter (0.15f));
    menuStyle.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff080808));
}

QelStepLfo_StepRatePanel::~QelStepLfo_StepRatePanel()
{
    // The attachments are bound to the menus and boxes, so they go while those still exist.
    menuAttachments.clear();
    boxAttachments.clear();
}

void QelStepLfo_StepRatePanel::resized()
{
    for (int i = 0; i < numSteps; ++i)
    {
        menus[i]->setBounds (columnCell (getWidth(), getHeight(), i));
        boxes[i]->setBounds (columnCell (getWidth(), getHeight(), i));
    }
}

void QelStepLfo_StepRatePanel::updateRateModeVisibility()
{
    // Nothing here watches rateMode, so whoever changes it must call this afterwards.
    for (int i = 0; i < numSteps; ++i)
    {
        menus[i]->setVisible (rateMode == 0);
        boxes[i]->setVisible (rateMode != 0);
    }
}

void QelStepLfo_StepRatePanel::createStateTree()
{
    panelState = juce::ValueTree ("steprate");
    for (int n = 1; n <= numSteps; ++n)
    {
        panelState.setProperty ("rate_mode1_step" + juce::String (n), 1, nullptr);
        panelState.setProperty ("rate_mode2_step" + juce::String (n), 0.5, nullptr);
    }
}

juce::ValueTree& QelStepLfo_StepRatePanel::getPanelState()
{
    // An invalid tree left by setState is replaced before the properties are written.
    if (! panelState.isValid())
        createStateTree();
    for (int n = 1; n <= numSteps; ++n)
    {
        panelState.setProperty ("rate_mode1_step" + juce::String (n), menus[n - 1]->getSelectedId(), nullptr);
        panelState.setProperty ("rate_mode2_step" + juce::String (n), boxes[n - 1]->getValue(), nullptr);
    }
    return panelState;
}

void QelStepLfo_StepRatePanel::setState (const juce::ValueTree& tree)
{
    // The panel shares this tree with the caller, so a later getPanelState changes it for both.
    panelState = tree;
    if (! tree.isValid())
        return;
    for (int n = 1; n <= numSteps; ++n)
    {
        // A missing property selects item 1, "Slave". The synchronous notification means listeners
        // have run before the next step is set.
        menus[n - 1]->setSelectedId ((int) tree.getProperty ("rate_mode1_step" + juce::String (n), 1), juce::sendNotificationSync);
        QelParameterGesture::setBoundSlider (*boxes[n - 1], (double) tree.getProperty ("rate_mode2_step" + juce::String (n), 0.5));
    }
}

void QelStepLfo_StepRatePanel::rotateInWindow (int direction, int start, int size)
{
    // Each pass reads its whole window before writing, so no step picks up a value already moved.
    // Direction 1, start 0 and size 2 turn IDs 5, 7, 9 into 9, 5, 7.
    rotate (direction, start, size, [this] (int i) { return menus[i]->getSelectedId(); },
            [this] (int i, int id) { menus[i]->setSelectedId (id, juce::sendNotificationSync); });
    rotate (direction, start, size, [this] (int i) { return boxes[i]->getValue(); },
            [this] (int i, double v) { QelParameterGesture::setBoundSlider (*boxes[i], v); });
}
