// The linear check's program starts itself again under callgrind, which
// counts the instructions of each reading (InstructionCount.h): a count does
// not change with the machine, its load, its caches or its clock, where a
// reading's time did. Started by CTest (or by hand), the program makes a
// folder of its own for callgrind's dumps, runs its tests in a child under
// valgrind, and removes the folder when the child is done. Listing the tests
// (CTest's discovery) needs no count and runs as it is.
#include "InstructionCount.h"
#include "tests/realtime/TemporarySettingsHome.h"
#include "tests/support/SanitizerBuild.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <valgrind/callgrind.h>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace
{
// Names the dumps' folder to the program under valgrind.
constexpr const char* countsFolderVariable = "QEL_LINEAR_COUNTS_FOLDER";

int runTests (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const TemporarySettingsHome settingsHome;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}

bool lists (int argc, char** argv)
{
    for (int k = 1; k < argc; ++k)
        if (std::string_view (argv[k]) == "--gtest_list_tests")
            return true;
    return false;
}

pid_t waitFor (pid_t child, int& status)
{
    pid_t waited;
    while ((waited = waitpid (child, &status, 0)) < 0 && errno == EINTR)
    {
    }
    return waited;
}

// What costs the tests most and is never counted (a processor's frames for
// the texts) is made natively, in a child of its own, before valgrind runs
// the tests, many times as slow. When it fails, the tests make it themselves.
void prepareInAChild (const std::string& folder, int argc, char** argv)
{
    std::fflush (nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        return;
    if (child == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit (1);
        bool made = false;
        {
            const TemporarySettingsHome settingsHome;
            juce::ScopedJuceInitialiser_GUI juceInitialiser;
            made = linearcount::prepareNatively (folder, argc, argv);
        }
        std::fflush (nullptr);
        _exit (made ? 0 : 1);
    }
    int status = 0;
    if (waitFor (child, status) < 0 || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        std::fprintf (stderr, "linear check: the frames were not made beforehand; the tests make them under valgrind\n");
}

// Runs this program's tests under callgrind in a child, with a folder of its
// own for the dumps; returns the child's status as a shell gives it.
[[maybe_unused]] int runUnderCallgrind (int argc, char** argv)
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink ("/proc/self/exe", error);
    if (error)
    {
        std::fprintf (stderr, "linear check: cannot find this program's file: %s\n", error.message().c_str());
        return 1;
    }

    const char* temporary = std::getenv ("TMPDIR");
    std::string pattern = std::string (temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/qel-linear-counts.XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::fprintf (stderr, "linear check: cannot make a folder for the counts (%s): %s\n", pattern.c_str(), std::strerror (errno));
        return 1;
    }
    const std::string folder = pattern;
    prepareInAChild (folder, argc, argv);

    std::vector<std::string> arguments { "valgrind", "-q", "--tool=callgrind", "--instr-atstart=no", "--collect-atstart=no",
                                         "--separate-threads=yes", "--callgrind-out-file=" + folder + "/counts",
                                         self.string() };
    for (int k = 1; k < argc; ++k)
        arguments.emplace_back (argv[k]);
    std::vector<char*> pointers;
    for (auto& argument : arguments)
        pointers.push_back (argument.data());
    pointers.push_back (nullptr);

    setenv (countsFolderVariable, folder.c_str(), 1);
    std::fflush (nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
    {
        std::fprintf (stderr, "linear check: cannot start valgrind: %s\n", std::strerror (errno));
        std::filesystem::remove_all (folder, error);
        return 1;
    }
    if (child == 0)
    {
        // The child goes with this program, whatever ends it (CTest's
        // timeout, a signal): nothing of the check lives on.
        prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit (1);
        execvp ("valgrind", pointers.data());
        const int failure = errno;
        std::fprintf (stderr, "linear check: cannot run valgrind (%s): the check counts each reading's instructions under it; "
                              "install valgrind (Debian's package of that name)\n", std::strerror (failure));
        _exit (127);
    }

    int status = 0;
    const pid_t waited = waitFor (child, status);
    std::filesystem::remove_all (folder, error);
    if (waited < 0)
    {
        std::fprintf (stderr, "linear check: lost valgrind's process: %s\n", std::strerror (errno));
        return 1;
    }
    if (WIFSIGNALED (status))
    {
        std::fprintf (stderr, "linear check: valgrind ended by signal %d\n", WTERMSIG (status));
        return 128 + WTERMSIG (status);
    }
    return WEXITSTATUS (status);
}

} // namespace

std::string linearcount::countsFolder()
{
    const char* folder = std::getenv (countsFolderVariable);
    return folder != nullptr ? folder : "";
}

namespace
{

// The "totals:" line of a callgrind dump: its instructions.
bool readTotals (const std::filesystem::path& file, uint64_t& total)
{
    std::ifstream in (file);
    for (std::string line; std::getline (in, line);)
    {
        if (line.rfind ("totals:", 0) == 0)
        {
            char* end = nullptr;
            errno = 0;
            const auto value = std::strtoull (line.c_str() + 7, &end, 10);
            if (errno != 0 || end == line.c_str() + 7)
                return false;
            total = value;
            return true;
        }
    }
    return false;
}
} // namespace

namespace linearcount
{
static bool uncounted = false;

Uncounted::Uncounted() { uncounted = true; }
Uncounted::~Uncounted() { uncounted = false; }

uint64_t instructionsOf (void (*read) (void*), void* context)
{
    static int dumps = 0;
    if (uncounted)
    {
        read (context);
        return 0;
    }
    const auto folder = countsFolder();
    if (folder.empty() || ! RUNNING_ON_VALGRIND)
    {
        ADD_FAILURE() << "no instructions are counted outside callgrind: start the program itself, which runs its tests under it";
        read (context);
        return 0;
    }

    // The allocator keeps what the last reading freed in its fast lists, and
    // merges them all at the first request of a kilobyte or more: a reading
    // that asks for one at its largest size only would pay for the last
    // one's frees (a plain tree of 400 groups after a tree of 40,000
    // children: 6.9 times the count at a quarter of the size in the Release
    // tree). Merged here, uncounted, each reading starts from a tidy heap.
    malloc_trim (0);
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;
    read (context);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT ("reading");
    CALLGRIND_STOP_INSTRUMENTATION;

    // Each dump is a file for each thread, numbered in turn; the reading ran
    // on the main thread, valgrind's first.
    const auto prefix = "counts." + std::to_string (++dumps) + "-";
    uint64_t total = 0;
    const bool found = readTotals (std::filesystem::path (folder) / (prefix + "01"), total);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator (folder, error))
        if (entry.path().filename().string().rfind (prefix, 0) == 0)
            std::filesystem::remove (entry.path(), error);
    if (! found)
    {
        ADD_FAILURE() << "callgrind's dump " << prefix << "01 in " << folder << " gave no total";
        return 0;
    }
    return total;
}
} // namespace linearcount

int main (int argc, char** argv)
{
    if (lists (argc, argv))
        return runTests (argc, argv);

    if (RUNNING_ON_VALGRIND)
    {
        if (linearcount::countsFolder().empty())
        {
            std::fprintf (stderr, "linear check: started under valgrind by hand; start the program itself, which runs its tests under callgrind\n");
            return 1;
        }
        return runTests (argc, argv);
    }

#if QEL_UNDER_SANITIZER
    // Valgrind cannot run a sanitizer's program: the label is left out of
    // the sanitizer suites (no_sanitizer).
    std::fprintf (stderr, "linear check: the counts are taken under valgrind, which cannot run a sanitizer build\n");
    return 1;
#else
    return runUnderCallgrind (argc, argv);
#endif
}
