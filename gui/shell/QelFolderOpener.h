#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows a folder in the desktop's file browser by starting "xdg-open" with the
// folder's path as its one argument.
//
// juce::Process::openDocument is not used: on Linux it builds a shell command
// from the path, so "$(...)" or backticks in a folder name would run, and a
// path naming an executable file would be executed. Nor is juce::ChildProcess:
// it reads the exit from waiting on its child, which fails (and reads as 0) in
// a host that ignores SIGCHLD or reaps its children itself.
//
// Message thread only. The opener is started by a process of ours that waits
// for it and passes its status back, so its end is learnt however the host
// reaps: /bin/sh running a fixed script, given the opener's path and the
// folder as arguments, never as script text, so no name runs anything. It is
// started by posix_spawn, with nothing of the host: no copy of its memory,
// none of its descriptors (the host's files, sockets, locks and pipes close
// when the host closes them), nor its working folder (it starts in /), none
// of its blocked or ignored signals, and a session of its own; the opener gets its standard streams on /dev/null and
// nothing else. That process is looked at every tenth of a second while any
// runs (a timer: nothing waits on it, so the message thread never blocks) and
// reaped once it has ended, through a pidfd, so a host that reaps its
// children never has another process's id waited on. When the framework
// shuts down (the last instance gone, the host living on), one still waiting
// is ended and reaped; the opener and the file browser live on. An opener
// that ends other than with status 0 has failed: a non-zero status
// (xdg-open's 3 when the desktop has no file browser for it, "no method
// available"), an end by a signal, an opener that could not be run, or a
// status that never came. Its onFailed is called then, on the message thread.
namespace QelFolderOpener
{
enum class Outcome
{
    opened,          // xdg-open started
    notADirectory,   // nothing opened: the path is empty, missing or not a folder
    couldNotStart    // the folder exists but xdg-open could not be started
};

// Starts "xdg-open <folder>" when the folder is an existing directory.
// onFailed, when given, is called later if the opener started and failed.
Outcome openFolder (const juce::File& folder, std::function<void()> onFailed = {});

// The same, telling the user through QelUserInteraction when it fails:
// "Preset folder not found" (no icon, as the plug-in menu's alert) / "Preset
// folder could not be opened" (warning icon), button "ok", or the texts given.
// The second is told too when the opener started and then failed, over the
// component if it is still there, else over no window. Returns whether the
// opener was started.
bool openFolderOrTell (juce::Component* associatedComponent, const juce::File& folder,
                       const juce::String& notFoundMessage = "Preset folder not found",
                       const juce::String& notOpenedMessage = "Preset folder could not be opened");
} // namespace QelFolderOpener
