#pragma once

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"
#include "engine/SharedScaleState.h"
#include "gui/lookandfeel/MainStyle.h"
#include "tests/gui/gui_test_support.h"
#include "gui/shell/MidiLearnClickSwitch.h"

namespace rowstest
{
inline juce::RangedAudioParameter& param (Qeltrivexv2AudioProcessor& p, const juce::String& id)
{
    auto* ranged = p.valueTreeState->getParameter (id);
    if (ranged == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *ranged;
}

inline float plain (Qeltrivexv2AudioProcessor& p, const juce::String& id)
{
    return p.valueTreeState->getRawParameterValue (id)->load();
}

// Sets a parameter as host automation would: one gesture, plain value.
inline void automate (Qeltrivexv2AudioProcessor& p, const juce::String& id, float plainValue)
{
    auto& prm = param (p, id);
    prm.beginChangeGesture();
    prm.setValueNotifyingHost (prm.convertTo0to1 (plainValue));
    prm.endChangeGesture();
}

// Counts what reaches the host for one parameter.
struct HostSpy : juce::AudioProcessorListener
{
    explicit HostSpy (Qeltrivexv2AudioProcessor& p, const juce::String& id)
        : processor (p), index (param (p, id).getParameterIndex()) { processor.addListener (this); }
    ~HostSpy() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override
    {
        if (i == index) { ++changes; lastValue = v; }
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    Qeltrivexv2AudioProcessor& processor;
    int index, changes = 0;
    float lastValue = -1.0f;
};

inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods,
                                    juce::Point<float> downPos)
{
    return qeltest::mouseEventAt (c, pos, mods, downPos, pos != downPos);
}

// Press and release in the middle, with the given buttons and keys.
inline void click (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseEvent (c, centre, mods, centre));
    c.mouseUp (mouseEvent (c, centre, mods.withoutMouseButtons(), centre));
}

// Press in the middle, drag by (dx, dy) in steps, release.
inline void drag (juce::Component& c, juce::ModifierKeys mods, float dx, float dy)
{
    const auto start = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseEvent (c, start, mods, start));
    for (int i = 1; i <= 6; ++i)
        c.mouseDrag (mouseEvent (c, start.translated (dx * (float) i / 6.0f, dy * (float) i / 6.0f), mods, start));
    c.mouseUp (mouseEvent (c, start.translated (dx, dy), mods.withoutMouseButtons(), start));
}

inline void dragUp (juce::Component& c, juce::ModifierKeys mods, float dy = 60.0f)
{
    drag (c, mods, 0.0f, -dy);
}

// Stands for the editor: a parent whose MIDI-learn click is on.
struct LearnOnParent : juce::Component, QelMidiLearnClickSwitch
{
    bool isMidiLearnClickOn() const override { return true; }
};

// The main look installed as default, so "Bold" text resolves through it.
struct ScopedDefaultLook
{
    ScopedDefaultLook()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        juce::Typeface::clearTypefaceCache();
    }
    ~ScopedDefaultLook()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
    QelCLAF_Trivexv2_Main look;
};

inline juce::Image paintToImage (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// Fixture: a real processor and its parameter tree.
struct RowsTest : ::testing::Test
{
    ScopedDefaultLook defaultLook;
    Qeltrivexv2AudioProcessor processor;
    juce::AudioProcessorValueTreeState& tree() { return *processor.valueTreeState; }
};

// The steps 0..15 for which `holds` is true, in order.
template <typename Predicate>
std::vector<int> stepsWhere (Predicate holds)
{
    std::vector<int> steps;
    for (int k = 0; k < 16; ++k)
        if (holds (k))
            steps.push_back (k);
    return steps;
}

// The steps whose light is lit, on the note row or a value row.
template <typename RowPanel>
std::vector<int> litLeds (RowPanel& panel)
{
    return stepsWhere ([&] (int k) { return panel.getStepLed (k).isOn(); });
}

// A step value, the lights it leaves lit and the step the row then keeps as lit.
struct LightCase
{
    juce::var value;
    std::vector<int> lit;
    int litStep;
};

// Writes each case's value into the row's step source and checks the lights;
// then a stop and a restart on the step lit before must light it again.
template <typename RowPanel>
void expectLightsFollow (juce::Value& step, RowPanel& panel, std::initializer_list<LightCase> cases)
{
    for (const auto& c : cases)
    {
        step = c.value;
        qeltest::pumpPosted();
        EXPECT_EQ (litLeds (panel), c.lit) << c.value.toString();
        EXPECT_EQ (panel.getLitStep(), c.litStep) << c.value.toString();
    }

    step = 9;  qeltest::pumpPosted();
    step = -1; qeltest::pumpPosted();
    step = 9;  qeltest::pumpPosted();
    EXPECT_EQ (litLeds (panel), std::vector<int> { 9 });
}
} // namespace rowstest
