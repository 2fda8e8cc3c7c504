#pragma once

#include "QelCLAF_Base.h"

// Waveform choice buttons: "Lock" as bold text, every other text as the
// waveform icon of that name.
class QelModule_CLAF_LfoButton : public QelCLAF_Base
{
public:
    ~QelModule_CLAF_LfoButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

    int lastWidth = 0, lastHeight = 0;
    float iconStrokeThickness = 1.0f;   // the "Rnd" icon may change it until the next size change
    juce::Rectangle<float> buttonBounds, iconArea;
};

// Flat switches of the modulation panels ("Sync").
class QelModule_CLAF_FlatButton : public QelCLAF_Base
{
public:
    ~QelModule_CLAF_FlatButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
};

// Randomize and reset push buttons: an outline, filled while down.
class QelModule_CLAF_FlatPushButton : public QelCLAF_Base
{
public:
    ~QelModule_CLAF_FlatPushButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
};

// Step lock buttons: text only.
class QelModule_CLAF_LockButton : public QelCLAF_Base
{
public:
    ~QelModule_CLAF_LockButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
};

// Step on/off buttons: a rounded fill, no text.
class QelModule_CLAF_StepOnOffButton : public QelCLAF_Base
{
public:
    ~QelModule_CLAF_StepOnOffButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
};

// The step-rate-mode switch: two segments, mode 1 on the left, mode 2 on the
// right (toggled on).
class QelModule_CLAF_StepRateModeButton : public QelCLAF_Base
{
public:
    ~QelModule_CLAF_StepRateModeButton() override = default;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

    juce::Rectangle<int> leftTextArea, rightTextArea;
};
