/*
 * Checks the name the plug-in processor reports to its host.
 */
#include <gtest/gtest.h>
#include "processor/PluginProcessor.h"

TEST (Skeleton, ProcessorReportsName)
{
    Qeltrivexv2AudioProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("QEL-Trivexv2"));
}
