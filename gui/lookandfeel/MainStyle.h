#pragma once

#include "MenuStyles.h"

// The program's default look: plain text buttons, alert windows, tooltips and
// every menu or combo box without a style of its own. Holds only its colour
// table, which its owner fills.
class QelCLAF_Trivexv2_Main : public QelCLAF_Base
{
public:
    QelCLAF_Trivexv2_Main() = default;
    ~QelCLAF_Trivexv2_Main() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    int getAlertWindowButtonHeight() override;
    juce::Array<int> getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    QEL_MENU_FAMILY_OVERRIDES

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
};

// Tooltip text laid out as the tooltip window shows it.
juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

// An alert's message with every line no wider than the alert, with an icon
// or without, draws it for a parent (a display) of this logical width: a line
// too wide is broken at blanks, a word too wide for a line of its own (a
// path) after a '/' or else between characters, never beside a no-break
// space while another place is left. A message that fits comes back as it is.
juce::String fitAlertMessage (const juce::String& message, const juce::Font& messageFont, int parentWidth, bool besideIcon);
