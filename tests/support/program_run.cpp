/*
 * Starts a child process, gathers what it writes on standard output and standard error, and
 * reports how it ended. The environment and arguments are prepared before the fork; the caller may
 * then act on the running child, after which both pipes are drained until they close or time is
 * up, and the child is reaped. The shell helpers go through the same path.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

extern char** environ;

namespace arecon::testing {

namespace {

// The compared part includes the '=', so "TERM=dumb" matches "TERM=xterm" but not "TERMINFO=/x".
// An `other` without '=' matches nothing.
bool sameVariable(std::string_view entry, std::string_view other) {
    const std::size_t name = other.find('=');
    return name != std::string_view::npos && entry.starts_with(other.substr(0, name + 1));
}

std::vector<std::string> childEnvironment(const ProgramOptions& options) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (!options.testsEnvironment && (text.starts_with("IMAIL=") || text.starts_with("TERM=")))
            continue;
        if (std::any_of(options.environment.begin(), options.environment.end(),
                        [&](const std::string& given) { return sameVariable(text, given); }))
            continue;
        environment.emplace_back(text);
    }
    if (options.imail)
        environment.push_back("IMAIL=" + *options.imail);
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    return environment;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const ProgramOptions& options) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    // Built before the fork, so that the child has little left to do but system calls. envp and
    // argv only point into these strings, which must stay alive and unchanged until execve.
    const std::vector<std::string> environment = childEnvironment(options);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : options.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        // Opened before the change of directory and the loss of root: a relative path is taken
        // from the test's own directory, with the test's rights. The copy dup2 makes is not
        // close-on-exec, so it survives execve while the pipes' original descriptors do not.
        if (options.stdoutPath) {
            const int access = options.stdoutReadWrite ? O_RDWR
                               : options.stdoutAppends ? O_WRONLY | O_APPEND
                                                       : O_WRONLY | O_TRUNC;
            const int fd = ::open(options.stdoutPath->c_str(), access | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0)
                ::_exit(126);
            ::dup2(fd, STDOUT_FILENO);
        } else {
            ::dup2(outPipe[1], STDOUT_FILENO);
        }
        ::dup2(errPipe[1], STDERR_FILENO);
        if (options.workingDirectory && ::chdir(options.workingDirectory->c_str()) != 0)
            ::_exit(126);
        if (options.unprivileged && ::geteuid() == 0) {
            // The groups go first: once setuid has given up root, the other two calls would be
            // refused.
            if (::setgroups(0, nullptr) != 0 || ::setgid(unprivilegedId) != 0 || ::setuid(unprivilegedId) != 0)
                ::_exit(cannotDropPrivileges);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Runs to its end before anything is read and before the patience starts to count. A child
    // that fills a pipe meanwhile blocks until the callback returns.
    if (options.whileRunning)
        options.whileRunning(pid);

    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + options.patience;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    // Ends when both pipes are at their end, not when the child exits: a descendant still holding
    // a write end keeps the loop going until the deadline.
    while (open > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << "the program hung";
            break;
        }
        // The 100 ms limit brings the loop back to the deadline check even when the child is
        // silent.
        if (::poll(fds, 2, 100) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe can keep its place in the
                // array.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by SIGKILL gives signal 9 and leaves exitCode at -1; one that exits with 3
    // gives exitCode 3 and leaves signal at 0.
    run.status = status;
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

std::string CommandResult::trimmed() const {
    std::string text = output;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

CommandResult runShellCommand(const std::string& command) {
    ProgramOptions options;
    options.arguments = {"-c", command};
    options.testsEnvironment = true;
    // Below the tests' own time limit, so that a hang is named as one.
    options.patience = std::chrono::seconds(100);
    const ProgramRun run = runProgram("/bin/sh", options);
    std::fputs(run.err.c_str(), stderr);
    return {run.status, run.exitCode, run.out};
}

bool commandAvailable(const std::string& name) {
    return runShellCommand("command -v '" + name + "' >/dev/null 2>&1").exitCode == 0;
}

}  // namespace arecon::testing
