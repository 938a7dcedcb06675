/*
 * Starts a program with posix_spawn, with an empty signal mask, and then blocks in waitpid until
 * it ends.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace orvane {

bool RunChildAndWait(const std::string& path, const std::vector<std::string>& arguments) {
    // argv points into the caller's strings, so they must stay alive until posix_spawn returns.
    // The const_cast is needed only because the call takes char* const[].
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The child starts with no signal blocked, whatever this thread blocks.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int started =
        ::posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (started != 0)
        return false;
    int status = 0;
    // Waits again only when a signal interrupts the wait. Any other error ends the loop, and the
    // status is read but not used.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace orvane
