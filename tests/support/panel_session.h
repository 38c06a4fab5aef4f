// One run of the status panel, the same for every console back-end, so a
// back-end's screen can be compared cell by cell with the cell grid's.
#pragma once

#include "convert/program_notice.h"
#include "screen/console/cell_grid.h"
#include "screen/status_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace arecon::testing {

inline void drawPanelSession(TextConsole& console) {
    StatusScreen screen;
    setupPanel(screen, console, programTitle, programCopyright);
    showAction(screen, "Reading IMAIL.AR");
    showMessageLine(screen, "First message");
    // Longer than the field and than the row: it is cut at the field.
    showMessageLine(screen, std::string(200, 'M') + std::string(55, 'N'));

    for (int done = 0; done < 10; ++done)
        updateArea(screen, 10, done, {"FIDONET.GENERAL", "Squish", 7});
    const std::string longTag(50, 'T');
    updateArea(screen, 3, 3, {longTag, "Passthrough", 255});
    restoreCursor(screen);
}

// Every cell of the back-end's screen, as `cellOf` reads it, equals the
// grid's.
inline void expectSameCells(const CellGrid& grid, const std::function<Cell(int row, int column)>& cellOf) {
    for (int row = 0; row < grid.size().rows; ++row)
        for (int column = 0; column < grid.size().columns; ++column) {
            const Cell expected = grid.cell(row, column);
            const Cell actual = cellOf(row, column);
            ASSERT_EQ(actual.character, expected.character) << "row " << row << " column " << column;
            ASSERT_EQ(actual.attribute, expected.attribute) << "row " << row << " column " << column;
        }
}

}  // namespace arecon::testing
