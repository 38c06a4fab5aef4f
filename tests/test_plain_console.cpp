// The console of runs without a terminal: silent while drawing, then the
// final panel once, as plain text.
#include "arecon/program_title.h"
#include "screen/console/plain_console.h"

#include "screen/status_screen.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace arecon {
namespace {

// Keeps each call of the output function as its own piece, so tests can count the writes as well
// as read the text.
struct Written {
    std::vector<std::string> pieces;
};

// The output function holds a reference to written, which must therefore outlive the console. Each
// test declares it first, so it is destroyed last.
PlainOptions optionsFor(Written& written, bool utf8) {
    PlainOptions options;
    options.utf8 = utf8;
    options.output = [&written](std::string_view text) { written.pieces.emplace_back(text); };
    return options;
}

// getline drops the newline and yields no extra line after a final one, so the count equals the
// number of finished rows.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(PlainConsoleTest, DrawsNothingUntilTheEndThenThePanelOnce) {
    Written written;
    PlainConsole console(optionsFor(written, true));
    StatusScreen screen;
    setupPanel(screen, console, programTitle, programCopyright);
    showAction(screen, "Reading config...");
    showMessageLine(screen, "Could not open ARECON.CTL: No such file or directory");
    EXPECT_TRUE(written.pieces.empty());
    restoreCursor(screen);
    ASSERT_EQ(written.pieces.size(), 1u);
    // A second restore must not print the panel again.
    console.restoreDisplay();
    EXPECT_EQ(written.pieces.size(), 1u);

    const std::string& text = written.pieces.front();
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(lines.size(), 19u);  // rows 0 to 18; the empty rows below are left out
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "");
    // The bar is built in a loop because "═" takes three bytes in UTF-8, and the string
    // constructor can only repeat a single char.
    EXPECT_EQ(lines[2], "    ╔" + [] {
        std::string bar;
        for (int i = 0; i < 69; ++i) bar += "═";
        return bar;
    }() + "╗");
    EXPECT_EQ(lines[4], "    ║          " + std::string(programTitle) + "         ║");
    EXPECT_EQ(lines[14], "    ║   Action  : Reading config...                                       ║");
    EXPECT_EQ(lines[15], "    ║   Message : Could not open ARECON.CTL: No such file or directory    ║");
    EXPECT_EQ(lines[16], "    ║                                                                     ║");
    EXPECT_EQ(text.back(), '\n');
}

TEST(PlainConsoleTest, RowsLoseTheirTrailingBlanksAndNonUtf8GetsAscii) {
    Written written;
    PlainConsole console(optionsFor(written, false), {12, 4});
    // The row comes before the column: row 0 stays empty and gives the leading newline, then two
    // blanks precede "+-+". The blanks after it are cut.
    console.writeText("\xC9\xCD\xBB  ", 1, 2);
    console.writeText("\x1b\x07\xB1\xB2", 2, 0);
    console.restoreDisplay();
    ASSERT_EQ(written.pieces.size(), 1u);
    EXPECT_EQ(written.pieces.front(), "\n  +-+\n<*.#\n");
}

TEST(PlainConsoleTest, ControlBytesBecomeGlyphsInUtf8) {
    Written written;
    PlainConsole console(optionsFor(written, true), {12, 2});
    // The escape byte turns into an arrow, so "[2J" stays visible text instead of clearing a
    // terminal. The line feed also fills a cell as a glyph; the newline expected below is the
    // row's own end.
    console.writeText("a\x1b[2J\x01\x7f\x0a", 0, 0);
    console.restoreDisplay();
    ASSERT_EQ(written.pieces.size(), 1u);
    EXPECT_EQ(written.pieces.front(), "a←[2J☺⌂◙\n");
}

TEST(PlainConsoleTest, AnEmptyScreenWritesNothing) {
    Written written;
    PlainConsole console(optionsFor(written, true));
    console.clearRegion(0, 0, 80, 25);
    console.restoreDisplay();
    // Not even a lone newline or an empty piece may be written.
    EXPECT_TRUE(written.pieces.empty());
}

}  // namespace
}  // namespace arecon
