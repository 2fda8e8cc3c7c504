#pragma once

#include "QelCLAF_Base.h"

// Step switches of the rows: a rounded 1-pixel outline and text.
class QelCLAF_FlatButton : public QelCLAF_Base
{
public:
    ~QelCLAF_FlatButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
};

// The light-skin step switch: a flat filled square, an inset fill when on.
class QelCLAF_FlatButtonLight : public QelCLAF_Base
{
public:
    ~QelCLAF_FlatButtonLight() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
};

// Randomize and clear: a square outline, filled while pressed.
class QelCLAF_FlatPushButton : public QelCLAF_Base
{
public:
    ~QelCLAF_FlatPushButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

    juce::Rectangle<int> bounds;
};

// A power switch drawn from a ring and a bar.
class QelCLAF_PowerButton : public QelCLAF_Base
{
public:
    ~QelCLAF_PowerButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
};

// A closed padlock when toggled, an open one otherwise.
class QelCLAF_LockButton : public QelCLAF_Base
{
public:
    ~QelCLAF_LockButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
};

// The colour-picker icon.
class QelCLAF_ColorPickButton : public QelCLAF_Base
{
public:
    ~QelCLAF_ColorPickButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
};

// The power icon, on a near-black ground when the button is named "light".
class QelCLAF_PowerButton2 : public QelCLAF_Base
{
public:
    ~QelCLAF_PowerButton2() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
};

// A note switch of the custom scale: a black rounded key with a coloured face.
class QelCLAF_CustomScaleButton : public QelCLAF_Base
{
public:
    ~QelCLAF_CustomScaleButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
};
