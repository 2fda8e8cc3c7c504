/*
 * Each panel turns a target menu, a pile of knobs in one spot and a "Set" button into one
 * setAllSteps call on the nearest parent that is a QelRowToolCommands. A menu change shows and
 * enables the knob at index id - 1; a press of "Set" reads the menu and that knob at that moment
 * and sends both on with the row number. Menus and knobs are built from the two static tables, so
 * table position, menu id and knob index have to stay in step. The first panel also rescales its
 * second target and takes colours from the skin, while the second serves two rows through
 * rowIndex.
 */
#include "gui/rows/QelTrivexv2_SEQ_SetAllPanel.h"
#include "gui/rows/StepRowParts.h"
#include "gui/shell/QelRowToolCommands.h"
#include "gui/shell/LayoutScaling.h"

namespace
{
// One target's menu text, slider name and slider scale. The minimum is 0 for every target; an
// interval of 0 leaves the knob continuous and 1 gives whole steps, so a maximum of 1 with an
// interval of 1 makes a two-position switch.
struct SetAllTarget
{
    // The menu text and the slider's name are separate and may differ, as "Slur" and "Tie" do.
    const char* itemText;
    const char* knobName;
    double maximum, interval, defaultValue;
};

// Entry k gets menu id k + 1, and that id is what setAllSteps receives. The loops index this table
// up to numTargets without a check, so the length has to match it, and "Oct" has to stay second
// because valueToSend singles out id 2.
const SetAllTarget row1Targets[] = {
    { "Pitch", "None", 1.0, 0.0, 0.5 },
    { "Oct",   "Oct",  4.0, 1.0, 2.0 },
    { "Valo",  "Vel",  1.0, 0.0, 0.5 },
    { "Gate",  "Gate", 1.0, 0.0, 0.5 },
    { "Prob",  "Prob", 1.0, 0.0, 0.5 },
    { "Slur",  "Tie",  1.0, 1.0, 0.0 },
    { "Mute",  "Mute", 1.0, 1.0, 0.0 }
};

// Ids start at 1 again, so id 2 is "On/Off" here but "Oct" in the table above; only the row number
// sent with it tells them apart.
const SetAllTarget row23Targets[] = {
    { "Knob",   "None", 1.0, 0.0, 0.5 },
    { "On/Off", "Mute", 1.0, 1.0, 0.0 }
};

void setupKnobCommon (juce::Slider& knob, juce::LookAndFeel& look, const juce::String& name)
{
    knob.setLookAndFeel (&look);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    // The angles are 1.3 pi and 2.7 pi in radians, the same sweep that steprow::styleNumberBox
    // sets, which comes to 252 degrees.
    knob.setRotaryParameters (4.0840702f, 8.4823008f, false);
    knob.setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    knob.setName (name);
    knob.setColour (juce::Slider::backgroundColourId, juce::Colour (0x00161616));
}

void setKnobRange (juce::Slider& knob, const SetAllTarget& t)
{
    // The range goes first, since a slider fits a value to the range it has when the value is set.
    // No notification is sent, so setting up a knob triggers no listener.
    knob.setRange (0.0, t.maximum, t.interval);
    knob.setValue (t.defaultValue, juce::dontSendNotification);
    // No alt-click reset: only the double-click returns the default.
    knob.setDoubleClickReturnValue (true, t.defaultValue, juce::ModifierKeys());
}

// The light skin darkens each colour channel to 62.5 percent and keeps the alpha: a channel of 200
// becomes 125. Fractions are cut off.
juce::Colour captionColour (juce::Colour entry8, bool light)
{
    const float k = light ? 0.625f : 1.0f;
    return juce::Colour ((juce::uint8) (int) ((float) entry8.getRed() * k), (juce::uint8) (int) ((float) entry8.getGreen() * k),
                         (juce::uint8) (int) ((float) entry8.getBlue() * k), entry8.getAlpha());
}
} // namespace

//==============================================================================
QelTrivexv2_SEQ_Row1SetAllPanel::QelTrivexv2_SEQ_Row1SetAllPanel()
{
    addAndMakeVisible (targetMenu);
    steprow::styleToolMenu (targetMenu, targetMenuLaf, "Set All Target  :  sets the target parameter of set all action");
    targetMenu.addListener (this);
    // Ids begin at 1 because a combo box reports 0 when nothing is selected.
    for (int id = 1; id <= numTargets; ++id)
        targetMenu.addItem (row1Targets[id - 1].itemText, id);
    steprow::setMenuColours (targetMenuLaf, panelColours[11], panelColours[12]);

    for (int k = 0; k < numTargets; ++k)
    {
        auto& knob = valueKnobs[(size_t) k];
        setupValueKnob (knob, row1Targets[k].knobName);
        setKnobRange (knob, row1Targets[k]);
    }

    addAndMakeVisible (setButton);
    setButton.setLookAndFeel (&setButtonLaf);
    setButton.setTooltip ("Set  :  triggers set all action");
    setButton.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
    setButton.setColour (juce::TextButton::buttonColourId, panelColours[1].brighter (0.13f));
    setButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff909090));
    setButton.setColour (juce::TextButton::textColourOnId, panelColours[9]);
    setButton.setButtonText ("Set");
    setButton.addListener (this);

    applySkinColours();
    // Nothing is selected yet, so the id is 0 and this hides all the knobs that were made visible
    // above.
    updateValueControls();
}

QelTrivexv2_SEQ_Row1SetAllPanel::~QelTrivexv2_SEQ_Row1SetAllPanel()
{
    // Drops a queued update while the panel's controls still exist.
    cancelPendingUpdate();
}

// Leaves the outline and text colours to applySkinColours, which the constructor calls once all
// knobs are set up.
void QelTrivexv2_SEQ_Row1SetAllPanel::setupValueKnob (juce::Slider& knob, const juce::String& name)
{
    addAndMakeVisible (knob);
    setupKnobCommon (knob, valueKnobLaf, name);
    knob.setTooltip ("this value will be applied to target prameter values");
}

// Called again from updateColours, so it may hold only settings that can be repeated: it picks
// dark text for the light skin and pale text otherwise.
void QelTrivexv2_SEQ_Row1SetAllPanel::applySkinColours()
{
    const bool light = sharedResources->isLightSkin();
    targetMenu.setColour (juce::ComboBox::textColourId, juce::Colour (light ? 0xff202020 : 0xffdddddd));
    targetMenu.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff505050));
    for (auto& knob : valueKnobs)
    {
        knob.setColour (juce::Slider::backgroundColourId, juce::Colour (0x00161616));
        knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (light ? 0xff202020 : 0xffaaaaaa));
        knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (light ? 0xff121212 : 0xffd0d0d0));
    }
}

// All knobs share one rectangle, so at most one may be visible. Ids count from 1 and knobs from 0:
// id 4 shows valueKnobs[3], the "Gate" knob, and id 0 shows none.
void QelTrivexv2_SEQ_Row1SetAllPanel::updateValueControls()
{
    const int id = targetMenu.getSelectedId();
    for (int k = 1; k <= numTargets; ++k)
    {
        auto& knob = valueKnobs[(size_t) (k - 1)];
        knob.setVisible (id == k);
        knob.setEnabled (id == k);
    }
}

void QelTrivexv2_SEQ_Row1SetAllPanel::comboBoxChanged (juce::ComboBox* menu)
{
    if (menu != nullptr)
        updateValueControls();
}

float QelTrivexv2_SEQ_Row1SetAllPanel::valueToSend (int targetId, double knobValue)
{
    if (targetId < 1 || targetId > numTargets)
        return 0.0f;
    return (float) (targetId == 2 ? knobValue * 0.25 : knobValue);
}

void QelTrivexv2_SEQ_Row1SetAllPanel::buttonClicked (juce::Button* b)
{
    if (b == nullptr)
        return;

    const int id = targetMenu.getSelectedId();
    // The id is checked before it becomes an index, since id 0 would point in front of the array.
    // With no target chosen the command still goes out, carrying id 0 and value 0.
    const float value = (id >= 1 && id <= numTargets) ? valueToSend (id, valueKnobs[(size_t) (id - 1)].getValue()) : 0.0f;

    // The receiver is looked up at each press, so the panel stores no pointer to it; without such
    // a parent the press does nothing. Row number 0 stands for SEQ1.
    if (auto* commands = findParentComponentOfClass<QelRowToolCommands>())
        commands->setAllSteps (0, id, value);
}

void QelTrivexv2_SEQ_Row1SetAllPanel::computeLayout()
{
    updateCachedBounds();

    const int w = getWidth(), h = getHeight();
    const int x0 = scaleAndTruncate (h, 0.13f), y0 = scaleAndTruncate (h, 0.07f), colW = scaleAndTruncate (w, 0.28f), capH = scaleAndTruncate (h, 0.23f);
    targetCaptionBounds = { x0, y0, colW, capH };
    // Keeps at least one pixel between caption and controls when the panel is so low that the
    // scaled gap comes to 0.
    const int rowY = y0 + capH + juce::jmax (1, scaleAndTruncate (h, 0.15f));
    const int rowH = scaleAndTruncate (h, 0.33f);
    targetMenuBounds = { x0, rowY, colW, rowH };
    // Centres the value column: with w = 300 and colW = 84 it starts at 150 - 42 = 108. The menu
    // and the button keep the same margin x0 from their own sides.
    const int xV = w / 2 - colW / 2;
    valueCaptionBounds = { xV, y0, colW, capH };
    valueKnobsBounds = { xV, rowY, colW, rowH };
    setButtonBounds = { w - x0 - colW, rowY, colW, rowH };
}

void QelTrivexv2_SEQ_Row1SetAllPanel::resized()
{
    computeLayout();
    targetMenu.setBounds (targetMenuBounds);
    setButton.setBounds (setButtonBounds);
    for (auto& knob : valueKnobs)
        knob.setBounds (valueKnobsBounds);
}

void QelTrivexv2_SEQ_Row1SetAllPanel::updateColours()
{
    applySkinColours();
    setButton.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
    // The captions are drawn by the panel itself from its palette, so new colours on the child
    // controls alone would not refresh them.
    repaint();
}

void QelTrivexv2_SEQ_Row1SetAllPanel::paint (juce::Graphics& g)
{
    // The text height follows the caption rectangle, so the bounds from computeLayout have to be
    // in place before painting. Each caption stays on one line and may be squeezed to 0.3 of its
    // normal width before it is shortened.
    g.setFont (juce::Font ("Bold", 1.0f, juce::Font::bold).withPointHeight ((float) targetCaptionBounds.getHeight() * 0.85f));
    g.setColour (captionColour (panelColours[8], sharedResources->isLightSkin()));
    g.drawFittedText ("Target", targetCaptionBounds, juce::Justification::centred, 1, 0.3f);
    g.drawFittedText ("Value", valueCaptionBounds, juce::Justification::centred, 1, 0.3f);
}

//==============================================================================
QelTrivexv2_SEQ_Row23SetAllPanel::QelTrivexv2_SEQ_Row23SetAllPanel (int index)
    : rowIndex (index)
{
    addAndMakeVisible (targetMenu);
    steprow::styleToolMenu (targetMenu, targetMenuLaf, "Set All Target  :  sets the target parameter for set all control");
    // styleToolMenu sets no text colour, so it is given here, as one fixed grey for either skin.
    targetMenu.setColour (juce::ComboBox::textColourId, juce::Colour (0xffdddddd));
    targetMenu.addListener (this);
    for (int id = 1; id <= numTargets; ++id)
        targetMenu.addItem (row23Targets[id - 1].itemText, id);
    steprow::setMenuColours (targetMenuLaf, panelColours[11], panelColours[12]);

    for (int k = 0; k < numTargets; ++k)
    {
        auto& knob = valueKnobs[(size_t) k];
        setupValueKnob (knob, row23Targets[k].knobName, {});
        setKnobRange (knob, row23Targets[k]);
    }

    addAndMakeVisible (setButton);
    setButton.setLookAndFeel (&setButtonLaf);
    setButton.setTooltip ("Set  :  set all target parameter value");
    setButton.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
    setButton.setColour (juce::TextButton::buttonColourId, panelColours[1].brighter (0.13f));
    setButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff909090));
    setButton.setColour (juce::TextButton::textColourOnId, panelColours[6].brighter (0.1f));
    setButton.setButtonText ("Set");
    setButton.addListener (this);

    // With no selection yet, this hides both knobs until a target is chosen.
    showChosenKnob();
}

QelTrivexv2_SEQ_Row23SetAllPanel::~QelTrivexv2_SEQ_Row23SetAllPanel()
{
    cancelPendingUpdate();
}

// Unlike the SEQ1 version this sets the outline and text colours itself, as no later step in this
// panel does.
void QelTrivexv2_SEQ_Row23SetAllPanel::setupValueKnob (juce::Slider& knob, const juce::String& name,
                                                       const juce::String& tooltip)
{
    addAndMakeVisible (knob);
    setupKnobCommon (knob, valueKnobLaf, name);
    knob.setTooltip (tooltip);
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xffaaaaaa));
    knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd0d0d0));
}

// The same rule as in the SEQ1 panel: the knobs lie on top of each other, so the unchosen one is
// both hidden and disabled.
void QelTrivexv2_SEQ_Row23SetAllPanel::showChosenKnob()
{
    const int id = targetMenu.getSelectedId();
    for (int k = 1; k <= numTargets; ++k)
    {
        auto& knob = valueKnobs[(size_t) (k - 1)];
        knob.setVisible (id == k);
        knob.setEnabled (id == k);
    }
}

void QelTrivexv2_SEQ_Row23SetAllPanel::comboBoxChanged (juce::ComboBox* menu)
{
    if (menu != nullptr)
        showChosenKnob();
}

void QelTrivexv2_SEQ_Row23SetAllPanel::buttonClicked (juce::Button* b)
{
    if (b == nullptr)
        return;

    const int id = targetMenu.getSelectedId();
    // Both knobs already run from 0 to 1, so the value is sent unscaled; an id outside the table
    // sends 0.
    const float value = (id >= 1 && id <= numTargets) ? (float) valueKnobs[(size_t) (id - 1)].getValue() : 0.0f;

    if (auto* commands = findParentComponentOfClass<QelRowToolCommands>())
        commands->setAllSteps (rowIndex + 1, id, value);
}

void QelTrivexv2_SEQ_Row23SetAllPanel::computeLayout()
{
    updateCachedBounds();

    const int w = getWidth(), h = getHeight();
    // The shares leave a narrow gap between the columns: the menu ends at 0.061 + 0.28 = 0.341 of
    // the width and the centred knob starts at 0.36.
    const int x0 = scaleAndTruncate (w, 0.061f), y0 = scaleAndTruncate (h, 0.15f), colW = scaleAndTruncate (w, 0.28f), rowH = scaleAndTruncate (h, 0.7f);
    targetMenuBounds = { x0, y0, colW, rowH };
    valueKnobsBounds = { w / 2 - colW / 2, y0, colW, rowH };
    setButtonBounds = { w - x0 - colW, y0, colW, rowH };
}

void QelTrivexv2_SEQ_Row23SetAllPanel::resized()
{
    computeLayout();
    targetMenu.setBounds (targetMenuBounds);
    setButton.setBounds (setButtonBounds);
    for (auto& knob : valueKnobs)
        knob.setBounds (valueKnobsBounds);
}

void QelTrivexv2_SEQ_Row23SetAllPanel::updateColours()
{
    // The lit face and the lit text both derive from palette entry 6, so they are renewed
    // together.
    setButton.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
    setButton.setColour (juce::TextButton::textColourOnId, panelColours[6].brighter (0.1f));
    repaint();
}
