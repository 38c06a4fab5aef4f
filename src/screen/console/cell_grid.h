// An in-memory screen of cells. It is the shadow screen of the terminal
// back-end and the screen that tests draw on.
#pragma once

#include "screen/console/text_console.h"

#include <cstdint>
#include <string>
#include <vector>

namespace arecon {

struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 7;
    bool operator==(const Cell&) const = default;
};

class CellGrid : public TextConsole {
public:
    explicit CellGrid(ScreenSize size = {});

    ScreenSize startDrawing() override;
    void setCursorVisible(bool visible) override;
    void clearRegion(int left, int top, int right, int bottom) override;
    void setAttribute(std::uint8_t attribute) override;
    void writeText(std::string_view text, int row, int column) override;
    void setCursorPosition(int row, int column) override;
    void restoreDisplay() override {}

    ScreenSize size() const { return size_; }
    const Cell& cell(int row, int column) const;
    // The raw code page 437 bytes of one row, all columns.
    std::string rowBytes(int row) const;
    std::uint8_t currentAttribute() const { return attribute_; }
    bool cursorVisible() const { return cursorVisible_; }
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }

private:
    ScreenSize size_;
    std::vector<Cell> cells_;
    std::uint8_t attribute_ = 7;
    bool cursorVisible_ = true;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
};

// How far to move what is drawn on the grid so that it stands centred on a
// screen `columns` wide: the back-ends that follow a resized window keep
// the panel centred as it would be had it been drawn at that width.
int centringShift(const CellGrid& grid, int columns);

}  // namespace arecon
