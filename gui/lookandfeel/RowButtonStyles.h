#pragma once

#include "QelCLAF_Base.h"

// Outlines of a rounded button, rebuilt by each background call for the
// button being painted and read by its text call.
struct ButtonOutlineGeometry
{
    int buttonWidth = 0, buttonHeight = 0;
    juce::Rectangle<float> bounds, innerArea;
    juce::Path outerOutline, innerOutline;

    void rebuild (const juce::Button&);
};

// Filled rounded button on a near-black base, with a hover outline; a button
// named "light" shows a rim of the base while it is on.
class QelCLAF_SeqDirButton : public QelCLAF_Base
{
public:
    ~QelCLAF_SeqDirButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

    // The font of a button's text, for an inner area of this height.
    static juce::Font fontFor (const juce::String& text, const juce::String& name, float innerHeight);

    ButtonOutlineGeometry geometry;
};

// Outlined rounded button, a faint fill when on; "On/Off" reads "ON"/"OFF".
class QelCLAF_SeqDirButton2 : public QelCLAF_Base
{
public:
    ~QelCLAF_SeqDirButton2() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

    ButtonOutlineGeometry geometry;
};

// The centre-display selector: a rounded fill when toggled, a hover outline.
class QelCLAF_CenterPanelSelButton : public QelCLAF_Base
{
public:
    ~QelCLAF_CenterPanelSelButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

    juce::Rectangle<float> bounds;
};

// Three horizontal bars and no text.
class QelCLAF_MenuIconButton : public QelCLAF_Base
{
public:
    ~QelCLAF_MenuIconButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

    juce::Rectangle<int> topBar, middleBar, bottomBar;
};

// Rotate arrows: "<" and ">" filled triangles on a filled button, "c<" and
// "c>" stroked triangles on an outlined one.
class QelCLAF_ArrowButton : public QelCLAF_Base
{
public:
    ~QelCLAF_ArrowButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

    ButtonOutlineGeometry geometry;
};

// The top bar's flat buttons: arrows for "<" and ">", bold text otherwise.
class QelCLAF_MenuButton : public QelCLAF_Base
{
public:
    ~QelCLAF_MenuButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

    int cachedWidth = 0, cachedHeight = 0;
    juce::Rectangle<int> frameArea, textArea;
    juce::Path leftArrow, rightArrow;
};
