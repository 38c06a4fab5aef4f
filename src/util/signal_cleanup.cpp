#include "util/signal_cleanup.h"

#include "util/io.h"
#include "util/work_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace arecon {

namespace {

// Changed only with the ending signals blocked, read only by the handler.
// Each notice and line has a second form, told once the output is in
// place; an empty second form means the first is told either way.
struct Told {
    char bytes[256];
    std::size_t length = 0;
    void set(std::string_view text) {
        length = std::min(text.size(), sizeof bytes);
        if (length > 0)
            std::memcpy(bytes, text.data(), length);
    }
};
char restoreBuffer[256];
std::size_t restoreLength = 0;
int restoreFd = -1;
Told notice;
Told noticeAfterReplace;
Told line;
Told lineAfterReplace;
volatile sig_atomic_t outputInPlace = 0;
termios savedModes;
int modesFd = -1;
volatile sig_atomic_t resizedFlag = 0;
volatile sig_atomic_t resumedFlag = 0;
char removalBuffer[4096];
int removalDirectory = AT_FDCWD;
int installedCount = 0;
struct sigaction previousActions[NSIG];
bool handled[NSIG];
struct sigaction previousPipeAction;
constexpr std::array<int, 3> terminalSignals = {SIGTSTP, SIGCONT, SIGWINCH};
struct sigaction previousTerminalActions[terminalSignals.size()];

const Told& current(const Told& before, const Told& after) {
    return outputInPlace && after.length > 0 ? after : before;
}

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
    if (modesFd >= 0 && ownsTerminal(modesFd))
        ::tcsetattr(modesFd, TCSADRAIN, &savedModes);
}

extern "C" void undoAndReraise(int signalNumber) {
    const int savedErrno = errno;
    // unlinkat() is safe in a handler, as unlink() is.
    if (removalBuffer[0] != '\0')
        ::unlinkat(removalDirectory, removalBuffer, 0);
    const bool interrupted = signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP;
    // writeAll only calls write(), which a handler may, and its error,
    // naming no file, allocates nothing. The panel's
    // message line tells the interruption on a terminal, one line on
    // standard error tells it elsewhere.
    const Told& shown = current(notice, noticeAfterReplace);
    const Told& told = current(line, lineAfterReplace);
    if (interrupted && shown.length > 0 && restoreLength > 0) {
        if (ownsTerminal(restoreFd))
            static_cast<void>(writeAll(restoreFd, {shown.bytes, shown.length}));
    } else if (interrupted && told.length > 0) {
        static_cast<void>(writeAll(STDERR_FILENO, {told.bytes, told.length}));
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

extern "C" void noteResumed(int) {
    resumedFlag = 1;
}
extern "C" void noteResized(int) {
    resizedFlag = 1;
}

// The ending signals and the suspend: the handlers of all of them read the
// registrations, so none may run while they change or while another runs.
const sigset_t& endingSet() {
    static const sigset_t set = [] {
        sigset_t built;
        sigemptyset(&built);
        for (int signalNumber : endingSignals())
            sigaddset(&built, signalNumber);
        sigaddset(&built, SIGTSTP);
        return built;
    }();
    return set;
}

}  // namespace

std::vector<int> endingSignals() {
    std::vector<int> signals = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGBUS,  SIGSEGV,  SIGFPE,
                                SIGILL,    SIGTRAP, SIGSYS,  SIGPWR,  SIGIO,   SIGSTKFLT};
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        signals.push_back(signalNumber);
    return signals;
}

InterruptCleanup::InterruptCleanup() {
    const SignalsDeferred deferred;
    if (installedCount++ > 0)
        return;
    struct sigaction action {};
    action.sa_handler = undoAndReraise;
    action.sa_mask = endingSet();
    action.sa_flags = SA_RESETHAND;
    for (const int signalNumber : endingSignals()) {
        sigaction(signalNumber, nullptr, &previousActions[signalNumber]);
        handled[signalNumber] = previousActions[signalNumber].sa_handler != SIG_IGN;
        if (handled[signalNumber])
            sigaction(signalNumber, &action, nullptr);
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
        if (previousTerminalActions[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction note {};
        note.sa_handler = terminalHandlers[i];
        note.sa_mask = endingSet();
        note.sa_flags = SA_RESTART;
        sigaction(terminalSignals[i], &note, nullptr);
    }
}

InterruptCleanup::~InterruptCleanup() {
    const SignalsDeferred deferred;
    if (--installedCount > 0)
        return;
    for (const int signalNumber : endingSignals())
        if (handled[signalNumber])
            sigaction(signalNumber, &previousActions[signalNumber], nullptr);
    sigaction(SIGPIPE, &previousPipeAction, nullptr);
    for (std::size_t i = 0; i < terminalSignals.size(); ++i)
        sigaction(terminalSignals[i], &previousTerminalActions[i], nullptr);
}

void registerTerminalRestore(int fd, std::string_view restoreBytes) {
    const SignalsDeferred deferred;
    restoreLength = std::min(restoreBytes.size(), sizeof restoreBuffer);
    if (restoreLength > 0)
        std::memcpy(restoreBuffer, restoreBytes.data(), restoreLength);
    restoreFd = fd;
}

void clearTerminalRestore() {
    const SignalsDeferred deferred;
    restoreLength = 0;
}

void registerInterruptNotice(std::string_view bytes, std::string_view afterReplace) {
    const SignalsDeferred deferred;
    notice.set(bytes);
    noticeAfterReplace.set(afterReplace);
}

void registerInterruptLine(std::string_view text, std::string_view afterReplace) {
    const SignalsDeferred deferred;
    line.set(text);
    lineAfterReplace.set(afterReplace);
}

void noteOutputInPlace(bool inPlace) {
    const SignalsDeferred deferred;
    outputInPlace = inPlace ? 1 : 0;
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
    return registerPendingRemovalAt(AT_FDCWD, path);
}

bool registerPendingRemovalAt(int directory, std::string_view name) {
    if (name.empty() || name.size() >= sizeof removalBuffer)
        return false;
    const SignalsDeferred deferred;
    std::memcpy(removalBuffer, name.data(), name.size());
    removalBuffer[name.size()] = '\0';
    removalDirectory = directory;
    return true;
}

void clearPendingRemoval() {
    const SignalsDeferred deferred;
    removalBuffer[0] = '\0';
}

void keepRunningPastFileSizeLimit() {
    std::signal(SIGXFSZ, SIG_IGN);
}

std::jthread startWorkThread(std::function<void(std::stop_token)> work) {
    // A new thread starts with its creator's mask: the ending signals
    // blocked on it for good.
    const SignalsDeferred deferred;
    return std::jthread(std::move(work));
}

SignalsDeferred::SignalsDeferred() {
    sigprocmask(SIG_BLOCK, &endingSet(), &saved_);
}

SignalsDeferred::~SignalsDeferred() {
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace arecon
