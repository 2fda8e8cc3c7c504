#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace windowtest
{
inline void runMessages (int milliseconds = 100)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// A small desktop window holding one component.
struct TestWindow : juce::Component
{
    explicit TestWindow (juce::Component& content)
    {
        setSize (200, 100);
        addAndMakeVisible (content);
        content.setBounds (10, 10, 40, 20);
        setVisible (true);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        runMessages();
    }

    ~TestWindow() override { removeFromDesktop(); }
};
} // namespace windowtest
