#include "gui/shell/QelFolderOpener.h"
#include "gui/shell/QelUserInteraction.h"

#include <unistd.h>

namespace QelFolderOpener
{
namespace
{
// Started openers, looked at by a timer while any runs: a finished one is
// reaped (isRunning waits for it without blocking) instead of lingering as a
// zombie, and one that failed is told. Released with the framework at
// shutdown, which stops the timer: nothing is told after it.
struct StartedOpeners : juce::DeletedAtShutdown,
                        private juce::Timer
{
    ~StartedOpeners() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    void add (std::unique_ptr<juce::ChildProcess> process, std::function<void()> onFailed)
    {
        processes.push_back ({ std::move (process), std::move (onFailed) });
        if (! isTimerRunning())
            startTimer (100);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (StartedOpeners)

private:
    struct Started
    {
        std::unique_ptr<juce::ChildProcess> process;
        std::function<void()> onFailed;
    };

    void timerCallback() override
    {
        // Taken out before they are called: a call may start another opener.
        std::vector<std::function<void()>> failed;
        for (auto it = processes.begin(); it != processes.end();)
        {
            if (it->process->isRunning())
            {
                ++it;
                continue;
            }
            // Read at once: the status isRunning reaped is kept, and a later
            // isRunning would read the reaped child's as 0.
            if (it->process->getExitCode() != 0 && it->onFailed)
                failed.push_back (std::move (it->onFailed));
            it = processes.erase (it);
        }
        if (processes.empty())
            stopTimer();

        for (auto& tell : failed)
            tell();
    }

    std::vector<Started> processes;
};

JUCE_IMPLEMENT_SINGLETON (StartedOpeners)

// The opener's full path from PATH. A missing program only shows once the
// forked child fails to exec, too late to tell the user, so look first.
juce::File findOpenerProgram()
{
    const auto searchPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

    for (const auto& directory : juce::StringArray::fromTokens (searchPath, ":", {}))
    {
        if (! juce::File::isAbsolutePath (directory))
            continue;

        const auto candidate = juce::File (directory).getChildFile ("xdg-open");

        if (candidate.existsAsFile() && candidate.hasReadAccess() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}
} // namespace

Outcome openFolder (const juce::File& folder, std::function<void()> onFailed)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return Outcome::notADirectory;

    const auto opener = findOpenerProgram();

    if (opener == juce::File())
        return Outcome::couldNotStart;

    auto process = std::make_unique<juce::ChildProcess>();

    // No pipes: the opener's output is not read, and a full pipe would stall it.
    if (! process->start (juce::StringArray { opener.getFullPathName(), folder.getFullPathName() }, 0))
        return Outcome::couldNotStart;

    StartedOpeners::getInstance()->add (std::move (process), std::move (onFailed));
    return Outcome::opened;
}

bool openFolderOrTell (juce::Component* associatedComponent, const juce::File& folder,
                       const juce::String& notFoundMessage, const juce::String& notOpenedMessage)
{
    const auto tellFailed = [safe = juce::Component::SafePointer<juce::Component> (associatedComponent), notOpenedMessage]
    {
        QelUserInteraction::get().showNotice (safe.getComponent(), notOpenedMessage, "ok",
                                              juce::MessageBoxIconType::WarningIcon);
    };

    switch (openFolder (folder, tellFailed))
    {
        case Outcome::opened:
            return true;
        case Outcome::notADirectory:
            QelUserInteraction::get().showNotice (associatedComponent, notFoundMessage, "ok",
                                                  juce::MessageBoxIconType::NoIcon);
            return false;
        case Outcome::couldNotStart:
            QelUserInteraction::get().showNotice (associatedComponent, notOpenedMessage, "ok",
                                                  juce::MessageBoxIconType::WarningIcon);
            return false;
    }

    return false;
}
} // namespace QelFolderOpener
