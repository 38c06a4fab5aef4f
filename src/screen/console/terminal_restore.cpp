#include "screen/console/terminal_restore.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace arecon {

namespace {

constexpr std::array<int, 3> endingSignals = {SIGINT, SIGTERM, SIGHUP};

// Changed only with the ending signals blocked, read only by the handler.
char restoreBuffer[64];
std::size_t restoreLength = 0;
int restoreFd = -1;
char removalBuffer[4096];
bool wantCleanup = false;
bool installed = false;
struct sigaction previousActions[endingSignals.size()];


extern "C" void restoreAndReraise(int signalNumber) {
    const int savedErrno = errno;
    if (removalBuffer[0] != '\0') ::unlink(removalBuffer);
    std::size_t done = 0;
    while (done < restoreLength) {
        const ssize_t n = ::write(restoreFd, restoreBuffer + done, restoreLength - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    // SA_RESETHAND has put the default action back: the raised signal,
    // delivered when this handler returns, ends the process as intended.
    ::raise(signalNumber);
    errno = savedErrno;
}

void installHandlers() {
    if (installed) return;
    struct sigaction action {};
    action.sa_handler = restoreAndReraise;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : endingSignals) sigaddset(&action.sa_mask, signalNumber);
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        sigaction(endingSignals[i], nullptr, &previousActions[i]);
        // A signal the shell told this process to ignore stays ignored
        // (a run started with nohup keeps running after a hang-up).
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        sigaction(endingSignals[i], &action, nullptr);
    }
    ignoreBrokenPipe();
    installed = true;
}

void removeHandlers() {
    if (!installed) return;
    for (std::size_t i = 0; i < endingSignals.size(); ++i)
        sigaction(endingSignals[i], &previousActions[i], nullptr);
    installed = false;
}

}  // namespace

void installTerminalRestore(int fd, std::string_view restoreBytes) {
    InterruptsDeferred deferred;
    restoreLength = std::min(restoreBytes.size(), sizeof restoreBuffer - 1);
    if (restoreLength > 0) std::memcpy(restoreBuffer, restoreBytes.data(), restoreLength);
    restoreFd = fd;
    installHandlers();
}

void removeTerminalRestore() {
    InterruptsDeferred deferred;
    restoreLength = 0;
    if (!wantCleanup) removeHandlers();
}

void installInterruptCleanup() {
    InterruptsDeferred deferred;
    wantCleanup = true;
    installHandlers();
}

void setPendingRemoval(std::string_view path) {
    InterruptsDeferred deferred;
    if (path.size() >= sizeof removalBuffer) path = {};
    // An empty view may carry no buffer at all: copy nothing then.
    if (!path.empty()) std::memcpy(removalBuffer, path.data(), path.size());
    removalBuffer[path.size()] = '\0';
}

InterruptsDeferred::InterruptsDeferred() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : endingSignals) sigaddset(&set, signalNumber);
    sigprocmask(SIG_BLOCK, &set, &saved_);
}

InterruptsDeferred::~InterruptsDeferred() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace arecon
