// The console contract: the few screen operations the status panel draws with.
// The screen is a grid of cells, each one code page 437 byte and one PC
// attribute byte (low nibble foreground, high nibble background).
#pragma once

#include <cstdint>
#include <string_view>

namespace arecon {

struct ScreenSize {
    std::uint16_t columns = 80;
    std::uint16_t rows = 25;
};

class TextConsole {
public:
    virtual ~TextConsole() = default;

    // The first call of a drawing: learns the screen size and makes the
    // current attribute 7, the PC's own. Draws nothing.
    virtual ScreenSize startDrawing() = 0;
    // Hides or shows the cursor; its position stays.
    virtual void setCursorVisible(bool visible) = 0;
    // Blanks (0x20, current attribute) every cell from left..right and
    // top..bottom, edges included, clipped to the screen. Cursor stays.
    virtual void clearRegion(int left, int top, int right, int bottom) = 0;
    virtual void setAttribute(std::uint8_t attribute) = 0;
    // Writes the bytes of text from (row, column) on in the current
    // attribute, wrapping onto column 0 of the next row and dropping what
    // runs past the last row. Cursor stays. Empty text writes nothing.
    virtual void writeText(std::string_view text, int row, int column) = 0;
    virtual void setCursorPosition(int row, int column) = 0;
    // Last step before the process ends.
    virtual void restoreDisplay() = 0;
    // The text a back-end that can be interrupted shows at (row, column),
    // in attribute 15, if a signal ends the run while it draws.
    virtual void setInterruptNotice(std::string_view /*text*/, int /*row*/, int /*column*/) {}
    // The notice's text once the new output is in place, at the same cell.
    virtual void setInterruptNoticeAfterReplace(std::string_view /*text*/) {}
};

}  // namespace arecon
