#include "util/signal_cleanup.h"

#include "util/io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace arecon {

namespace {

// Changed only with the ending signals blocked, read only by the handler.
char restoreBuffer[256];
std::size_t restoreLength = 0;
int restoreFd = -1;
char removalBuffer[4096];
int installedCount = 0;
struct sigaction previousActions[endingSignals.size()];
struct sigaction previousPipeAction;

extern "C" void undoAndReraise(int signalNumber) {
    const int savedErrno = errno;
    if (removalBuffer[0] != '\0') ::unlink(removalBuffer);
    // writeAll only calls write(), which a handler may.
    if (restoreLength > 0) static_cast<void>(writeAll(restoreFd, {restoreBuffer, restoreLength}));
    // SA_RESETHAND has put the default action back: the raised signal,
    // delivered when this handler returns, ends the process as intended.
    ::raise(signalNumber);
    errno = savedErrno;
}

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : endingSignals) sigaddset(&set, signalNumber);
    return set;
}

}  // namespace

SignalCleanup::SignalCleanup() {
    const SignalsDeferred deferred;
    if (installedCount++ > 0) return;
    struct sigaction action {};
    action.sa_handler = undoAndReraise;
    action.sa_mask = endingSet();
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        sigaction(endingSignals[i], nullptr, &previousActions[i]);
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        sigaction(endingSignals[i], &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipeAction);
}

SignalCleanup::~SignalCleanup() {
    const SignalsDeferred deferred;
    if (--installedCount > 0) return;
    for (std::size_t i = 0; i < endingSignals.size(); ++i) sigaction(endingSignals[i], &previousActions[i], nullptr);
    sigaction(SIGPIPE, &previousPipeAction, nullptr);
}

void registerTerminalRestore(int fd, std::string_view restoreBytes) {
    const SignalsDeferred deferred;
    restoreLength = std::min(restoreBytes.size(), sizeof restoreBuffer);
    if (restoreLength > 0) std::memcpy(restoreBuffer, restoreBytes.data(), restoreLength);
    restoreFd = fd;
}

void clearTerminalRestore() {
    const SignalsDeferred deferred;
    restoreLength = 0;
}

bool registerPendingRemoval(std::string_view path) {
    if (path.empty() || path.size() >= sizeof removalBuffer) return false;
    const SignalsDeferred deferred;
    std::memcpy(removalBuffer, path.data(), path.size());
    removalBuffer[path.size()] = '\0';
    return true;
}

void clearPendingRemoval() {
    const SignalsDeferred deferred;
    removalBuffer[0] = '\0';
}

SignalsDeferred::SignalsDeferred() {
    const sigset_t set = endingSet();
    sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsDeferred::~SignalsDeferred() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace arecon
