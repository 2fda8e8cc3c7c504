#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

// The help line: shows the tooltip of the control under the mouse. The editor
// has no floating tooltip window, so tooltips reach the user only here. It
// polls rather than follows mouse events, so controls built at any time count.
class TooltipComponent : public juce::Label,
                         private juce::Timer
{
public:
    TooltipComponent (const juce::String& labelName, const juce::String& initialText);
    ~TooltipComponent() override;

    // The text to show for a component: its own tooltip only (parents are not
    // asked), and nothing while a modal component it cannot reach is open.
    virtual juce::String getTipFor (juce::Component* component);

    // Where the component under the mouse comes from; the desktop's main mouse
    // source by default (a touch or pen source gives none).
    std::function<juce::Component*()> componentUnderMouse;

    static constexpr int pollIntervalMs = 123;

    // One poll, as the timer runs it.
    void refreshTip() { timerCallback(); }

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipComponent)
};
