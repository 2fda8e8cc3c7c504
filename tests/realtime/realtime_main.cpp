#include "TemporarySettingsHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The programs in this folder run the processor from threads of their own;
// the thread that starts here is their message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const TemporarySettingsHome settingsHome;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
