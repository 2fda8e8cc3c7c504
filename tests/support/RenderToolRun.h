#pragma once

#include <juce_core/juce_core.h>

// Runs the render tool as the user runs it: a separate process, its output
// and its exit status.
namespace rendertool
{
    struct ToolRun
    {
        int exitCode = -1;
        juce::String output;
    };

    inline ToolRun runTool (const juce::StringArray& args, int streams)
    {
        juce::StringArray command { QEL_RENDER_TOOL };
        command.addArray (args);

        juce::ChildProcess process;
        ToolRun run;

        if (! process.start (command, streams))
            return run;

        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (120000);
        run.exitCode = (int) process.getExitCode();
        return run;
    }
}
