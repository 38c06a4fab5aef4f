// The built program, run as a user runs it: in a real terminal (a detached
// tmux of 80 x 25) and with its output going into a pipe.
#include "app/command_line.h"
#include "support/fixture_areas.h"
#include "support/process_state.h"
#include "support/program_layout.h"
#include "support/program_run.h"
#include "support/run_hold.h"
#include "support/temp_dir.h"
#include "support/tmux_server.h"
#include "support/wait_until.h"
#include "tosser_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace arecon {
namespace {

using testing::CommandResult;
using testing::readWholeFile;
using testing::runShellCommand;
using testing::TempDir;
using testing::tmuxAvailable;
using testing::TmuxServer;
using testing::waitUntil;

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
    for (std::size_t i = first; i < first + count && i < row.size(); ++i)
        text += row[i];
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    if (start < text.size())
        result.push_back(text.substr(start));
    return result;
}

// The rows of a captured screen as one text, for a failure's message.
std::string joinedRows(const std::vector<std::string>& rows) {
    std::string whole;
    for (const std::string& row : rows)
        whole += row + "\n";
    return whole;
}

// The panel's top and bottom rule, between its corners.
std::string panelRule() {
    std::string rule;
    for (int i = 0; i < 69; ++i)
        rule += "═";
    return rule;
}

// The row of the panel's top line; the lines told below the panel may
// have scrolled it up.
std::size_t panelTop(const std::vector<std::string>& rows) {
    return static_cast<std::size_t>(std::find(rows.begin(), rows.end(), "    ╔" + panelRule() + "╗") - rows.begin());
}

// The program alone in a fresh directory, so no control file lies beside it.
struct LonelyProgram : ::testing::Test {
    TempDir dir;
    void SetUp() override { testing::placeProgram(dir.path()); }

    // Runs `command` in the program's directory, in a pane of the given
    // size, until it ends. Nothing may print after it, so the cursor stays
    // where its last line left it; the exit code goes to a file and the
    // pane stays open.
    ::testing::AssertionResult ranInPane(TmuxServer& tmux, const std::string& command, int columns = 80,
                                         int rows = 25) {
        const std::string inner =
            "cd " + dir.path() + " && " + command + "; echo \\$? > " + (dir / "exit-code") + "; exec sleep 120";
        const CommandResult started = tmux.run("new-session -d -x " + std::to_string(columns) + " -y " +
                                               std::to_string(rows) + " -s panel \"" + inner + "\"");
        if (started.status != 0)
            return ::testing::AssertionFailure() << "the pane did not start: " << started.output;
        if (!waitUntil([&] { return !exitCode().empty(); }))
            return ::testing::AssertionFailure() << "the run did not end";
        return ::testing::AssertionSuccess();
    }
    std::string exitCode() const { return readWholeFile(dir / "exit-code"); }
};

TEST_F(LonelyProgram, InATerminalThePanelShowsTheFatalMessageAndTheCursorEndsBelowIt) {
    if (!tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    TmuxServer tmux(TmuxServer::Locale::Utf8);
    ASSERT_TRUE(ranInPane(tmux, "env -u NO_COLOR LANG=C.UTF-8 ./arecon"));
    ASSERT_EQ(exitCode(), "3\n");
    ASSERT_TRUE(tmux.settled("panel"));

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
        for (int i = 0; i < 69; ++i)
            line += "═";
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
    const std::string line = "arecon: Could not open ARECON.CTL: tried " + dir.path() + "/ARECON.CTL, " +
                             configurationDirectory(dir.path()) + "/arecon.ctl: No such file or directory";
    const std::size_t lineRows = (line.size() + 79) / 80;
    ASSERT_GE(rows.size(), 20 + lineRows) << screen.output;
    std::string shown;
    for (std::size_t i = 20; i < 20 + lineRows; ++i)
        shown += rows[i];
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
    if (!tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    testing::writeTosser(dir / "imail", {{"FIDO_SYSOP", "Sysops", 1, 1, 1, 0x02, "/msg/sysop", 0x01},
                                         {"LOCAL_CHAT", "Chat", 2, 1, 1, 0x02, "/msg/chat", 0x01}});
    testing::writeWholeFile(dir / "ARECON.CTL",
                            "msgareactl out.ctl\nlineends crlf\n[matcharea default]\nMsgArea @AREATAG\n[endmatch]\n");
    TmuxServer tmux(TmuxServer::Locale::Utf8);
    ASSERT_TRUE(ranInPane(tmux, "env -u NO_COLOR LANG=C.UTF-8 IMAIL=imail ./arecon"));
    ASSERT_EQ(exitCode(), "0\n");
    ASSERT_TRUE(tmux.settled("panel"));

    const CommandResult screen = tmux.run("capture-pane -p -t panel");
    const std::vector<std::string> rows = lines(screen.output);
    ASSERT_GE(rows.size(), 21u) << screen.output;
    EXPECT_EQ(cells(glyphs(rows[14]), 18, 5), "Done!");
    // The summary names the control file that was looked for; a line longer
    // than the window goes on in the rows below.
    const std::string summary =
        "2 areas written to " + dir.path() + "/out.ctl; control file " + dir.path() + "/ARECON.CTL";
    const std::size_t summaryRows = (summary.size() + 79) / 80;
    ASSERT_GE(rows.size(), 20 + summaryRows) << screen.output;
    std::string shown;
    for (std::size_t row = 20; row < 20 + summaryRows; ++row)
        shown += rows[row];
    EXPECT_EQ(shown, summary);
    const CommandResult cursor = tmux.run("display -p -t panel '#{cursor_x} #{cursor_y} #{cursor_flag}'");
    EXPECT_EQ(cursor.output, "0 " + std::to_string(20 + summaryRows) + " 1\n");
}

// A warning whose whole line is longer than the message field: the panel
// shows its short text whole, uncut, the frame stands cell by cell with
// nothing beside it, and the line below the panel says the rest.
TEST_F(LonelyProgram, InATerminalAWarningLongerThanTheFieldLeavesTheFrameIntact) {
    if (!tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    // As long a tag as the tosser's record holds.
    const std::string tag = "REGION.SYSOPS.AND.MODERATORS.OF.THE.NETWORK.ECHOES";
    testing::writeTosser(dir / "imail", {{tag, "Sysops", 1, 1, 1, 0x02, "/msg/sysop", 0x01}});
    testing::writeWholeFile(dir / "ARECON.CTL",
                            "msgareactl out.ctl\nlineends crlf\n[matcharea default]\nMsgArea @AREATAG\n[endmatch]\n");
    TmuxServer tmux(TmuxServer::Locale::Utf8);
    ASSERT_TRUE(ranInPane(tmux, "env -u NO_COLOR LANG=C.UTF-8 IMAIL=imail ./arecon"));
    ASSERT_TRUE(tmux.settled("panel"));
    const std::vector<std::string> rows = lines(tmux.run("capture-pane -p -t panel").output);
    ASSERT_GE(rows.size(), 20u);
    const std::string whole = joinedRows(rows);
    const std::string rule = panelRule();
    const std::size_t top = panelTop(rows);
    ASSERT_LE(top, 2u) << whole;
    ASSERT_GE(rows.size(), top + 18) << whole;
    for (std::size_t row = 0; row < top; ++row)
        EXPECT_EQ(rows[row], "") << whole;
    for (std::size_t row = top + 1; row <= top + 15; ++row) {
        const std::vector<std::string> g = glyphs(rows[row]);
        ASSERT_EQ(g.size(), 75u) << "row " << row << ":\n" << whole;
        EXPECT_EQ(cells(g, 0, 5), "    ║") << "row " << row;
        EXPECT_EQ(g[74], "║") << "row " << row;
        EXPECT_EQ(g[73], " ") << "row " << row;
    }
    EXPECT_EQ(rows[top + 16], "    ╚" + rule + "╝") << whole;
    const std::string warning = "Warning: 1 area name with '.'";
    EXPECT_EQ(cells(glyphs(rows[top + 13]), 8, 65), "Message : " + warning + std::string(55 - warning.size(), ' '))
        << whole;
    EXPECT_EQ(rows[top + 13].find("..."), std::string::npos) << whole;
    // The whole warning is told below the panel.
    const std::string joined = tmux.run("capture-pane -p -J -t panel").output;
    EXPECT_NE(joined.find("\narecon: " + warning + ": refused by the BBS, in " + tag + "\n"), std::string::npos)
        << joined;
}

// The system's own texts, exactly, on the panel's two message rows (the
// later message above the earlier) and at the head of each line on
// standard error, through a terminal and through a pipe; the detail after
// the text adds only what the text lacks.
struct OwnTextCase {
    const char* name;
    std::string control;  // ARECON.CTL beside the program
    const char* imail;    // nullptr: IMAIL unset
    int exitCode;
    std::string firstRow;
    std::string secondRow;
    // On standard error; "@" stands for the control file's path, "%" for
    // the program's directory.
    std::vector<std::string> lines;
};

class OwnTexts : public LonelyProgram, public ::testing::WithParamInterface<OwnTextCase> {};

std::string trimmedField(const std::string& row) {
    std::string field = cells(glyphs(row), 18, 55);
    field.erase(field.find_last_not_of(' ') + 1);
    return field;
}

TEST_P(OwnTexts, AreShownOnThePanelAndBeginTheLinesOnStandardError) {
    if (!tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    const OwnTextCase& c = GetParam();
    testing::writeTosser(dir / "imail", {{"FIDO_SYSOP", "Sysops", 1, 1, 1, 0x02, "/msg/sysop", 0x01}});
    testing::writeWholeFile(dir / "ARECON.CTL", c.control);
    const std::string directory = std::filesystem::canonical(dir.path()).string();
    std::vector<std::string> expected;
    for (std::string line : c.lines) {
        if (const std::size_t at = line.find('@'); at != std::string::npos)
            line.replace(at, 1, directory + "/ARECON.CTL");
        if (const std::size_t at = line.find('%'); at != std::string::npos)
            line.replace(at, 1, directory);
        expected.push_back(line);
    }

    // env's options come before its assignments.
    const std::string imail = c.imail ? std::string("LANG=C.UTF-8 IMAIL=") + c.imail : "-u IMAIL LANG=C.UTF-8";
    TmuxServer tmux(TmuxServer::Locale::Utf8);
    ASSERT_TRUE(ranInPane(tmux, "env -u NO_COLOR " + imail + " ./arecon"));
    EXPECT_EQ(exitCode(), std::to_string(c.exitCode) + "\n");
    const std::vector<std::string> rows = lines(tmux.run("capture-pane -p -t panel").output);
    const std::string whole = joinedRows(rows);
    const std::string rule = panelRule();
    const std::size_t top = panelTop(rows);
    ASSERT_GE(rows.size(), top + 15) << whole;
    EXPECT_EQ(cells(glyphs(rows[top + 13]), 8, 10), "Message : ") << whole;
    EXPECT_EQ(trimmedField(rows[top + 13]), c.firstRow) << whole;
    EXPECT_EQ(trimmedField(rows[top + 14]), c.secondRow) << whole;
    const std::string joined = tmux.run("capture-pane -p -J -t panel").output;
    for (const std::string& line : expected)
        EXPECT_NE(joined.find("\n" + line + "\n"), std::string::npos) << joined;

    // Through a pipe: the same lines, and nothing else, on standard error.
    const CommandResult piped =
        runShellCommand("cd " + dir.path() + " && env " + imail + " ./arecon 2> " + (dir / "stderr") + " > /dev/null");
    ASSERT_TRUE(WIFEXITED(piped.status));
    EXPECT_EQ(WEXITSTATUS(piped.status), c.exitCode);
    std::string stderrLines;
    for (const std::string& line : expected)
        stderrLines += line + "\n";
    EXPECT_EQ(readWholeFile(dir / "stderr"), stderrLines);
}

const std::string ownTextTemplate = "[matcharea default]\nMsgArea @AREATAG\n[endmatch]\n";

INSTANTIATE_TEST_SUITE_P(
    Messages, OwnTexts,
    ::testing::Values(
        OwnTextCase{"UnknownCommand",
                    "msgareactl out.ctl\nfrobnicate now\nlineends crlf\n" + ownTextTemplate,
                    "imail",
                    0,
                    "Warning: unknown command in ARECON.CTL (line 2)",
                    "",
                    {"arecon: Warning: unknown command in ARECON.CTL (line 2): @: 'frobnicate'"}},
        OwnTextCase{"UnknownCommandThenAnIllegalOne",
                    "frobnicate now\nsortby colour\nmsgareactl out.ctl\n" + ownTextTemplate,
                    "imail",
                    3,
                    "Illegal command in ARECON.CTL (line 2)",
                    "Warning: unknown command in ARECON.CTL (line 1)",
                    {"arecon: Warning: unknown command in ARECON.CTL (line 1): @: 'frobnicate'",
                     "arecon: Illegal command in ARECON.CTL (line 2): @: sortby: 'colour' is not tag, group or "
                     "grouptag"}},
        OwnTextCase{"MissingEndMatch",
                    "msgareactl out.ctl\n[matcharea FIDO*]\nMsgArea x\n",
                    "imail",
                    3,
                    "Missing [EndMatch] in ARECON.CTL (line 2)",
                    "",
                    {"arecon: Missing [EndMatch] in ARECON.CTL (line 2): @: [matcharea: the file ends inside the "
                     "block"}},
        OwnTextCase{
            "BufferOverflow",
            "msgareactl out.ctl\n[matcharea FIDO*]\n" + std::string(15361, 'x') + "\n[endmatch]\n" + ownTextTemplate,
            "imail",
            3,
            "Buffer Overflow (line 2)",
            "",
            {"arecon: Buffer Overflow (line 2): @: [matcharea: the block's text passes 15360 characters at "
             "line 3"}},
        OwnTextCase{"NoImailVariable",
                    "msgareactl out.ctl\nlineends crlf\n" + ownTextTemplate,
                    nullptr,
                    3,
                    "Error: IMAIL environment variable not set",
                    "",
                    {"arecon: Error: IMAIL environment variable not set: it must name the tosser's directory"}},
        OwnTextCase{"NoDefaultBlock",
                    "msgareactl out.ctl\n",
                    "imail",
                    3,
                    "No DEFAULT MatchBlock in ARECON.CTL",
                    "",
                    {"arecon: No DEFAULT MatchBlock in ARECON.CTL"}},
        // The control file holds no output's name: it is named as the
        // place of the missing command, not as the output.
        OwnTextCase{"NoOutputLine",
                    "lineends crlf\n" + ownTextTemplate,
                    "imail",
                    3,
                    "Could not open outfile: no msgareactl command",
                    "",
                    {"arecon: Could not open outfile: no msgareactl command in @"}},
        OwnTextCase{"MissingImailDirectory",
                    "msgareactl out.ctl\nlineends crlf\n" + ownTextTemplate,
                    "imial",
                    3,
                    "Error: could not open IMAIL.CF",
                    "",
                    {"arecon: Error: could not open IMAIL.CF: %/imial: no such directory"}}),
    [](const ::testing::TestParamInfo<OwnTextCase>& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(readWholeFile(dir / "stderr"), "arecon: Could not open ARECON.CTL: tried " + dir.path() +
                                                 "/ARECON.CTL, " + configurationDirectory(dir.path()) +
                                                 "/arecon.ctl: No such file or directory\n");
}

INSTANTIATE_TEST_SUITE_P(Locales, LonelyProgramThroughAPipe,
                         ::testing::Values(PipeCase{"Utf8", "C.UTF-8", true}, PipeCase{"CLocale", "C", false}),
                         [](const ::testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

// What stood on the screen before the program is in the pane's history
// afterwards, above the panel.
TEST_F(LonelyProgram, TheLinesAboveTheProgramGoIntoTheScrollback) {
    if (!tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    TmuxServer tmux(TmuxServer::Locale::Utf8);
    ASSERT_TRUE(ranInPane(tmux, "seq 1 100 && env -u NO_COLOR LANG=C.UTF-8 ./arecon"));
    ASSERT_TRUE(tmux.settled("panel"));
    const std::vector<std::string> all = lines(tmux.run("capture-pane -p -S -1000 -t panel").output);
    std::vector<std::string> numbers;
    for (const std::string& line : all)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            numbers.push_back(line);
    ASSERT_EQ(numbers.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(numbers[static_cast<std::size_t>(i)], std::to_string(i + 1));
    // The panel still stands on the screen below them.
    const std::vector<std::string> visible = lines(tmux.run("capture-pane -p -t panel").output);
    ASSERT_GE(visible.size(), 19u);
    EXPECT_EQ(cells(glyphs(visible[4]), 15, title.size()), title);
}

// The raw bytes the program sends to a terminal, through script(1) inside
// the pane: colour sequences only where TERM's description has colours.
struct RawCase {
    const char* name;
    const char* term;
    bool colours;
};

class LonelyProgramRawBytes : public LonelyProgram, public ::testing::WithParamInterface<RawCase> {};

TEST_P(LonelyProgramRawBytes, ColourSequencesOnlyWhereTheDescriptionHasColours) {
    if (!tmuxAvailable() || !testing::commandAvailable("script"))
        GTEST_SKIP() << "tmux or script is missing";
    const RawCase& c = GetParam();
    TmuxServer tmux(TmuxServer::Locale::Utf8);
    ASSERT_TRUE(ranInPane(
        tmux, "script -q -e -c 'env -u NO_COLOR TERM=" + std::string(c.term) + " LANG=C.UTF-8 ./arecon' typescript"));
    const std::string raw = readWholeFile(dir / "typescript");
    EXPECT_NE(raw.find("\x1b[?7l"), std::string::npos) << "the panel was drawn";
    const bool sgr = std::regex_search(raw, std::regex("\x1b\\[[0-9;]*m"));
    EXPECT_EQ(sgr, c.colours);
}

INSTANTIATE_TEST_SUITE_P(Terms, LonelyProgramRawBytes,
                         ::testing::Values(RawCase{"Vt100", "vt100", false}, RawCase{"Xterm", "xterm", true},
                                           RawCase{"Xterm256", "xterm-256color", true}),
                         [](const ::testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

// Too small for the panel: the plain output, the message on its own line.
TEST_F(LonelyProgram, ASixtyByTwentyPaneGetsThePlainOutput) {
    if (!tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    TmuxServer tmux(TmuxServer::Locale::Utf8);
    // script(1) keeps the bytes that reach the pane.
    ASSERT_TRUE(ranInPane(tmux, "script -q -e -c 'env -u NO_COLOR LANG=C.UTF-8 ./arecon' typescript", 60, 20));
    const std::string raw = readWholeFile(dir / "typescript");
    EXPECT_EQ(raw.find('\x1b'), std::string::npos) << "no escape sequence at all";
    // The message on a line of its own, with where it looked.
    EXPECT_NE(raw.find("\narecon: Could not open ARECON.CTL: tried "), std::string::npos) << raw;
}

// ---- Runs acted on while they go: held in the reading pass ----

// A thousand areas: more than one block of the read, so that the pass
// still goes on after its first block.
class PanelRun : public ::testing::Test {
protected:
    TempDir dir;
    std::optional<TmuxServer> tmux;
    std::optional<testing::RunHold> hold;

    void SetUp() override {
        if (!tmuxAvailable())
            GTEST_SKIP() << "tmux is not installed";
        if (!testing::runHolderAvailable())
            GTEST_SKIP() << "no library to preload into the program on this system";
        testing::placeProgram(dir.path());
        testing::writeTosser(dir / "imail", testing::numberedAreas(1000));
        testing::writeWholeFile(dir / "ARECON.CTL",
                                "msgareactl " + (dir / "MSGAREA.CTL") +
                                    "\nsortby grouptag\nlineends crlf\n[matcharea default]\nMsgArea @MAXTAG\n"
                                    "   Path %path%\nEnd MsgArea\n[endmatch]\n");
        testing::writeWholeFile(dir / "MSGAREA.CTL", "previous\n");
        tmux.emplace(TmuxServer::Locale::Utf8);
    }

    // The program in a pane of its own, held at `points`; the shell around
    // it survives the keys that end the program and writes its exit status.
    void start(int columns, int rows, const std::string& points = "area-read,terminal") {
        std::filesystem::remove(dir / "held");
        hold.emplace(points, dir / "held");
        // The terminal's settings are kept before and after the program.
        const std::string inner = "trap : INT QUIT; ulimit -c 0; cd " + dir.path() +
                                  " && stty -g > stty-before; env -u NO_COLOR LANG=C.UTF-8 IMAIL=imail"
                                  " sh -c 'echo \\$\\$ > pid; exec env " +
                                  hold->shellWords() + "./arecon'; code=\\$?; stty -g > " + (dir / "stty-after") +
                                  "; echo \\$code > " + (dir / "exit-code") + "; exec sleep 120";
        ASSERT_EQ(tmux->run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                            " -s panel \"" + inner + "\"")
                      .status,
                  0);
        ASSERT_TRUE(waitUntil([&] { return !readWholeFile(dir / "pid").empty(); }));
        pid_ = std::stoi(readWholeFile(dir / "pid"));
    }

    // Held in the reading pass with the panel on the pane. The first read
    // of IMAIL.AR holds the run; the continue makes the panel repaint
    // itself whole at its next change, after the first block, and the run
    // is held again right after that write.
    void heldOnThePanel() {
        ASSERT_TRUE(hold->heldAt(pid_, 1)) << "points reached:\n" << hold->reached();
        goOn();
        ASSERT_TRUE(hold->heldAt(pid_, 2)) << "points reached:\n" << hold->reached();
        ASSERT_TRUE(waitUntil([&] { return showing("Reading IMAIL.AR"); }));
    }
    void goOn() const { ASSERT_EQ(::kill(pid_, SIGCONT), 0); }

    // The pane's terminal has the size, and the held program the SIGWINCH
    // of that change waiting for it: the kernel signals the change before
    // the new size can be read.
    bool resizedTo(int columns, int rows) const {
        const std::string tty = tmux->run("display -p -t panel '#{pane_tty}'").trimmed();
        const bool sized = waitUntil([&] {
            const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
            winsize size{};
            const bool read = fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &size) == 0;
            if (fd >= 0)
                ::close(fd);
            return read && size.ws_col == columns && size.ws_row == rows;
        });
        return sized && testing::signalPending(pid_, SIGWINCH);
    }

    // The run has ended and its last output is on the screen.
    bool ended() const {
        return waitUntil([&] { return !exitCode().empty(); }) && tmux->settled("panel");
    }

    pid_t pid() const { return pid_; }
    std::string exitCode() const { return readWholeFile(dir / "exit-code"); }
    std::vector<std::string> screen() const { return lines(tmux->run("capture-pane -p -t panel").output); }
    std::string paneFlags() const { return tmux->run("display -p -t panel '#{cursor_flag} #{wrap_flag}'").trimmed(); }
    bool showing(const std::string& text) const {
        return tmux->run("capture-pane -p -t panel").output.find(text) != std::string::npos;
    }
    char processState() const {
        const char state = testing::processState(pid_).state;
        return state == 0 ? '?' : state;
    }

private:
    pid_t pid_ = -1;
};

TEST_F(PanelRun, CtrlCShowsTheInterruptedMessageAndNoCaret) {
    start(80, 25);
    ASSERT_NO_FATAL_FAILURE(heldOnThePanel());
    // The SIGINT waits until the run goes on, inside the reading pass.
    ASSERT_EQ(tmux->run("send-keys -t panel C-c").status, 0);
    EXPECT_TRUE(testing::signalPending(pid(), SIGINT));
    goOn();
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), "130\n");
    const std::vector<std::string> rows = screen();
    ASSERT_GE(rows.size(), 17u);
    const std::string whole = joinedRows(rows);
    EXPECT_EQ(cells(glyphs(rows[15]), 8, 55), "Message : Interrupted; the previous output file is kept") << whole;
    // The echo would land where the cursor stood, inside the panel or,
    // after a full repaint, on the last cell of the screen.
    EXPECT_EQ(whole.find("^C"), std::string::npos) << whole;
    for (std::size_t row = 19; row < rows.size(); ++row)
        EXPECT_EQ(rows[row], "") << whole;
    EXPECT_EQ(paneFlags(), "1 1");
    EXPECT_EQ(readWholeFile(dir / "MSGAREA.CTL"), "previous\n");
}

TEST_F(PanelRun, TypedKeysDoNotShowInThePanelAndTheTerminalSettingsComeBack) {
    start(80, 25);
    ASSERT_NO_FATAL_FAILURE(heldOnThePanel());
    // The continue repaints the whole panel, which would cover an echo;
    // the terminal's own modes tell it while the run goes.
    const std::string tty = tmux->run("display -p -t panel '#{pane_tty}'").trimmed();
    const int ttyFd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(ttyFd, 0) << tty;
    termios during{};
    ASSERT_EQ(::tcgetattr(ttyFd, &during), 0);
    ::close(ttyFd);
    EXPECT_EQ(during.c_lflag & (ECHO | ECHONL | ECHOCTL), 0u) << "echo left on while the panel is drawn";
    ASSERT_EQ(tmux->run("send-keys -t panel -l qzxkeys013").status, 0);
    ASSERT_EQ(tmux->run("send-keys -t panel Enter").status, 0);
    ASSERT_EQ(tmux->run("send-keys -t panel -l jvwtyped").status, 0);
    goOn();
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), "0\n");
    const std::string whole = joinedRows(screen());
    EXPECT_EQ(whole.find("qzxkeys"), std::string::npos) << whole;
    EXPECT_EQ(whole.find("jvwtyped"), std::string::npos) << whole;
    EXPECT_NE(whole.find("Action  : Done!"), std::string::npos) << whole;
    const std::string before = readWholeFile(dir / "stty-before");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(readWholeFile(dir / "stty-after"), before);
}

// The run ends while the window is too small: the summary starts on a line
// of its own below the request for room.
TEST_F(PanelRun, ARunEndingInATooSmallWindowPutsTheSummaryOnItsOwnLine) {
    start(80, 25);
    ASSERT_NO_FATAL_FAILURE(heldOnThePanel());
    ASSERT_EQ(tmux->run("resize-window -t panel -x 60 -y 20").status, 0);
    ASSERT_TRUE(resizedTo(60, 20));
    goOn();
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), "0\n");
    const std::vector<std::string> rows = lines(tmux->run("capture-pane -p -J -t panel").output);
    const std::string whole = joinedRows(rows);
    ASSERT_GE(rows.size(), 2u) << whole;
    EXPECT_EQ(rows[0], "Please make the window at least 71x21") << whole;
    EXPECT_TRUE(std::regex_match(rows[1], std::regex("[0-9]+ areas written to .*"))) << whole;
}

// The signals that end the process and are no interruption, faults and
// real-time signals among them: the terminal is given back (cursor, wrap,
// modes), and the run still ends by the signal, as the shell's status shows.
TEST_F(PanelRun, EndingSignalsGiveCursorWrapAndModesBack) {
    for (const int signal : {SIGQUIT, SIGSEGV, SIGABRT, SIGRTMIN + 2}) {
        SCOPED_TRACE(strsignal(signal));
        start(80, 25);
        ASSERT_NO_FATAL_FAILURE(heldOnThePanel());
        EXPECT_EQ(paneFlags(), "0 0") << "hidden and without wrap while drawn";
        ASSERT_EQ(::kill(pid(), signal), 0);
        goOn();
        ASSERT_TRUE(ended());
        EXPECT_EQ(exitCode(), std::to_string(128 + signal) + "\n");
        EXPECT_EQ(paneFlags(), "1 1");
        EXPECT_EQ(readWholeFile(dir / "stty-after"), readWholeFile(dir / "stty-before"));
        EXPECT_EQ(readWholeFile(dir / "MSGAREA.CTL"), "previous\n");
        ASSERT_EQ(tmux->run("kill-session -t panel").status, 0);
        for (const char* name : {"pid", "exit-code", "stty-before", "stty-after"})
            std::filesystem::remove(dir / name);
    }
}

TEST_F(PanelRun, SuspendGivesTheTerminalBackAndTheResumeRepaintsThePanel) {
    // Suspended in the reading pass by what Ctrl-Z sends, SIGTSTP, right
    // after the repaint: sent to a run held by SIGSTOP, the continue would
    // throw it away.
    start(80, 25, "area-read,terminal:TSTP");
    ASSERT_NO_FATAL_FAILURE(heldOnThePanel());
    ASSERT_TRUE(waitUntil([&] { return paneFlags() == "1 1"; })) << paneFlags();
    EXPECT_EQ(processState(), 'T');
    // Text that lands on the screen while the program is stopped, as a
    // shell's would.
    const std::string tty = tmux->run("display -p -t panel '#{pane_tty}'").trimmed();
    testing::writeWholeFile(tty, "\x1b[5;1HSTRAY TEXT OF THE SHELL\r\n");
    ASSERT_EQ(::kill(-::getpgid(pid()), SIGCONT), 0);
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), "0\n");
    const std::vector<std::string> rows = screen();
    ASSERT_GE(rows.size(), 19u);
    for (const std::string& row : rows)
        EXPECT_EQ(row.find("STRAY"), std::string::npos) << row;
    EXPECT_EQ(cells(glyphs(rows[4]), 15, title.size()), title);
    EXPECT_EQ(cells(glyphs(rows[5]), 0, 5), "    ║");
    EXPECT_EQ(cells(glyphs(rows[14]), 8, 15), "Action  : Done!");
}

TEST_F(PanelRun, AResizeRepaintsThePanelCentredAndATooSmallPaneAsksForRoom) {
    // Held a third time right after its next write, the request for room.
    start(80, 25, "area-read,terminal,terminal");
    ASSERT_NO_FATAL_FAILURE(heldOnThePanel());
    ASSERT_EQ(tmux->run("resize-window -t panel -x 60 -y 20").status, 0);
    ASSERT_TRUE(resizedTo(60, 20));
    goOn();
    ASSERT_TRUE(hold->heldAt(pid(), 3)) << "points reached:\n" << hold->reached();
    ASSERT_TRUE(waitUntil([&] { return showing("Please make the window at least 71x21"); }));
    ASSERT_EQ(tmux->run("resize-window -t panel -x 120 -y 30").status, 0);
    ASSERT_TRUE(resizedTo(120, 30));
    goOn();
    ASSERT_TRUE(ended());
    EXPECT_EQ(exitCode(), "0\n");

    // The panel of an 80-column screen, moved to where a 120-column one has it.
    const std::vector<std::string> rows = screen();
    ASSERT_GE(rows.size(), 19u);
    std::string frame;
    for (int i = 0; i < 69; ++i)
        frame += "═";
    EXPECT_EQ(cells(glyphs(rows[2]), 0, 96), std::string(24, ' ') + "╔" + frame + "╗");
    EXPECT_EQ(cells(glyphs(rows[18]), 0, 96), std::string(24, ' ') + "╚" + frame + "╝");
    for (int row = 3; row <= 17; ++row) {
        const std::vector<std::string> g = glyphs(rows[static_cast<std::size_t>(row)]);
        ASSERT_GE(g.size(), 95u) << row;
        EXPECT_EQ(cells(g, 0, 25), std::string(24, ' ') + "║") << row;
        EXPECT_EQ(g[94], "║") << row;
        EXPECT_LE(g.size(), 95u) << "nothing right of the frame on row " << row;
    }
    EXPECT_EQ(cells(glyphs(rows[4]), 35, title.size()), title);
    std::string full;
    for (int i = 0; i < 50; ++i)
        full += "▓";
    EXPECT_EQ(cells(glyphs(rows[8]), 28, 60), "Progress: " + full);
    EXPECT_EQ(cells(glyphs(rows[14]), 28, 15), "Action  : Done!");
    // Row 20, below the panel, holds the run's summary line.
    EXPECT_TRUE(rows.size() > 20 && rows[20].find(" areas written to ") != std::string::npos);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (row < 2 || (row > 18 && row != 20)) {
            EXPECT_TRUE(rows[row].empty()) << row << ": " << rows[row];
        }
    }
}

}  // namespace
}  // namespace arecon
