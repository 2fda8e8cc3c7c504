#include "realtime/TemporarySettingsHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE needs its message manager for timers, values and parameter trees.
// Whatever a test leaves in the settings folders (a refused state is kept
// there) goes to a folder of the run's own, removed at the end.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const TemporarySettingsHome settingsHome;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
