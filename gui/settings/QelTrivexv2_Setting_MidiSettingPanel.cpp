/*
 * Builds the key-control page from three switches attached to parameters, a three-way trigger
 * selector and a keyboard showing the MidiKeyboardState passed in. resized() calls computeLayout()
 * first and places the children from its rectangles, and paint() uses the same layout for zone
 * names and switch labels. Entry i of the tooltips, parameter ids, rectangles and labels belongs
 * to the same switch, so these arrays must keep one order. Skin changes go through
 * updateColours(), which recolours the switches and repaints the texts.
 */
#include "gui/settings/QelTrivexv2_Setting_MidiSettingPanel.h"
#include "processor/ParameterTables.h"

//==============================================================================
QelTrivexv2_Key_SeqTrigModeButton::QelTrivexv2_Key_SeqTrigModeButton()
    : QelTrivexv2_RadioSelector ({ "1", "2", "3" }, Arrangement::columns)
{
    setButtonStyle (&style);
    const char* tips[] = {
        "Trig Mode1  :  when seq is idle, you can trigger it by c2 note, when the seq is active you stop it by c2 note",
        "Trig Mode2  :  while c2 note is pressed, the seq will continue to run ",
        "Trig Mode3  :  each c2 note increments the seq step position one"
    };
    for (int i = 0; i < 3; ++i)
    {
        buttons[i]->setName ("SeqTrig");
        buttons[i]->setTooltip (tips[i]);
    }
    setButtonColours (juce::Colour (0xffdddddd), panelColours[1].brighter (0.13f), juce::Colour (0xff909090), juce::Colour (0xff000000));
    setConnectedEdges ({ juce::Button::ConnectedOnRight, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
                         juce::Button::ConnectedOnLeft });
    valueSlider.setName ({});
}

// The buttons live in the base class and are destroyed after the style member, so the style is
// taken off them first.
QelTrivexv2_Key_SeqTrigModeButton::~QelTrivexv2_Key_SeqTrigModeButton() { setButtonStyle (nullptr); }

//==============================================================================
CustomKeyboardComp::CustomKeyboardComp (juce::MidiKeyboardState& keyboardState)
    : juce::MidiKeyboardComponent (keyboardState, juce::KeyboardComponentBase::horizontalKeyboard)
{
}

// Replaces the framework's white key drawing. The hover flag is left unnamed and unused, so a key
// under the mouse looks like any other.
void CustomKeyboardComp::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                        bool, juce::Colour lineColour, juce::Colour textColour)
{
    // A key that is up gets a transparent fill, which lets the white of the keyboard background
    // show through.
    g.setColour (isDown ? findColour (keyDownOverlayColourId) : juce::Colours::transparentWhite);
    g.fillRect (area);

    const auto text = getWhiteNoteText (midiNoteNumber);
    if (text.isNotEmpty())
    {
        // The label sits in the lower third, a little above the bottom edge. For a key 90 high,
        // top is 60 and band is 30 - 4 = 26, which gives a font of 23.4 points.
        const int k = (int) area.getHeight();
        const int top = (int) (0.67f * (float) k);
        const int band = juce::jmax (0, k - top) - (int) (0.05f * (float) k);
        g.setColour (textColour);
        g.setFont (juce::Font ("Bold", 10.0f, juce::Font::bold).withPointHeight (0.9f * (float) band));
        g.drawFittedText (text, (int) area.getX(), (int) area.getY() + top, (int) area.getWidth(), band,
                          juce::Justification::centredBottom, 1, 0.3f);
    }

    if (! lineColour.isTransparent())
    {
        // The separator is a one-pixel strip on the key's left edge, so two neighbours share one
        // line instead of drawing a double one.
        g.setColour (lineColour);
        g.drawRect (juce::Rectangle<float> (area.getX(), area.getY(), 1.0f, area.getHeight()), 1.0f);
        if (midiNoteNumber == getRangeEnd())
            g.drawRect (juce::Rectangle<float> (area.getRight(), area.getY(), 1.0f, area.getHeight()), 1.0f);
    }
}

//==============================================================================
QelTrivexv2_Setting_MidiSettingPanel::QelTrivexv2_Setting_MidiSettingPanel (juce::AudioProcessorValueTreeState& tree,
                                                                            juce::MidiKeyboardState& keyboardState)
    : keyboard (keyboardState)
{
    keyboard.setScrollButtonsVisible (false);
    // Both ends are included: 50 notes, of which 29 are white keys. computeLayout() relies on that
    // 29, so a new range needs a new key width and new zone factors.
    keyboard.setAvailableRange (36, 85);
    keyboard.setLowestVisibleKey (36);
    keyboard.setBlackNoteLengthProportion (0.63f);
    keyboard.setInterceptsMouseClicks (false, false);
    // Focused, the framework keyboard plays computer keys into the state.
    keyboard.setWantsKeyboardFocus (false);
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xffdddddd));
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour (0xff040404));
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, panelColours[1]);
    // The leading 00 is the alpha byte, so this overlay, the scroll arrows and the shadow below
    // are fully transparent.
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colour (0x00040404));
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, panelColours[6]);
    keyboard.setColour (juce::MidiKeyboardComponent::textLabelColourId, juce::Colour (0xff080808));
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, juce::Colour (0x00dddddd));
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId, juce::Colour (0x00dddddd));
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colour (0x00000000));
    addAndMakeVisible (keyboard);

    const char* tips[] = { "Key > Snap  :  turn on this, snapshot can be changed by midi key input",
                           "Key > Transp  :  turn on this, transpose can be controlled by midi key input",
                           "Key > SeqTrig  :  turn on this, sequencer will be triggered by midi key input" };
    for (int i = 0; i < 3; ++i)
    {
        auto& s = switches[(size_t) i];
        addAndMakeVisible (s);
        s.setButtonText ("Power");
        s.setLookAndFeel (&switchStyle);
        // The attachment passes the button's toggle state on when it is clicked, so a click has to
        // flip that state by itself.
        s.setClickingTogglesState (true);
        s.setTooltip (tips[i]);
    }
    applySwitchColours (true);

    addAndMakeVisible (trigModeSelector);
    trigModeSelector.bindToParameter (tree, ParamId::of (ParamIndex::keyTriggerMode));

    // Same order as tips[] above and labels[] in paint(): snapshot, transpose, sequence trigger.
    // Swapping entries here alone would put a switch under the wrong label.
    const int ids[] = { ParamIndex::keySnapshotChange, ParamIndex::keyTranspose, ParamIndex::keySequenceTrigger };
    for (int i = 0; i < 3; ++i)
    {
        // Creating the attachment also sets the switch to the parameter's current value.
        attachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (tree, ParamId::of (ids[i]), switches[(size_t) i]));
        switches[(size_t) i].setComponentID (ParamId::of (ids[i]));
    }
}

QelTrivexv2_Setting_MidiSettingPanel::~QelTrivexv2_Setting_MidiSettingPanel()
{
    cancelPendingUpdate();
    // The attachments hold references to the switches and listen to them, so they go while the
    // switches still exist.
    attachments.clear();
}

// Sets the switch colours for the current skin. The construction flag matters only for the light
// skin, where the unlit button starts as 0xff505050 and becomes 0xff616161 at the first
// updateColours().
void QelTrivexv2_Setting_MidiSettingPanel::applySwitchColours (bool construction)
{
    const bool light = sharedResources->skin != 0;
    const juce::Colour off = ! light ? juce::Colour (0x25ffffff)
                                     : juce::Colour (construction ? 0xff505050 : 0xff616161);
    for (auto& s : switches)
    {
        s.setName (light ? "light" : "dark");
        s.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffdddddd));
        s.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffdddddd));
        s.setColour (juce::TextButton::buttonColourId, off);
        s.setColour (juce::TextButton::textColourOffId, juce::Colour (light ? 0xff606060 : 0x35ffffff));
    }
}

void QelTrivexv2_Setting_MidiSettingPanel::updateColours()
{
    applySwitchColours (false);
    // paint() chooses its text colours from the skin, so recolouring the switches alone would
    // leave the labels in the old shade.
    repaint();
}

void QelTrivexv2_Setting_MidiSettingPanel::resized()
{
    computeLayout();
    keyboard.setBounds (keyboardRect);
    for (size_t i = 0; i < 3; ++i)
        switches[i].setBounds (switchRects[i]);
    trigModeSelector.setBounds (selectorRect);
}

void QelTrivexv2_Setting_MidiSettingPanel::computeLayout()
{
    // With no new bounds to work on, the rectangles and separator lines of the last pass stay
    // valid and are reused.
    if (! updateCachedBounds())
        return;
    const int W = getWidth(), H = getHeight();
    const float w = (float) W, h = (float) H;

    const int m = (int) (0.02f * w), kw = (int) (0.72f * w);
    const int ky = (int) (0.13f * h), kh = (int) (0.48f * h);
    keyboardRect = { m, ky, kw, kh };
    // The factor is 1/29, one share for each white key in the range. A keyboard 720 wide gives u =
    // 24 and a key width of 24.36; the extra 1.5 % makes up for part of what the rounding down
    // loses.
    const int u = juce::jmax (2, (int) ((float) kw * 0.03448276f));
    const float keyWidth = (float) u * 1.015f;
    if (keyboard.getKeyWidth() != keyWidth)
        keyboard.setKeyWidth (keyWidth);

    const int b = juce::roundToIntAccurate (0.92 * h);
    // The zone strip starts below the keyboard with a gap of at least one pixel, and is capped at
    // b so its height cannot go negative. At H = 160 the keyboard ends at 96, the gap is 13, and
    // the strip runs from 109 to 147.
    const int t = juce::jmin (ky + kh + juce::jmax (1, juce::roundToIntAccurate (0.08 * h)), b);
    // The zones follow the white keys above them: about seven keys for notes 36 to 47, one for
    // note 48, and from the fifteenth key on, notes 60 to 84.
    const int zoneSnapW = (int) (7.06f * (float) u);
    zoneSnapRect = { m + 1, t, zoneSnapW, b - t };
    zoneTRect = { m + 1 + zoneSnapW, t, (int) (1.05f * (float) u), b - t };
    zoneTranspRect = { m + (int) (14.19f * (float) u), t, 15 * u + 2, b - t };

    // The path is a member that survives between layouts, so without the clear the old lines would
    // pile up. Five lines are enough because the first two zones share an edge.
    separators.clear();
    for (int x : { zoneSnapRect.getX(), zoneSnapRect.getRight(), zoneTRect.getRight(), zoneTranspRect.getX(), zoneTranspRect.getRight() })
    {
        separators.startNewSubPath ((float) x, (float) t);
        separators.lineTo ((float) x, (float) b);
    }

    const int R = W - 1;
    int L = m + kw + juce::jmax (1, (int) (0.011f * w));
    // On a very narrow panel the right column shrinks to zero width instead of turning negative.
    if (L >= R)
        L = R;
    const int Rw = juce::jmax (0, R - L), Rh = (int) (0.79f * h);
    // The three rows are g + s apart. At H = 160, Rh is 126, g is 12 and s is 28, so the rows
    // start at 8, 48 and 88.
    const int g = (int) (0.1f * (float) Rh), s = (int) (0.224f * (float) Rh), p = (int) (0.03f * (float) Rw);
    const int y1 = (int) (0.07f * (float) Rh), y2 = y1 + g + s, y3 = y2 + g + s;
    const int c = L + (int) (0.55f * (float) Rw);
    const int ys[] = { y1, y2, y3 };
    for (size_t i = 0; i < 3; ++i)
        switchRects[i] = { L + p, ys[i], s, s };

    int x1 = L + p + s + juce::jmax (1, p);
    const int r = L + (int) (0.9f * (float) Rw);
    int w1 = r - x1;
    // When the switch already reaches past the label limit r, the label becomes an empty rectangle
    // at r.
    if (r <= x1)
    {
        x1 = r;
        w1 = 0;
    }
    switchLabelRects[0] = { x1, y1, w1, s };
    switchLabelRects[1] = { x1, y2, w1, s };
    // The third label stops at c, 55 % into the column, because the trigger mode selector stands
    // in the same row to its right.
    switchLabelRects[2] = { juce::jmin (x1, c), y3, c - juce::jmin (x1, c), s };
    selectorRect = { c + juce::jmax (1, (int) (0.01f * (float) Rw)), y3, (int) (0.27f * (float) Rw), s };
}

void QelTrivexv2_Setting_MidiSettingPanel::paint (juce::Graphics& g)
{
    const bool light = sharedResources->skin != 0;
    g.setColour (juce::Colour (0xff606060));
    g.strokePath (separators, juce::PathStrokeType (1.0f));

    g.setColour (juce::Colour (light ? 0xff3c3c3c : 0xff909090));
    auto zoneText = [&g] (const juce::String& text, juce::Rectangle<int> area, float pointHeight)
    {
        g.setFont (juce::Font ("Bold", 10.0f, juce::Font::bold).withPointHeight (pointHeight));
        g.drawFittedText (text, area, juce::Justification::centred, 1, 0.3f);
    };
    zoneText ("Snapshot Change", zoneSnapRect, 0.7f * (float) zoneSnapRect.getHeight());
    zoneText ("Transpose", zoneTranspRect, (float) (int) (0.7f * (float) zoneTranspRect.getHeight()));
    // This zone is only about one key wide, so its font follows the width rather than the height
    // as in the other two.
    zoneText ("T", zoneTRect, (float) (int) (0.7f * (float) zoneTRect.getWidth()));

    g.setColour (juce::Colour (light ? 0xff202020 : 0xff909090));
    g.setFont (juce::Font ("Bold", 10.0f, juce::Font::bold).withPointHeight (0.7f * (float) switchRects[0].getHeight()));
    const char* labels[] = { "Key > Snapshot Change", "Key > Transpose", "Key > SEQ Trigger" };
    for (size_t i = 0; i < 3; ++i)
        g.drawFittedText (labels[i], switchLabelRects[i], juce::Justification::centredLeft, 1, 0.3f);
}
