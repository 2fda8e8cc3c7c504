/*
 * Paints popup menus and combo boxes from one set of free functions, with the proportions that set
 * the styles apart held in Settings tables. The macro expansions near the end turn a style's
 * overrides into calls that pass the style itself and its table. Menu colours are then looked up
 * in that style, combo box colours in the box. For a popup menu the ideal item size is worked out
 * first, and the drawing later derives its font from the height the item really got. Nothing is
 * kept between calls.
 */
#include "MenuStyles.h"

#include "StyleHelpers.h"

#include <cmath>

namespace qelmenu
{
// The values follow the field order of Settings, and five of the seven are plain floats, so a
// swapped pair still compiles. A const at namespace scope is private to its source file unless
// declared extern first, which the header does, so these definitions depend on that include.
const Settings mainSettings           { false, "Medium",      0.55f, 1.3f, 0.3f,  0.63f, 0.2f };
const Settings flatMenuSettings       { true,  "Bold",        0.75f, 1.2f, 0.33f, 0.6f,  0.25f };
const Settings moduleFlatMenuSettings { false, "Exo2 Medium", 0.75f, 1.2f, 0.3f,  0.63f, 0.2f };
const Settings unitPanelSettings      { false, "Medium",      0.67f, 1.2f, 0.3f,  0.63f, 0.2f };

// Takes the smaller of K x height, cut to a whole number, and inner height / D. With
// flatMenuSettings a height of 24 gives 18 against a ceiling of 18.33, so 18; a height of 12 gives
// 9 against 8.33, so 8.33. At 2 pixels or less the ceiling is 0.
float itemFontHeight (const Settings& s, int itemHeight)
{
    const auto innerHeight = (float) juce::jmax (0, itemHeight - 2);
    const auto height = (float) (int) ((float) itemHeight * s.itemFontFactor);
    const auto ceiling = innerHeight / s.itemFontCeilingDivisor;
    return height > ceiling ? ceiling : height;
}

void drawMenuBackground (juce::LookAndFeel& lf, const Settings& s, juce::Graphics& g, int width, int height)
{
    if (s.veiledBackground)
    {
        // The veil goes down first, so it darkens what lies behind and shows through just as far
        // as the background colour is translucent.
        g.fillAll (juce::Colour (0x1e000000));
        g.fillAll (lf.findColour (juce::PopupMenu::backgroundColourId));
        return;
    }

    g.fillAll (lf.findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (qelstyle::withAlphaByte (lf.findColour (juce::PopupMenu::textColourId), 0x99));
    g.drawRect (juce::Rectangle<int> (0, 0, width, height).toFloat(), 1.0f);
}

// Draws one item from the outside in: slices come off r for the icon column, then the submenu
// arrow, then a gap, and the text gets what is left. The order of these cuts fixes the layout.
void drawMenuItem (juce::LookAndFeel& lf, const Settings& s, juce::Graphics& g, const juce::Rectangle<int>& area,
                   bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                   const juce::String& text, const juce::String& shortcutKeyText,
                   const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Centres the one-pixel line: in an area 9 high, 4 rows are skipped, the line takes the
        // fifth, and 4 stay below.
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (qelstyle::withAlphaByte (lf.findColour (juce::PopupMenu::textColourId), 0x4c));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    const auto textColour = textColourToUse != nullptr ? *textColourToUse
                                                       : lf.findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    // An inactive item gets no highlight even under the mouse, just its text at half alpha. A
    // highlighted active item takes the style's highlight text colour and ignores textColourToUse.
    // The colour set here stays in force for the tick, arrow, text and shortcut.
    if (isHighlighted && isActive)
    {
        g.setColour (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (lf.findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // Side margin of a twentieth of the width, at most 5 pixels: 3 for a width of 60, 5 from 100
    // upwards.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    const auto fontHeight = itemFontHeight (s, area.getHeight());
    juce::Font font (s.itemTypeface, fontHeight, juce::Font::bold);
    g.setFont (font);

    // The column is cut off whether or not there is an icon or tick, so the texts of neighbouring
    // items line up. An item 24 high has 22 inside, and with D = 1.2 the column is 18 wide.
    const auto iconArea = r.removeFromLeft (juce::roundToInt ((float) r.getHeight() / s.itemFontCeilingDivisor)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = lf.getTickShape (1.0f);
        const auto tickArea = iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f);

        // Scaling to fit needs a source and a target with some size, so a very small item simply
        // shows no tick.
        if (! tickArea.isEmpty() && ! tick.getBounds().isEmpty())
            g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, true));
    }

    if (hasSubMenu)
    {
        // The arrow is sized from the style's popup menu font, not from the item font, so it
        // doesn't grow with the item height.
        const auto arrowH = 0.6f * lf.getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto yc = (float) r.getCentreY();

        juce::Path arrow;
        arrow.startNewSubPath (x, yc - arrowH * 0.5f);
        arrow.lineTo (x + arrowH * 0.6f, yc);
        arrow.lineTo (x, yc + arrowH * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // Works on a copy at three quarters of the item font. The shortcut shares the text's
        // rectangle but is set against its right edge.
        auto small = font;
        small.setHeight (font.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font menuFont()
{
    return juce::Font (17.0f);
}

void idealMenuItemSize (const juce::String& text, bool isSeparator, int standard, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standard > 0 ? standard / 10 : 10;
        return;
    }

    auto font = menuFont();

    if (standard > 0)
    {
        if (font.getHeight() > (float) standard / 1.2f)
            font.setHeight ((float) standard / 1.2f);

        idealHeight = standard;
    }
    else
    {
        idealHeight = juce::roundToInt (font.getHeight() * 1.3f);
    }

    // Twice the height is added for the margins, icon column and arrow: text 80.3 wide in an item
    // 22 high asks for 81 + 44 = 125.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + idealHeight * 2;
}

void drawComboBox (const Settings& s, juce::Graphics& g, int width, int height,
                   int bx, int by, int bw, int bh, juce::ComboBox& box)
{
    const juce::Rectangle<int> bounds (0, 0, width, height);

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), 1.0f);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (bounds.toFloat(), 1.0f);

    const auto a = s.arrowInset;
    const auto x = (float) bx, y = (float) by, w = (float) bw, h = (float) bh;

    // Two triangles, one up and one down, mirrored about the button's mid-height. For a 20 x 20
    // button with a = 0.3 the bases run from 6 to 14 across at heights 9 and 11, with tips at 5
    // and 15.
    juce::Path arrows;
    arrows.addTriangle (x + 0.5f * w, y + (0.45f - 0.2f) * h,
                        x + (1.0f - a) * w, y + 0.45f * h,
                        x + a * w, y + 0.45f * h);
    arrows.addTriangle (x + 0.5f * w, y + 0.75f * h,
                        x + (1.0f - a) * w, y + 0.55f * h,
                        x + a * w, y + 0.55f * h);

    g.setColour (box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (box.isEnabled() ? 0.6f : 0.3f));
    g.fillPath (arrows);
}

juce::Font comboBoxFont (const Settings& s, juce::ComboBox& box)
{
    // Rounded to a whole height: a box 24 high with F = 0.63 gives 15.12, so 15. The typeface is
    // the same for every table, unlike the item typeface.
    return qelstyle::namedFont ("Bold", (float) juce::roundToInt ((float) box.getHeight() * s.comboFontFactor));
}

void positionComboBoxText (const Settings& s, juce::ComboBox& box, juce::Label& label)
{
    const auto w = box.getWidth(), h = box.getHeight();
    // The width left free on the right is where the arrows go: a box 100 wide keeps 80 for text
    // with P = 0.2 and 75 with P = 0.25.
    label.setBounds (1, 2, w - juce::roundToInt ((float) w * s.comboTextCut), h - juce::roundToInt ((float) h * 0.03f));
    label.setFont (comboBoxFont (s, box));
    label.setJustificationType (juce::Justification::centredLeft);
    // Lets a long entry be squeezed to a tenth of its width before it is cut.
    label.setMinimumHorizontalScale (0.1f);
}

void drawTextWhenNothingSelected (juce::LookAndFeel& lf, juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (box.findColour (juce::ComboBox::textColourId));
    const auto font = label.getLookAndFeel().getLabelFont (label);
    g.setFont (font);
    // The border is asked of the style, so an override such as the channel menu's applies here
    // too, while the font comes from the label's own look and feel.
    const auto area = lf.getLabelBorderSize (label).subtractedFrom (label.getBounds());
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}
}

// Each line defines the eight members that QEL_MENU_FAMILY_OVERRIDES declares in the class. The
// channel menu needs no line, as it inherits the flat menu's members.
QEL_MENU_FAMILY_DEFINITIONS (QelCLAF_Trivexv2_FlatMenu, qelmenu::flatMenuSettings)
QEL_MENU_FAMILY_DEFINITIONS (QelModule_CLAF_FlatMenu, qelmenu::moduleFlatMenuSettings)
QEL_MENU_FAMILY_DEFINITIONS (QelModule_CLAF_UnitPanel, qelmenu::unitPanelSettings)

juce::BorderSize<int> QelCLAF_Trivexv2_ChannelMenu::getLabelBorderSize (juce::Label& label)
{
    auto border = QelCLAF_Trivexv2_FlatMenu::getLabelBorderSize (label);

    // Measures what follows the last blank: "CH 10" leaves "10" and drops the right margin, "CH 9"
    // leaves "9" and keeps it. A text without a blank is measured whole.
    if (label.getText().fromLastOccurrenceOf (" ", false, false).length() >= 2)
        border.setRight (0);

    return border;
}
