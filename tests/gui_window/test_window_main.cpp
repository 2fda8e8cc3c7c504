#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Real windows need the message manager and an X display (xvfb-run gives one).
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
