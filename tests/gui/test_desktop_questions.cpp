#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <sys/wait.h>

// When the desktop is first made, the framework asks gsettings (a program it
// starts) whether the theme is dark, and waits a moment for the answer. In a
// host the process is the host's: whether gsettings answers or not, nothing
// of ours may be left running in it or left unreaped.
// support.unanswered_gsettings runs this with a gsettings that never answers.
TEST (DesktopQuestions, NoChildIsLeftWhetherGsettingsAnswersOrNot)
{
    juce::Desktop::getInstance().isDarkModeActive();

    errno = 0;
    const auto found = waitpid (-1, nullptr, WNOHANG);
    const auto error = errno;
    EXPECT_EQ (found, -1) << (found == 0 ? "a child process is still running" : "a child process was left unreaped");
    EXPECT_EQ (error, ECHILD);
}
