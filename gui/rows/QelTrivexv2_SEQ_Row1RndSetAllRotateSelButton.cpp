/*
 * Turns a click on one of three joined buttons into a tool index and passes it up the component
 * tree. setStateKey restores the index from the saved state and names the property, so it has to
 * run before a click can be stored under the right key. buttonClicked then updates selectedTool,
 * asks the nearest QelRowToolSwitch ancestor to show the tool and hands the index to the nearest
 * QelUiStateStore ancestor. Both are looked up at click time, so the selector keeps no pointer to
 * either.
 */
#include "gui/rows/QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton.h"
#include "gui/rows/QelRowToolSwitch.h"
#include "gui/shell/QelUiStateStore.h"

QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton::QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton (bool filled)
    : useFilledStyle (filled)
{
    for (int k = 0; k < numTools; ++k)
    {
        auto& b = toolButtons[(size_t) k];
        addAndMakeVisible (b);
        // JUCE applies a radio group among the children of one parent, so another selector using
        // the same id does not interfere.
        b.setRadioGroupId (1000);
        b.setLookAndFeel (useFilledStyle ? static_cast<juce::LookAndFeel*> (&seqDirButtonLaf)
                                         : static_cast<juce::LookAndFeel*> (&seqDirButton2Laf));
        // Within a radio group a click on the lit button leaves it lit, so one click can never
        // leave the row without a tool.
        b.setClickingTogglesState (true);
        b.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
        b.setColour (juce::TextButton::buttonColourId, panelColours[1].brighter (0.13f));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff909090));
        b.setColour (juce::TextButton::textColourOnId, useFilledStyle ? juce::Colour (0xff000000)
                                                                      : panelColours[6].brighter (0.1f));
        b.setButtonText (toolNames[k]);
        b.addListener (this);

        if (k == 0)
            b.setConnectedEdges (juce::Button::ConnectedOnRight);
        else if (k == numTools - 1)
            b.setConnectedEdges (juce::Button::ConnectedOnLeft);
        else
            b.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    }
}

QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton::~QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton()
{
    cancelPendingUpdate();
}

int QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton::toolIndexFromStoredText (const juce::String& text)
{
    // The leading decimal integer (blanks and a sign allowed, stops at the
    // first other character). Guard against huge digit runs before converting.
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');

    long long value = 0;
    bool anyDigit = false;
    // Stopping once value reaches 1000 rules out overflow: "12345" ends at 1234, which is no tool
    // index and gives 0. "+2x" gives 2, while "-2" gives 0 because of its sign.
    while (p.isDigit() && value < 1000)
    {
        value = value * 10 + (long long) (*p++ - '0');
        anyDigit = true;
    }

    if (! anyDigit || negative)
        return 0;

    // An index outside the three tools (an edited preset, a foreign state)
    // reads as the first one rather than lighting no button.
    return value < numTools ? (int) value : 0;
}

void QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton::setStateKey (juce::AudioProcessorValueTreeState& parameters,
                                                               const juce::String& key)
{
    stateKey = key;

    int stored = 0;
    // A property that was never stored comes back as an empty text and therefore as index 0.
    if (key.isNotEmpty())
        stored = toolIndexFromStoredText (parameters.state.getPropertyAsValue (juce::Identifier (key), nullptr)
                                              .getValue().toString());

    selectedTool = stored;
    // Switching this button on also switches off the others in its group, equally without a
    // message.
    toolButtons[(size_t) selectedTool].setToggleState (true, juce::dontSendNotification);
}

void QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton::buttonClicked (juce::Button* b)
{
    if (b == nullptr || ! b->getToggleState())
        return;   // the button that went off in the same radio change

    const int chosen = toolNames.indexOf (b->getButtonText());
    if (chosen < 0 || chosen == selectedTool)
        return;

    // Must be set before the row is called, since the row panel reads the choice from this field.
    selectedTool = chosen;

    if (getParentComponent() == nullptr)
        return;

    // findParentComponentOfClass starts at the parent, as the walk should.
    if (auto* row = findParentComponentOfClass<QelRowToolSwitch>())
        row->showSelectedTool();
    if (auto* store = findParentComponentOfClass<QelUiStateStore>())
        store->setUiStateProperty (stateKey, selectedTool);
}

void QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int w = getWidth(), h = getHeight();
    const int bw = (int) ((float) w * 0.33333334f);
    // Centres what truncation leaves over: at w = 200 each button is 66 wide, 2 pixels remain, and
    // the buttons start at 1, 67 and 133.
    const int x0 = (int) ((float) (w - 3 * bw) * 0.5f);

    for (int k = 0; k < numTools; ++k)
        toolButtonBounds[(size_t) k] = { x0 + k * bw, 0, bw, h };
}

void QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton::resized()
{
    computeLayout();
    for (int k = 0; k < numTools; ++k)
        toolButtons[(size_t) k].setBounds (toolButtonBounds[(size_t) k]);
}

void QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton::updateColours()
{
    // Only colours are renewed here; looks, texts and joined edges stay as the constructor set
    // them.
    for (auto& b : toolButtons)
    {
        b.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
        b.setColour (juce::TextButton::buttonColourId, panelColours[1].brighter (0.13f));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff909090));
        b.setColour (juce::TextButton::textColourOnId, useFilledStyle ? panelColours[9]
                                                                      : panelColours[6].brighter (0.1f));
    }
    repaint();
}
