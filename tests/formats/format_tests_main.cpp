#include "tests/formats/FormatTestSupport.h"
#include "tests/support/PrivateHome.h"
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Under the leak sanitizer: the lilv that JUCE bundles for LV2 hosting never
// frees the plug-in classes of a world scanned more than once, nor the LV2
// path it was given (JUCE's LV2 format scans at construction and again for
// our bundle's folder). Those are not ours to fix.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:lilv_world_load_plugin_classes\n"
           "leak:lilv_world_set_option\n";
}

// The format tests load the built bundles, never copies installed for the
// user: HOME points at an empty folder for the whole run, so JUCE's LV2 search
// path (~/.lv2) holds nothing of ours and the plug-in and the render tool both
// start from the same (absent) user settings. The XDG folders go there too,
// so what the plug-in keeps of the states it refuses stays in the run, and
// the folder goes with it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const qeltest::PrivateHome home;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const int result = RUN_ALL_TESTS();
    formattest::releaseFormats();
    return result;
}
