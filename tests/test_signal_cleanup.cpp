#include "support/process_state.h"
#include "support/temp_dir.h"
#include "util/signal_cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace arecon {
namespace {

using testing::readWholeFile;
using testing::signalName;
using testing::TempDir;
using testing::writeWholeFile;

struct Ended {
    bool bySignal = false;
    int signal = 0;
};

// A child registers `pending` for removal and `restore` to be written to
// `restoreFile`, then receives `signalNumber`.
Ended endChildWith(int signalNumber, const std::string& pending, const std::string& restoreFile,
                   bool installed = true) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(restoreFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // SEGV, ABRT and the other faults would dump a core.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (installed) {
            static InterruptCleanup cleanup;
        }
        if (!registerPendingRemoval(pending))
            ::_exit(90);
        registerTerminalRestore(fd, "restored");
        registerInterruptNotice("interrupted;");
        ::raise(signalNumber);
        ::_exit(91);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFSIGNALED(status), WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

class EndingSignal : public ::testing::TestWithParam<int> {};

// Every signal that ends the process removes the pending file and gives
// the terminal back, then still ends the process by that signal, so the
// caller sees how it ended. Only an interruption (INT, TERM, HUP) says so
// first.
TEST_P(EndingSignal, RemovesThePendingFileAndRestoresBeforeEnding) {
    TempDir dir;
    const std::string pending = dir / "pending.tmp";
    writeWholeFile(pending, "half");
    const Ended ended = endChildWith(GetParam(), pending, dir / "terminal");
    EXPECT_TRUE(ended.bySignal);
    EXPECT_EQ(ended.signal, GetParam());
    EXPECT_FALSE(std::filesystem::exists(pending));
    const bool interrupted = GetParam() == SIGINT || GetParam() == SIGTERM || GetParam() == SIGHUP;
    EXPECT_EQ(readWholeFile(dir / "terminal"), interrupted ? "interrupted;restored" : "restored");
}

INSTANTIATE_TEST_SUITE_P(AllOfThem, EndingSignal, ::testing::ValuesIn(endingSignals()),
                         [](const ::testing::TestParamInfo<int>& info) { return signalName(info.param); });

// Without a panel, an interruption writes its line to standard error;
// another ending signal and a run with a panel's notice write none there.
TEST(InterruptCleanup, AnInterruptionWithoutAPanelTellsItsLineOnStandardError) {
    struct Case {
        int signal;
        bool panel;
        bool inPlace;  // the new output has replaced the old
        const char* expected;
    };
    for (const Case c : {Case{SIGINT, false, false, "line\n"}, Case{SIGTERM, false, false, "line\n"},
                         Case{SIGHUP, false, false, "line\n"}, Case{SIGHUP, false, true, "replaced\n"},
                         Case{SIGQUIT, false, false, ""}, Case{SIGSEGV, false, true, ""},
                         Case{SIGUSR1, false, false, ""}, Case{SIGTERM, true, false, ""}}) {
        SCOPED_TRACE(signalName(c.signal));
        TempDir dir;
        const std::string errFile = dir / "stderr";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDERR_FILENO);
            static InterruptCleanup cleanup;
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            registerInterruptLine("line\n", "replaced\n");
            noteOutputInPlace(c.inPlace);
            if (c.panel) {
                registerTerminalRestore(::open("/dev/null", O_WRONLY), "restored");
                registerInterruptNotice("interrupted;");
            }
            ::raise(c.signal);
            ::_exit(91);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
        EXPECT_EQ(readWholeFile(errFile), c.expected);
    }
}

// A notice or line registered without a second form is told whether or
// not the new output is in place; one with a second form tells that once
// it is.
TEST(InterruptCleanup, TheFirstFormIsToldAfterTheReplacementWhenThereIsNoSecond) {
    struct Case {
        const char* name;
        bool panel;
        const char* afterReplace;
        bool inPlace;
        const char* terminal;
        const char* standardError;
    };
    for (const Case c : {Case{"notice, not in place", true, "", false, "interrupted;restored", ""},
                         Case{"notice, in place", true, "", true, "interrupted;restored", ""},
                         Case{"notice with a second form, in place", true, "replaced;", true, "replaced;restored", ""},
                         Case{"line, in place", false, "", true, "", "line\n"},
                         Case{"line with a second form, in place", false, "replaced\n", true, "", "replaced\n"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string terminalFile = dir / "terminal";
        const std::string errFile = dir / "stderr";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            static InterruptCleanup cleanup;
            if (c.panel) {
                registerTerminalRestore(::open(terminalFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), "restored");
                registerInterruptNotice("interrupted;", c.afterReplace);
            } else {
                registerInterruptLine("line\n", c.afterReplace);
            }
            noteOutputInPlace(c.inPlace);
            ::raise(SIGINT);
            ::_exit(91);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
        EXPECT_EQ(c.panel ? readWholeFile(terminalFile) : "", c.terminal);
        EXPECT_EQ(readWholeFile(errFile), c.standardError);
    }
}

TEST(InterruptCleanup, WithoutTheHandlersNothingIsUndone) {
    TempDir dir;
    const std::string pending = dir / "pending.tmp";
    writeWholeFile(pending, "half");
    const Ended ended = endChildWith(SIGTERM, pending, dir / "terminal", false);
    EXPECT_TRUE(ended.bySignal);
    EXPECT_TRUE(std::filesystem::exists(pending));
    EXPECT_EQ(readWholeFile(dir / "terminal"), "");
}

// A temporary registered by its name in a held directory is removed from
// that directory, though its path now leads through a link to another
// directory that holds a file of the same name.
TEST(InterruptCleanup, PendingFileInAHeldDirectoryIsRemovedThereWhateverItsPathNowNames) {
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    std::filesystem::create_directory(dir / "elsewhere");
    writeWholeFile(dir / "out/pending.tmp", "half");
    writeWholeFile(dir / "elsewhere/pending.tmp", "someone else's");
    const pid_t pid = ::fork();
    if (pid == 0) {
        static InterruptCleanup cleanup;
        const int held = ::open((dir / "out").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (held < 0 || !registerPendingRemovalAt(held, "pending.tmp"))
            ::_exit(90);
        if (::rename((dir / "out").c_str(), (dir / "moved").c_str()) != 0 ||
            ::symlink((dir / "elsewhere").c_str(), (dir / "out").c_str()) != 0)
            ::_exit(92);
        ::raise(SIGTERM);
        ::_exit(91);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(std::filesystem::exists(dir / "moved/pending.tmp"));
    EXPECT_EQ(readWholeFile(dir / "elsewhere/pending.tmp"), "someone else's");
}

TEST(InterruptCleanup, ClearedRegistrationsAreNotUndone) {
    TempDir dir;
    const std::string kept = dir / "kept";
    writeWholeFile(kept, "x");
    const pid_t pid = ::fork();
    if (pid == 0) {
        static InterruptCleanup cleanup;
        if (!registerPendingRemoval(kept))
            ::_exit(90);
        clearPendingRemoval();
        ::raise(SIGINT);
        ::_exit(91);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST(InterruptCleanup, PathTooLongForTheHandlerIsRefused) {
    EXPECT_FALSE(registerPendingRemoval(std::string(5000, 'x')));
    EXPECT_FALSE(registerPendingRemoval(""));
}

// A run started with a signal ignored (nohup) keeps it ignored.
TEST(InterruptCleanup, IgnoredSignalStaysIgnored) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGHUP, SIG_IGN);
        static InterruptCleanup cleanup;
        ::raise(SIGHUP);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The bytes waiting on a terminal's master side, read without blocking.
std::string drainMaster(int master) {
    std::string bytes;
    char buffer[1024];
    pollfd ready{master, POLLIN, 0};
    while (::poll(&ready, 1, 200) > 0) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

bool echoesControlKeys(int fd) {
    termios modes{};
    return ::tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ECHOCTL) != 0;
}

// A suspend gives the terminal back (bytes and modes) before the process
// stops; once continued, the process learns it was resumed, and nothing
// about a window change it did not see.
TEST(InterruptCleanup, SuspendGivesTheTerminalBackAndTheResumeIsNoted) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(echoesControlKeys(slave));
    const pid_t pid = ::fork();
    if (pid == 0) {
        static InterruptCleanup cleanup;
        termios own{};
        ::tcgetattr(slave, &own);
        termios run = own;
        run.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
        registerTerminalRestore(slave, "given back");
        registerTerminalModes(slave, own);
        ::tcsetattr(slave, TCSADRAIN, &run);
        takeTerminalEvents();
        ::raise(SIGTSTP);
        const TerminalEvents events = takeTerminalEvents();
        ::_exit(events.resumed && !events.resized ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(echoesControlKeys(slave));
    EXPECT_EQ(drainMaster(master), "given back");
    ::kill(pid, SIGCONT);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(master);
    ::close(slave);
}

// Every ending signal puts the terminal's own modes back.
TEST(InterruptCleanup, EndingSignalsPutTheTerminalModesBack) {
    for (const int signalNumber : endingSignals()) {
        int master = -1;
        int slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            static InterruptCleanup cleanup;
            termios own{};
            ::tcgetattr(slave, &own);
            termios run = own;
            run.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
            registerTerminalModes(slave, own);
            ::tcsetattr(slave, TCSADRAIN, &run);
            ::raise(signalNumber);
            ::_exit(91);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << signalName(signalNumber);
        EXPECT_TRUE(echoesControlKeys(slave)) << signalName(signalNumber);
        ::close(master);
        ::close(slave);
    }
}

TEST(InterruptCleanup, AWindowChangeIsNotedOnce) {
    const InterruptCleanup cleanup;
    takeTerminalEvents();
    ::raise(SIGWINCH);
    const TerminalEvents first = takeTerminalEvents();
    EXPECT_TRUE(first.resized);
    EXPECT_FALSE(first.resumed);
    EXPECT_FALSE(takeTerminalEvents().resized);
}

}  // namespace
}  // namespace arecon
