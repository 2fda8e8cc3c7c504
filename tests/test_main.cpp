#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE needs its message manager for timers, values and parameter trees.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
