#pragma once

// The widget styles the editor shell uses. Until the program's own styles are
// built these are simple stand-ins on the look-and-feel base with the same
// names; once they exist this header includes them instead.

#include "gui/lookandfeel/QelCLAF_Base.h"

// Alert windows, pop-up menus, combo boxes, tooltips and default text buttons.
class QelCLAF_Trivexv2_Main : public QelCLAF_Base
{
};

// The help line: background colour fill, text in "Bold" in the text colour.
class QelCLAF_TooltipLabel : public QelCLAF_Base
{
public:
    void drawLabel (juce::Graphics& g, juce::Label& label) override
    {
        g.fillAll (label.findColour (juce::Label::backgroundColourId));
        g.setColour (label.findColour (juce::Label::textColourId));
        g.setFont (juce::Font ("Bold", (float) label.getHeight() * 0.9f, juce::Font::plain));
        g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 1, 0.5f);
    }
};

// An info icon drawn in the label's text colour.
class QelCLAF_InfoIcon : public QelCLAF_Base
{
public:
    void drawLabel (juce::Graphics& g, juce::Label& label) override
    {
        const auto side = (float) juce::jmin (label.getWidth(), label.getHeight());
        if (side <= 0.0f)
            return;

        const auto box = label.getLocalBounds().toFloat().withSizeKeepingCentre (side, side).reduced (side * 0.05f);
        g.setColour (label.findColour (juce::Label::textColourId));
        g.drawEllipse (box, juce::jmax (1.0f, side * 0.08f));
        const float cx = box.getCentreX(), w = side * 0.12f;
        g.fillEllipse (cx - w * 0.5f, box.getY() + side * 0.2f, w, w);
        g.fillRect (cx - w * 0.5f, box.getY() + side * 0.38f, w, side * 0.36f);
    }
};

// The top bar's buttons; "<" is drawn as a left-pointing triangle.
class QelCLAF_MenuButton : public QelCLAF_Base
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                               bool, bool isButtonDown) override
    {
        g.setColour (button.findColour (isButtonDown ? juce::TextButton::buttonOnColourId
                                                     : juce::TextButton::buttonColourId));
        g.fillRect (button.getLocalBounds());
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown) override
    {
        const auto colour = button.findColour (button.getToggleState() || isButtonDown
                                                   ? juce::TextButton::textColourOnId
                                                   : juce::TextButton::textColourOffId);
        g.setColour (colour);

        if (button.getButtonText() == "<")
        {
            const auto r = button.getLocalBounds().toFloat().reduced ((float) button.getWidth() * 0.3f,
                                                                      (float) button.getHeight() * 0.3f);
            juce::Path triangle;
            triangle.addTriangle (r.getX(), r.getCentreY(), r.getRight(), r.getY(), r.getRight(), r.getBottom());
            g.fillPath (triangle);
            return;
        }

        g.setFont (juce::Font ("Medium", (float) button.getHeight() * 0.7f, juce::Font::plain));
        g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 0.5f);
    }
};

// Flat combo boxes and their pop-up menus.
class QelCLAF_Trivexv2_FlatMenu : public QelCLAF_Base
{
public:
    void drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                       juce::ComboBox& box) override
    {
        g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
        g.fillRect (0, 0, width, height);
        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRect (0, 0, width, height);
    }

    juce::Font getComboBoxFont (juce::ComboBox& box) override
    {
        return juce::Font ("Medium", (float) box.getHeight() * 0.7f, juce::Font::plain);
    }

    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override
    {
        label.setBounds (box.getLocalBounds().reduced (2, 0));
        label.setFont (getComboBoxFont (box));
    }
};
