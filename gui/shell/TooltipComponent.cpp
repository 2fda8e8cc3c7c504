/*
 * Polls the component under the main mouse on a timer and puts its tooltip into the label, so
 * every tick replaces the text, with an empty one when there is no tip to show.
 */
#include "gui/shell/TooltipComponent.h"

namespace
{
juce::Component* componentUnderMainMouse()
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();

    if (! source.isMouse())
        return nullptr;

    return source.getComponentUnderMouse();
}
} // namespace

TooltipComponent::TooltipComponent (const juce::String& labelName, const juce::String& initialText)
    : juce::Label (labelName, initialText),
      componentUnderMouse (componentUnderMainMouse)
{
    // A touch screen has no hover, so there is never a control "under" it.
    if (! juce::Desktop::getInstance().getMainMouseSource().isTouch())
        startTimer (pollIntervalMs);
}

TooltipComponent::~TooltipComponent()
{
    stopTimer();
}

juce::String TooltipComponent::getTipFor (juce::Component* component)
{
    if (component == nullptr)
        return {};

    auto* client = dynamic_cast<juce::TooltipClient*> (component);
    if (client == nullptr)
        return {};

    // The modal component and its children keep their tips; a control outside does so only if the
    // modal lets events through to it.
    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        if (modal != component && ! modal->isParentOf (component)
            && ! modal->canModalEventBeSentToComponent (component))
            return {};

    return client->getTooltip();
}

void TooltipComponent::timerCallback()
{
    // The callback is a public member, and calling an empty std::function would throw.
    auto* under = componentUnderMouse != nullptr ? componentUnderMouse() : nullptr;
    setText (getTipFor (under), juce::dontSendNotification);
}
