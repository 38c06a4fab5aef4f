// The helpers the end-to-end tests stand on: if they misreport an exit
// code or leave a tmux server behind, those tests pass or fail for the
// wrong reason.
#include "support/directory_entries.h"
#include "support/process_state.h"
#include "support/program_run.h"
#include "support/same_text.h"
#include "support/temp_dir.h"
#include "support/tmux_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace arecon {
namespace {

using testing::CommandResult;
using testing::TempDir;
using testing::TmuxServer;

// Tests the helpers that run shell commands, list directories, compare long texts, own a tmux
// server and read a process's state. Commands, texts and locales come from tables of cases that
// carry their own name and expected result. The tmux tests are skipped where tmux is not
// installed, and start a session before they ask a server anything. The process tests fork a
// child, read its state while it is a zombie and only then reap it with waitpid, because reaping
// removes that state.
struct ShellCase {
    std::string name;
    std::string command;
    int exitCode;
    std::string output;
    std::string trimmed;
};

// googletest finds this through the argument's namespace, so it must stay beside ShellCase;
// without it a failure would print the struct as raw bytes.
void PrintTo(const ShellCase& c, std::ostream* out) {
    *out << c.name;
}

class ShellCommand : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellCommand, ReportsTheExitCodeAndKeepsTheOutputAsPrinted) {
    const ShellCase& c = GetParam();
    const CommandResult result = testing::runShellCommand(c.command);
    // The W macros decode a wait status, and -1 is not one, so it is ruled out first.
    ASSERT_NE(result.status, -1);
    EXPECT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.trimmed(), c.trimmed);
}

// The 100000 bytes of LongOutput are more than a Linux pipe holds by default (65536), so the
// command can finish only if its output is read while it runs. In StandardErrorRedirected the exec
// points the shell's own error output at the pipe, so the later echo is kept. Trimming takes every
// newline off the end and leaves inner ones.
INSTANTIATE_TEST_SUITE_P(
    Commands, ShellCommand,
    ::testing::Values(ShellCase{"Success", "printf 'one\\n'", 0, "one\n", "one"},
                      ShellCase{"ExitCode", "printf 'two\\n\\n'; exit 4", 4, "two\n\n", "two"},
                      ShellCase{"InnerNewlinesStay", "printf 'a\\n\\nb\\n'", 0, "a\n\nb\n", "a\n\nb"},
                      ShellCase{"StandardErrorLeftOut", "echo lost >&2; exit 1", 1, "", ""},
                      ShellCase{"StandardErrorRedirected", "exec 2>&1; echo merged >&2", 0, "merged\n", "merged"},
                      // Many reads of the pipe, not one.
                      ShellCase{"LongOutput", "head -c 100000 /dev/zero | tr '\\0' x; exit 2", 2,
                                std::string(100000, 'x'), std::string(100000, 'x')}),
    [](const ::testing::TestParamInfo<ShellCase>& info) { return info.param.name; });

// $$ is the shell's own process id, so the shell ends itself. An exit code lies in 0 to 255, so -1
// can't be mistaken for one.
TEST(ShellCommandSignal, AShellEndedBySignalHasNoExitCode) {
    const CommandResult result = testing::runShellCommand("kill -TERM $$");
    ASSERT_TRUE(WIFSIGNALED(result.status)) << result.status;
    EXPECT_EQ(WTERMSIG(result.status), SIGTERM);
    EXPECT_EQ(result.exitCode, -1);
}

TEST(CommandAvailable, FindsTheShellAndNotAMadeUpName) {
    EXPECT_TRUE(testing::commandAvailable("sh"));
    EXPECT_FALSE(testing::commandAvailable("arecon-no-such-command"));
}

// Byte order puts '.' (0x2E) before 'B' (0x42) before 'a' (0x61), where a locale's order could put
// a before B. The files are created in a different order, so the result has to be sorted. What
// lies inside sub stays out.
TEST(EntriesOf, ListsEveryNameOnceInByteOrder) {
    TempDir dir;
    EXPECT_TRUE(testing::entriesOf(dir.path()).empty());
    for (const char* name : {"b", "a", "B", ".hidden"})
        testing::writeWholeFile(dir / name, "");
    std::filesystem::create_directory(dir / "sub");
    testing::writeWholeFile(dir / "sub/not-listed", "");
    EXPECT_EQ(testing::entriesOf(dir.path()), (std::vector<std::string>{".hidden", "B", "a", "b", "sub"}));
}

// The comparison of whole outputs must find the first difference, tell it
// readably, and stay cheap however many lines the texts have.
struct SameTextCase {
    const char* name;
    std::string actual;
    std::string expected;
    std::string message;  // empty: the texts are the same
};

void PrintTo(const SameTextCase& c, std::ostream* out) {
    *out << c.name;
}

class SameText : public ::testing::TestWithParam<SameTextCase> {};

// An empty message stands for equal texts, so success is expected in just those cases, and with no
// text of its own.
TEST_P(SameText, TellsTheSizesAndTheFirstLineThatDiffers) {
    const SameTextCase& c = GetParam();
    const ::testing::AssertionResult result = testing::sameText(c.actual, c.expected);
    EXPECT_EQ(static_cast<bool>(result), c.message.empty());
    EXPECT_EQ(std::string(result.message()), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SameText,
    ::testing::Values(SameTextCase{"Equal", "a\r\nb\r\n", "a\r\nb\r\n", ""}, SameTextCase{"BothEmpty", "", "", ""},
                      SameTextCase{"MiddleLine", "one\ntwo\nthree\n", "one\ntWo\nthree\n",
                                   "the texts differ from line 2, column 2 (byte 5) on\n"
                                   "  actual   14 bytes, 3 lines: \"two\\n\"\n"
                                   "  expected 14 bytes, 3 lines: \"tWo\\n\""},
                      SameTextCase{"ActualEndsEarly", "a\nb\n", "a\nb\nc",
                                   "the texts differ from line 3, column 1 (byte 4) on\n"
                                   "  actual   4 bytes, 2 lines: (ends here)\n"
                                   "  expected 5 bytes, 3 lines: \"c\""},
                      SameTextCase{"ExpectedEndsEarly", "a\nbc\n", "a\nb",
                                   "the texts differ from line 2, column 2 (byte 3) on\n"
                                   "  actual   5 bytes, 2 lines: \"bc\\n\"\n"
                                   "  expected 3 bytes, 2 lines: (ends here)"},
                      SameTextCase{"LineEndsAndOtherBytesEscaped", "x\r\n", std::string("x\0\xE4\t\"\\\n", 7),
                                   "the texts differ from line 1, column 2 (byte 1) on\n"
                                   "  actual   3 bytes, 1 line: \"x\\r\\n\"\n"
                                   "  expected 7 bytes, 1 line: \"x\\x00\\xE4\\t\\\"\\\\\\n\""},
                      // Of a long line only a window around the difference is shown.
                      SameTextCase{"LongLine", "head\n" + std::string(1000, 'p') + "Q" + std::string(1000, 'p') + "\n",
                                   "head\n" + std::string(1000, 'p') + "R" + std::string(1000, 'p') + "\n",
                                   "the texts differ from line 2, column 1001 (byte 1005) on\n"
                                   "  actual   2007 bytes, 2 lines: ...\"" +
                                       std::string(60, 'p') + "Q" + std::string(79, 'p') +
                                       "\"...\n"
                                       "  expected 2007 bytes, 2 lines: ...\"" +
                                       std::string(60, 'p') + "R" + std::string(79, 'p') + "\"..."}),
    [](const ::testing::TestParamInfo<SameTextCase>& info) { return std::string(info.param.name); });

// Two hundred thousand lines each, differing near the end: the texts a
// line-by-line difference could not afford.
TEST(SameTextOfManyLines, FindsTheDifferenceWithoutALineByLineTable) {
    std::string actual;
    for (int i = 0; i < 200000; ++i)
        actual += "F" + std::to_string(i) + "\r\n";
    std::string expected = actual;
    expected.replace(expected.find("\nF199990\r"), 9, "\nF0\r");
    const ::testing::AssertionResult result = testing::sameText(actual, expected);
    ASSERT_FALSE(result);
    EXPECT_EQ(std::string(result.message()),
              "the texts differ from line 199991, column 2 (byte " + std::to_string(actual.find("F199990\r") + 1) +
                  ") on\n"
                  "  actual   " +
                  std::to_string(actual.size()) +
                  " bytes, 200000 lines: \"F199990\\r\\n\"\n"
                  "  expected " +
                  std::to_string(expected.size()) + " bytes, 200000 lines: \"F0\\r\\n\"");
}

// Asks tmux directly, as the TmuxServer is already destroyed when the last check runs. Unsetting
// TMUX keeps a surrounding session out of it, -f /dev/null the user's configuration, and -L picks
// the server by socket name. has-session doesn't start a server, so a missing one gives a nonzero
// exit code.
bool serverAnswers(const std::string& socket) {
    return testing::runShellCommand("env -u TMUX tmux -f /dev/null -L " + socket + " has-session 2>/dev/null")
               .exitCode == 0;
}

TEST(TmuxServerOfItsOwn, SeesOnlyItsOwnSessionsAndEndsWithTheTest) {
    if (!testing::tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    std::string firstSocket;
    {
        TmuxServer first;
        TmuxServer second;
        firstSocket = first.socket();
        EXPECT_NE(first.socket(), second.socket());
        for (const TmuxServer* server : {&first, &second}) {
            const CommandResult started = server->run(
                "new-session -d -s " + std::string(server == &first ? "mine" : "theirs") + " 'exec sleep 60'");
            ASSERT_EQ(started.status, 0) << started.output;
        }
        EXPECT_EQ(first.run("has-session -t mine").status, 0);
        // second runs a session of its own, so a failure here means that it can't see "mine", not
        // that its server is down.
        EXPECT_NE(second.run("has-session -t mine").status, 0);
        // Proves that serverAnswers can say yes for this socket; without that, the EXPECT_FALSE
        // after the block would show nothing.
        EXPECT_TRUE(serverAnswers(firstSocket));
    }
    EXPECT_FALSE(serverAnswers(firstSocket)) << "the server outlived its owner";
}

struct LocaleCase {
    const char* name;
    TmuxServer::Locale locale;
    const char* lcAll;  // null: whatever the test runs with
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
    *out << c.name;
}

class TmuxServerLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(TmuxServerLocale, PanesRunInTheChosenLocale) {
    if (!testing::tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    const LocaleCase& c = GetParam();
    TmuxServer tmux(c.locale);
    const CommandResult started = tmux.run("new-session -d -s env 'exec sleep 60'");
    ASSERT_EQ(started.status, 0) << started.output;
    // This needs the server that new-session started. -g reads its global environment, taken from
    // the one it was started in and handed on to the panes.
    const CommandResult shown = tmux.run("show-environment -g LC_ALL");
    if (c.lcAll) {
        EXPECT_EQ(shown.trimmed(), std::string("LC_ALL=") + c.lcAll);
    } else {
        const char* own = std::getenv("LC_ALL");
        if (own) {
            EXPECT_EQ(shown.trimmed(), std::string("LC_ALL=") + own);
        } else {
            // With LC_ALL unset in the test's own environment tmux knows no such variable and the
            // command fails; success would mean that a locale was filled in.
            EXPECT_NE(shown.status, 0) << shown.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, TmuxServerLocale,
                         ::testing::Values(LocaleCase{"Inherited", TmuxServer::Locale::Inherited, nullptr},
                                           LocaleCase{"Utf8", TmuxServer::Locale::Utf8, "C.UTF-8"}),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

// A child that waits for signals until one ends it.
pid_t startWaitingChild() {
    const pid_t child = ::fork();
    if (child == 0) {
        // pause returns after a handled signal, hence the loop. A child that left it would go on
        // as a second copy of the test program.
        for (;;)
            ::pause();
    }
    return child;
}

// A child's state over its life: stopped, ended and waiting to be reaped,
// then gone; the end as its parent would be told it.
TEST(ProcessState, TellsAStoppedChildAZombieAndHowItEndedThenGone) {
    const pid_t child = startWaitingChild();
    // A failed fork gives -1, and kill with -1 would signal every process the user may signal, so
    // the test must end here.
    ASSERT_GT(child, 0);
    // Asleep in pause(), once it gets there.
    EXPECT_TRUE(testing::waitUntil([&] { return testing::processState(child).state == 'S'; }));
    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    int status = 0;
    // WUNTRACED makes waitpid return for a stop; without it the call would block, as the child has
    // not ended. Once it returns the child is stopped, so the state can be read without polling.
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    EXPECT_EQ(testing::processState(child).state, 'T');
    // SIGTERM stays pending while the child is stopped and ends it once SIGCONT lets it run;
    // without SIGCONT the zombie awaited next would not appear.
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    ASSERT_EQ(::kill(child, SIGCONT), 0);
    // Not waited for: the child stays a zombie.
    EXPECT_TRUE(testing::waitUntil([&] { return testing::processState(child).state == 'Z'; }));
    // Has to be read before the waitpid below, which removes the zombie and its status with it.
    const int ended = testing::processState(child).exitStatus;
    EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGTERM) << ended;
    EXPECT_NE(testing::readProcessFile(child, "status").find("State:\tZ"), std::string::npos);

    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(status, ended) << "the zombie's status is the one its parent gets";
    EXPECT_EQ(testing::processState(child).state, 0);
    EXPECT_EQ(testing::readProcessFile(child, "stat"), "");
}

TEST(ProcessState, TellsAnExitCodeApartFromASignal) {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the buffered output that fork copied from the test
    // program.
    if (child == 0)
        ::_exit(3);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(testing::waitUntil([&] { return testing::processState(child).state == 'Z'; }));
    const int ended = testing::processState(child).exitStatus;
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 3) << ended;
    int status = 0;
    // Reaps the child, which would otherwise stay a zombie until the test program ends.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
}

}  // namespace
}  // namespace arecon
