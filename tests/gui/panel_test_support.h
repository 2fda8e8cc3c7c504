#pragma once

// Off-screen panel tests on the real processor: a spy on parameter writes and
// change gestures, synthetic mouse events and a catcher that turns JUCE
// assertions into test failures.

#include "processor/PluginProcessor.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <vector>

namespace paneltest
{
// Records, in order, every parameter write and change gesture that reaches the
// host side of the processor (what a host would record as automation).
struct ParameterSpy : juce::AudioProcessorListener
{
    enum class Kind { begin, write, end };

    struct Event
    {
        Kind kind;
        juce::String id;
        float value = 0.0f;
        bool onMessageThread = true;
    };

    explicit ParameterSpy (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ParameterSpy() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        add (Kind::write, index, newValue);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        add (Kind::begin, index, 0.0f);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        add (Kind::end, index, 0.0f);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<Event> events() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return recorded;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        recorded.clear();
    }

    // IDs written (in order, repeats kept).
    juce::StringArray writtenIDs() const
    {
        juce::StringArray ids;
        for (auto& e : events())
            if (e.kind == Kind::write)
                ids.add (e.id);
        return ids;
    }

    // "begin:ID", "write:ID", "end:ID" in order: compact to compare in a test.
    juce::StringArray trace() const
    {
        juce::StringArray lines;
        for (auto& e : events())
            lines.add (juce::String (e.kind == Kind::begin ? "begin:" : e.kind == Kind::write ? "write:" : "end:") + e.id);
        return lines;
    }

private:
    void add (Kind kind, int index, float value)
    {
        juce::String id;
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            id = withId->paramID;

        const bool onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        const std::lock_guard<std::mutex> lock (mutex);
        recorded.push_back ({ kind, id, value, onMessageThread });
    }

    juce::AudioProcessor& processor;
    mutable std::mutex mutex;
    std::vector<Event> recorded;
};

// Fails the running test on any JUCE assertion (logged when the build logs
// assertions; JUCE_LOG_ASSERTIONS routes them through juce::Logger).
struct AssertionCatcher : juce::Logger
{
    AssertionCatcher() { juce::Logger::setCurrentLogger (this); }
    ~AssertionCatcher() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};

// Host-side parameter access by ID.
inline float plainValue (Qeltrivexv2AudioProcessor& p, const juce::String& id)
{
    return p.valueTreeState->getRawParameterValue (id)->load();
}

inline void setFromHost (Qeltrivexv2AudioProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.valueTreeState->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// A synthetic mouse event on `target` at `position` (its own coordinates).
inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position,
                                    juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                    int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, position, now, clicks, false);
}

// A press, a drag through `path` and a release, as the component would get
// them from the mouse; the framework's current modifier state follows `mods`
// for the press and drags and is released afterwards.
inline void drag (juce::Component& target, std::initializer_list<juce::Point<float>> path,
                  juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    jassert (path.size() >= 1);
    const auto saved = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = mods;

    auto it = path.begin();
    target.mouseDown (mouseEvent (target, *it, mods));
    juce::Point<float> last = *it;
    for (++it; it != path.end(); ++it)
    {
        target.mouseDrag (mouseEvent (target, *it, mods));
        last = *it;
    }

    juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
    target.mouseUp (mouseEvent (target, last, mods.withoutMouseButtons()));
    juce::ModifierKeys::currentModifiers = saved;
}

// A left click: press and release at one point.
inline void click (juce::Component& target, juce::Point<float> at = { 2.0f, 2.0f })
{
    drag (target, { at });
}

// Paints a component into an image of its size (and saves it when asked).
inline juce::Image paintToImage (juce::Component& component, const juce::File& saveTo = {})
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    if (saveTo != juce::File())
    {
        saveTo.deleteFile();
        juce::FileOutputStream out (saveTo);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    return image;
}

// The real processor with its parameter tree, a spy and an assertion catcher.
struct PanelTest : ::testing::Test
{
    AssertionCatcher assertionCatcher;
    Qeltrivexv2AudioProcessor processor;
    juce::AudioProcessorValueTreeState& state { *processor.valueTreeState };
    ParameterSpy spy { processor };

    juce::Value& displayValue (int unit, int entry)
    {
        return processor.modDisplayValues[(size_t) unit][(size_t) entry];
    }
};
} // namespace paneltest
