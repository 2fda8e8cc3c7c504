/*
 * Free functions that fill, style, light and place the parts sequencer rows have in common. They
 * keep no state: the caller passes in the control, the style and the colours, and owns them all. A
 * control only refers to its style, so the style has to outlive it or be detached first. Both menu
 * stylers go through styleAnyMenu and then add what differs, while the layout helpers return or
 * fill plain geometry for the caller to apply.
 */
#include "gui/rows/StepRowParts.h"
#include "gui/shell/LayoutScaling.h"

namespace steprow
{
namespace
{
// The menu id is the position plus 1: "1/32" is 1, "1/16" is 4 and "16/1" is 24. An entry put in
// the middle would shift the id of each one after it.
const char* const speedNames[] = { "1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D",
                                   "1/8",  "1/4T",  "1/8D",  "1/4",  "1/2T", "1/4D",
                                   "1/2",  "1/1T",  "1/2D",  "1/1",  "2/1T", "1/1D",
                                   "2/1",  "4/1T",  "2/1D",  "4/1",  "8/1",  "16/1" };
// Fixed items, left text, wheel steps, a clear ground and a grey outline.
void styleAnyMenu (juce::ComboBox& menu, juce::LookAndFeel& menuStyle)
{
    menu.setLookAndFeel (&menuStyle);
    menu.setEditableText (false);
    menu.setJustificationType (juce::Justification::centredLeft);
    menu.setScrollWheelEnabled (true);
    menu.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00202020));
    menu.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff505050));
}
} // namespace

void addSpeedItems (juce::ComboBox& box)
{
    for (int i = 0; i < (int) std::size (speedNames); ++i)
        box.addItem (speedNames[i], i + 1);
}

void addCurveItems (juce::ComboBox& box)
{
    // Id 1 is the dashes, so "Curve1" has id 2 and "Curve8" id 9. The same dashes serve as the
    // empty text, so a menu without a selection looks like one set to id 1.
    box.addItem ("-----", 1);
    for (int i = 1; i <= 8; ++i)
        box.addItem ("Curve" + juce::String (i), i + 1);
    box.setTextWhenNothingSelected ("-----");
}

// The highlighted item swaps ground and text. The colours go on the style, not on a menu, so they
// reach every menu that draws with it.
void setMenuColours (juce::LookAndFeel& menuStyle, juce::Colour ground, juce::Colour text)
{
    menuStyle.setColour (juce::PopupMenu::backgroundColourId, ground);
    menuStyle.setColour (juce::PopupMenu::textColourId, text);
    menuStyle.setColour (juce::PopupMenu::highlightedTextColourId, ground);
    menuStyle.setColour (juce::PopupMenu::highlightedBackgroundColourId, text);
}

void styleMenu (juce::ComboBox& box, juce::LookAndFeel& menuStyle, juce::Colour textColour)
{
    box.setName ("Seq Speed");
    styleAnyMenu (box, menuStyle);
    box.setColour (juce::ComboBox::textColourId, textColour);
}

void styleToolMenu (juce::ComboBox& menu, juce::LookAndFeel& menuStyle, const juce::String& tooltip)
{
    styleAnyMenu (menu, menuStyle);
    menu.setTooltip (tooltip);
    menu.setTextWhenNothingSelected ("----");
}

void setToolButtonColours (juce::Button& b, const QelTrivexv2_CommonColor& palette, juce::Colour textOn)
{
    b.setColour (juce::TextButton::buttonOnColourId, palette.panelColours[6]);
    b.setColour (juce::TextButton::buttonColourId, palette.panelColours[1].brighter (0.13f));
    b.setColour (juce::TextButton::textColourOnId, textOn);
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff909090));
}

void styleNumberBox (juce::Slider& box, juce::LookAndFeel& numberBoxStyle, bool lightSkin)
{
    box.setLookAndFeel (&numberBoxStyle);
    box.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    box.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    box.setRotaryParameters (1.3f * juce::MathConstants<float>::pi, 2.7f * juce::MathConstants<float>::pi, false);
    box.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // A SliderAttachment made later replaces this range with its parameter's, so styling has to
    // come before binding; styling again afterwards would bring back 0 to 1.
    box.setRange (0.0, 1.0, 0.01);
    box.setColour (juce::Slider::backgroundColourId, juce::Colour (0x00161616));
    box.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (lightSkin ? 0xff202020 : 0xffaaaaaa));
    box.setColour (juce::Slider::textBoxTextColourId, juce::Colour (lightSkin ? 0xff121212 : 0xffd0d0d0));
}

void setPowerColours (juce::Button& power, juce::Colour c, bool lightSkin)
{
    power.setColour (juce::TextButton::buttonOnColourId, lightSkin ? c : c.brighter (0.2f));
    power.setColour (juce::TextButton::textColourOnId, lightSkin ? c : c.brighter (0.35f));
    // On the dark skin the off colours are translucent white, with alpha 37 and 53 out of 255, so
    // the ground shows through.
    power.setColour (juce::TextButton::buttonColourId, juce::Colour (lightSkin ? 0xff606060 : 0x25ffffff));
    power.setColour (juce::TextButton::textColourOffId, juce::Colour (lightSkin ? 0xff606060 : 0x35ffffff));
}

void stylePowerButton (juce::Button& power, juce::LookAndFeel& powerStyle, juce::Colour rowColour, bool lightSkin)
{
    power.setButtonText ("Power");
    power.setLookAndFeel (&powerStyle);
    power.setClickingTogglesState (true);
    power.setTooltip ("Power Button  :  toggles the sequencer unit on/off");
    setPowerColours (power, rowColour, lightSkin);
}

// litStep belongs to the caller and names the one lit light, or -1 for none; it has to start as
// one of these. Going from 3 to 4 touches two lights only, which relies on no other code switching
// them.
void showStep (std::array<StepLedComp, 16>& lights, int& litStep, int step)
{
    if (step < 0 || step > 15)
    {
        // Any step outside 0 to 15 clears the whole row, not just litStep. Lights that are already
        // dark ignore the call, so repeating it costs no repaint.
        for (auto& light : lights)
            light.setOn (false);
        litStep = -1;
        return;
    }

    if (step == litStep)
        return;

    // After a clear litStep is -1 and must not be used as an index.
    if (litStep >= 0)
        lights[(size_t) litStep].setOn (false);
    lights[(size_t) step].setOn (true);
    litStep = step;
}

void showTool (std::initializer_list<juce::Component*> toolPanels, int toolIndex)
{
    int k = 0;
    for (auto* tool : toolPanels)
    {
        if (tool != nullptr)
        {
            tool->setVisible (k == toolIndex);
            tool->setEnabled (k == toolIndex);
        }
        // Null entries are counted too, so a position keeps its meaning: in { a, null, c } index 2
        // shows c. An index outside the list, such as -1, hides every tool.
        ++k;
    }
}

void makeToolDivider (juce::Path& divider, juce::Rectangle<int> selector, int headerWidth)
{
    const float y = (float) (selector.getY() + selector.getHeight() / 2);
    // Without the clear, each new layout would add its lines to the old ones. A selector from x =
    // 80 to 120 in a header 200 wide gives one line from 0 to 79 and one from 121 to 200.
    divider.clear();
    divider.startNewSubPath (0.0f, y);
    divider.lineTo ((float) (selector.getX() - 1), y);
    divider.startNewSubPath ((float) (selector.getRight() + 1), y);
    divider.lineTo ((float) headerWidth, y);
}

juce::Rectangle<int> toolArea (int hw, int H, int selectorBottom)
{
    const int left = scaleAndTruncate (hw, 0.025f) + 1, right = scaleAndTruncate (hw, 0.975f) - 1;
    const int top = selectorBottom + juce::jmax (scaleAndTruncate (H, 0.04f), 1);
    const int bottom = scaleAndTruncate (H, 0.993f);
    // When there is no room the area shrinks to zero size and never goes negative: top 210 with
    // bottom 198 gives y = 198 and height 0.
    return { juce::jmin (left, right), juce::jmin (top, bottom),
             juce::jmax (right - left, 0), juce::jmax (bottom - top, 0) };
}

std::array<juce::Rectangle<int>, 16> stepColumns (juce::Rectangle<int> stepArea, int y, int height)
{
    // Column widths are whole pixels with one-pixel gaps, and the remainder is halved to centre
    // the row. A step area 500 wide gives cw = 30, sixteen columns and fifteen gaps take 495, and
    // the columns then start 31 pixels apart.
    const int cw = (int) ((double) stepArea.getWidth() * 0.0619);
    const int x0 = stepArea.getX() + scaleAndTruncate (stepArea.getWidth() - (16 * cw + 15), 0.5f);

    std::array<juce::Rectangle<int>, 16> columns;
    for (int k = 0; k < 16; ++k)
        columns[(size_t) k] = { x0 + k * (cw + 1), y, cw, height };
    return columns;
}
} // namespace steprow
