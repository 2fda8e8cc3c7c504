/* Runs a test (the arguments) as a user's session would, with HOME and every
 * XDG base folder naming a folder of its own, empty, and fails it when
 * anything was written there, at any depth, or a folder went or was replaced:
 * each test, and each program it starts, keeps what it writes in private
 * folders of its own, which it removes, so a user's are never touched. The
 * test's status is kept otherwise (77, CTest's skip, too; 128+N for a test
 * killed by signal N, as a shell reports it). TMPDIR names a folder of the
 * guard's too, emptied without a report, so what a test that aborts left
 * there goes with the rest. DISPLAY names no server and XAUTHORITY is unset:
 * a test reaches no X server but one it starts itself (run_in_xvfb.sh), not
 * the desktop's, nor another test's at :0, where the framework goes when
 * DISPLAY is unset. CTest runs every test through this, so it is plain C:
 * its start costs about what a shell's does.
 *
 * Usage: user_folders_guard COMMAND [ARGUMENT...]
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fts.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#define PROGRAM "user_folders_guard"

static const char *const folder_names[] = {
    "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
};
enum { FOLDER_COUNT = sizeof folder_names / sizeof folder_names[0] };

/* The test's TMPDIR, beside them: its temporary files are no user's. */
static const char temporary_name[] = "TMPDIR";

/* A test that wrote thousands of files still gets a readable report. */
enum { SHOWN_AT_MOST = 40 };

/* What a user, a terminal or a runner sends to stop a test: passed on to it.
 * (CTest ends a test past its timeout with SIGKILL, sent to the guard and to
 * each process below it at once: nothing is left to remove the guard's
 * folder, which stays in TMPDIR with what the test left in its own.) */
static const int forwarded_signals[] = { SIGTERM, SIGINT, SIGHUP };
enum { FORWARDED_COUNT = sizeof forwarded_signals / sizeof forwarded_signals[0] };

static volatile sig_atomic_t test_pid = 0;

static void forward_signal(int sig, siginfo_t *info, void *context)
{
    (void) context;
    /* The terminal sends its signals to the whole foreground group, the test
     * included: it has this one already. */
    if (info->si_code == SI_KERNEL)
        return;
    if (test_pid > 0)
        kill((pid_t) test_pid, sig);
}

struct report {
    size_t root_length;
    unsigned long entries;
    /* 1: there as a folder; 2: there as something else, already named. */
    int folder_seen[FOLDER_COUNT];
};

static void report_line(struct report *report, const char *format, ...) __attribute__((format(printf, 2, 3)));

static void report_line(struct report *report, const char *format, ...)
{
    if (report->entries == 0)
        fputs(PROGRAM ": the test wrote into the folders its environment names (HOME, XDG_*):\n", stderr);
    if (report->entries < SHOWN_AT_MOST) {
        va_list arguments;
        va_start(arguments, format);
        fputs("  ", stderr);
        vfprintf(stderr, format, arguments);
        fputc('\n', stderr);
        va_end(arguments);
    }
    ++report->entries;
}

static int folder_index(const char *name)
{
    for (int i = 0; i < FOLDER_COUNT; ++i)
        if (strcmp(folder_names[i], name) == 0)
            return i;
    return -1;
}

static const char *kind_suffix(const FTSENT *entry)
{
    if (entry->fts_info == FTS_D)
        return "/";
    if (entry->fts_info == FTS_SL || entry->fts_info == FTS_SLNONE)
        return " (a link)";
    if (entry->fts_statp != NULL && entry->fts_info != FTS_NS) {
        if (S_ISSOCK(entry->fts_statp->st_mode))
            return " (a socket)";
        if (S_ISFIFO(entry->fts_statp->st_mode))
            return " (a fifo)";
    }
    return "";
}

/* Names what the walk found that the guard did not make. */
static void note_entry(struct report *report, const FTSENT *entry)
{
    if (entry->fts_level == 0) {
        if (entry->fts_info != FTS_D)
            report_line(report, "the folder that holds them went or was replaced: %s", entry->fts_path);
        return;
    }
    /* PATH is ROOT/NAME[/REST]. */
    const char *below_root = entry->fts_path + report->root_length + 1;
    const char *slash = strchr(below_root, '/');
    size_t first_length = slash != NULL ? (size_t) (slash - below_root) : strlen(below_root);
    if (first_length == strlen(temporary_name) && memcmp(below_root, temporary_name, first_length) == 0)
        return;
    if (entry->fts_level == 1) {
        int index = folder_index(entry->fts_name);
        if (index < 0)
            report_line(report, "beside the folders: %s%s", below_root, kind_suffix(entry));
        else if (entry->fts_info == FTS_D)
            report->folder_seen[index] = 1;
        else {
            report->folder_seen[index] = 2;
            report_line(report, "%s: the folder itself was replaced%s", below_root, kind_suffix(entry));
        }
        return;
    }
    report_line(report, "%.*s: %s%s", (int) (slash - below_root), below_root, slash + 1, kind_suffix(entry));
}

static int by_name(const FTSENT **a, const FTSENT **b)
{
    return strcmp((*a)->fts_name, (*b)->fts_name);
}

/* Returns how many entries the test left; REMAINS is set when the
 * temporary folder could not be removed whole. */
static unsigned long check_and_remove(char *root, int *remains)
{
    struct report report = { .root_length = strlen(root) };
    char *roots[] = { root, NULL };
    /* Links are never followed; fts changes folder as it goes down, so no
     * path grows too long however deep the test went. */
    FTS *walk = fts_open(roots, FTS_PHYSICAL, by_name);
    if (walk == NULL) {
        fprintf(stderr, PROGRAM ": cannot walk %s: %s\n", root, strerror(errno));
        *remains = 1;
        return 0;
    }
    for (FTSENT *entry; (entry = fts_read(walk)) != NULL;) {
        switch (entry->fts_info) {
        case FTS_D:
            note_entry(&report, entry);
            /* A folder the test left unreadable or read-only is opened and
             * emptied all the same. */
            if ((entry->fts_statp->st_mode & S_IRWXU) != S_IRWXU)
                chmod(entry->fts_accpath, S_IRWXU);
            break;
        case FTS_DP:
            rmdir(entry->fts_accpath);
            break;
        case FTS_DNR:
        case FTS_ERR:
            report_line(&report, "%s: cannot be read: %s", entry->fts_path, strerror(entry->fts_errno));
            break;
        default:
            note_entry(&report, entry);
            unlink(entry->fts_accpath);
            break;
        }
    }
    fts_close(walk);

    for (int i = 0; i < FOLDER_COUNT; ++i)
        if (report.folder_seen[i] == 0)
            report_line(&report, "%s: the folder itself went", folder_names[i]);
    if (report.entries > SHOWN_AT_MOST)
        fprintf(stderr, "  ... and %lu more\n", report.entries - SHOWN_AT_MOST);

    struct stat status;
    *remains = lstat(root, &status) == 0;
    return report.entries;
}

/* Before the test ran only the empty folders the guard made are there. */
static void remove_unused(const char *root)
{
    char path[PATH_MAX + 32];
    for (int i = 0; i < FOLDER_COUNT; ++i) {
        snprintf(path, sizeof path, "%s/%s", root, folder_names[i]);
        rmdir(path);
    }
    snprintf(path, sizeof path, "%s/%s", root, temporary_name);
    rmdir(path);
    rmdir(root);
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fputs("usage: " PROGRAM " COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }

    /* The signals to pass on wait until the test's id is known, so none
     * leaves the folders behind. */
    sigset_t forwarded, original_mask;
    sigemptyset(&forwarded);
    for (int i = 0; i < FORWARDED_COUNT; ++i)
        sigaddset(&forwarded, forwarded_signals[i]);
    sigprocmask(SIG_BLOCK, &forwarded, &original_mask);

    /* The folders stand where the user's are, so a test that lacks its own
     * writes here and not there. The paths are absolute, whatever TMPDIR is:
     * the test may change folder. */
    const char *temporary = getenv("TMPDIR");
    if (temporary == NULL || temporary[0] == '\0')
        temporary = "/tmp";
    char here[PATH_MAX] = "";
    if (temporary[0] != '/' && getcwd(here, sizeof here) == NULL) {
        fprintf(stderr, PROGRAM ": cannot name the current folder: %s\n", strerror(errno));
        return 1;
    }
    char root[PATH_MAX];
    int length = snprintf(root, sizeof root, "%s%s%s/qel-user-folders.XXXXXX", here, here[0] ? "/" : "", temporary);
    if (length < 0 || (size_t) length >= sizeof root - 32) {
        fputs(PROGRAM ": TMPDIR is too long\n", stderr);
        return 1;
    }
    if (mkdtemp(root) == NULL) {
        fprintf(stderr, PROGRAM ": cannot make a folder in %s: %s\n", temporary, strerror(errno));
        return 1;
    }
    for (int i = 0; i < FOLDER_COUNT; ++i) {
        char path[PATH_MAX + 32];
        snprintf(path, sizeof path, "%s/%s", root, folder_names[i]);
        if (mkdir(path, S_IRWXU) != 0 || setenv(folder_names[i], path, 1) != 0) {
            fprintf(stderr, PROGRAM ": cannot make %s: %s\n", path, strerror(errno));
            remove_unused(root);
            return 1;
        }
    }
    /* Open to all, as TMPDIR was, for a test that runs a program as another
     * user; the folders beside it stay the guard's user's alone. 31 bytes
     * longer than the guard's: the sockets the tests' programs make in the
     * private homes they keep there, some 80 bytes from /tmp, still fit in an
     * AF_UNIX address (107). */
    char test_temporary[PATH_MAX + 32];
    snprintf(test_temporary, sizeof test_temporary, "%s/%s", root, temporary_name);
    if (mkdir(test_temporary, S_IRWXU) != 0 || chmod(test_temporary, S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO) != 0
        || chmod(root, S_IRWXU | S_IXGRP | S_IXOTH) != 0 || setenv("TMPDIR", test_temporary, 1) != 0) {
        fprintf(stderr, PROGRAM ": cannot make %s: %s\n", test_temporary, strerror(errno));
        remove_unused(root);
        return 1;
    }

    if (setenv("DISPLAY", ":none", 1) != 0 || unsetenv("XAUTHORITY") != 0) {
        fprintf(stderr, PROGRAM ": cannot set DISPLAY: %s\n", strerror(errno));
        remove_unused(root);
        return 1;
    }

    /* A signal the guard was started ignoring stays ignored, for the test
     * too. */
    int handled[FORWARDED_COUNT] = { 0 };
    for (int i = 0; i < FORWARDED_COUNT; ++i) {
        struct sigaction action, previous;
        sigaction(forwarded_signals[i], NULL, &previous);
        if (previous.sa_handler == SIG_IGN)
            continue;
        memset(&action, 0, sizeof action);
        action.sa_sigaction = forward_signal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigfillset(&action.sa_mask);
        handled[i] = sigaction(forwarded_signals[i], &action, NULL) == 0;
    }

    /* Ignored, SIGCHLD would have the kernel reap the test and take its
     * status with it. */
    struct sigaction child_default, child_inherited;
    memset(&child_default, 0, sizeof child_default);
    child_default.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &child_default, &child_inherited);

    fflush(NULL);
    pid_t pid = fork();
    if (pid < 0) {
        fprintf(stderr, PROGRAM ": cannot start the test: %s\n", strerror(errno));
        remove_unused(root);
        return 1;
    }
    if (pid == 0) {
        /* The test starts as it would from a shell: the dispositions and the
         * mask the guard was given. */
        for (int i = 0; i < FORWARDED_COUNT; ++i)
            if (handled[i])
                signal(forwarded_signals[i], SIG_DFL);
        sigaction(SIGCHLD, &child_inherited, NULL);
        sigprocmask(SIG_SETMASK, &original_mask, NULL);
        execvp(argv[1], argv + 1);
        int failure = errno;
        fprintf(stderr, PROGRAM ": %s: %s\n", argv[1], strerror(failure));
        _exit(failure == ENOENT || failure == ENOTDIR ? 127 : 126);
    }
    test_pid = pid;
    sigprocmask(SIG_SETMASK, &original_mask, NULL);

    /* Waits without reaping, so no signal can be passed on to another
     * process that got the test's id. */
    siginfo_t ended;
    int waited, wait_failure = 0;
    while ((waited = waitid(P_PID, (id_t) pid, &ended, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
    }
    if (waited != 0)
        wait_failure = errno;
    sigprocmask(SIG_BLOCK, &forwarded, NULL);
    test_pid = 0;
    int wait_status = 0;
    if (waited == 0) {
        pid_t reaped;
        while ((reaped = waitpid(pid, &wait_status, 0)) < 0 && errno == EINTR) {
        }
        if (reaped != pid)
            wait_failure = errno;
    }
    /* A test whose end is not known failed. */
    int status = 1;
    if (wait_failure != 0)
        fprintf(stderr, PROGRAM ": cannot learn how the test ended: %s\n", strerror(wait_failure));
    else if (WIFEXITED(wait_status))
        status = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status))
        status = 128 + WTERMSIG(wait_status);

    int remains = 0;
    unsigned long written = check_and_remove(root, &remains);
    if (remains)
        fprintf(stderr, PROGRAM ": could not remove all of %s\n", root);
    return written > 0 || remains ? 1 : status;
}
