/*
 * Draws the panel into a console screen buffer from a grid of cells kept in memory. The drawing
 * calls first look for a resized window, then record the change in grid_, and then copy the
 * touched cells out of the grid, so a resize can rebuild the whole picture from it. Callers give
 * grid coordinates; origin_ and shift_ turn them into buffer cells. Console changes run with
 * control events held back, and restored_ ends them for good once the display has been given back.
 * What the control handler needs is registered anew whenever the window or the notice changes.
 */
#include "screen/console/windows_console.h"

#include "screen/console/console_choice.h"
#include "screen/console/cp437.h"
#include "util/console_control_windows.h"

#include <algorithm>

namespace arecon {

namespace {

constexpr std::uint8_t noticeAttribute = 0x0F;

// Every glyph of the table lies in the Basic Multilingual Plane: one, two
// or three bytes of UTF-8, one UTF-16 unit.
wchar_t decodeUtf8(std::string_view bytes) {
    // Each byte goes through unsigned char first: where char is signed, a lead byte such as 0xE2
    // would otherwise widen to a negative number and spoil the shifts.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    if (bytes.size() == 1)
        return static_cast<wchar_t>(byte(0));
    if (bytes.size() == 2)
        return static_cast<wchar_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
    // Any size other than one or two is read as three bytes. E2 95 94 gives 0x2000 | 0x540 | 0x14
    // = 0x2554.
    return static_cast<wchar_t>(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
}

}  // namespace

std::array<wchar_t, 256> cp437Wide() {
    std::array<wchar_t, 256> glyphs{};
    // The counter is an int because an 8-bit one would wrap to 0 and never reach 256.
    for (int byte = 0; byte < 256; ++byte)
        glyphs[byte] = decodeUtf8(cp437Utf8(static_cast<std::uint8_t>(byte)));
    return glyphs;
}

WindowsConsole::WindowsConsole(WindowsConsoleOptions options)
    : options_(options),
      glyphs_(cp437Wide()),
      run_(options_.size.columns),
      grid_(options_.size),
      window_(options_.size) {
    // Held until the constructor returns, so the saved cursor, the scrolling and the registration
    // at the end are one step to a control event.
    const ControlEventsDeferred deferred;
    ::GetConsoleCursorInfo(options_.output, &savedCursor_);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(options_.output, &info)) {
        ownAttribute_ = info.wAttributes;
        if (options_.keepWindowText) {
            // Line feeds at the window's last row scroll the buffer as
            // output does, so what stood there can still be scrolled back to.
            ::SetConsoleCursorPosition(options_.output, COORD{info.srWindow.Left, info.srWindow.Bottom});
            const std::wstring feeds(options_.size.rows, L'\n');
            DWORD written = 0;
            ::WriteConsoleW(options_.output, feeds.data(), static_cast<DWORD>(feeds.size()), &written, nullptr);
            ::GetConsoleScreenBufferInfo(options_.output, &info);
        }
        // Taken from the second reading when line feeds were written, because they may have moved
        // the window down the buffer.
        origin_ = COORD{info.srWindow.Left, info.srWindow.Top};
        if (options_.followWindow)
            window_ = ScreenSize{static_cast<std::uint16_t>(info.srWindow.Right - info.srWindow.Left + 1),
                                 static_cast<std::uint16_t>(info.srWindow.Bottom - info.srWindow.Top + 1)};
    }
    // One short side is enough: with a minimum of 80 by 25, a window of 79 by 40 pauses the
    // drawing. The default minimum of 0 by 0 never does.
    paused_ = window_.columns < options_.minimumSize.columns || window_.rows < options_.minimumSize.rows;
    registerRestore();
}

WindowsConsole::~WindowsConsole() {
    if (!restored_)
        restoreDisplay();
}

ScreenSize WindowsConsole::startDrawing() {
    attribute_ = 7;
    grid_.startDrawing();
    // The size drawn on, not the window's: callers lay out for the grid and need not know of a
    // resize.
    return options_.size;
}

void WindowsConsole::setCursorVisible(bool visible) {
    followWindow();
    grid_.setCursorVisible(visible);
    const ControlEventsDeferred deferred;
    if (restored_)
        return;
    // Starts from the saved cursor so that only its visibility changes and its height stays the
    // user's.
    CONSOLE_CURSOR_INFO cursor = savedCursor_;
    cursor.bVisible = visible ? TRUE : FALSE;
    ::SetConsoleCursorInfo(options_.output, &cursor);
}

WORD WindowsConsole::shownAttribute(std::uint8_t attribute) const {
    return options_.colour ? WORD{attribute} : ownAttribute_;
}

CHAR_INFO WindowsConsole::cellOf(std::uint8_t character, std::uint8_t attribute) const {
    CHAR_INFO cell{};
    cell.Char.UnicodeChar = glyphs_[character];
    cell.Attributes = shownAttribute(attribute);
    return cell;
}

void WindowsConsole::drawFromGrid(int row, int column, int count) {
    const ControlEventsDeferred deferred;
    // Rows and columns are the grid's. Rows below the window are skipped here, so callers may pass
    // every row of the grid.
    if (restored_ || paused_ || row < 0 || row >= window_.rows)
        return;
    // Only what falls inside the window is drawn.
    int first = std::max(column, -shift_);
    // Window column is grid column plus shift_. With a shift of 20 in a 120-column window, grid
    // columns 0 to 79 land on 20 to 99; with a shift of -5 in a 70-column window, only grid
    // columns 5 to 74 are drawn.
    const int end = std::min(column + count, window_.columns - shift_);
    if (end <= first)
        return;
    const auto width = static_cast<std::size_t>(end - first);
    // The buffer only grows, so repeated drawing needs no new memory.
    if (run_.size() < width)
        run_.resize(width);
    for (int i = 0; i < end - first; ++i) {
        const Cell& cell = grid_.cell(row, first + i);
        run_[static_cast<std::size_t>(i)] = cellOf(cell.character, cell.attribute);
    }
    first += shift_;
    // Both corners of the region belong to it, hence the - 1.
    SMALL_RECT region{static_cast<SHORT>(origin_.X + first), static_cast<SHORT>(origin_.Y + row),
                      static_cast<SHORT>(origin_.X + first + static_cast<int>(width) - 1),
                      static_cast<SHORT>(origin_.Y + row)};
    ::WriteConsoleOutputW(options_.output, run_.data(), COORD{static_cast<SHORT>(width), 1}, COORD{0, 0}, &region);
}

void WindowsConsole::followWindow() {
    if (!options_.followWindow || restored_)
        return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(options_.output, &info))
        return;
    const ScreenSize size{static_cast<std::uint16_t>(info.srWindow.Right - info.srWindow.Left + 1),
                          static_cast<std::uint16_t>(info.srWindow.Bottom - info.srWindow.Top + 1)};
    // Only the size is compared. A window that was merely scrolled keeps origin_, and the panel
    // stays on its rows of the buffer.
    if (size.columns == window_.columns && size.rows == window_.rows)
        return;
    const ControlEventsDeferred deferred;
    // Stored before redraw, which comes back here through setCursorPosition: the second visit then
    // finds the size unchanged and returns, unless the user has resized again meanwhile.
    window_ = size;
    // The window shows other rows of the buffer after a resize (the
    // console may have wrapped or scrolled its text): the panel starts at
    // the window's top again.
    origin_ = COORD{info.srWindow.Left, info.srWindow.Top};
    paused_ = size.columns < options_.minimumSize.columns || size.rows < options_.minimumSize.rows;
    // shift_ and paused_ must be settled before redraw places any cell, and before registerRestore
    // works out where the notice goes.
    shift_ = centringShift(grid_, size.columns);
    redraw();
    registerRestore();
}

void WindowsConsole::redraw() {
    DWORD written = 0;
    // The whole window is blanked in the console's own colours, so nothing of the old picture
    // remains beside or below the panel.
    for (int row = 0; row < window_.rows; ++row) {
        const COORD at{origin_.X, static_cast<SHORT>(origin_.Y + row)};
        ::FillConsoleOutputCharacterW(options_.output, L' ', window_.columns, at, &written);
        ::FillConsoleOutputAttribute(options_.output, ownAttribute_, window_.columns, at, &written);
    }
    if (paused_) {
        // The last column stays free: a window of 20 columns shows at most 19 characters, one of a
        // single column none.
        const std::size_t room = window_.columns > 1 ? window_.columns - 1u : 0u;
        const std::size_t length = std::min(tooSmallText.size(), room);
        std::wstring line(length, L' ');
        for (std::size_t i = 0; i < length; ++i)
            line[i] = glyphs_[static_cast<std::uint8_t>(tooSmallText[i])];
        ::WriteConsoleOutputCharacterW(options_.output, line.data(), static_cast<DWORD>(length), origin_, &written);
        ::SetConsoleCursorPosition(options_.output, COORD{origin_.X, static_cast<SHORT>(origin_.Y + 1)});
        return;
    }
    // The grid went on recording while the drawing was paused, so this also brings up what was
    // written meanwhile.
    for (int row = 0; row < grid_.size().rows; ++row)
        drawFromGrid(row, 0, grid_.size().columns);
    setCursorPosition(grid_.cursorRow(), grid_.cursorColumn());
}

void WindowsConsole::clearRegion(int left, int top, int right, int bottom) {
    followWindow();
    // setAttribute only stores the value, so the grid must be told before it records the cells.
    grid_.setAttribute(attribute_);
    grid_.clearRegion(left, top, right, bottom);
    left = std::max(left, 0);
    top = std::max(top, 0);
    // The edges are inclusive: a right edge of 80 on an 80-column panel becomes 79.
    right = std::min(right, options_.size.columns - 1);
    bottom = std::min(bottom, options_.size.rows - 1);
    if (right < left || bottom < top)
        return;
    for (int row = top; row <= bottom; ++row)
        drawFromGrid(row, left, right - left + 1);
}

void WindowsConsole::writeText(std::string_view text, int row, int column) {
    followWindow();
    grid_.setAttribute(attribute_);
    grid_.writeText(text, row, column);
    const int columns = options_.size.columns;
    if (text.empty() || row < 0 || column < 0 || column >= columns)
        return;
    // A text that passes the end of a row goes on at the start of the
    // next, and what runs past the last row is dropped.
    while (!text.empty() && row < options_.size.rows) {
        // The text now only measures the stretch; the characters come from the grid. Ten
        // characters at column 75 of 80 become five here and five at the start of the next row.
        const auto count = std::min(text.size(), static_cast<std::size_t>(columns - column));
        drawFromGrid(row, column, static_cast<int>(count));
        text.remove_prefix(count);
        ++row;
        column = 0;
    }
}

void WindowsConsole::setCursorPosition(int row, int column) {
    followWindow();
    grid_.setCursorPosition(row, column);
    const ControlEventsDeferred deferred;
    if (restored_)
        return;
    // In a window too small for the panel the cursor waits below the line
    // that asks for room.
    if (paused_) {
        ::SetConsoleCursorPosition(options_.output, COORD{origin_.X, static_cast<SHORT>(origin_.Y + 1)});
        return;
    }
    // The grid keeps the position as asked for; only the console gets one clamped to both panel
    // and window, so a larger window can show the real one later.
    row = std::clamp(row, 0, std::min<int>(options_.size.rows, window_.rows) - 1);
    column = std::clamp(column, 0, std::min<int>(options_.size.columns, window_.columns) - 1);
    ::SetConsoleCursorPosition(options_.output,
                               COORD{static_cast<SHORT>(origin_.X + column), static_cast<SHORT>(origin_.Y + row)});
}

void WindowsConsole::restoreDisplay() {
    const ControlEventsDeferred deferred;
    if (restored_)
        return;
    // Set first, so later drawing leaves the console alone and a second call, such as the
    // destructor's, does nothing.
    restored_ = true;
    ::SetConsoleCursorInfo(options_.output, &savedCursor_);
    if (options_.handleSignals)
        clearConsoleRestore();
}

void WindowsConsole::setInterruptNotice(std::string_view text, int row, int column) {
    noticeText_ = text;
    // Kept in grid coordinates; registerRestore adds the shift, so the notice follows the panel
    // when the window changes.
    noticeAt_ = COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)};
    registerRestore();
}

// What the control handler does: it cannot know where the panel wanted
// the cursor, so the cursor goes to the start of the window's last row,
// below the panel.
void WindowsConsole::registerRestore() {
    if (!options_.handleSignals || restored_)
        return;
    ConsoleRestore restore;
    restore.console = options_.output;
    restore.cursor = savedCursor_;
    restore.position = COORD{origin_.X, static_cast<SHORT>(origin_.Y + window_.rows - 1)};
    const int row = noticeAt_.Y;
    const int column = noticeAt_.X + shift_;
    if (!paused_ && !noticeText_.empty() && row >= 0 && row < window_.rows && column >= 0 && column < window_.columns) {
        // Cut at the window's edge and at the handler's fixed room: from column 18 of an 80-column
        // window, at most 62 cells are left.
        const std::size_t room = std::min<std::size_t>(window_.columns - column, noticeCells);
        restore.noticeLength = std::min(noticeText_.size(), room);
        for (std::size_t i = 0; i < restore.noticeLength; ++i) {
            restore.notice[i].Char.UnicodeChar = glyphs_[static_cast<std::uint8_t>(noticeText_[i])];
            restore.notice[i].Attributes = shownAttribute(noticeAttribute);
        }
        restore.noticeAt = COORD{static_cast<SHORT>(origin_.X + column), static_cast<SHORT>(origin_.Y + row)};
    }
    registerConsoleRestore(restore);
}

}  // namespace arecon
