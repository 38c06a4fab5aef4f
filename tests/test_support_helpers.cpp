// The helpers the end-to-end tests stand on: if they misreport an exit
// code or leave a tmux server behind, those tests pass or fail for the
// wrong reason.
#include "support/directory_entries.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "support/tmux_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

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

struct ShellCase {
    std::string name;
    std::string command;
    int exitCode;
    std::string output;
    std::string trimmed;
};

void PrintTo(const ShellCase& c, std::ostream* out) { *out << c.name; }

class ShellCommand : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellCommand, ReportsTheExitCodeAndKeepsTheOutputAsPrinted) {
    const ShellCase& c = GetParam();
    const CommandResult result = testing::runShellCommand(c.command);
    ASSERT_NE(result.status, -1);
    EXPECT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.trimmed(), c.trimmed);
}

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

TEST(EntriesOf, ListsEveryNameOnceInByteOrder) {
    TempDir dir;
    EXPECT_TRUE(testing::entriesOf(dir.path()).empty());
    for (const char* name : {"b", "a", "B", ".hidden"}) testing::writeWholeFile(dir / name, "");
    std::filesystem::create_directory(dir / "sub");
    testing::writeWholeFile(dir / "sub/not-listed", "");
    EXPECT_EQ(testing::entriesOf(dir.path()), (std::vector<std::string>{".hidden", "B", "a", "b", "sub"}));
}

bool serverAnswers(const std::string& socket) {
    return testing::runShellCommand("env -u TMUX tmux -f /dev/null -L " + socket + " has-session 2>/dev/null")
               .exitCode == 0;
}

TEST(TmuxServerOfItsOwn, SeesOnlyItsOwnSessionsAndEndsWithTheTest) {
    if (!testing::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    std::string firstSocket;
    {
        TmuxServer first;
        TmuxServer second;
        firstSocket = first.socket();
        EXPECT_NE(first.socket(), second.socket());
        for (const TmuxServer* server : {&first, &second}) {
            const CommandResult started =
                server->run("new-session -d -s " + std::string(server == &first ? "mine" : "theirs") +
                            " 'exec sleep 60'");
            ASSERT_EQ(started.status, 0) << started.output;
        }
        EXPECT_EQ(first.run("has-session -t mine").status, 0);
        EXPECT_NE(second.run("has-session -t mine").status, 0);
        EXPECT_TRUE(serverAnswers(firstSocket));
    }
    EXPECT_FALSE(serverAnswers(firstSocket)) << "the server outlived its owner";
}

struct LocaleCase {
    const char* name;
    TmuxServer::Locale locale;
    const char* lcAll;  // null: whatever the test runs with
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.name; }

class TmuxServerLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(TmuxServerLocale, PanesRunInTheChosenLocale) {
    if (!testing::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    const LocaleCase& c = GetParam();
    TmuxServer tmux(c.locale);
    const CommandResult started = tmux.run("new-session -d -s env 'exec sleep 60'");
    ASSERT_EQ(started.status, 0) << started.output;
    const CommandResult shown = tmux.run("show-environment -g LC_ALL");
    if (c.lcAll) {
        EXPECT_EQ(shown.trimmed(), std::string("LC_ALL=") + c.lcAll);
    } else {
        const char* own = std::getenv("LC_ALL");
        if (own) {
            EXPECT_EQ(shown.trimmed(), std::string("LC_ALL=") + own);
        } else {
            EXPECT_NE(shown.status, 0) << shown.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, TmuxServerLocale,
                         ::testing::Values(LocaleCase{"Inherited", TmuxServer::Locale::Inherited, nullptr},
                                           LocaleCase{"Utf8", TmuxServer::Locale::Utf8, "C.UTF-8"}),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arecon
