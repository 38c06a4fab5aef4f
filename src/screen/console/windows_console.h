// The console of the Windows build: the panel's cells go straight into the
// console's screen buffer, each code page 437 byte as its Unicode glyph and
// each attribute as it is (the console keeps the PC's attribute layout),
// and the cursor is hidden while the panel is drawn and given back as the
// user had it, also when Ctrl-C or Ctrl-Break ends the run.
#pragma once

#include "screen/console/cell_grid.h"
#include "screen/console/text_console.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

struct WindowsConsoleOptions {
    HANDLE output = INVALID_HANDLE_VALUE;  // a console screen buffer
    ScreenSize size{80, 25};               // the part of the window drawn on
    bool colour = true;                    // false: every cell in the colours the console had
    // Scroll what stands in the window up into the buffer's history first,
    // instead of drawing over it.
    bool keepWindowText = true;
    // Register what the control handler gives back to the console.
    bool handleSignals = false;
    // Ask the console for its window before each drawing call and, when the
    // user has resized it, draw the panel anew in the window as it is now.
    bool followWindow = false;
    // Below this window size the panel is not drawn; a line asks for more room.
    ScreenSize minimumSize{0, 0};
};

class WindowsConsole : public TextConsole {
public:
    explicit WindowsConsole(WindowsConsoleOptions options);
    ~WindowsConsole() override;
    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;

    ScreenSize startDrawing() override;
    void setCursorVisible(bool visible) override;
    void clearRegion(int left, int top, int right, int bottom) override;
    void setAttribute(std::uint8_t attribute) override { attribute_ = attribute; }
    void writeText(std::string_view text, int row, int column) override;
    void setCursorPosition(int row, int column) override;
    void restoreDisplay() override;
    void setInterruptNotice(std::string_view text, int row, int column) override;

    // The buffer cell the screen's top left cell is drawn on.
    COORD origin() const { return origin_; }

private:
    // Draws `count` cells of the grid from (row, column) on, within one row,
    // where the window shows them now.
    void drawFromGrid(int row, int column, int count);
    // Takes in a resized window: the grid drawn anew, or the line that asks
    // for room.
    void followWindow();
    void redraw();
    WORD shownAttribute(std::uint8_t attribute) const;
    CHAR_INFO cellOf(std::uint8_t character, std::uint8_t attribute) const;
    void registerRestore();

    WindowsConsoleOptions options_;
    COORD origin_{};
    CONSOLE_CURSOR_INFO savedCursor_{};
    WORD ownAttribute_ = 7;  // the console's colours before the run
    std::uint8_t attribute_ = 7;
    std::array<wchar_t, 256> glyphs_{};
    std::vector<CHAR_INFO> run_;
    // What the panel shows, kept so that it can be drawn again in a window
    // of another size.
    CellGrid grid_;
    ScreenSize window_;  // the console window's size as last seen
    int shift_ = 0;      // columns the grid is moved right by in the window
    bool paused_ = false;
    std::string noticeText_;
    COORD noticeAt_{};
    bool restored_ = false;
};

// The UTF-16 glyph of each code page 437 byte.
std::array<wchar_t, 256> cp437Wide();

}  // namespace arecon
