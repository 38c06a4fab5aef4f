// The Windows console back-end drawing into a console screen buffer of its
// own, read back cell by cell.
#include "screen/console/cell_grid.h"
#include "screen/console/console_choice.h"
#include "screen/console/cp437.h"
#include "screen/console/windows_console.h"
#include "screen/status_screen.h"
#include "support/panel_session.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

namespace arecon {
namespace {

// A screen buffer of 80 x 100 cells whose window shows the top 25 rows,
// blanked in attribute 0x1E so that every cell the back-end leaves shows.
class ScreenBuffer {
public:
    // Builds the buffer in steps that depend on one another: a console must exist before a screen
    // buffer can be created, and the buffer is made 100 rows deep before the window is placed in
    // it. If creation fails, handle_ stays invalid and usable() tells the test.
    ScreenBuffer() {
        // Tests run without a console of their own when their output is
        // collected; they get a hidden one.
        if (!::GetConsoleWindow())
            ::AllocConsole();
        handle_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE)
            return;
        ::SetConsoleScreenBufferSize(handle_, COORD{80, 100});
        // Both corners are inclusive, so 0 to 79 and 0 to 24 give 80 columns and 25 rows.
        const SMALL_RECT window{0, 0, 79, 24};
        ::SetConsoleWindowInfo(handle_, TRUE, &window);
        ::SetConsoleTextAttribute(handle_, 0x1E);
        // The attribute set above governs only text written later, so the 8000 cells already there
        // are filled with it separately.
        DWORD written = 0;
        ::FillConsoleOutputCharacterW(handle_, L'.', 80 * 100, COORD{0, 0}, &written);
        ::FillConsoleOutputAttribute(handle_, 0x1E, 80 * 100, COORD{0, 0}, &written);
    }
    ~ScreenBuffer() {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
    }
    // The destructor closes the handle, so a copy would close it a second time.
    ScreenBuffer(const ScreenBuffer&) = delete;
    ScreenBuffer& operator=(const ScreenBuffer&) = delete;

    HANDLE handle() const { return handle_; }
    bool usable() const { return handle_ != INVALID_HANDLE_VALUE; }

    // Row and column count from the top of the whole buffer, not of its window, so rows 25 to 99
    // can be read too.
    CHAR_INFO cell(int row, int column) const {
        CHAR_INFO read{};
        // The same cell serves as both inclusive corners, which makes a region of exactly one
        // cell.
        SMALL_RECT region{static_cast<SHORT>(column), static_cast<SHORT>(row), static_cast<SHORT>(column),
                          static_cast<SHORT>(row)};
        ::ReadConsoleOutputW(handle_, &read, COORD{1, 1}, COORD{0, 0}, &region);
        return read;
    }
    CONSOLE_CURSOR_INFO cursor() const {
        CONSOLE_CURSOR_INFO info{};
        ::GetConsoleCursorInfo(handle_, &info);
        return info;
    }
    // Also in buffer coordinates: a test whose window starts further down has to add that offset.
    COORD cursorPosition() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ::GetConsoleScreenBufferInfo(handle_, &info);
        return info.dwCursorPosition;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The options carry only the handle, which ScreenBuffer closes; declare the buffer before the
// console so that it outlives it.
WindowsConsoleOptions optionsFor(const ScreenBuffer& buffer, bool colour = true, bool keepWindowText = false) {
    WindowsConsoleOptions options;
    options.output = buffer.handle();
    options.size = {80, 25};
    options.colour = colour;
    options.keepWindowText = keepWindowText;
    return options;
}

// The code page 437 byte a glyph on the screen stands for.
std::uint8_t byteOf(wchar_t glyph) {
    static const std::map<wchar_t, std::uint8_t> bytes = [] {
        // Filled from the highest byte down, so that where two bytes share a glyph the lower one
        // is written last and stays.
        std::map<wchar_t, std::uint8_t> table;
        const auto glyphs = cp437Wide();
        // Byte 0 is drawn as a blank too; the panel writes only 0x20.
        for (int byte = 255; byte >= 1; --byte)
            table[glyphs[byte]] = static_cast<std::uint8_t>(byte);
        return table;
    }();
    const auto found = bytes.find(glyph);
    // An unknown glyph reads as '?', which shows up as a mismatch unless the expected cell holds a
    // '?' itself.
    return found == bytes.end() ? '?' : found->second;
}

// A macro rather than a function, because ASSERT_TRUE returns from the function it stands in: here
// it has to end the test itself.
#define REQUIRE_CONSOLE(buffer) ASSERT_TRUE((buffer).usable()) << "no console screen buffer: error " << ::GetLastError()

TEST(Cp437Wide, EveryByteIsTheGlyphOfTheUtf8Table) {
    const auto glyphs = cp437Wide();
    for (int byte = 0; byte < 256; ++byte) {
        char utf8[8] = {};
        // One wide character is converted without a terminator, so the returned length bounds the
        // string below; U+2554, for example, gives the three bytes E2 95 94.
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, &glyphs[byte], 1, utf8, sizeof utf8, nullptr, nullptr);
        EXPECT_EQ(std::string(utf8, length > 0 ? length : 0), cp437Utf8(static_cast<std::uint8_t>(byte)))
            << "byte " << byte;
    }
}

// The grid serves as the reference: both targets get the same session, and the console's cells are
// translated back into grid cells for the comparison.
TEST(WindowsConsole, ThePanelSessionLandsCellByCellAsOnTheGrid) {
    ScreenBuffer buffer;
    REQUIRE_CONSOLE(buffer);
    CellGrid grid{ScreenSize{80, 25}};
    testing::drawPanelSession(grid);
    {
        // The inner scope ends the console before any cell is read, so the result includes
        // whatever its destructor does.
        WindowsConsole console(optionsFor(buffer));
        testing::drawPanelSession(console);
    }
    testing::expectSameCells(grid, [&](int row, int column) {
        const CHAR_INFO read = buffer.cell(row, column);
        // The cast keeps the low byte of the attributes, which holds the foreground and background
        // colours.
        return Cell{byteOf(read.Char.UnicodeChar), static_cast<std::uint8_t>(read.Attributes)};
    });
    // Nothing below the window: a text that runs past the last row is dropped.
    for (int column = 0; column < 80; ++column) {
        EXPECT_EQ(buffer.cell(25, column).Char.UnicodeChar, L'.') << column;
        EXPECT_EQ(buffer.cell(25, column).Attributes, 0x1E) << column;
    }
}

TEST(WindowsConsole, ATextWrapsAtTheRowsEndAndStopsAtTheScreensEnd) {
    ScreenBuffer buffer;
    REQUIRE_CONSOLE(buffer);
    WindowsConsole console(optionsFor(buffer));
    console.setAttribute(0x4F);
    // Ten of the 15 letters fill columns 70 to 79 of row 23; the other five go on in columns 0 to
    // 4 of row 24.
    console.writeText(std::string(15, 'A'), 23, 70);
    // Only ten of the 30 fit before the last cell of the screen; the remaining 20 must vanish.
    console.writeText(std::string(30, 'B'), 24, 70);
    for (int column = 70; column < 80; ++column)
        EXPECT_EQ(buffer.cell(23, column).Char.UnicodeChar, L'A');
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(buffer.cell(24, column).Char.UnicodeChar, L'A');
    EXPECT_EQ(buffer.cell(24, 5).Char.UnicodeChar, L'.');
    for (int column = 70; column < 80; ++column) {
        EXPECT_EQ(buffer.cell(24, column).Char.UnicodeChar, L'B');
        EXPECT_EQ(buffer.cell(24, column).Attributes, 0x4F);
    }
    // The buffer does have a row 25, so letters that ran on past the screen would be found here.
    for (int column = 0; column < 80; ++column)
        EXPECT_EQ(buffer.cell(25, column).Char.UnicodeChar, L'.');
}

// The window shows `columns` x `rows` cells of the buffer from `top` down,
// as after the user dragged the console window's edge.
void resizeWindow(const ScreenBuffer& buffer, SHORT columns, SHORT rows, SHORT top) {
    ::SetConsoleScreenBufferSize(buffer.handle(), COORD{std::max<SHORT>(columns, 80), 100});
    // Inclusive corners again: 100 columns and 30 rows from row 10 end at column 99 and row 39.
    // The buffer was widened first, since a window may not reach outside it.
    const SMALL_RECT window{0, top, static_cast<SHORT>(columns - 1), static_cast<SHORT>(top + rows - 1)};
    ASSERT_TRUE(::SetConsoleWindowInfo(buffer.handle(), TRUE, &window)) << ::GetLastError();
}

// Takes a half-open range, so 0 to 5 draws AREA.0 to AREA.4 and the next call can start at 5.
void drawAreas(StatusScreen& screen, int from, int to) {
    for (int done = from; done < to; ++done)
        updateArea(screen, 20, done, {"AREA." + std::to_string(done), "Squish", 7});
}

TEST(WindowsConsole, APanelFollowsTheResizedWindowAndAsksForRoomBelowItsSize) {
    ScreenBuffer buffer;
    REQUIRE_CONSOLE(buffer);
    WindowsConsoleOptions options = optionsFor(buffer);
    options.followWindow = true;
    options.minimumSize = panelMinimumSize;
    WindowsConsole console(options);
    CellGrid grid{ScreenSize{80, 25}};
    StatusScreen onConsole;
    StatusScreen onGrid;
    // The first pair is spelt out to fix the list's element type; the second then converts its
    // pointers to it.
    for (auto [screen, target] : {std::pair<StatusScreen*, TextConsole*>{&onConsole, &console}, {&onGrid, &grid}}) {
        setupPanel(*screen, *target, programTitle, programCopyright);
        showAction(*screen, "Reading IMAIL.AR");
        drawAreas(*screen, 0, 5);
    }
    const auto cellAt = [&](int top, int shift) {
        // top and shift are captured by value because the returned lambda outlives the call that
        // made it.
        return [&buffer, top, shift](int row, int column) {
            const CHAR_INFO read = buffer.cell(top + row, shift + column);
            return Cell{byteOf(read.Char.UnicodeChar), static_cast<std::uint8_t>(read.Attributes)};
        };
    };

    // Wider and taller, its top further down the buffer: the panel is drawn
    // whole from the window's top, centred in its 100 columns.
    resizeWindow(buffer, 100, 30, 10);
    // The resize itself calls nothing on the console; this drawing is its first chance to notice
    // the new window.
    drawAreas(onConsole, 5, 10);
    drawAreas(onGrid, 5, 10);
    // The 71 columns of the panel leave 29, so it starts at column 14 (29 / 2, rounded down). On
    // the grid its frame stands in column 4, hence a shift of 10 from grid to buffer columns.
    const int shift = (100 - 71) / 2 - 4;
    testing::expectSameCells(grid, cellAt(10, shift));
    // Rows 10 to 39 are the whole window; the columns left of the shift are outside what the
    // comparison above reads.
    for (int row = 10; row < 40; ++row) {
        for (int column = 0; column < shift; ++column)
            ASSERT_EQ(buffer.cell(row, column).Char.UnicodeChar, L' ') << row << " " << column;
    }

    // Too small: one line asks for room, and nothing of the panel is drawn.
    resizeWindow(buffer, 60, 15, 0);
    drawAreas(onConsole, 10, 15);
    // The grid gets the same updates while the console has no room, so that it can still serve as
    // the reference once the panel returns.
    drawAreas(onGrid, 10, 15);
    std::wstring line;
    for (int column = 0; column < static_cast<int>(tooSmallText.size()); ++column)
        line.push_back(buffer.cell(0, column).Char.UnicodeChar);
    // Widening char by char is right only for ASCII text.
    EXPECT_EQ(line, std::wstring(tooSmallText.begin(), tooSmallText.end()));
    for (int row = 1; row < 15; ++row)
        for (int column = 0; column < 60; ++column)
            ASSERT_EQ(buffer.cell(row, column).Char.UnicodeChar, L' ') << row << " " << column;

    // Room again: the panel as it stands now, and the run ends below it.
    resizeWindow(buffer, 80, 25, 0);
    for (auto [screen, target] : {std::pair<StatusScreen*, TextConsole*>{&onConsole, &console}, {&onGrid, &grid}}) {
        showMessageLine(*screen, "After the resize");
        restoreCursor(*screen);
    }
    testing::expectSameCells(grid, cellAt(0, 0));
    // The window's top is row 0 again, so buffer and grid rows can be compared directly.
    EXPECT_EQ(buffer.cursorPosition().Y, grid.cursorRow());
    EXPECT_EQ(buffer.cursorPosition().X, 0);
}

struct CursorCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    DWORD size;
    BOOL visible;
};

class WindowsConsoleCursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(WindowsConsoleCursor, IsHiddenWhileDrawnAndGivenBackAsTheUserHadIt) {
    ScreenBuffer buffer;
    REQUIRE_CONSOLE(buffer);
    const CONSOLE_CURSOR_INFO own{GetParam().size, GetParam().visible};
    // Set before the console is built, so that this is the cursor it finds and has to give back.
    ASSERT_TRUE(::SetConsoleCursorInfo(buffer.handle(), &own));
    WindowsConsole console(optionsFor(buffer));
    StatusScreen screen;
    setupPanel(screen, console, "title", "copyright");
    EXPECT_FALSE(buffer.cursor().bVisible);
    showAction(screen, "Reading IMAIL.AR");
    EXPECT_FALSE(buffer.cursor().bVisible);
    restoreCursor(screen);
    EXPECT_EQ(buffer.cursor().dwSize, own.dwSize);
    // In the HalfHidden case the cursor must stay hidden: giving it back means restoring its
    // state, not switching it on.
    EXPECT_EQ(buffer.cursor().bVisible, own.bVisible);
    const COORD position = buffer.cursorPosition();
    EXPECT_EQ(position.X, 0);
    EXPECT_EQ(position.Y, 20);
    // Given back once: a later change of the user's cursor stays.
    const CONSOLE_CURSOR_INFO later{100, FALSE};
    ::SetConsoleCursorInfo(buffer.handle(), &later);
    // Neither call may act after restoreCursor. Where the user's cursor was visible, a second
    // restore would show it again and fail the check below.
    console.setCursorVisible(true);
    console.restoreDisplay();
    EXPECT_FALSE(buffer.cursor().bVisible);
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowsConsoleCursor,
                         ::testing::Values(CursorCase{"UnderlineShown", 25, TRUE}, CursorCase{"BlockShown", 100, TRUE},
                                           CursorCase{"HalfHidden", 50, FALSE}),
                         [](const ::testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.name); });

TEST(WindowsConsole, WithoutColourEveryCellTakesTheConsolesOwnColours) {
    ScreenBuffer buffer;
    REQUIRE_CONSOLE(buffer);
    {
        WindowsConsole console(optionsFor(buffer, false));
        testing::drawPanelSession(console);
    }
    // Cells drawn and cells left alone must both carry 0x1E, the buffer's text attribute and its
    // fill.
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
            ASSERT_EQ(buffer.cell(row, column).Attributes, 0x1E) << "row " << row << " column " << column;
    // The attributes alone would also pass on an empty screen; the frame's corner proves that the
    // panel was drawn.
    EXPECT_EQ(buffer.cell(2, 4).Char.UnicodeChar, L'\u2554');
}

TEST(WindowsConsole, WhatStoodInTheWindowIsScrolledUpIntoTheBuffer) {
    ScreenBuffer buffer;
    REQUIRE_CONSOLE(buffer);
    DWORD written = 0;
    ::WriteConsoleOutputCharacterW(buffer.handle(), L"kept", 4, COORD{0, 3}, &written);
    WindowsConsole console(optionsFor(buffer, true, true));
    const COORD origin = console.origin();
    // The text stands in row 3, so the first row free for the panel is row 4.
    EXPECT_GE(origin.Y, 4);
    StatusScreen screen;
    setupPanel(screen, console, "title", "copyright");
    restoreCursor(screen);
    // The text is still at its old buffer position: the screen's origin moved down past it, the
    // cells did not move.
    EXPECT_EQ(buffer.cell(3, 0).Char.UnicodeChar, L'k');
    EXPECT_EQ(buffer.cell(3, 3).Char.UnicodeChar, L't');
    // The panel is drawn from the new origin on.
    EXPECT_EQ(buffer.cell(origin.Y + 2, origin.X + 4).Char.UnicodeChar, L'\u2554');
    // The same row 20 as in the cursor test, counted from the new origin.
    EXPECT_EQ(buffer.cursorPosition().Y, origin.Y + 20);
}

}  // namespace
}  // namespace arecon
