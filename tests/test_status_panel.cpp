#include "app/status_panel.h"
#include "convert/program_notice.h"
#include "screen/console/cell_grid.h"
#include "screen/status_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace arecon {
namespace {

struct Panel {
    CellGrid grid{{80, 25}};
    StatusScreen screen;
    Panel() { setupPanel(screen, grid, programTitle, programCopyright); }
};

std::string field(const CellGrid& grid, int row) {
    std::string text = grid.rowBytes(row).substr(18, 74 - 18);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string tagOf(std::int64_t number) {
    return "AREA." + std::to_string(number);
}

// The same pass told to the panel a block at a time and drawn on a screen
// area by area: the screens end alike, showing the pass's last area, the
// bar full, whatever the block and the count.
TEST(StatusPanel, ToldABlockAtATimeEndsAsIfEveryAreaHadBeenDrawn) {
    for (const std::int64_t block : {1, 7, 470, 512}) {
        for (const std::int64_t total : {1, 7, 49, 50, 51, 1000, 12345}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", total " + std::to_string(total));
            Panel told;
            StatusPanel panel(told.screen);
            Panel direct;
            panel.startCount();
            for (std::int64_t done = 0; done < total; ++done) {
                const std::string tag = tagOf(done);
                const auto group = static_cast<std::uint8_t>(done % 256);
                updateArea(direct.screen, total, done, {tag, "Squish", group});
                if ((done + 1) % block == 0 || done + 1 == total)
                    panel.areasDone(done + 1, total, {tag, "Squish", group});
            }
            panel.action("Done!");
            showAction(direct.screen, "Done!");
            for (int row = 0; row < 25; ++row)
                ASSERT_EQ(told.grid.rowBytes(row), direct.grid.rowBytes(row)) << row;
            EXPECT_EQ(told.grid.rowBytes(8).substr(18, 50), std::string(50, '\xB2'));
            EXPECT_EQ(field(told.grid, 10), tagOf(total - 1));
        }
    }
}

// Each report is drawn when it comes: the bar as far as the pass has come,
// the last area of the block in hand.
TEST(StatusPanel, EachReportIsDrawnAtOnce) {
    Panel p;
    StatusPanel panel(p.screen);
    panel.areasDone(470, 1000, {"BLOCK.END", "JAM", 7});
    EXPECT_EQ(field(p.grid, 10), "BLOCK.END");
    EXPECT_EQ(field(p.grid, 11), "JAM");
    EXPECT_EQ(field(p.grid, 12), "007");
    // Area 469 of 1000 fills the bar to its 24th cell.
    EXPECT_EQ(p.grid.rowBytes(8).substr(18, 50), std::string(24, '\xB2') + std::string(26, '\xB1'));
    panel.startCount();
    EXPECT_EQ(p.grid.rowBytes(8).substr(18, 50), std::string(50, '\xB1'));
}

// A message longer than the message field (the system's words for an
// error can be): the panel shows its start, marked as cut, and every cell
// outside the fields is as the frame drew it.
TEST(StatusPanel, AWarningLongerThanTheFieldLeavesTheFrameIntactCellByCell) {
    Panel before;
    Panel p;
    StatusPanel panel(p.screen);
    panel.areasDone(3, 3, {std::string(80, 'T'), "Squish", 1});
    panel.action(std::string(90, 'A'));
    const std::string warning = "Warning: " + std::string(70, 'w');
    panel.message(warning, "detail that has no room");
    const std::string failure = "Could not open ARECON.CTL: Resource temporarily unavailable";
    panel.message(failure, {});
    EXPECT_EQ(field(p.grid, 15), failure.substr(0, 52) + "...");
    EXPECT_EQ(field(p.grid, 16), warning.substr(0, 52) + "...");
    // The fields' rows, from column 18 to one blank before the border.
    const auto inField = [](int row, int column) {
        return (row == 8 || row == 10 || row == 11 || row == 12 || row >= 14) && row <= 16 && column >= 18 &&
               column < 73;
    };
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            if (inField(row, column))
                continue;
            ASSERT_EQ(p.grid.cell(row, column), before.grid.cell(row, column)) << "row " << row << " column " << column;
        }
}

// At its end the panel shows the bar full: after a last pass with areas,
// its last area; after one with none (every area excluded, an empty area
// file), no area at all, not the one the pass before had in hand.
TEST(StatusPanel, FinishedTheBarIsFullAndTheAreaFieldsShowTheLastPassAlone) {
    struct Case {
        const char* name;
        std::int64_t firstPass;  // areas the reading pass reports
        std::int64_t lastPass;   // and the writing pass
        std::string tag;         // shown at the end
        std::string type;
        std::string group;
    };
    const Case cases[] = {
        {"AreasWritten", 7, 3, "WRITE.2", "JAM", "002"},
        {"NoAreaWritten", 7, 0, "", "", ""},
        {"NoAreaAtAll", 0, 0, "", "", ""},
    };
    const std::string fullBar(50, '\xB2');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        StatusPanel panel(p.screen);
        panel.startCount();
        for (std::int64_t done = 1; done <= c.firstPass; ++done)
            panel.areasDone(done, c.firstPass, {"READ", "Squish", 9});
        panel.startCount();
        for (std::int64_t done = 1; done <= c.lastPass; ++done)
            panel.areasDone(done, c.lastPass, {"WRITE." + std::to_string(done - 1), "JAM", 2});
        panel.action("Done!");
        panel.finish();
        EXPECT_EQ(p.grid.rowBytes(8).substr(18, 50), fullBar);
        EXPECT_EQ(field(p.grid, 10), c.tag);
        EXPECT_EQ(field(p.grid, 11), c.type);
        EXPECT_EQ(field(p.grid, 12), c.group);
        EXPECT_EQ(field(p.grid, 14), "Done!");
    }
}

TEST(StatusPanel, MessagesShowTheirTextAndNotTheirDetail) {
    Panel p;
    StatusPanel panel(p.screen);
    panel.message("Error: could not read IMAIL.AR (record 2)", "/imail/IMAIL.AR: the file shrank");
    EXPECT_EQ(field(p.grid, 15), "Error: could not read IMAIL.AR (record 2)");
    panel.message("Warning: second", {});
    EXPECT_EQ(field(p.grid, 15), "Warning: second");
    EXPECT_EQ(field(p.grid, 16), "Error: could not read IMAIL.AR (record 2)");
}

}  // namespace
}  // namespace arecon
