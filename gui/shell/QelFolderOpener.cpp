#include "gui/shell/QelFolderOpener.h"
#include "gui/shell/QelUserInteraction.h"

#include <unistd.h>

namespace QelFolderOpener
{
namespace
{
// Started openers, kept so that a finished one can be reaped (isRunning waits
// for it without blocking) instead of lingering as a zombie. Released with the
// framework at shutdown.
struct StartedOpeners : juce::DeletedAtShutdown
{
    ~StartedOpeners() override { clearSingletonInstance(); }

    std::vector<std::unique_ptr<juce::ChildProcess>> processes;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (StartedOpeners)
};

JUCE_IMPLEMENT_SINGLETON (StartedOpeners)

std::vector<std::unique_ptr<juce::ChildProcess>>& startedOpeners()
{
    return StartedOpeners::getInstance()->processes;
}

void reapFinishedOpeners()
{
    auto& processes = startedOpeners();
    processes.erase (std::remove_if (processes.begin(), processes.end(),
                                     [] (const auto& p) { return ! p->isRunning(); }),
                     processes.end());
}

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

Outcome openFolder (const juce::File& folder)
{
    reapFinishedOpeners();

    if (folder == juce::File() || ! folder.isDirectory())
        return Outcome::notADirectory;

    const auto opener = findOpenerProgram();

    if (opener == juce::File())
        return Outcome::couldNotStart;

    auto process = std::make_unique<juce::ChildProcess>();

    // No pipes: the opener's output is not read, and a full pipe would stall it.
    if (! process->start (juce::StringArray { opener.getFullPathName(), folder.getFullPathName() }, 0))
        return Outcome::couldNotStart;

    startedOpeners().push_back (std::move (process));
    return Outcome::opened;
}

bool openFolderOrTell (juce::Component* associatedComponent, const juce::File& folder,
                       const juce::String& notFoundMessage, const juce::String& notOpenedMessage)
{
    switch (openFolder (folder))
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
