#pragma once

#include "QelCLAF_Base.h"

// The editor's help line: bold text at 80 % of the label height.
class QelCLAF_TooltipLabel : public QelCLAF_Base
{
public:
    ~QelCLAF_TooltipLabel() override = default;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
};

// The step columns' value displays: a faint frame instead of text while disabled.
class QelCLAF_PitchDispLabel : public QelCLAF_Base
{
public:
    ~QelCLAF_PitchDispLabel() override = default;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
};

// Section headers; the component ID "dark" selects the dark-skin form.
class QelCLAF_SectionLabel : public QelCLAF_Base
{
public:
    ~QelCLAF_SectionLabel() override = default;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
};

// An information icon in place of the label's text.
class QelCLAF_InfoIcon : public QelCLAF_Base
{
public:
    ~QelCLAF_InfoIcon() override = default;
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

// Scroll bars as a bare rounded thumb.
class QelCLAF_Trivexv2_Scrollbar : public QelCLAF_Base
{
public:
    ~QelCLAF_Trivexv2_Scrollbar() override = default;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
};
