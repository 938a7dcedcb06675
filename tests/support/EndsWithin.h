#pragma once

// Runs steps in a child process that is ended by SIGALRM after a few seconds: for calls that
// must return at once (an open() that could wait for ever on a FIFO), so that a test of one
// that waits fails instead of hanging the test program.

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::test {

// True when steps returned true within `seconds`; false when they answered false or did not
// end in time (the child is killed by the alarm).
inline bool EndsWithin(unsigned seconds, const std::function<bool()>& steps) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(seconds);
        ::_exit(steps() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace orvane::test
