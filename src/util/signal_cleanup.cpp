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
char noticeBuffer[256];
std::size_t noticeLength = 0;
char lineBuffer[256];
std::size_t lineLength = 0;
termios savedModes;
int modesFd = -1;
volatile sig_atomic_t resizedFlag = 0;
volatile sig_atomic_t resumedFlag = 0;
char removalBuffer[4096];
int installedCount = 0;
struct sigaction previousActions[endingSignals.size()];
struct sigaction previousPipeAction;
constexpr std::array<int, 3> terminalSignals = {SIGTSTP, SIGCONT, SIGWINCH};
struct sigaction previousTerminalActions[terminalSignals.size()];

// Whether the terminal on fd is this process's to write to: a run stopped
// by Ctrl-Z, or put in the background, has handed it to the shell or to
// another job, and a write or a change of modes would stop it again
// ("Stopped (tty output)") or draw over what the terminal shows now. What
// is not a terminal has no foreground and is always written.
// tcgetpgrp() and getpgrp() are both safe in a handler.
bool ownsTerminal(int fd) {
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground == -1 || foreground == ::getpgrp();
}

// write() and tcsetattr() are both safe in a handler.
void handTerminalBack() {
    if (restoreLength > 0 && ownsTerminal(restoreFd))
        static_cast<void>(writeAll(restoreFd, {restoreBuffer, restoreLength}));
    if (modesFd >= 0 && ownsTerminal(modesFd)) ::tcsetattr(modesFd, TCSADRAIN, &savedModes);
}

extern "C" void undoAndReraise(int signalNumber) {
    const int savedErrno = errno;
    if (removalBuffer[0] != '\0') ::unlink(removalBuffer);
    const bool interrupted = signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP;
    // writeAll only calls write(), which a handler may. The panel's
    // message line tells the interruption on a terminal, one line on
    // standard error tells it elsewhere.
    if (interrupted && noticeLength > 0 && restoreLength > 0) {
        if (ownsTerminal(restoreFd)) static_cast<void>(writeAll(restoreFd, {noticeBuffer, noticeLength}));
    } else if (interrupted && lineLength > 0) {
        static_cast<void>(writeAll(STDERR_FILENO, {lineBuffer, lineLength}));
    }
    handTerminalBack();
    // SA_RESETHAND has put the default action back: the raised signal,
    // delivered when this handler returns, ends the process as intended.
    ::raise(signalNumber);
    errno = savedErrno;
}

extern "C" void suspendAfterRestore(int) {
    const int savedErrno = errno;
    handTerminalBack();
    // SIGSTOP stops the process as the suspend would have, and cannot be
    // caught; the process goes on from here when it is continued.
    ::kill(::getpid(), SIGSTOP);
    resumedFlag = 1;
    errno = savedErrno;
}

extern "C" void noteResumed(int) { resumedFlag = 1; }
extern "C" void noteResized(int) { resizedFlag = 1; }

// The ending signals and the suspend: the handlers of all of them read the
// registrations, so none may run while they change or while another runs.
sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : endingSignals) sigaddset(&set, signalNumber);
    sigaddset(&set, SIGTSTP);
    return set;
}

}  // namespace

InterruptCleanup::InterruptCleanup() {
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

    void (*const terminalHandlers[])(int) = {suspendAfterRestore, noteResumed, noteResized};
    for (std::size_t i = 0; i < terminalSignals.size(); ++i) {
        sigaction(terminalSignals[i], nullptr, &previousTerminalActions[i]);
        // A shell without job control starts its children with SIGTSTP
        // ignored: such a run cannot be suspended, and stays so.
        if (previousTerminalActions[i].sa_handler == SIG_IGN) continue;
        struct sigaction note {};
        note.sa_handler = terminalHandlers[i];
        note.sa_mask = endingSet();
        note.sa_flags = SA_RESTART;
        sigaction(terminalSignals[i], &note, nullptr);
    }
}

InterruptCleanup::~InterruptCleanup() {
    const SignalsDeferred deferred;
    if (--installedCount > 0) return;
    for (std::size_t i = 0; i < endingSignals.size(); ++i) sigaction(endingSignals[i], &previousActions[i], nullptr);
    sigaction(SIGPIPE, &previousPipeAction, nullptr);
    for (std::size_t i = 0; i < terminalSignals.size(); ++i)
        sigaction(terminalSignals[i], &previousTerminalActions[i], nullptr);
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

void registerInterruptNotice(std::string_view bytes) {
    const SignalsDeferred deferred;
    noticeLength = std::min(bytes.size(), sizeof noticeBuffer);
    if (noticeLength > 0) std::memcpy(noticeBuffer, bytes.data(), noticeLength);
}

void registerInterruptLine(std::string_view line) {
    const SignalsDeferred deferred;
    lineLength = std::min(line.size(), sizeof lineBuffer);
    if (lineLength > 0) std::memcpy(lineBuffer, line.data(), lineLength);
}

void registerTerminalModes(int fd, const termios& modes) {
    const SignalsDeferred deferred;
    savedModes = modes;
    modesFd = fd;
}

void clearTerminalModes() {
    const SignalsDeferred deferred;
    modesFd = -1;
}

TerminalEvents takeTerminalEvents() {
    TerminalEvents events;
    if (resizedFlag) {
        resizedFlag = 0;
        events.resized = true;
    }
    if (resumedFlag) {
        resumedFlag = 0;
        events.resumed = true;
    }
    return events;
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

void keepRunningPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

SignalsDeferred::SignalsDeferred() {
    const sigset_t set = endingSet();
    sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsDeferred::~SignalsDeferred() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace arecon
