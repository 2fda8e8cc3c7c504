# Configure stops here when the C library lacks what the folder opener
# (gui/shell/QelFolderOpener.cpp) starts and reaps its process with: the
# spawn's close-from and change-folder actions, waitid on a pidfd, and the
# pidfd system call numbers. glibc has them all from 2.36 on; without them
# the build would stop much later, deep in the plug-in's sources.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

function(qel_opener_needs variable what source)
    cmake_push_check_state(RESET)
    # As the opener's source sees them: g++ defines _GNU_SOURCE for C++.
    set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
    check_cxx_source_compiles("${source}" ${variable})
    cmake_pop_check_state()
    if(NOT ${variable})
        message(FATAL_ERROR
            "The folder opener needs ${what}, which this C library does not give: "
            "glibc 2.36 or later (with Linux headers 5.3 or later) has it. "
            "After an upgrade, configure a fresh build folder (the failed check is kept in CMakeCache.txt).")
    endif()
endfunction()

qel_opener_needs(QEL_HAS_SPAWN_ADDCLOSEFROM "posix_spawn_file_actions_addclosefrom_np (spawn.h)" [[
#include <spawn.h>
int main()
{
    posix_spawn_file_actions_t actions;
    return posix_spawn_file_actions_addclosefrom_np (&actions, 4);
}
]])

qel_opener_needs(QEL_HAS_SPAWN_ADDCHDIR "posix_spawn_file_actions_addchdir_np (spawn.h)" [[
#include <spawn.h>
int main()
{
    posix_spawn_file_actions_t actions;
    return posix_spawn_file_actions_addchdir_np (&actions, "/");
}
]])

qel_opener_needs(QEL_HAS_WAITID_PIDFD "waitid with P_PIDFD (sys/wait.h) and SYS_pidfd_open, SYS_pidfd_send_signal (sys/syscall.h)" [[
#include <sys/syscall.h>
#include <sys/wait.h>
int main()
{
    siginfo_t info;
    return waitid (P_PIDFD, 0, &info, WEXITED) + SYS_pidfd_open + SYS_pidfd_send_signal;
}
]])
