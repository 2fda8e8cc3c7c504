/*
 * Binds root, scale and root-shift controls to parameters and shows the resulting note map on a
 * one-octave keyboard. A menu change starts a delay timer; once the delay has passed, the map is
 * read from scaleHandler as text. parseNoteMap stores it in noteMap and posts an asynchronous
 * update, while refreshNoteDisplay turns noteMap into held notes, which the keyboard draws as lit
 * keys. Without a handler the controls still work on their parameters, but no map is read.
 */
#include "gui/settings/QelTrivexv2_Scale_NormalScalePanel.h"
#include "processor/ParameterTables.h"
#include "engine/QelRootScaleHandler.h"

namespace
{
const char* const rootNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

QelTrivexv2_Scale_NormalScalePanel::QelTrivexv2_Scale_NormalScalePanel (juce::AudioProcessorValueTreeState& state,
                                                                        QelRootScaleHandler* handler)
    : scaleHandler (handler)
{
    const int skin = sharedResources->skin;

    keyboard.setScrollButtonsVisible (false);
    // Notes 0 to 11 are one octave from C to B, so a mapped note above 11 has no key to light.
    keyboard.setAvailableRange (0, 11);
    keyboard.setBlackNoteLengthProportion (0.65f);
    // Display only: a clicked or focused keyboard would play notes.
    keyboard.setInterceptsMouseClicks (false, false);
    keyboard.setWantsKeyboardFocus (false);
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xffdddddd));
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour (0xff040404));
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, panelColours[1]);
    // The colours with zero alpha draw nothing, which hides the hover overlay, note labels, scroll
    // arrows and shadow.
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colour (0x00dddddd));
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, panelColours[6]);
    keyboard.setColour (juce::MidiKeyboardComponent::textLabelColourId, juce::Colour (0x00dddddd));
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, juce::Colour (0x00dddddd));
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId, juce::Colour (0x00dddddd));
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colour (0x00dddddd));
    addAndMakeVisible (keyboard);

    setupMenu (rootMenu, "Root", "Root  :  sets the root note", skin);
    // Item IDs start at 1 because a combo box keeps 0 for nothing selected: C is 1 and B is 12.
    for (int i = 0; i < 12; ++i)
        rootMenu.addItem (rootNames[i], i + 1);
    rootMenu.setComponentID ("trivex_row1_root");

    setupMenu (scaleMenu, "Scale", "Scale  :  sets the scale mode", skin);
    for (int i = 0; i < QelRootScaleBase::numScales; ++i)
        scaleMenu.addItem (QelRootScaleBase::scaleNames[(size_t) i], i + 1);
    scaleMenu.setComponentID ("trivex_row1_scale");

    flatMenuStyle.setColour (juce::PopupMenu::backgroundColourId, panelColours[11]);
    flatMenuStyle.setColour (juce::PopupMenu::textColourId, panelColours[12]);
    // The highlighted item swaps palette entries 11 and 12, ground for text.
    flatMenuStyle.setColour (juce::PopupMenu::highlightedTextColourId, panelColours[11]);
    flatMenuStyle.setColour (juce::PopupMenu::highlightedBackgroundColourId, panelColours[12]);

    addAndMakeVisible (rootShiftButton);
    rootShiftButton.setLookAndFeel (&rootShiftStyle);
    rootShiftButton.setButtonText ("S");
    rootShiftButton.setClickingTogglesState (true);
    rootShiftButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    rootShiftButton.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
    rootShiftButton.setColour (juce::TextButton::buttonColourId, panelColours[1].brighter (0.13f));
    rootShiftButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000));
    rootShiftButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff909090));

    // The root is continuous for automation; the quantiser plays its whole part.
    menuAttachments.add (new QelComboBoxAttachment (state, ParamId::of (ParamIndex::scaleRoot), rootMenu,
                                                    QelComboBoxAttachment::Position::wholePart));
    menuAttachments.add (new QelComboBoxAttachment (state, ParamId::of (ParamIndex::scaleName), scaleMenu));
    rootShiftAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, ParamId::of (ParamIndex::scaleRootShift), rootShiftButton);

    // The first map is read at once, without the delay that menu changes go through.
    if (scaleHandler != nullptr)
        parseNoteMap (scaleHandler->scaleMapToString());
}

QelTrivexv2_Scale_NormalScalePanel::~QelTrivexv2_Scale_NormalScalePanel()
{
    // The update and the timer are stopped before anything is taken apart, then the attachments go
    // while their controls still exist.
    cancelPendingUpdate();
    stopTimer();
    rootShiftAttachment.reset();
    while (menuAttachments.size() > 0)
        menuAttachments.removeLast();
}

void QelTrivexv2_Scale_NormalScalePanel::setupMenu (juce::ComboBox& menu, const juce::String& name,
                                                    const juce::String& tooltip, int skin)
{
    addAndMakeVisible (menu);
    menu.setTooltip (tooltip);
    menu.setName (name);
    // Both menus share one style object, so the pop-up colours set on it in the constructor serve
    // both.
    menu.setLookAndFeel (&flatMenuStyle);
    menu.setEditableText (false);
    menu.setJustificationType (juce::Justification::centredLeft);
    menu.setScrollWheelEnabled (true);
    menu.addListener (this);
    menu.setColour (juce::ComboBox::textColourId, juce::Colour (0xffdddddd));
    menu.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff505050));
    menu.setColour (juce::ComboBox::backgroundColourId, juce::Colour (skin == 0 ? 0xff2a2a2au : 0xff3f3f3fu));
}

void QelTrivexv2_Scale_NormalScalePanel::resized()
{
    const int w = getWidth(), h = getHeight();
    localArea = { 0, 0, w, h };

    // The octave has seven white keys: width 300 gives k = 40 and kw = 281, and the keyboard
    // starts at x = 9.
    const int k = juce::jmax (1, juce::roundToInt ((float) w * 0.133f));
    if ((int) keyboard.getKeyWidth() != k)
        keyboard.setKeyWidth ((float) k);

    const int kw = 7 * k + 1;
    keyboardArea = { (int) ((float) (w - kw) * 0.5f), 1, kw, (int) ((float) h * 0.6f) };

    const int top = keyboardArea.getBottom() + juce::jmax (2, juce::roundToInt ((float) h * 0.08f));
    const int bottom = juce::roundToInt ((float) h * 0.98f);
    // In a very low panel top can pass bottom, and the row then collapses to zero height instead
    // of a negative one. Height 5 gives top 6 and bottom 5, so rowY = 5 and rowH = 0.
    const int rowY = juce::jmin (top, bottom), rowH = juce::jmax (0, bottom - top);
    const int g = juce::jmax (1, juce::roundToInt ((float) w * 0.02f));

    rootMenuArea = { keyboardArea.getX(), rowY, (int) (0.26f * (float) kw), rowH };
    rootShiftArea = { rootMenuArea.getRight() + g, rowY, (int) (0.093f * (float) kw), rowH };
    const int start = rootShiftArea.getRight() + g, right = keyboardArea.getRight();
    // The scale menu takes what is left up to the keyboard's right edge. At width 300 the root
    // menu spans 9 to 82 and the shift button 88 to 114, leaving 120 to 290.
    scaleMenuArea = { juce::jmin (start, right), rowY, juce::jmax (0, right - start), rowH };

    keyboard.setBounds (keyboardArea);
    rootMenu.setBounds (rootMenuArea);
    scaleMenu.setBounds (scaleMenuArea);
    rootShiftButton.setBounds (rootShiftArea);
}

// Both menus share this callback and the argument is ignored, since one read fetches the whole
// map.
void QelTrivexv2_Scale_NormalScalePanel::comboBoxChanged (juce::ComboBox*)
{
    // A burst of changes gives one read, 100 ms after the last.
    lastMenuChange = juce::Time::getMillisecondCounter();
    startTimer (readDelayMs);
}

void QelTrivexv2_Scale_NormalScalePanel::timerCallback()
{
    // The framework's timer can fire a little early (it counts from the timer
    // thread's last wake): the rest of the delay is waited for.
    const auto waited = juce::Time::getMillisecondCounter() - lastMenuChange;

    // Unsigned subtraction stays right when the millisecond counter wraps to zero between the two
    // readings.
    if (waited < (juce::uint32) readDelayMs)
    {
        // The remainder is at least 1 ms here: a call after 97 ms waits 3 more.
        startTimer (readDelayMs - (int) waited);
        return;
    }

    // The timer repeats until stopped, and the map would be read again at each interval.
    stopTimer();
    if (scaleHandler != nullptr)
        parseNoteMap (scaleHandler->scaleMapToString());
}

void QelTrivexv2_Scale_NormalScalePanel::parseNoteMap (const juce::String& text)
{
    // An empty text keeps the previous map and posts no update.
    if (text.isEmpty())
        return;

    juce::StringArray tokens;
    tokens.addTokens (text, "_", "\"");
    // Missing tokens read as 0, so a short text doesn't run past the array.
    auto number = [&tokens] (int i) { return i < tokens.size() ? tokens[i].getIntValue() : 0; };

    // Expects twelve key and value pairs in a row: "0_0_1_2" at the start maps 0 to 0 and 1 to 2.
    // Pairs past the end of the text would write 0 under key 0.
    for (int k = 0; k < 12; ++k)
        noteMap.set (number (2 * k), number (2 * k + 1));

    cancelPendingUpdate();
    triggerAsyncUpdate();
}

// Everything is released before the new notes go down, otherwise keys of the previous map would
// stay lit.
void QelTrivexv2_Scale_NormalScalePanel::refreshNoteDisplay()
{
    // The state's lock is private in this framework version; this releases
    // every held note the same way.
    keyboardState.allNotesOff (1);

    for (int i = 0; i < 12; ++i)
    {
        // A missing entry is filled with 0 and so lights C.
        if (! noteMap.contains (i))
            noteMap.set (i, 0);
        const int v = noteMap[i];
        // Values outside the MIDI note range are skipped. Entries that share a note light one key
        // together.
        if (v >= 0 && v <= 127)
            keyboardState.noteOn (1, v, 1.0f);
    }
}

void QelTrivexv2_Scale_NormalScalePanel::setBaseColour (const juce::Colour& colour)
{
    const int skin = sharedResources->skin;
    // Stored as well as applied, so later reads of entry 6 in this panel get the same colour.
    panelColours[6] = colour;
    rootShiftButton.setColour (juce::TextButton::buttonOnColourId, colour);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, colour);
    // The skin is read anew, so the menu grounds follow a skin changed since construction.
    const juce::Colour back (skin == 0 ? 0xff2a2a2au : 0xff3f3f3fu);
    rootMenu.setColour (juce::ComboBox::backgroundColourId, back);
    scaleMenu.setColour (juce::ComboBox::backgroundColourId, back);
}
