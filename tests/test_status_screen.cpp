// The status panel drawn on the cell grid, compared row by row.
#include "convert/program_notice.h"
#include "screen/console/cell_grid.h"
#include "screen/status_screen.h"
#include "tosser/area_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arecon {
namespace {

// Checks a text panel by drawing it into a grid of cells and comparing whole rows of characters
// and attributes with rows built here. Expected rows are layered, first blanks, then the frame,
// then the texts inside it. The fixture dirties the grid and runs setupPanel; later calls get only
// the screen object yet change that same grid, so setup has to come first. The progress bar is
// read back as 50 letters and held against computed lengths. A recording subclass of the grid
// checks the order of the console calls.
const std::string frameTop = "\xC9" + std::string(69, '\xCD') + "\xBB";
// Each frame row is 71 cells wide, two border cells around 69. Drawn from column 4 it ends at
// column 74, with the frame's last blank at 73.
const std::string frameMiddle = "\xBA" + std::string(69, ' ') + "\xBA";
const std::string frameBottom = "\xC8" + std::string(69, '\xCD') + "\xBC";
const std::string emptyBar(50, '\xB1');

// A row of `width` blanks with the given texts laid over it.
struct Piece {
    int column;
    std::string text;
};
// Pieces are laid in the order given and a later one covers an earlier one, so the frame has to
// come before its texts. The row keeps its width only while each piece ends inside it: one that
// runs past the end lengthens the row, and a column beyond `width` throws.
std::string rowOf(int width, const std::vector<Piece>& pieces) {
    std::string row(static_cast<std::size_t>(width), ' ');
    for (const Piece& piece : pieces)
        row.replace(static_cast<std::size_t>(piece.column), piece.text.size(), piece.text);
    return row;
}

// The attributes of a row as one hex digit per cell ("7" for 0x07, "F" for 0x0F).
std::string attributes(const CellGrid& grid, int row) {
    std::string text;
    for (int column = 0; column < grid.size().columns; ++column) {
        const int attribute = grid.cell(row, column).attribute;
        // The fixture fills the grid with 0x4E, which has no single digit, so a cell the panel
        // failed to repaint shows up as '?'.
        text.push_back(attribute < 16 ? "0123456789ABCDEF"[attribute] : '?');
    }
    return text;
}

// Owns the tag that the shown area only views; the type is named as the
// tosser's type byte names it.
struct TestArea {
    std::string tag;
    std::uint8_t group = 0;
    std::string_view type;
    // The result points into this object's tag, so it may be used only while the object lives. A
    // temporary from areaOf lasts to the end of the full expression, long enough for an updateArea
    // call.
    operator PanelArea() const { return {tag, type, group}; }
};

TestArea areaOf(std::string tag, std::uint8_t group, std::uint8_t typeByte) {
    TestArea area;
    area.tag = std::move(tag);
    area.group = group;
    area.type = storageTypeName(typeByte);
    return area;
}

struct PanelFixture : ::testing::Test {
    CellGrid grid{ScreenSize{80, 25}};
    StatusScreen screen;
    void SetUp() override {
        // Leave traces everywhere, so the panel must clear them.
        grid.setAttribute(0x4E);
        grid.writeText(std::string(80 * 25, '#'), 0, 0);
        setupPanel(screen, grid, programTitle, programCopyright);
    }
    std::string row(int r) const { return grid.rowBytes(r); }
    // The bar's 50 cells: 'o' empty in attribute 7, 'X' block in attribute 15.
    std::string bar() const {
        std::string cells;
        for (int column = 18; column < 68; ++column) {
            const Cell& cell = grid.cell(8, column);
            // Character and attribute must both match. A block in the empty cells' attribute
            // becomes '?', which no expected bar contains.
            cells.push_back(cell == Cell{0xB1, 7} ? 'o' : cell == Cell{0xB2, 15} ? 'X' : '?');
        }
        return cells;
    }
};

TEST_F(PanelFixture, SetupDrawsTheWholePanelOn80Columns) {
    const int width = 80;
    // Column 15 for the title is (80 - 50) / 2 and is right for this length alone, so the test
    // stops here if the length changes.
    ASSERT_EQ(programTitle.size(), 50u);
    const int copyrightColumn = (80 - static_cast<int>(programCopyright.size())) / 2;
    const std::vector<std::string> expected = {
        rowOf(width, {}),
        rowOf(width, {}),
        rowOf(width, {{4, frameTop}}),
        rowOf(width, {{4, frameMiddle}}),
        rowOf(width, {{4, frameMiddle}, {15, std::string(programTitle)}}),
        rowOf(width, {{4, frameMiddle}, {copyrightColumn, std::string(programCopyright)}}),
        rowOf(width, {{4, frameMiddle}}),
        rowOf(width, {{4, frameMiddle}}),
        rowOf(width, {{4, frameMiddle}, {8, "Progress: " + emptyBar}}),
        rowOf(width, {{4, frameMiddle}}),
        rowOf(width, {{4, frameMiddle}, {8, "Areatag :"}}),
        rowOf(width, {{4, frameMiddle}, {8, "Type    :"}}),
        rowOf(width, {{4, frameMiddle}, {8, "Group   :"}}),
        rowOf(width, {{4, frameMiddle}}),
        rowOf(width, {{4, frameMiddle}, {8, "Action  :"}}),
        rowOf(width, {{4, frameMiddle}, {8, "Message :"}}),
        rowOf(width, {{4, frameMiddle}}),
        rowOf(width, {{4, frameMiddle}}),
        rowOf(width, {{4, frameBottom}}),
    };
    // The list covers rows 0 to 18; the rows below must be blank, which shows that the '#' fill is
    // gone outside the frame too.
    for (int r = 0; r < 25; ++r)
        EXPECT_EQ(row(r), r < static_cast<int>(expected.size()) ? expected[r] : rowOf(width, {})) << "row " << r;

    // Checks the stored number, not just the byte: a character kept as a signed 8-bit value would
    // be -55 here, not 0xC9 (201).
    EXPECT_EQ(grid.cell(2, 4).character, 0xC9);
    EXPECT_EQ(grid.cell(2, 74).character, 0xBB);
    EXPECT_EQ(grid.cell(18, 4).character, 0xC8);
    EXPECT_EQ(grid.cell(18, 74).character, 0xBC);
}

TEST_F(PanelFixture, SetupUsesTheFiveAttributes) {
    const std::string plain(80, '7');
    const std::string frame = std::string(4, '7') + std::string(71, '3') + std::string(5, '7');
    EXPECT_EQ(attributes(grid, 0), plain);
    EXPECT_EQ(attributes(grid, 2), frame);
    EXPECT_EQ(attributes(grid, 3), frame);
    EXPECT_EQ(attributes(grid, 18), frame);
    EXPECT_EQ(attributes(grid, 24), plain);
    EXPECT_EQ(attributes(grid, 4), rowOf(80, {{0, plain}, {4, std::string(71, '3')}, {15, std::string(50, 'B')}}));
    const int copyrightColumn = (80 - static_cast<int>(programCopyright.size())) / 2;
    EXPECT_EQ(attributes(grid, 5), rowOf(80, {{0, plain},
                                              {4, std::string(71, '3')},
                                              {copyrightColumn, std::string(programCopyright.size(), '2')}}));
    EXPECT_EQ(attributes(grid, 8), rowOf(80, {{0, plain}, {4, std::string(71, '3')}, {8, std::string(60, '7')}}));
    EXPECT_EQ(attributes(grid, 12), rowOf(80, {{0, plain}, {4, std::string(71, '3')}, {8, std::string(9, '7')}}));
    EXPECT_EQ(grid.currentAttribute(), 7);
    EXPECT_FALSE(grid.cursorVisible());
}

// The 71 cells are centred with the half cell dropped: (132 - 71) / 2 = 30, and at 72 columns 1 /
// 2 = 0. Labels start 4 and values 14 cells from that edge. Only screenColumns is set, so the
// three functions must work without setupPanel.
TEST(PanelGeometry, FollowsTheScreenWidth) {
    struct Case {
        std::uint16_t columns;
        int left, labels, values;
    };
    for (const Case c : {Case{80, 4, 8, 18}, Case{132, 30, 34, 44}, Case{71, 0, 4, 14}, Case{72, 0, 4, 14}}) {
        StatusScreen screen;
        screen.screenColumns = c.columns;
        EXPECT_EQ(panelLeft(screen), c.left) << c.columns;
        EXPECT_EQ(labelColumn(screen), c.labels) << c.columns;
        EXPECT_EQ(valueColumn(screen), c.values) << c.columns;
    }
}

// Everything stands 30 - 4 = 26 columns further right than on 80 columns: the title at 41 instead
// of 15, the values at 44 instead of 18. Area 0 of a pass of 1 is also its last, so one updateArea
// fills the bar.
TEST(PanelOn132Columns, FrameTitleLabelsAndValuesMoveWithTheWidth) {
    CellGrid grid({132, 43});
    StatusScreen screen;
    setupPanel(screen, grid, programTitle, programCopyright);
    showAction(screen, "Reading IMAIL.AR");
    updateArea(screen, 1, 0, areaOf("AREA", 3, 0x02));
    EXPECT_EQ(grid.rowBytes(2), rowOf(132, {{30, frameTop}}));
    EXPECT_EQ(grid.rowBytes(18), rowOf(132, {{30, frameBottom}}));
    EXPECT_EQ(grid.rowBytes(4), rowOf(132, {{30, frameMiddle}, {41, std::string(programTitle)}}));
    EXPECT_EQ(grid.rowBytes(8), rowOf(132, {{30, frameMiddle}, {34, "Progress: " + std::string(50, '\xB2')}}));
    EXPECT_EQ(grid.rowBytes(10), rowOf(132, {{30, frameMiddle}, {34, "Areatag : AREA"}}));
    EXPECT_EQ(grid.rowBytes(11), rowOf(132, {{30, frameMiddle}, {34, "Type    : Squish"}}));
    EXPECT_EQ(grid.rowBytes(12), rowOf(132, {{30, frameMiddle}, {34, "Group   : 003"}}));
    EXPECT_EQ(grid.rowBytes(14), rowOf(132, {{30, frameMiddle}, {34, "Action  : Reading IMAIL.AR"}}));
    EXPECT_EQ(grid.rowBytes(42), std::string(132, ' '));
    EXPECT_EQ(grid.cell(14, 44).attribute, 15);
    EXPECT_EQ(grid.cell(14, 98).attribute, 15);  // the field's last cell
    EXPECT_EQ(grid.cell(14, 99).attribute, 3);
}

// The second text has 17 characters, so without padding 38 cells of 'x' would stay behind. An
// empty text must still write the full field, which the attributes show where the characters
// can't.
TEST_F(PanelFixture, ShowActionPadsToTheFieldAndClearsTheOldText) {
    showAction(screen, std::string(55, 'x'));
    showAction(screen, "Reading config...");
    EXPECT_EQ(row(14), rowOf(80, {{4, frameMiddle}, {8, "Action  : Reading config..."}}));
    EXPECT_EQ(screen.actionText, "Reading config..." + std::string(38, ' '));
    showAction(screen, "");
    EXPECT_EQ(row(14), rowOf(80, {{4, frameMiddle}, {8, "Action  :"}}));
    // 55 cells from column 18, one blank of the frame's, the border.
    EXPECT_EQ(attributes(grid, 14).substr(18, 57), std::string(55, 'F') + "33");
}

// A text longer than its field is cut at the field's end, one blank before
// the border, for every field: nothing runs over the frame or wraps.
TEST_F(PanelFixture, LongTextsAreCutAtTheFieldAndTheFrameStays) {
    const std::string sixty = std::string(55, 'b') + "WXYZ!";
    showAction(screen, sixty);
    showMessageLine(screen, std::string(62, 'm') + "NEXT");
    // Uncut, 300 characters from column 18 would run on into the bottom border in row 18, so rows
    // 17 and 18 are compared below. This call also pushes the message before it to row 16, where
    // the cut must hold as well.
    showMessageLine(screen, std::string(300, 'c'));
    updateArea(screen, 5, 0, areaOf(std::string(70, 'T'), 1, 0x02));
    EXPECT_EQ(screen.actionText, sixty.substr(0, 55));
    EXPECT_EQ(screen.messageText, std::string(55, 'c'));
    EXPECT_EQ(row(14), rowOf(80, {{4, frameMiddle}, {8, "Action  : " + sixty.substr(0, 55)}}));
    EXPECT_EQ(row(15), rowOf(80, {{4, frameMiddle}, {8, "Message : " + std::string(55, 'c')}}));
    EXPECT_EQ(row(16), rowOf(80, {{4, frameMiddle}, {18, std::string(55, 'm')}}));
    EXPECT_EQ(row(10), rowOf(80, {{4, frameMiddle}, {8, "Areatag : " + std::string(55, 'T')}}));
    EXPECT_EQ(row(17), rowOf(80, {{4, frameMiddle}}));
    EXPECT_EQ(row(18), rowOf(80, {{4, frameBottom}}));
    // The row texts can't show a field padded one cell too far, as the extra cell is a blank
    // either way; the attribute of column 73 does.
    for (int r = 10; r <= 16; ++r)
        EXPECT_EQ(attributes(grid, r).substr(73, 2), "33") << r;
}

// Row 15 holds the newest message and row 16 the one before it; a third message drops the first.
// Row 16 keeps the frame's attribute until there is an earlier message, so the first call must not
// paint an empty field there.
TEST_F(PanelFixture, MessagesMoveDownOneRow) {
    showMessageLine(screen, "first");
    EXPECT_EQ(row(15), rowOf(80, {{4, frameMiddle}, {8, "Message : first"}}));
    EXPECT_EQ(row(16), rowOf(80, {{4, frameMiddle}}));
    EXPECT_EQ(attributes(grid, 16).substr(18, 50), std::string(50, '3'));

    showMessageLine(screen, "second");
    EXPECT_EQ(row(15), rowOf(80, {{4, frameMiddle}, {8, "Message : second"}}));
    EXPECT_EQ(row(16), rowOf(80, {{4, frameMiddle}, {18, "first"}}));
    EXPECT_EQ(attributes(grid, 16).substr(18, 50), std::string(50, 'F'));
    EXPECT_EQ(screen.previousMessageText, "first" + std::string(50, ' '));

    showMessageLine(screen, "third");
    EXPECT_EQ(row(16), rowOf(80, {{4, frameMiddle}, {18, "second"}}));
}

TEST_F(PanelFixture, UpdateAreaShowsTagTypeAndGroup) {
    updateArea(screen, 5, 0, areaOf(std::string(50, 'T'), 255, 0x0F));
    EXPECT_EQ(row(10), rowOf(80, {{4, frameMiddle}, {8, "Areatag : " + std::string(50, 'T')}}));
    EXPECT_EQ(row(11), rowOf(80, {{4, frameMiddle}, {8, "Type    : Passthrough"}}));
    EXPECT_EQ(row(12), rowOf(80, {{4, frameMiddle}, {8, "Group   : 255"}}));
    // The tag's blank reaches one cell past the 50, the type name's field is 11.
    EXPECT_EQ(attributes(grid, 10).substr(18, 52), std::string(51, 'F') + "3");
    EXPECT_EQ(attributes(grid, 11).substr(18, 12), std::string(11, 'F') + "3");
    EXPECT_EQ(attributes(grid, 12).substr(18, 4), "FFF3");

    // A shorter tag and type name replace the longer ones completely.
    updateArea(screen, 5, 1, areaOf("NET", 7, 0x21));
    EXPECT_EQ(row(10), rowOf(80, {{4, frameMiddle}, {8, "Areatag : NET"}}));
    EXPECT_EQ(row(11), rowOf(80, {{4, frameMiddle}, {8, "Type    : SDM"}}));
    EXPECT_EQ(row(12), rowOf(80, {{4, frameMiddle}, {8, "Group   : 007"}}));
    EXPECT_EQ(attributes(grid, 11).substr(18, 12), std::string(11, 'F') + "3");
}

// 0xF2 & 0x0F = 2, so the byte gives the same name as 0x02. Names are compared with their padding
// to 11 cells, the length of Passthrough; the last case follows that name and must wipe it out.
TEST_F(PanelFixture, StorageTypeNamesComeFromTheLowFourBits) {
    const std::vector<std::pair<std::uint8_t, std::string>> cases = {
        {0x01, "SDM"}, {0x02, "Squish"}, {0x03, "Hudson"}, {0x04, "JAM"}, {0x0F, "Passthrough"}, {0xF2, "Squish"}};
    for (const auto& [typeByte, name] : cases) {
        updateArea(screen, 1, 0, areaOf("A", 0, typeByte));
        EXPECT_EQ(row(11).substr(18, 11), name + std::string(11 - name.size(), ' ')) << int{typeByte};
    }
}

struct ProgressCase {
    const char* name;
    std::int32_t total;
    std::vector<std::int32_t> done;
    std::string bar;  // 'X' block, 'o' empty
};

// PanelFixture is already a Test, so the parameter comes from WithParamInterface; TestWithParam
// would add a second Test base.
class ProgressTest : public PanelFixture, public ::testing::WithParamInterface<ProgressCase> {};

// The bar with its first `cells` cells filled.
std::string barFilledTo(int cells) {
    // Removing and inserting the same count keeps the string at 50 letters. `cells` must lie in 0
    // to 50, as a larger count would lengthen it.
    std::string bar(50, 'o');
    bar.replace(0, static_cast<std::size_t>(cells), static_cast<std::size_t>(cells), 'X');
    return bar;
}

std::vector<std::int32_t> range(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> values;
    for (std::int32_t v = from; v < to; ++v)
        values.push_back(v);
    return values;
}

// Only the bar after the last call is compared. Before a pass's last area the expected length is
// done * 50 / total, rounded down, plus one: area 4 of 10 gives 20 + 1 = 21, area 150 of 200 gives
// 37 + 1 = 38. The huge totals need a product wider than 32 bits, as 2147483645 * 50 is over 107
// billion.
TEST_P(ProgressTest, FillsEveryCellUpToTheComputedOne) {
    const ProgressCase& c = GetParam();
    const TestArea area = areaOf("A", 1, 0x02);
    for (std::int32_t done : c.done)
        updateArea(screen, c.total, done, area);
    EXPECT_EQ(bar(), c.bar);
    EXPECT_EQ(row(8).substr(8, 10), "Progress: ");
}

// The bar used to get one block per call at the computed cell, which left
// holes below 50 areas and ended short of full; it now fills the stretch
// up to that cell, and the whole bar from the pass's last area on.
INSTANTIATE_TEST_SUITE_P(
    Passes, ProgressTest,
    ::testing::Values(ProgressCase{"OneAreaFillsTheBar", 1, {0}, barFilledTo(50)},
                      ProgressCase{"TenAreasEndFull", 10, range(0, 10), barFilledTo(50)},
                      ProgressCase{"HalfOfTenAreas", 10, range(0, 5), barFilledTo(21)},
                      ProgressCase{"FirstOfTwoHundredFillsOneCell", 200, {0}, barFilledTo(1)},
                      ProgressCase{"ASkippedStretchIsFilledToo", 200, {150}, barFilledTo(38)},
                      ProgressCase{"LastOfTwoHundredFillsTheBar", 200, {199}, barFilledTo(50)},
                      ProgressCase{"DoneEqualToTotalFillsTheBar", 7, {7}, barFilledTo(50)},
                      ProgressCase{"ThreeAreas", 3, range(0, 2), barFilledTo(17)},
                      ProgressCase{"HugeCountsDoNotOverflow", 2147483647, {2147483645}, barFilledTo(50)},
                      ProgressCase{"HugeCountsHalfWay", 2147483647, {1073741823}, barFilledTo(25)},
                      ProgressCase{"NegativeCountDrawsNothing", 10, {-3}, barFilledTo(0)}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

// A pass of each size, area by area: after every area the bar is one
// stretch from its start, never shorter than before, and at the named
// moments exactly as long as listed; it ends full.
TEST_F(PanelFixture, BarStatesOverPassSizes) {
    struct Case {
        std::int32_t total;
        // Bar lengths after area 0, after area (total - 1) / 2 and at the end. For totals 1 and 2
        // the first two are the same moment. For 49 areas the middle one is area 24: 24 * 50 / 49
        // = 24, plus one is 25.
        int afterFirst, afterHalf, afterLast;
    };
    for (const Case c : {Case{1, 50, 50, 50}, Case{2, 1, 1, 50}, Case{49, 1, 25, 50}, Case{50, 1, 25, 50},
                         Case{51, 1, 25, 50}, Case{1000, 1, 25, 50}}) {
        // The pass before left the bar full, while this one may have to begin with a single block.
        resetProgress(screen);
        const TestArea area = areaOf("A", 1, 0x02);
        int longest = 0;
        for (std::int32_t done = 0; done < c.total; ++done) {
            updateArea(screen, c.total, done, area);
            const std::string now = bar();
            // The index of the first cell that is not a block equals the number of blocks before
            // it; a full bar has no such cell and gives npos.
            const std::size_t blocks = now.find_first_not_of('X');
            const int length = blocks == std::string::npos ? 50 : static_cast<int>(blocks);
            // Comparing the whole bar also catches blocks beyond a hole and cells that bar() gives
            // as '?'. ASSERT ends the test at the first bad area, where EXPECT could report up to
            // 1000 of them.
            ASSERT_EQ(now, barFilledTo(length)) << c.total << " areas, area " << done;
            ASSERT_GE(length, longest) << c.total << " areas, area " << done;
            longest = length;
            if (done == 0) {
                EXPECT_EQ(length, c.afterFirst) << c.total << " areas";
            }
            if (done == (c.total - 1) / 2) {
                EXPECT_EQ(length, c.afterHalf) << c.total << " areas";
            }
        }
        EXPECT_EQ(bar(), barFilledTo(c.afterLast)) << c.total << " areas";
    }
}

// Area 1 of 2 would come to 25 + 1 = 26, but it is the last, so the bar is full. Area 98 of 100
// reaches 49 + 1 = 50 one area early. Done equal to total must stay at 50, not 51, and a total of
// 0 counts as finished without a division by it.
TEST(BarFilled, FullFromTheLastAreaOnAndEmptyForNegativeCounts) {
    struct Case {
        std::int64_t total, done;
        int filled;
    };
    for (const Case c : {Case{1, 0, 50}, Case{2, 0, 1}, Case{2, 1, 50}, Case{100, 98, 50}, Case{100, 99, 50},
                         Case{100, 100, 50}, Case{101, 99, 50}, Case{101, 100, 50}, Case{0, 0, 50}, Case{10, -1, 0}})
        EXPECT_EQ(barFilled(c.total, c.done), c.filled) << c.done << " of " << c.total;
}

TEST_F(PanelFixture, ResetProgressEmptiesTheBarForTheNextPass) {
    const TestArea area = areaOf("A", 1, 0x02);
    for (std::int32_t done = 0; done < 10; ++done)
        updateArea(screen, 10, done, area);
    resetProgress(screen);
    EXPECT_EQ(bar(), std::string(50, 'o'));
    EXPECT_EQ(row(8), rowOf(80, {{4, frameMiddle}, {8, "Progress: " + emptyBar}}));
    // This pass starts at area 1 with no area 0 before it: 50 / 4 = 12, plus one is 13. All 13
    // cells must be filled from the bar's start, so no length from the first pass may carry over.
    updateArea(screen, 4, 1, area);
    EXPECT_EQ(bar(), barFilledTo(13));
}

TEST_F(PanelFixture, RestoreCursorShowsItBelowThePanelAndKeepsThePanel) {
    showAction(screen, "Done!");
    showMessageLine(screen, "last words");
    std::vector<std::string> before;
    for (int r = 0; r < 25; ++r)
        before.push_back(row(r));
    restoreCursor(screen);
    EXPECT_TRUE(grid.cursorVisible());
    // The bottom border is in row 18, so one blank row stays between the panel and whatever is
    // printed next.
    EXPECT_EQ(grid.cursorRow(), 20);
    EXPECT_EQ(grid.cursorColumn(), 0);
    for (int r = 0; r < 25; ++r)
        EXPECT_EQ(row(r), before[static_cast<std::size_t>(r)]) << "row " << r;
}

// Records the console calls the panel makes, in order.
class RecordingConsole : public CellGrid {
public:
    RecordingConsole() : CellGrid({80, 25}) {}
    std::vector<std::string> calls;
    // Logs the call and passes it on, so the grid keeps working as in the other tests;
    // restoreDisplay alone is only logged.
    ScreenSize startDrawing() override {
        calls.push_back("startDrawing");
        return CellGrid::startDrawing();
    }
    void setCursorVisible(bool visible) override {
        calls.push_back(visible ? "show" : "hide");
        CellGrid::setCursorVisible(visible);
    }
    // Columns come first here, while setCursorPosition takes the row first. Right and bottom lie
    // one past the last cell: 80 and 25 stand for columns up to 79 and rows up to 24.
    void clearRegion(int left, int top, int right, int bottom) override {
        calls.push_back("clear " + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) +
                        "," + std::to_string(bottom));
        CellGrid::clearRegion(left, top, right, bottom);
    }
    void setCursorPosition(int row, int column) override {
        calls.push_back("cursor " + std::to_string(row) + "," + std::to_string(column));
        CellGrid::setCursorPosition(row, column);
    }
    void restoreDisplay() override { calls.push_back("restore"); }
};

// Whole lists are compared, so an extra call fails as much as a wrong order: setup hides the
// cursor before it clears and never positions it. On the way out the display is restored last,
// after the cursor is shown and placed.
TEST(PanelConsoleCalls, SetupAndRestoreCallTheConsoleInOrder) {
    RecordingConsole console;
    StatusScreen screen;
    setupPanel(screen, console, programTitle, programCopyright);
    EXPECT_EQ(console.calls, (std::vector<std::string>{"startDrawing", "hide", "clear 0,0,80,25"}));
    console.calls.clear();
    restoreCursor(screen);
    EXPECT_EQ(console.calls, (std::vector<std::string>{"show", "cursor 20,0", "restore"}));
}

}  // namespace
}  // namespace arecon
