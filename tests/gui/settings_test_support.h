/*
 * Gives GUI tests a synthetic button click, parameter access in plain units and recorders for
 * writes and clipboard text. plain and setPlain convert between a parameter's own range and its
 * normalised 0 to 1 value. WriteSpy and FakeClipboard gather what the code under test sends out,
 * for the test to read afterwards.
 */
#pragma once

#include "editor_test_support.h"
#include "gui_test_support.h"
#include "gui/shell/QelUserInteraction.h"

namespace settingstest
{
// A press and release at the button's centre, as the mouse would deliver them.
inline void click (juce::Button& button, juce::ModifierKeys mods = qeltest::leftButton)
{
    // A button without a layout gets a 20 by 20 size, which puts the press at (10, 10), inside its
    // bounds.
    if (button.getWidth() == 0)
        button.setSize (20, 20);
    const juce::Point<float> at { (float) button.getWidth() * 0.5f, (float) button.getHeight() * 0.5f };
    auto& target = static_cast<juce::Component&> (button);
    // Called through the base class because juce::Button declares its mouse handlers protected.
    target.mouseDown (qeltest::mouseEventAt (button, at, mods, at));
    target.mouseUp (qeltest::mouseEventAt (button, at, mods.withoutMouseButtons(), at));
}

inline float plain (Qeltrivexv2AudioProcessor& p, const juce::String& id)
{
    auto* param = p.valueTreeState->getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

inline void setPlain (Qeltrivexv2AudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.valueTreeState->getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Counts every parameter write that reaches the tree.
struct WriteSpy : juce::AudioProcessorValueTreeState::Listener
{
    // The processor must outlive the spy, whose destructor goes through the same parameters to
    // unregister.
    explicit WriteSpy (Qeltrivexv2AudioProcessor& p) : processor (p)
    {
        for (auto* param : p.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
                p.valueTreeState->addParameterListener (withId->paramID, this);
    }
    ~WriteSpy() override
    {
        for (auto* param : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
                processor.valueTreeState->removeParameterListener (withId->paramID, this);
    }
    // Repeated writes stay as repeated entries, in order of arrival.
    void parameterChanged (const juce::String& id, float) override { writes.add (id); }

    Qeltrivexv2AudioProcessor& processor;
    juce::StringArray writes;
};

// One clipboard for every processor of a test.
struct FakeClipboard : QelUserInteraction
{
    bool copyTextToClipboard (const juce::String& t) override { text = t; return true; }
    std::optional<juce::String> getTextFromClipboard() override { return text; }
    juce::String text;
};
} // namespace settingstest
