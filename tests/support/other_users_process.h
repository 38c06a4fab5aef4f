// A process of another user's, for tests of what a run as root must not
// do for that user.
#pragma once

#include "support/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

namespace arecon::testing {

// A process of another user's (unprivilegedId) that ends with the
// test: it sets up what it needs as that user, then repeats one step until
// stopped, or until the step fails.
class OtherUsersProcess {
public:
    static constexpr const char* cannotBecomeOtherUser = "cannot become another user";

    OtherUsersProcess() = default;
    OtherUsersProcess(const OtherUsersProcess&) = delete;
    OtherUsersProcess& operator=(const OtherUsersProcess&) = delete;
    ~OtherUsersProcess() { stop(); }

    // Empty once the process has set up and runs its steps; otherwise why
    // not (cannotBecomeOtherUser: the test cannot be run here).
    std::string start(const std::function<bool()>& setUp, const std::function<bool()>& step) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return "no pipe";
        pid_ = ::fork();
        if (pid_ < 0)
            return "no process";
        if (pid_ == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(unprivilegedId) != 0 || ::setuid(unprivilegedId) != 0)
                ::_exit(cannotDropPrivileges);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::umask(0);
            if (!setUp() || ::write(ready[1], "r", 1) != 1)
                ::_exit(1);
            while (step()) {
            }
            ::_exit(2);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (started)
            return {};
        const int status = stop();
        if (WIFEXITED(status) && WEXITSTATUS(status) == cannotDropPrivileges)
            return cannotBecomeOtherUser;
        return "the other user's process did not start: " + std::to_string(status);
    }

    int stop() {
        if (pid_ > 0 && ::kill(pid_, SIGKILL) == 0)
            ::waitpid(pid_, &status_, 0);
        pid_ = -1;
        return status_;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

}  // namespace arecon::testing
