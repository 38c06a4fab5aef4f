// The console contract on the in-memory grid: clipping, wrapping, dropping
// past the last row, and a cursor that writing never moves.
#include "screen/console/cell_grid.h"

#include <gtest/gtest.h>

#include <string>

namespace arecon {
namespace {

// The grid's rows as one string per row, '.' for a cell never written.
std::string rows(const CellGrid& grid) {
    std::string text;
    for (int row = 0; row < grid.size().rows; ++row) {
        for (int column = 0; column < grid.size().columns; ++column) {
            const Cell& cell = grid.cell(row, column);
            // A cell counts as written only if it carries 0x55, so a test using this helper must
            // write with that attribute. Blanks written with it show as spaces and not as dots.
            text.push_back(cell.attribute == 0x55 ? static_cast<char>(cell.character) : '.');
        }
        // Each row is closed by a bar, the last one included, so a 6 x 3 grid gives 21 characters.
        text.push_back('|');
    }
    return text;
}

// A 6 x 3 grid whose cells carry an attribute the tests never write with,
// so every written cell can be told from an untouched one.
CellGrid markedGrid() {
    CellGrid grid({6, 3});
    // This affects later writes only. The cells already in the grid keep attribute 7, which is why
    // rows() shows them as dots.
    grid.setAttribute(0x55);
    return grid;
}

TEST(CellGridTest, StartsBlankInAttributeSevenWithTheGivenSize) {
    CellGrid grid({132, 43});
    EXPECT_EQ(grid.size().columns, 132);
    EXPECT_EQ(grid.size().rows, 43);
    // The last row and last column together show that both dimensions were taken over, and in the
    // right order.
    EXPECT_EQ(grid.cell(42, 131), (Cell{' ', 7}));
    EXPECT_EQ(grid.rowBytes(0), std::string(132, ' '));
}

TEST(CellGridTest, QueryModeReturnsTheSizeAndResetsTheAttributeToSeven) {
    CellGrid grid({100, 30});
    grid.setAttribute(0x1F);
    const ScreenSize size = grid.startDrawing();
    EXPECT_EQ(size.columns, 100);
    EXPECT_EQ(size.rows, 30);
    EXPECT_EQ(grid.currentAttribute(), 7);
    // Writing a cell shows that the reset reaches the drawing itself and not just the value
    // reported by currentAttribute.
    grid.writeText("x", 0, 0);
    EXPECT_EQ(grid.cell(0, 0), (Cell{'x', 7}));
}

struct WriteCase {
    const char* name;
    // A std::string and not a char pointer, so that a text with a zero in the middle arrives at
    // writeText in full length.
    std::string text;
    int row;
    int column;
    // In the format of rows().
    std::string expected;
};

class CellGridWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CellGridWriteTest, WritesTheCellsTheContractNames) {
    const WriteCase& c = GetParam();
    CellGrid grid = markedGrid();
    grid.setAttribute(0x55);
    grid.writeText(c.text, c.row, c.column);
    EXPECT_EQ(rows(grid), c.expected);
}

// For example, "abcdefgh" from column 3 of a 6 column row puts three letters there and five on the
// next row. The case with the zero passes its length of 5 explicitly, as the literal would
// otherwise be cut at the zero. The function at the end makes each case name part of the test
// name, so names must be unique and contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Contract, CellGridWriteTest,
    ::testing::Values(WriteCase{"InsideOneRow", "abc", 1, 2, "......|..abc.|......|"},
                      WriteCase{"EndsExactlyAtTheLastColumn", "abcd", 0, 2, "..abcd|......|......|"},
                      WriteCase{"WrapsOntoColumnZeroOfTheNextRow", "abcdefgh", 0, 3, "...abc|defgh.|......|"},
                      WriteCase{"WrapsOverSeveralRows", "0123456789ABCD", 0, 4, "....01|234567|89ABCD|"},
                      WriteCase{"DropsWhatRunsPastTheLastRow", "abcdefghij", 2, 2, "......|......|..abcd|"},
                      WriteCase{"FillsTheLastCellOfTheScreen", "z", 2, 5, "......|......|.....z|"},
                      WriteCase{"EmptyTextWritesNothing", "", 1, 1, "......|......|......|"},
                      WriteCase{"RowBelowTheScreenWritesNothing", "abc", 3, 0, "......|......|......|"},
                      WriteCase{"NegativeRowWritesNothing", "abc", -1, 0, "......|......|......|"},
                      WriteCase{"ColumnRightOfTheScreenWritesNothing", "abc", 0, 6, "......|......|......|"},
                      WriteCase{"TextEndsAtItsTerminatingZero", std::string("ab\0cd", 5), 1, 0,
                                "......|ab....|......|"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(CellGridTest, WriteTextKeepsEveryByteAndTheCurrentAttribute) {
    CellGrid grid({8, 2});
    grid.setAttribute(0x0B);
    grid.writeText("\x01\x1b\x7f\xff\xc9", 1, 1);
    // One blank, the five bytes and two blanks fill the eight columns: control codes and bytes
    // above 0x7F are stored as they are and not acted on.
    EXPECT_EQ(grid.rowBytes(1), std::string(" \x01\x1b\x7f\xff\xc9  ", 8));
    for (int column = 1; column <= 5; ++column)
        EXPECT_EQ(grid.cell(1, column).attribute, 0x0B);
    // The cell right after the text still has the starting attribute, so only the written cells
    // were coloured.
    EXPECT_EQ(grid.cell(1, 6).attribute, 7);
}

struct ClearCase {
    const char* name;
    // The edges are inclusive and in the order clearRegion takes them; they may lie outside the
    // screen.
    int left, top, right, bottom;
    std::string expected;
};

class CellGridClearTest : public ::testing::TestWithParam<ClearCase> {};

TEST_P(CellGridClearTest, BlanksTheRectangleEdgesIncludedWithinTheScreen) {
    const ClearCase& c = GetParam();
    CellGrid grid({6, 3});
    // Fill the screen with 'x' so the blanks of the clear show.
    grid.writeText(std::string(18, 'x'), 0, 0);
    // Changed only after the fill, so the x cells keep 7 and cleared cells carry 0x55.
    grid.setAttribute(0x55);
    grid.clearRegion(c.left, c.top, c.right, c.bottom);
    std::string text;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 6; ++column) {
            const Cell& cell = grid.cell(row, column);
            // Character and attribute must both match. A cell changed only by half, such as a
            // blank with attribute 7, becomes '?', which no expected text contains.
            text.push_back(cell == Cell{' ', 0x55} ? ' ' : cell == Cell{'x', 7} ? 'x' : '?');
        }
        text.push_back('|');
    }
    EXPECT_EQ(text, c.expected);
}

// Right 6 and bottom 3 are one past the last column and row and are clipped to 5 and 2. With left
// 4 and right 3 the rectangle is empty, and the edges are not swapped.
INSTANTIATE_TEST_SUITE_P(
    Contract, CellGridClearTest,
    ::testing::Values(ClearCase{"WholeScreenGivenAsCounts", 0, 0, 6, 3, "      |      |      |"},
                      ClearCase{"InnerRectangleEdgesIncluded", 1, 0, 3, 1, "x   xx|x   xx|xxxxxx|"},
                      ClearCase{"SingleCell", 5, 2, 5, 2, "xxxxxx|xxxxxx|xxxxx |"},
                      ClearCase{"FarBeyondTheScreen", -4, -4, 100, 100, "      |      |      |"},
                      ClearCase{"EmptyWhenRightIsLeftOfLeft", 4, 0, 3, 2, "xxxxxx|xxxxxx|xxxxxx|"}),
    [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.name); });

TEST(CellGridTest, DrawingNeverMovesTheCursor) {
    CellGrid grid({10, 5});
    // The row comes first here, while clearRegion below takes its columns first.
    grid.setCursorPosition(3, 7);
    grid.writeText("a long text that wraps over rows", 0, 5);
    grid.clearRegion(0, 0, 10, 5);
    // Hiding the cursor must keep its position, so that showing it again brings it back to the
    // same cell.
    grid.setCursorVisible(false);
    EXPECT_EQ(grid.cursorRow(), 3);
    EXPECT_EQ(grid.cursorColumn(), 7);
    EXPECT_FALSE(grid.cursorVisible());
    grid.setCursorVisible(true);
    EXPECT_TRUE(grid.cursorVisible());
    EXPECT_EQ(grid.cursorRow(), 3);
}

}  // namespace
}  // namespace arecon
