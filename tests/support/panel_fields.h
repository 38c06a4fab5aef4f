// Reading the status panel's fields back from a screen of cells, so a test
// compares what a user would read, not the padding around it.
#pragma once

#include "screen/console/cell_grid.h"

#include <cstddef>
#include <string>

namespace arecon::testing {

// The value field of a panel row on 80 columns: from column 18 up to the
// frame's right edge at column 74, trailing blanks removed, since the panel
// pads every value to the whole field.
inline std::string panelField(const CellGrid& grid, int row) {
    constexpr std::size_t fieldStart = 18;
    constexpr std::size_t frameColumn = 74;
    std::string text = grid.rowBytes(row).substr(fieldStart, frameColumn - fieldStart);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace arecon::testing
