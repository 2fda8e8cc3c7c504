// Host automation of a two-value slider's parameters from a thread of the
// host's own: the thumbs move only on the message thread, one asynchronous
// update later, and nothing is written back.
#include "gui/modulation/TwoValueSliderAttachment.h"
#include "tests/gui/panel_test_support.h"

#include <thread>

TEST (ThreadsTwoValueAttachment, AutomationFromAnotherThreadMovesTheThumbsLaterAndWritesNothingBack)
{
    Qeltrivexv2AudioProcessor processor;
    auto& state = *processor.valueTreeState;
    const juce::String minID = "mod2_plfo_phrngmin", maxID = "mod2_plfo_phrngmax";

    juce::Slider slider (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
    slider.setSize (200, 20);
    TwoValueSliderAttachment attachment (state, minID, maxID, slider);

    int sliderChanges = 0;
    slider.onValueChange = [&] { ++sliderChanges; };
    paneltest::ParameterSpy spy (processor);

    std::thread automation ([&]
    {
        for (int i = 0; i <= 200; ++i)
        {
            state.getParameter (minID)->setValueNotifyingHost ((float) i / 400.0f);
            state.getParameter (maxID)->setValueNotifyingHost (1.0f - (float) i / 400.0f);
        }
    });
    automation.join();

    EXPECT_EQ (sliderChanges, 0);
    EXPECT_EQ (slider.getMinValue(), 0.0);
    EXPECT_EQ (slider.getMaxValue(), 1.0);

    qeltest::pumpPosted();

    EXPECT_NEAR (slider.getMinValue(), 0.5, 1.0e-6);
    EXPECT_NEAR (slider.getMaxValue(), 0.5, 1.0e-6);
    for (auto& e : spy.events())
        EXPECT_FALSE (e.onMessageThread) << e.id;
}
