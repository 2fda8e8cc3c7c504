#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <vector>

// Panels own the look-and-feel objects their children draw with, and the
// framework must not see a style destroyed while a component still points at
// it. Declared as the panel's last member, this is destroyed first and hands
// the named components back to the default style before the styles go.
// Components already deleted by then are skipped.
class ScopedLookAndFeelRelease
{
public:
    ScopedLookAndFeelRelease() = default;
    ScopedLookAndFeelRelease (std::initializer_list<juce::Component*> toRelease)
    {
        for (auto* component : toRelease)
            add (component);
    }

    ~ScopedLookAndFeelRelease()
    {
        for (auto& component : components)
            if (auto* c = component.getComponent())
                c->setLookAndFeel (nullptr);
    }

    void add (juce::Component* component) { components.emplace_back (component); }
    void add (juce::Component& component) { add (&component); }

private:
    std::vector<juce::Component::SafePointer<juce::Component>> components;

    JUCE_DECLARE_NON_COPYABLE (ScopedLookAndFeelRelease)
};
