/*
 * Keeps a text screen in memory as one row-by-row vector of cells. Clearing and writing stamp
 * cells with the attribute in force at that moment, so setAttribute must precede the drawing it is
 * meant for. The cursor state is only recorded and does not affect where text lands.
 */
#include "screen/console/cell_grid.h"

#include <algorithm>

namespace arecon {

CellGrid::CellGrid(ScreenSize size) : size_(size), cells_(static_cast<std::size_t>(size.columns) * size.rows) {}

// Resets the attribute alone; cells and cursor keep what they held.
ScreenSize CellGrid::startDrawing() {
    attribute_ = 7;
    return size_;
}

void CellGrid::setCursorVisible(bool visible) {
    cursorVisible_ = visible;
}

void CellGrid::clearRegion(int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    // The far edges are inclusive, and a region left empty by the clamping clears nothing.
    right = std::min(right, size_.columns - 1);
    bottom = std::min(bottom, size_.rows - 1);
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            cells_[static_cast<std::size_t>(row) * size_.columns + column] = Cell{' ', attribute_};
}

void CellGrid::setAttribute(std::uint8_t attribute) {
    attribute_ = attribute;
}

void CellGrid::writeText(std::string_view text, int row, int column) {
    if (row < 0 || column < 0 || column >= size_.columns)
        return;
    // The screen is one linear run of cells, so a text that passes the end
    // of a row simply goes on at the start of the next.
    const std::size_t total = cells_.size();
    // A row below the screen gives a position of at least total, so nothing is written.
    std::size_t position = static_cast<std::size_t>(row) * size_.columns + column;
    for (unsigned char byte : text) {
        // The text ends at its terminating zero, as the contract's texts do.
        if (byte == 0 || position >= total)
            break;
        cells_[position++] = Cell{byte, attribute_};
    }
}

void CellGrid::setCursorPosition(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
}

const Cell& CellGrid::cell(int row, int column) const {
    return cells_.at(static_cast<std::size_t>(row) * size_.columns + column);
}

std::string CellGrid::rowBytes(int row) const {
    std::string bytes;
    bytes.reserve(size_.columns);
    for (int column = 0; column < size_.columns; ++column)
        bytes.push_back(static_cast<char>(cell(row, column).character));
    return bytes;
}

int centringShift(const CellGrid& grid, int columns) {
    const ScreenSize drawn = grid.size();
    int first = drawn.columns;
    int last = -1;
    // A space whose attribute is not 7 differs from Cell{} and counts as drawn.
    for (int row = 0; row < drawn.rows; ++row)
        for (int column = 0; column < drawn.columns; ++column)
            if (!(grid.cell(row, column) == Cell{})) {
                first = std::min(first, column);
                last = std::max(last, column);
            }
    // Drawn columns 4 to 74 and a width of 100 give (100 - 71) / 2 - 4 = 10; a negative shift
    // means left.
    return last < 0 ? 0 : (columns - (last - first + 1)) / 2 - first;
}

}  // namespace arecon
