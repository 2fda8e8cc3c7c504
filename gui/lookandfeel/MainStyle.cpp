#include "MainStyle.h"

#include "StyleHelpers.h"

#include "gui/shell/QelAlertPlacement.h"

#include <algorithm>
#include <cmath>

QEL_MENU_FAMILY_DEFINITIONS (QelCLAF_Trivexv2_Main, qelmenu::mainSettings)

namespace
{
// The framework's alert layout (AlertWindow::updateLayout): at most this share
// of its parent's width (the display's), its text inset by the edge gap on
// each side and, beside an icon, by the icon's space (drawAlertBox draws it there).
constexpr float alertWidthShare = 0.7f;
constexpr int alertEdgeGap = 10;
constexpr int alertIconSpace = 80;

// The layout places a line's words one by one: their widths summed may differ
// from the whole line's by a fraction of a pixel.
constexpr float lineMeasureSlack = 1.0f;

bool isNoBreakSpace (juce::juce_wchar c)
{
    return c == 0x00a0 || c == 0x2007 || c == 0x202f || c == 0x2060 || c == 0xfeff;
}

// Where the framework's layout may break a line: at what it takes for white space.
bool isBlank (juce::juce_wchar c)
{
    return c != '\n' && c != '\r' && ! isNoBreakSpace (c) && juce::CharacterFunctions::isWhitespace (c);
}

float lineWidth (const juce::Font& font, const juce::String& line)
{
    return font.getStringWidthFloat (line.trimEnd());
}

// One line of a message re-broken into lines no wider than `width`: at blanks
// as the layout breaks them; a word too wide for a line of its own (a path)
// after its last '/' that fits, else between two characters; never beside a
// no-break space while any other place is left.
struct LineBreaker
{
    const juce::Font& font;
    float width;

    juce::StringArray breakLine (const juce::String& line) const
    {
        juce::StringArray lines;
        juce::String current;
        auto p = line.getCharPointer();

        while (! p.isEmpty())
        {
            juce::String gap, word;

            while (! p.isEmpty() && isBlank (*p))
                gap += p.getAndAdvance();

            while (! p.isEmpty() && ! isBlank (*p))
                word += p.getAndAdvance();

            // A line's first word keeps the blanks before it (an indent).
            auto piece = current + gap + word;

            if (word.isEmpty() || lineWidth (font, piece) <= width)
            {
                current = piece;
                continue;
            }

            if (current.isNotEmpty())
            {
                lines.add (current);
                piece = word;
            }

            while (lineWidth (font, piece) > width)
            {
                const auto length = firstLineLength (piece);
                lines.add (piece.substring (0, length));
                piece = piece.substring (length);
            }

            current = piece;
        }

        if (current.isNotEmpty() || lines.isEmpty())
            lines.add (current);

        return lines;
    }

    // How many characters of a piece too wide for one line go on the first;
    // at least one, and fewer than all.
    int firstLineLength (const juce::String& piece) const
    {
        int fitting = 0, allowed = 0, afterSlash = 0;

        for (int n = 1; n < piece.length(); ++n)
        {
            if (lineWidth (font, piece.substring (0, n)) > width)
                break;

            fitting = n;

            if (isNoBreakSpace (piece[n - 1]) || isNoBreakSpace (piece[n]))
                continue;

            allowed = n;

            if (piece[n - 1] == '/' && n > 1)
                afterSlash = n;
        }

        return afterSlash > 0 ? afterSlash : allowed > 0 ? allowed : juce::jmax (1, fitting);
    }
};
} // namespace

juce::String fitAlertMessage (const juce::String& message, const juce::Font& font, int parentWidth, bool besideIcon)
{
    const auto alertWidth = (int) ((float) parentWidth * alertWidthShare);
    const auto drawnWidth = (float) (alertWidth - 2 * alertEdgeGap - (besideIcon ? alertIconSpace : 0)) - lineMeasureSlack;

    // No room for a line of a few characters: breaking would gain nothing.
    if (drawnWidth < 4.0f * font.getHeight())
        return message;

    // The alert shows no more of a message than this.
    const auto shown = message.substring (0, 2048);
    juce::StringArray lines;

    for (int start = 0;;)
    {
        const auto end = shown.indexOfChar (start, '\n');
        lines.add (shown.substring (start, end < 0 ? shown.length() : end));

        if (end < 0)
            break;

        start = end + 1;
    }

    const auto tooWide = [&] (const juce::String& line) { return lineWidth (font, line) > drawnWidth; };

    if (std::none_of (lines.begin(), lines.end(), tooWide))
        return message;

    // The framework lays the text out at about this width (or narrower, to
    // even out its last lines): lines no wider need no break of its own.
    const auto textWidth = font.getStringWidth (shown);
    const auto layoutWidth = juce::jmin (300 + 2 * (int) std::sqrt (font.getHeight() * (float) textWidth), alertWidth);
    const LineBreaker breaker { font, juce::jmin ((float) layoutWidth, drawnWidth) };

    juce::StringArray fitted;

    for (const auto& line : lines)
    {
        if (tooWide (line))
            fitted.addArray (breaker.breakLine (line));
        else
            fitted.add (line);
    }

    return fitted.joinIntoString ("\n");
}

void QelCLAF_Trivexv2_Main::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                            : juce::TextButton::buttonColourId));
    g.fillRect (button.getLocalBounds());
}

void QelCLAF_Trivexv2_Main::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();
    const auto font = qelstyle::namedFont ("Medium", 0.7f * (float) h);
    g.setFont (font);
    g.setColour (findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                     : juce::TextButton::textColourOffId));

    const auto yIndent = juce::jmin (4, juce::roundToInt (0.3f * (float) h));
    const auto corner = juce::jmin (w, h) / 2;
    const auto f = juce::roundToInt (font.getHeight() * 0.6f);
    const auto left  = juce::jmin (f, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const auto right = juce::jmin (f, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = w - left - right;

    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), left, yIndent, textWidth, h - yIndent * 2,
                          juce::Justification::centred, 1);
}

juce::AlertWindow* QelCLAF_Trivexv2_Main::createAlertWindow (const juce::String& title, const juce::String& message,
                                                             const juce::String& button1, const juce::String& button2,
                                                             const juce::String& button3, juce::MessageBoxIconType iconType,
                                                             int numButtons, juce::Component* associatedComponent)
{
    auto* aw = new juce::AlertWindow (title, message, iconType, associatedComponent);
    aw->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    aw->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00000000));

    if (numButtons == 1)
    {
        aw->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    }
    else if (numButtons == 2 || numButtons == 3)
    {
        const auto letter = [] (const juce::String& t)
        {
            return t.isEmpty() ? juce::KeyPress() : juce::KeyPress ((int) juce::CharacterFunctions::toLowerCase (t[0]), 0, 0);
        };

        const auto shortcut1 = letter (button1);
        auto shortcut2 = letter (button2);

        if (shortcut1 == shortcut2)
            shortcut2 = juce::KeyPress();

        if (numButtons == 2)
        {
            aw->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey), shortcut1);
            aw->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), shortcut2);
        }
        else
        {
            aw->addButton (button1, 1, shortcut1);
            aw->addButton (button2, 2, shortcut2);
            aw->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
        }
    }

    // A line wider than the alert can be (a long path) would be cut at its
    // edge: the message is broken where it fits, in the font and for the
    // width the alert lays it out with; one that fits stays as it is. Laid
    // out anew, not only made larger, so that the alert is no wider than its
    // new lines need.
    const auto fitted = fitAlertMessage (message, aw->getLookAndFeel().getAlertWindowMessageFont(),
                                         aw->getParentWidth(), iconType != juce::MessageBoxIconType::NoIcon);
    if (fitted != message)
    {
        aw->setMessage (fitted);
        aw->sendLookAndFeelChange();
    }

    QelAlertPlacement::start (*aw, associatedComponent);
    return aw;
}

void QelCLAF_Trivexv2_Main::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                          const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto w = alert.getWidth(), h = alert.getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff13547a), 0.0f, (float) (int) (1.3f * (float) h),
                                             juce::Colour (0xff80d0c7), (float) (int) (1.5f * (float) w),
                                             (float) (int) (-0.3f * (float) h), false));
    g.fillRect (0, 0, w, h);

    int iconSpace = 0;
    const auto type = alert.getAlertType();

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        auto size = juce::jmin (130, h + 20);

        if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
            size = juce::jmin (size, textArea.getHeight() + 50);

        const juce::Rectangle<int> iconRect (size / -10, size / -10, size, size);
        juce::Path icon;
        juce::uint32 colour;
        char character;

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            colour = 0x55ff5555;
            character = '!';
            icon.addTriangle ((float) iconRect.getX() + (float) iconRect.getWidth() * 0.5f, (float) iconRect.getY(),
                              (float) iconRect.getRight(), (float) iconRect.getBottom(),
                              (float) iconRect.getX(), (float) iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            colour = type == juce::MessageBoxIconType::InfoIcon ? 0x605555ffu : 0x40b69900u;
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconRect.toFloat());
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font ((float) iconRect.getHeight() * 0.9f, juce::Font::bold),
                              juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                              (float) iconRect.getX(), (float) iconRect.getY(),
                              (float) iconRect.getWidth(), (float) iconRect.getHeight(),
                              juce::Justification::centred, false);
        glyphs.createPath (icon);
        icon.setUsingNonZeroWinding (false);

        g.setColour (juce::Colour (colour));
        g.fillPath (icon);
        iconSpace = alertIconSpace;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (textArea.getX() + iconSpace, textArea.getY(),
                                              textArea.getWidth() - iconSpace, textArea.getHeight()).toFloat());
}

int QelCLAF_Trivexv2_Main::getAlertBoxWindowFlags()
{
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

int QelCLAF_Trivexv2_Main::getAlertWindowButtonHeight()         { return 28; }

juce::Array<int> QelCLAF_Trivexv2_Main::getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>& buttons)
{
    // Measured in the font drawButtonText writes them in: the framework's
    // smaller default font left a longer label squeezed.
    const auto h = getAlertWindowButtonHeight();
    const auto font = qelstyle::namedFont ("Medium", 0.7f * (float) h);
    juce::Array<int> widths;
    for (auto* button : buttons)
        widths.add (font.getStringWidth (button->getButtonText()) + h);
    return widths;
}
juce::Font QelCLAF_Trivexv2_Main::getAlertWindowTitleFont()     { return qelstyle::namedFont ("Medium", (float) getAlertWindowButtonHeight() * 0.58f); }
juce::Font QelCLAF_Trivexv2_Main::getAlertWindowMessageFont()   { return qelstyle::namedFont ("Medium", (float) getAlertWindowButtonHeight() * 0.57f); }
juce::Font QelCLAF_Trivexv2_Main::getAlertWindowFont()          { return qelstyle::namedFont ("Medium", (float) getAlertWindowButtonHeight() * 0.4f); }

juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font (13.0f, juce::Font::bold), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

juce::Rectangle<int> QelCLAF_Trivexv2_Main::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                              juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);

    const auto x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - (w + 12) : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - (h + 6) : screenPos.y + 6;

    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void QelCLAF_Trivexv2_Main::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<int> bounds (width, height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRect (bounds);

    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds.toFloat());
}
