// The built program, run as a user runs it: in a real terminal (a detached
// tmux of 80 x 25) and with its output going into a pipe.
#include "arecon/command_line.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "support/tmux_server.h"
#include "tosser_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace arecon {
namespace {

using testing::CommandResult;
using testing::TempDir;
using testing::TmuxServer;
using testing::readWholeFile;
using testing::runShellCommand;
using testing::tmuxAvailable;

const std::string fatalMessage = "Could not open ARECON.CTL: No such file or directory";
const std::string title = "[ARECON 1.01  Imail 1.70 -> Maximus 3.0 Converter]";

// The glyphs of one line of UTF-8 text, one per screen column.
std::vector<std::string> glyphs(const std::string& line) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char lead = static_cast<unsigned char>(line[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        cells.push_back(line.substr(i, length));
        i += length;
    }
    return cells;
}

std::string cells(const std::vector<std::string>& row, std::size_t first, std::size_t count) {
    std::string text;
    for (std::size_t i = first; i < first + count && i < row.size(); ++i) text += row[i];
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    if (start < text.size()) result.push_back(text.substr(start));
    return result;
}

// The program alone in a fresh directory, so no control file lies beside it.
struct LonelyProgram : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        std::filesystem::copy_file(ARECON_BINARY, dir / "arecon");
        std::filesystem::permissions(dir / "arecon", std::filesystem::perms::owner_all);
    }
};

TEST_F(LonelyProgram, InATerminalThePanelShowsTheFatalMessageAndTheCursorEndsBelowIt) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    TmuxServer tmux(TmuxServer::Locale::Utf8);
    // Nothing may print after the program, so the cursor stays where the
    // program's last line left it; the exit code goes to a file and the
    // pane stays open.
    const std::string inner = "cd " + dir.path() + " && env -u NO_COLOR LANG=C.UTF-8 ./arecon; echo \\$? > " +
                              (dir / "exit-code") + "; exec sleep 120";
    const CommandResult started = tmux.run("new-session -d -x 80 -y 25 -s panel \"" + inner + "\"");
    ASSERT_EQ(started.status, 0) << started.output;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (readWholeFile(dir / "exit-code").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(readWholeFile(dir / "exit-code"), "3\n");

    const CommandResult screen = tmux.run("capture-pane -p -t panel");
    ASSERT_EQ(screen.status, 0) << screen.output;
    const std::vector<std::string> rows = lines(screen.output);
    ASSERT_GE(rows.size(), 19u) << screen.output;
    const std::vector<std::string> top = glyphs(rows[2]);
    const std::vector<std::string> bottom = glyphs(rows[18]);
    ASSERT_GE(top.size(), 75u) << rows[2];
    ASSERT_GE(bottom.size(), 75u) << rows[18];
    EXPECT_EQ(cells(top, 0, 5), "    ╔");
    EXPECT_EQ(top[74], "╗");
    EXPECT_EQ(cells(top, 5, 69), [] {
        std::string line;
        for (int i = 0; i < 69; ++i) line += "═";
        return line;
    }());
    EXPECT_EQ(cells(bottom, 0, 5), "    ╚");
    EXPECT_EQ(bottom[74], "╝");
    EXPECT_EQ(cells(glyphs(rows[4]), 15, title.size()), title);
    EXPECT_EQ(cells(glyphs(rows[8]), 8, 11), "Progress: ▒");
    EXPECT_EQ(cells(glyphs(rows[14]), 18, 17), "Reading config...");
    EXPECT_EQ(cells(glyphs(rows[15]), 8, 10 + fatalMessage.size()), "Message : " + fatalMessage);
    EXPECT_EQ(glyphs(rows[15])[74], "║");

    // Below the panel, once it is finished, the line standard error gets,
    // wrapped by the terminal.
    const std::string line = "arecon: " + fatalMessage + ": tried " + dir.path() + "/ARECON.CTL, " +
                             configurationDirectory() + "/arecon.ctl";
    const std::size_t lineRows = (line.size() + 79) / 80;
    ASSERT_GE(rows.size(), 20 + lineRows) << screen.output;
    std::string shown;
    for (std::size_t i = 20; i < 20 + lineRows; ++i) shown += rows[i];
    EXPECT_EQ(shown, line);
    const CommandResult cursor = tmux.run("display -p -t panel '#{cursor_x} #{cursor_y} #{cursor_flag}'");
    EXPECT_EQ(cursor.output, "0 " + std::to_string(20 + lineRows) + " 1\n");

    // The title's colour arrives: light cyan.
    const CommandResult coloured = tmux.run("capture-pane -p -e -t panel");
    const std::vector<std::string> colouredRows = lines(coloured.output);
    ASSERT_GE(colouredRows.size(), 5u);
    EXPECT_NE(colouredRows[4].find("\x1b[96m[ARECON"), std::string::npos) << colouredRows[4];
}

TEST_F(LonelyProgram, InATerminalASuccessfulRunEndsWithItsSummaryBelowThePanel) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    std::filesystem::create_directory(dir / "imail");
    fixture::writeTosserDirectory(dir / "imail", fixture::encodeTosserConfig(5, 0, {{2, 240, 1, 0}}),
                                  {{"FIDO.SYSOP", "Sysops", 1, 1, 1, 0x02, "/msg/sysop", 0x01},
                                   {"LOCAL.CHAT", "Chat", 2, 1, 1, 0x02, "/msg/chat", 0x01}});
    testing::writeWholeFile(dir / "ARECON.CTL",
                            "msgareactl out.ctl\n[matcharea default]\nMsgArea @AREATAG\n[endmatch]\n");
    TmuxServer tmux(TmuxServer::Locale::Utf8);
    const std::string inner = "cd " + dir.path() + " && env -u NO_COLOR LANG=C.UTF-8 IMAIL=imail ./arecon; echo \\$? > " +
                              (dir / "exit-code") + "; exec sleep 120";
    const CommandResult started = tmux.run("new-session -d -x 80 -y 25 -s panel \"" + inner + "\"");
    ASSERT_EQ(started.status, 0) << started.output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (readWholeFile(dir / "exit-code").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(readWholeFile(dir / "exit-code"), "0\n");

    const CommandResult screen = tmux.run("capture-pane -p -t panel");
    const std::vector<std::string> rows = lines(screen.output);
    ASSERT_GE(rows.size(), 21u) << screen.output;
    EXPECT_EQ(cells(glyphs(rows[14]), 18, 5), "Done!");
    EXPECT_EQ(rows[20], "2 areas written to " + dir.path() + "/out.ctl");
    const CommandResult cursor = tmux.run("display -p -t panel '#{cursor_x} #{cursor_y} #{cursor_flag}'");
    EXPECT_EQ(cursor.output, "0 21 1\n");
}

struct PipeCase {
    const char* name;
    const char* locale;
    bool utf8;
};

class LonelyProgramThroughAPipe : public LonelyProgram, public ::testing::WithParamInterface<PipeCase> {};

TEST_P(LonelyProgramThroughAPipe, DrawsNothingAndTellsTheMessageInOneLineOnStderr) {
    const PipeCase& c = GetParam();
    const CommandResult run = runShellCommand("cd " + dir.path() + " && env TERM=xterm LC_ALL=" + c.locale +
                                              " ./arecon 2> " + (dir / "stderr"));
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 3);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(readWholeFile(dir / "stderr"), "arecon: " + fatalMessage + ": tried " + dir.path() + "/ARECON.CTL, " +
                                                 configurationDirectory() + "/arecon.ctl\n");
}

INSTANTIATE_TEST_SUITE_P(Locales, LonelyProgramThroughAPipe,
                         ::testing::Values(PipeCase{"Utf8", "C.UTF-8", true}, PipeCase{"CLocale", "C", false}),
                         [](const ::testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arecon
