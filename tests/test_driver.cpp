/*
 * Checks the program's driver from the search for its control file to a whole run's exit code. The
 * lookup tests steer the search by which files they write into two empty directories. The printer
 * and escaping tests call their functions directly and compare the text. The run tests write their
 * files, and for a complete run set IMAIL to a tosser directory, before they call run();
 * afterwards they read the cell grid used as the console and the two collected output texts.
 */
#include "app/driver.h"
#include "app/line_printer.h"
#include "screen/console/cell_grid.h"
#include "support/fixture_areas.h"
#include "support/imail_variable.h"
#include "support/panel_fields.h"
#include "support/temp_dir.h"
#include "tosser_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace arecon {
namespace {

using testing::panelField;
using testing::readWholeFile;
using testing::TempDir;
using testing::writeWholeFile;

// Gives each test a program directory and a configuration directory, both empty, so the lookup can
// find only what the test itself writes.
struct LookupFixture : ::testing::Test {
    TempDir dir;
    std::string program = dir / "bin";
    std::string config = dir / "etc";
    void SetUp() override {
        std::filesystem::create_directory(program);
        std::filesystem::create_directory(config);
    }
    ControlLookup find(const std::optional<std::string>& given = std::nullopt) {
        return findControlFile(given, program, config);
    }
};

TEST_F(LookupFixture, AGivenFileIsUsedAsGivenWithoutLookingElsewhere) {
    writeWholeFile(program + "/ARECON.CTL", "");
    // mine.ctl is not written, yet found is expected: a given path is taken without a check that
    // the file exists.
    const ControlLookup lookup = find(dir / "mine.ctl");
    EXPECT_TRUE(lookup.found);
    EXPECT_EQ(lookup.path, dir / "mine.ctl");
    EXPECT_EQ(lookup.tried, std::vector<std::string>{dir / "mine.ctl"});
}

TEST_F(LookupFixture, BesideTheProgramInAnyCaseComesBeforeTheConfigurationDirectory) {
    writeWholeFile(config + "/arecon.ctl", "");
    // This spelling is neither ARECON.CTL nor arecon.ctl, so only a comparison that ignores case
    // finds it, and the path comes back as spelled on disk.
    writeWholeFile(program + "/Arecon.Ctl", "");
    const ControlLookup lookup = find();
    EXPECT_TRUE(lookup.found);
    EXPECT_EQ(lookup.path, program + "/Arecon.Ctl");
}

TEST_F(LookupFixture, TheConfigurationDirectoryWhenNothingIsBesideTheProgram) {
    writeWholeFile(config + "/arecon.ctl", "");
    const ControlLookup lookup = find();
    EXPECT_TRUE(lookup.found);
    EXPECT_EQ(lookup.path, config + "/arecon.ctl");
    // The places stand in the order searched. The program's directory is listed by the upper-case
    // name, though any spelling counts there.
    EXPECT_EQ(lookup.tried, (std::vector<std::string>{program + "/ARECON.CTL", config + "/arecon.ctl"}));
}

TEST_F(LookupFixture, NothingFoundListsEveryPlaceTried) {
    // Only the lower-case name counts in the configuration directory.
    writeWholeFile(config + "/ARECON.CTL", "");
    const ControlLookup lookup = find();
    EXPECT_FALSE(lookup.found);
    EXPECT_EQ(lookup.tried, (std::vector<std::string>{program + "/ARECON.CTL", config + "/arecon.ctl"}));
}

// Off a screen only the messages are told, each as its line the moment
// it comes: the panel's text whole, then the detail, no control byte raw.
TEST(LinePrinter, WritesEachMessageAsItsLineAndNothingElse) {
    std::string written;
    // The sink writes into a local by reference, so written is declared first and outlives the
    // printer.
    LinePrinter printer([&written](std::string_view line) { written += line; });
    printer.action("Reading IMAIL.AR");
    printer.startCount();
    printer.areasDone(470, 1000, {"AREA.469", "Squish", 1});
    // Checked before the first message, so output from the action, the count or the progress call
    // would show here.
    EXPECT_EQ(written, "");
    // The hex escape ends at the colon, which is no hex digit. The single byte comes out as four
    // characters, and a colon and a space join text and detail.
    printer.message("Warning: IMAIL.AR ends in a partial record", "/imail/IMAIL.AR\x1b: 300 bytes are ignored");
    EXPECT_EQ(written,
              "arecon: Warning: IMAIL.AR ends in a partial record: /imail/IMAIL.AR\\x1b: 300 bytes are ignored\n");
    printer.message("Error: could not read IMAIL.AR (record 2)", {});
    EXPECT_TRUE(written.ends_with("are ignored\narecon: Error: could not read IMAIL.AR (record 2)\n")) << written;
}

TEST(EscapeControlBytes, WritesEveryControlByteAsAnEscape) {
    EXPECT_EQ(escapeControlBytes("plain text: 100%"), "plain text: 100%");
    // The length 12 is given because the text holds a zero byte, at which a plain literal would
    // end. Tab has a short escape, the other control bytes a hex one, and a doubled backslash
    // cannot be taken for the start of an escape.
    EXPECT_EQ(escapeControlBytes(std::string("\x1b[31m\x7f\n\t\r\0\\\xe9", 12)),
              "\\x1b[31m\\x7f\\x0a\\t\\x0d\\x00\\\\\xe9");
}

// C1 controls as bytes and as UTF-8, and the characters that reorder a
// line on a terminal; the rest of UTF-8 and lone high bytes pass.
TEST(EscapeControlBytes, WritesC1ControlsAndBidirectionalFormattingEscaped) {
    struct Case {
        const char* name;
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"C1Bytes",
         "a\x80"
         "b\x9b[2J\x9f",
         "a\\x80b\\x9b[2J\\x9f"},
        {"HighBytesAboveC1Pass", "caf\xe9 \xa0\xff", "caf\xe9 \xa0\xff"},
        {"C1AsUtf8", "\xc2\x80x\xc2\x9b[2J\xc2\x9f", "\\u0080x\\u009b[2J\\u009f"},
        {"Utf8NextToC1Passes", "\xc2\xa0\xc3\xa9\xc4\x80\xe2\x82\xac", "\xc2\xa0\xc3\xa9\xc4\x80\xe2\x82\xac"},
        {"FourByteUtf8Passes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"Overrides", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
         "\\u202a\\u202b\\u202c\\u202d\\u202e"},
        {"Isolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069"},
        {"Marks", "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200e\\u200f\\u061c"},
        {"NeighboursPass", "\xe2\x80\x8d\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b",
         "\xe2\x80\x8d\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b"},
        {"TagReversed", "FIDO\xe2\x80\xaeLIAM", "FIDO\\u202eLIAM"},
        // Cut sequences are bytes: their C1 continuation bytes are escaped.
        {"CutSequence", "\xe2\x80", "\xe2\\x80"},
        {"OverlongC1", "\xc1\x9b", "\xc1\\x9b"},
        {"SurrogateIsNoCharacter", "\xed\xa0\x80", "\xed\xa0\\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeControlBytes(c.text), c.escaped) << c.name;
}

// The temporary directory itself is the program's directory. Its etc is not created, so a control
// file can only be found beside the program.
struct RunFixture : ::testing::Test {
    TempDir dir;
    CellGrid grid{ScreenSize{80, 25}};
    std::string out;
    std::string err;
    ExitCode run() {
        RunOptions options;
        options.programDirectory = dir.path();
        options.console = &grid;
        options.configurationDirectory = dir / "etc";
        options.out = [this](std::string_view text) { out += text; };
        options.err = [this](std::string_view text) { err += text; };
        return runArecon(options);
    }
};

TEST_F(RunFixture, MissingControlFileEndsWithItsMessageAndExitCode3) {
    EXPECT_EQ(run(), ExitCode::error);
    EXPECT_EQ(panelField(grid, 15), "Could not open ARECON.CTL: No such file or directory");
    EXPECT_TRUE(grid.cursorVisible());
    // The panel's last row is 18, so the cursor is left below it, at the start of a line.
    EXPECT_EQ(grid.cursorRow(), 20);
    EXPECT_EQ(grid.cursorColumn(), 0);
    EXPECT_EQ(err, "arecon: Could not open ARECON.CTL: tried " + (dir / "ARECON.CTL") + ", " +
                       (dir / "etc/arecon.ctl") + ": No such file or directory\n");
    EXPECT_EQ(out, "");
}

TEST_F(RunFixture, WarningMovesToTheSecondRowWhenTheFatalMessageComes) {
    // An unknown command is only a warning and reading goes on; the fatal error is the missing
    // default block.
    writeWholeFile(dir / "ARECON.CTL", "bogus word\n");
    EXPECT_EQ(run(), ExitCode::error);
    EXPECT_EQ(panelField(grid, 15), "No DEFAULT MatchBlock in ARECON.CTL");
    EXPECT_EQ(panelField(grid, 16), "Warning: unknown command in ARECON.CTL (line 1)");
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("arecon: Warning: unknown command in ARECON.CTL (line 1)"), std::string::npos) << err;
    EXPECT_NE(err.find("arecon: No DEFAULT MatchBlock in ARECON.CTL"), std::string::npos) << err;
}

TEST_F(RunFixture, CompleteRunEndsWithDoneAndExitCode0) {
    const std::string tosser = dir / "imail";
    testing::writeTosser(tosser, {{"BBS_SUPPORT", "BBS support", 1, 1, 1, 0x02, "/msg/bbs", 0x01}});
    writeWholeFile(dir / "ARECON.CTL", "msgareactl " + (dir / "out.ctl") +
                                           "\nlineends crlf\n[matcharea default]\nArea @AREATAG\n[endmatch]\n");
    testing::ImailVariable imail;
    imail.set(tosser);
    EXPECT_EQ(run(), ExitCode::complete);
    EXPECT_EQ(panelField(grid, 14), "Done!");
    EXPECT_EQ(panelField(grid, 10), "BBS_SUPPORT");
    const std::string output = readWholeFile(dir / "out.ctl");
    // The leading line break proves that the template's text starts a line, with @AREATAG replaced
    // by the tag; the two at the end show CR LF and an empty line after the area.
    EXPECT_NE(output.find("\r\nArea BBS_SUPPORT\r\n\r\n"), std::string::npos) << output;
    EXPECT_EQ(grid.cursorRow(), 20);
    // The control file was looked for, so the summary names the one found.
    EXPECT_EQ(out, "1 area written to " + (dir / "out.ctl") + "; control file " + (dir / "ARECON.CTL") + "\n");
    EXPECT_EQ(err, "");
}

// A run that converts no area ends as any other: "Done!", the bar full,
// and no area shown, not the last one the reading pass left out.
TEST_F(RunFixture, NoAreaConvertedEndsWithAFullBarAndNoAreaShown) {
    const std::string tosser = dir / "imail";
    testing::writeTosser(tosser, {{"BBS_SUPPORT", "BBS support", 1, 1, 1, 0x02, "/msg/bbs", 0x01},
                                  {"EXCLUDED_LAST", "Left out", 3, 1, 1, 0x02, "/msg/out", 0x01}});
    writeWholeFile(dir / "ARECON.CTL",
                   "msgareactl " + (dir / "out.ctl") +
                       "\nlineends crlf\nexcludearea *\n[matcharea default]\nArea @AREATAG\n[endmatch]\n");
    testing::ImailVariable imail;
    imail.set(tosser);
    EXPECT_EQ(run(), ExitCode::complete) << err;
    EXPECT_EQ(panelField(grid, 14), "Done!");
    // The bar is 50 cells wide from column 18, and 0xB2 is a filled cell.
    EXPECT_EQ(grid.rowBytes(8).substr(18, 50), std::string(50, '\xB2'));
    for (const int row : {10, 11, 12})
        EXPECT_EQ(panelField(grid, row), "") << row;
    EXPECT_EQ(panelField(grid, 15), "Warning: no area converted");
}

}  // namespace
}  // namespace arecon
