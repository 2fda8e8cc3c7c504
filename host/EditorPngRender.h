#pragma once
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <optional>
#include <vector>

/** qel-trivexv2-render --editor-png: paints the plug-in's editor into a PNG
    file without a display and without touching the user's settings. */
namespace editorpng
{
    struct Options
    {
        juce::String pngFile, pngDir, stateFile;
        float scale = 1.0f;
        int skin = 0;
        std::optional<int> centrePage, bottomPage, modUnit;
        bool compact = false;
        struct Setting { juce::String id; double value = 0.0; juce::String text; };
        std::vector<Setting> settings;
    };

    struct ParseResult
    {
        Options options;
        juce::String error;   // empty when the command line is good
    };

    /** One picture of the set --editor-png-dir writes: its file name without
        ".png", its view and the parameter values that show it. */
    struct Page
    {
        juce::String name;
        Options view;
        std::vector<Options::Setting> settings;
    };

    /** Every centre page, bottom page, modulation engine panel and skin at
        scale 1, and the main page at 0.5 and 2. */
    std::vector<Page> allPages();

    /** The picture's size in pixels for a view. */
    juce::Point<int> pictureSize (const Options& view);

    /** True when the command line asks for the editor picture. */
    bool isRequested (const juce::StringArray& args);

    /** Parses the arguments after the program name. */
    ParseResult parse (const juce::StringArray& args);

    /** Runs the whole option: returns the exit status (0 written, 1 failed,
        2 bad input with one line on stderr). Needs the GUI initialised. */
    int run (const juce::StringArray& args);
}
