#pragma once

#include "gui/rows/StepLedComp.h"
#include "gui/shell/QelTrivexv2_CommonColor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <initializer_list>

// What the note row and the two value rows build alike: the header's menus
// and number boxes, the step window over the sixteen columns, the light of
// the playing step and the header's tool area.
namespace steprow
{
// The 24 speed items, ids 1..24.
void addSpeedItems (juce::ComboBox& box);

// The "no curve" item and Curve1..Curve8, ids 1..9. Curve 9 plays no curve
// and has no item: it reads as the "no curve" text.
void addCurveItems (juce::ComboBox& box);

// The header menus' pop-up colours, from palette entries 11 (ground) and 12 (text).
void setMenuColours (juce::LookAndFeel& menuStyle, juce::Colour ground, juce::Colour text);

// A header menu: fixed items, left text, wheel steps, the given text colour.
void styleMenu (juce::ComboBox& box, juce::LookAndFeel& menuStyle, juce::Colour textColour);

// A row tool's menu: as a header menu, but the text colour is left to the
// tool and it reads "----" while nothing is chosen.
void styleToolMenu (juce::ComboBox& menu, juce::LookAndFeel& menuStyle, const juce::String& tooltip);

// A row tool's button: lit in the row colour (palette entry 6), palette entry
// 1 a little brighter when off, grey text when off and textOn when lit.
void setToolButtonColours (juce::Button& b, const QelTrivexv2_CommonColor& palette, juce::Colour textOn);

// A start or size box: a vertical-drag number box with no text box.
void styleNumberBox (juce::Slider& box, juce::LookAndFeel& numberBoxStyle, bool lightSkin);

// The power button's on colours from the row colour, its off colours from the skin.
void setPowerColours (juce::Button& power, juce::Colour rowColour, bool lightSkin);

// The "Power" toggle: its style, tooltip and colours.
void stylePowerButton (juce::Button& power, juce::LookAndFeel& powerStyle, juce::Colour rowColour, bool lightSkin);

// Only the columns inside the window take input. The window wraps from the
// last step to the first; a size beyond the sixteen steps still enables each
// column once, a negative size none.
template <typename Columns>
void applyStepWindow (Columns& columns, int start, int size)
{
    for (auto* column : columns)
        column->setEnabled (false);

    if (size < 0)
        return;

    for (int k = 0; k <= juce::jmin (size, 15); ++k)
        columns[(((start + k) % 16) + 16) % 16]->setEnabled (true);
}

// Lights the light of step (0..15) alone; any other step puts all lights
// out and forgets the lit one, so a restart on it lights it again.
void showStep (std::array<StepLedComp, 16>& lights, int& litStep, int step);

// Panel k shown and enabled exactly when k is toolIndex; missing panels skipped.
void showTool (std::initializer_list<juce::Component*> toolPanels, int toolIndex);

// The divider through the middle of the tool selector, broken around it,
// across the header's width.
void makeToolDivider (juce::Path& divider, juce::Rectangle<int> selector, int headerWidth);

// The tool panels' area: the header's width less a small margin, from just
// below the selector to the foot of the row.
juce::Rectangle<int> toolArea (int headerWidth, int height, int selectorBottom);

// Sixteen columns one pixel apart, centred on the step area: when they are
// wider than it together they overhang it equally on both sides.
std::array<juce::Rectangle<int>, 16> stepColumns (juce::Rectangle<int> stepArea, int y, int height);
} // namespace steprow
