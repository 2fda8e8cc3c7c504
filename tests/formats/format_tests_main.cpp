#include "tests/formats/FormatTestSupport.h"
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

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
// so what the plug-in keeps of the states it refuses stays in the run.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    std::string home = "/tmp/qel-format-tests-XXXXXX";

    if (::mkdtemp (home.data()) == nullptr)
    {
        std::perror ("qel_format_tests: cannot make a temporary HOME");
        return 1;
    }

    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);

    int result = 1;

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
        formattest::releaseFormats();
    }

    juce::File (home).deleteRecursively();
    return result;
}
