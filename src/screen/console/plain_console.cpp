/*
 * Turns a grid of cells into lines of text without attributes or cursor positions. Drawing only
 * fills the inherited grid; restoreDisplay renders its final state and hands it to the output
 * function, once.
 */
#include "screen/console/plain_console.h"

#include "screen/console/cp437.h"
#include "util/io.h"

namespace arecon {

namespace {

bool isBlank(std::uint8_t character) { return character == ' ' || character == 0; }

}  // namespace

std::string renderPlainText(const CellGrid& grid, bool utf8) {
    const ScreenSize size = grid.size();
    std::string text;
    std::size_t keep = 0;  // length of text up to the last line with content
    for (int row = 0; row < size.rows; ++row) {
        int end = size.columns;
        while (end > 0 && isBlank(grid.cell(row, end - 1).character)) --end;
        for (int column = 0; column < end; ++column) appendGlyph(text, grid.cell(row, column).character, utf8);
        text.push_back('\n');
        // Counted in bytes, since a UTF-8 glyph can take several. Empty lines between filled ones
        // stay, while those after the last are cut, so a blank grid gives an empty string.
        if (end > 0) keep = text.size();
    }
    text.resize(keep);
    return text;
}

PlainConsole::PlainConsole(PlainOptions options, ScreenSize size) : CellGrid(size), options_(std::move(options)) {
    if (!options_.output) {
        const int fd = options_.fd;
        options_.output = [fd](std::string_view bytes) { static_cast<void>(writeAll(fd, bytes)); };
    }
}

void PlainConsole::restoreDisplay() {
    if (written_) return;
    // Set before the output call, so a repeated call cannot print the screen twice.
    written_ = true;
    const std::string text = renderPlainText(*this, options_.utf8);
    if (!text.empty()) options_.output(text);
}

}  // namespace arecon
