#include "ports/os2/vio_console.h"
#include "screen/console/cell_grid.h"
#include "support/panel_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace arecon {
namespace {

// The arguments are kept as ints in the order of the call, without the handle, which has its own
// field. For a call that fills a record for its caller, only the name and handle are logged.
struct VioCall {
    std::string name;
    VioHandle handle = 0;
    std::vector<int> arguments;
    std::string text;  // the characters of a string write
};

// The video subsystem as the back-end sees it: a screen of cells, a cursor
// record and a position, and a log of every call. It wraps and clips like
// the system does.
class VioStandIn : public VioServices {
public:
    VioStandIn(std::uint16_t columns, std::uint16_t rows, VioCursorRecord cursor = {11, 12, 1, 0})
        : columns(columns), rows(rows), cursor(cursor), cells(static_cast<std::size_t>(columns) * rows) {}

    // As in the other calls here, 0 stands for success and 1 for a refused position or rectangle.
    std::uint16_t VioGetMode(VioModeRecord& mode, VioHandle handle) override {
        calls.push_back({"VioGetMode", handle, {}, {}});
        mode.columns = columns;
        mode.rows = rows;
        return 0;
    }
    std::uint16_t VioGetCurType(VioCursorRecord& record, VioHandle handle) override {
        calls.push_back({"VioGetCurType", handle, {}, {}});
        record = cursor;
        return 0;
    }
    std::uint16_t VioSetCurType(const VioCursorRecord& record, VioHandle handle) override {
        calls.push_back(
            {"VioSetCurType", handle, {record.startLine, record.endLine, record.width, record.attribute}, {}});
        cursor = record;
        return 0;
    }
    // Logged before the range check, so a refused call also appears in the log, while the cursor
    // stays where it was.
    std::uint16_t VioSetCurPos(std::uint16_t row, std::uint16_t column, VioHandle handle) override {
        calls.push_back({"VioSetCurPos", handle, {row, column}, {}});
        if (row >= rows || column >= columns)
            return 1;
        cursorRow = row;
        cursorColumn = column;
        return 0;
    }
    std::uint16_t VioWrtCharStrAtt(const char* text, std::uint16_t length, std::uint16_t row, std::uint16_t column,
                                   std::uint8_t attribute, VioHandle handle) override {
        calls.push_back({"VioWrtCharStrAtt", handle, {length, row, column, attribute}, std::string(text, length)});
        if (row >= rows || column >= columns)
            return 1;
        // Cells lie row after row in one vector, so text running past the last column goes on in
        // the next row by itself. The loop stops at the last cell of the screen, and the cursor is
        // not moved.
        std::size_t position = static_cast<std::size_t>(row) * columns + column;
        for (std::uint16_t i = 0; i < length && position < cells.size(); ++i)
            cells[position++] = Cell{static_cast<std::uint8_t>(text[i]), attribute};
        return 0;
    }
    std::uint16_t VioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                              std::uint16_t lines, const std::uint8_t (&cell)[2], VioHandle handle) override {
        calls.push_back({"VioScrollUp", handle, {top, left, bottom, right, lines, cell[0], cell[1]}, {}});
        // Only the far edges are pulled in: a bottom of 25 on 25 rows becomes 24. A top or left
        // beyond the screen is refused instead.
        bottom = std::min<std::uint16_t>(bottom, rows - 1);
        right = std::min<std::uint16_t>(right, columns - 1);
        if (top > bottom || left > right)
            return 1;
        const int height = bottom - top + 1;
        // Going from top to bottom makes the move safe in place, since each row is copied from one
        // below it that has not been overwritten yet.
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column) {
                // Computed as an int, so lines = 0xFFFF doesn't wrap round to a small row. With
                // lines at or above the height every cell gets the fill cell; with fewer, only the
                // rows left free at the bottom do.
                const int from = row + lines;
                at(row, column) = from <= bottom && lines < height ? at(from, column) : Cell{cell[0], cell[1]};
            }
        return 0;
    }

    // The bounds check covers the vector as a whole, so a column that is too large but still
    // inside it lands in a later row.
    Cell& at(int row, int column) { return cells.at(static_cast<std::size_t>(row) * columns + column); }
    std::vector<std::string> callNames() const {
        std::vector<std::string> names;
        for (const VioCall& call : calls)
            names.push_back(call.name);
        return names;
    }

    std::uint16_t columns;
    std::uint16_t rows;
    VioCursorRecord cursor;
    int cursorRow = 0;
    int cursorColumn = 0;
    std::vector<Cell> cells;
    std::vector<VioCall> calls;
};

using Names = std::vector<std::string>;

TEST(VioConsole, QueryModeReportsTheSystemsSizeAndResetsTheAttribute) {
    VioStandIn vio(132, 43);
    VioConsole console(vio);
    // Set before drawing starts, to show that startDrawing puts it back to 7. The log below also
    // shows that setting an attribute makes no system call.
    console.setAttribute(0x1F);
    const ScreenSize size = console.startDrawing();
    EXPECT_EQ(size.columns, 132);
    EXPECT_EQ(size.rows, 43);
    EXPECT_EQ(console.currentAttribute(), 7);
    EXPECT_EQ(vio.callNames(), Names{"VioGetMode"});
}

TEST(VioConsole, CursorShapeIsSavedAtTheFirstCallAndGivenBack) {
    VioStandIn vio(80, 25, VioCursorRecord{11, 12, 1, 0});
    VioConsole console(vio);
    console.startDrawing();

    console.setCursorVisible(false);
    EXPECT_EQ(console.savedCursorShape().startLine, 11);
    EXPECT_EQ(console.savedCursorShape().endLine, 12);
    EXPECT_EQ(vio.cursor.attribute, vioCursorHidden);
    // Hiding keeps the scan lines and changes the attribute to 0xFFFF. The width is sent as 0,
    // although the record read had 1.
    EXPECT_EQ(vio.calls.back().arguments, (std::vector<int>{11, 12, 0, 0xFFFF}));

    // Whatever the system's record says meanwhile, the shape the cursor
    // had at the first call is the one given back, and it is not read again.
    vio.cursor = VioCursorRecord{3, 4, 0, vioCursorHidden};
    console.setCursorVisible(true);
    EXPECT_EQ(vio.calls.back().arguments, (std::vector<int>{11, 12, 0, 0}));
    // One VioGetCurType for two changes of the cursor: the shape was read at the first and kept
    // for the second.
    EXPECT_EQ(vio.callNames(), (Names{"VioGetMode", "VioGetCurType", "VioSetCurType", "VioSetCurType"}));
    EXPECT_EQ(vio.cursor.startLine, 11);
    EXPECT_EQ(vio.cursor.endLine, 12);
    EXPECT_EQ(vio.cursor.attribute, vioCursorShown);
}

TEST(VioConsole, CursorWithStartLineZeroIsReadAgainAtEveryCall) {
    // A block cursor starts at scan line 0, so its shape counts as not yet
    // saved; it is read each time and still comes back as it was.
    VioStandIn vio(80, 25, VioCursorRecord{0, 13, 0, 0});
    VioConsole console(vio);
    console.setCursorVisible(false);
    console.setCursorVisible(true);
    EXPECT_EQ(vio.callNames(), (Names{"VioGetCurType", "VioSetCurType", "VioGetCurType", "VioSetCurType"}));
    EXPECT_EQ(vio.cursor.startLine, 0);
    EXPECT_EQ(vio.cursor.endLine, 13);
    EXPECT_EQ(vio.cursor.attribute, vioCursorShown);
}

TEST(VioConsole, ClearRegionIsClampedToTheScreenThenScrolledWhole) {
    struct Case {
        int left, top, right, bottom;
        std::vector<int> scroll;  // top, left, bottom, right, lines, character, attribute
    };
    // The console takes left, top, right, bottom, but the system call wants top, left, bottom,
    // right: 3, 2, 9, 4 becomes 2, 3, 4, 9. Negative edges become 0, and large ones become the
    // screen's size, 80 and 25, not the last index; the system clips that last step. 0xFFFF lines
    // blank the whole rectangle, here with spaces in attribute 0x1E.
    const Case cases[] = {
        {0, 0, 80, 25, {0, 0, 25, 80, 0xFFFF, 0x20, 0x1E}},
        {0, 0, 500, 300, {0, 0, 25, 80, 0xFFFF, 0x20, 0x1E}},
        {3, 2, 9, 4, {2, 3, 4, 9, 0xFFFF, 0x20, 0x1E}},
        {-5, -1, 9, 4, {0, 0, 4, 9, 0xFFFF, 0x20, 0x1E}},
    };
    for (const Case& c : cases) {
        VioStandIn vio(80, 25);
        VioConsole console(vio);
        console.startDrawing();
        console.setAttribute(0x1E);
        // Drops the VioGetMode of startDrawing, so that the clear is the only call in the log.
        vio.calls.clear();
        console.clearRegion(c.left, c.top, c.right, c.bottom);
        ASSERT_EQ(vio.callNames(), Names{"VioScrollUp"});
        EXPECT_EQ(vio.calls[0].arguments, c.scroll) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    }
}

TEST(VioConsole, ClearRegionBlanksEveryCellOfTheRectangleEdgesIncluded) {
    VioStandIn vio(80, 25);
    // Every cell gets a character and colour that clearing doesn't produce, so that both a missed
    // cell and one cleared too many are found.
    std::fill(vio.cells.begin(), vio.cells.end(), Cell{'x', 0x4F});
    VioConsole console(vio);
    console.startDrawing();
    console.clearRegion(3, 2, 5, 4);
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            // Both edges count: columns 3 to 5 and rows 2 to 4 make 9 cleared cells.
            const bool inside = row >= 2 && row <= 4 && column >= 3 && column <= 5;
            const Cell expected = inside ? Cell{' ', 7} : Cell{'x', 0x4F};
            EXPECT_EQ(vio.at(row, column), expected) << row << "," << column;
        }

    // The far edges lie one past the last row and column, and the whole screen must still be
    // cleared.
    console.clearRegion(0, 0, 80, 25);
    EXPECT_TRUE(std::all_of(vio.cells.begin(), vio.cells.end(), [](const Cell& c) { return c == Cell{' ', 7}; }));
}

TEST(VioConsole, WriteTextIsOneStringWriteAndLeavesTheCursor) {
    VioStandIn vio(80, 25);
    VioConsole console(vio);
    console.startDrawing();
    // Puts the cursor away from the text, so that a write which moved it would be seen.
    console.setCursorPosition(20, 0);
    console.setAttribute(0x0B);
    vio.calls.clear();

    // Starts at column 75 of 80: A to E fill 75 to 79, and F goes on at column 0 of row 4.
    console.writeText("ABCDEFGH", 3, 75);
    ASSERT_EQ(vio.callNames(), Names{"VioWrtCharStrAtt"});
    EXPECT_EQ(vio.calls[0].arguments, (std::vector<int>{8, 3, 75, 0x0B}));
    EXPECT_EQ(vio.calls[0].text, "ABCDEFGH");
    EXPECT_EQ(vio.at(3, 79), (Cell{'E', 0x0B}));
    EXPECT_EQ(vio.at(4, 0), (Cell{'F', 0x0B}));
    EXPECT_EQ(vio.cursorRow, 20);
    EXPECT_EQ(vio.cursorColumn, 0);

    const std::vector<Cell> before = vio.cells;
    // Empty text must not reach the system at all: the log still holds just the one earlier write.
    console.writeText("", 5, 5);
    EXPECT_EQ(vio.calls.size(), 1u);
    EXPECT_EQ(vio.cells, before);
}

TEST(VioConsole, SetCursorPositionAndRestoreDisplay) {
    VioStandIn vio(80, 25);
    VioConsole console(vio);
    console.startDrawing();
    vio.calls.clear();
    console.setCursorPosition(20, 0);
    // Makes no call of its own; the log holds only the cursor move.
    console.restoreDisplay();
    ASSERT_EQ(vio.callNames(), Names{"VioSetCurPos"});
    EXPECT_EQ(vio.calls[0].arguments, (std::vector<int>{20, 0}));
}

TEST(VioConsole, PanelGivesTheSameCellsAsTheGridOnHandleZero) {
    // Two sizes, so that a layout which relied on 80 columns or 25 rows would show.
    for (const ScreenSize size : {ScreenSize{80, 25}, ScreenSize{132, 43}}) {
        SCOPED_TRACE(::testing::Message() << size.columns << "x" << size.rows);
        VioStandIn vio(size.columns, size.rows);
        VioConsole console(vio);
        testing::drawPanelSession(console);
        CellGrid grid(size);
        testing::drawPanelSession(grid);

        testing::expectSameCells(grid, [&](int row, int column) { return vio.at(row, column); });
        EXPECT_EQ(vio.cursorRow, grid.cursorRow());
        EXPECT_EQ(vio.cursorColumn, grid.cursorColumn());
        EXPECT_EQ(vio.cursor.attribute, vioCursorShown);
        EXPECT_EQ(vio.cursor.startLine, 11);
        for (const VioCall& call : vio.calls)
            EXPECT_EQ(call.handle, 0) << call.name;
    }
}

}  // namespace
}  // namespace arecon
