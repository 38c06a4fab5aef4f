#include "util/signal_cleanup.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace arecon {
namespace {

using testing::readWholeFile;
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
        if (installed) {
            static SignalCleanup cleanup;
        }
        if (!registerPendingRemoval(pending)) ::_exit(90);
        registerTerminalRestore(fd, "restored");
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
// caller sees how it ended.
TEST_P(EndingSignal, RemovesThePendingFileAndRestoresBeforeEnding) {
    TempDir dir;
    const std::string pending = dir / "pending.tmp";
    writeWholeFile(pending, "half");
    const Ended ended = endChildWith(GetParam(), pending, dir / "terminal");
    EXPECT_TRUE(ended.bySignal);
    EXPECT_EQ(ended.signal, GetParam());
    EXPECT_FALSE(std::filesystem::exists(pending));
    EXPECT_EQ(readWholeFile(dir / "terminal"), "restored");
}

INSTANTIATE_TEST_SUITE_P(AllOfThem, EndingSignal, ::testing::ValuesIn(endingSignals),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

TEST(SignalCleanup, WithoutTheHandlersNothingIsUndone) {
    TempDir dir;
    const std::string pending = dir / "pending.tmp";
    writeWholeFile(pending, "half");
    const Ended ended = endChildWith(SIGTERM, pending, dir / "terminal", false);
    EXPECT_TRUE(ended.bySignal);
    EXPECT_TRUE(std::filesystem::exists(pending));
    EXPECT_EQ(readWholeFile(dir / "terminal"), "");
}

TEST(SignalCleanup, ClearedRegistrationsAreNotUndone) {
    TempDir dir;
    const std::string kept = dir / "kept";
    writeWholeFile(kept, "x");
    const pid_t pid = ::fork();
    if (pid == 0) {
        static SignalCleanup cleanup;
        if (!registerPendingRemoval(kept)) ::_exit(90);
        clearPendingRemoval();
        ::raise(SIGINT);
        ::_exit(91);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST(SignalCleanup, PathTooLongForTheHandlerIsRefused) {
    EXPECT_FALSE(registerPendingRemoval(std::string(5000, 'x')));
    EXPECT_FALSE(registerPendingRemoval(""));
}

// A run started with a signal ignored (nohup) keeps it ignored.
TEST(SignalCleanup, IgnoredSignalStaysIgnored) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGHUP, SIG_IGN);
        static SignalCleanup cleanup;
        ::raise(SIGHUP);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace arecon
