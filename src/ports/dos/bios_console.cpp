#include "ports/dos/bios_console.h"

#include <algorithm>
#include <cstdint>

namespace arecon {

namespace {

constexpr std::uint8_t monochromeTextMode = 7;
constexpr std::uint16_t monochromeSegment = 0xB000;
constexpr std::uint16_t colourSegment = 0xB800;
constexpr std::size_t segmentBytes = 0x10000;

std::uint16_t field16(const DisplayInfo& info, std::size_t offset) {
    return static_cast<std::uint16_t>(info[offset] | (info[offset + 1] << 8));
}

void setField16(DisplayInfo& info, std::size_t offset, std::uint16_t value) {
    info[offset] = lowByte(value);
    info[offset + 1] = highByte(value);
}

}  // namespace

std::uint16_t BiosConsole::screenColumns() const {
    return field16(displayInfo_, displayInfoColumns);
}
std::uint16_t BiosConsole::screenRows() const {
    return field16(displayInfo_, displayInfoRows);
}

std::size_t BiosConsole::screenCells() const {
    const std::size_t cells = static_cast<std::size_t>(screenColumns()) * screenRows();
    return std::min(cells, segmentBytes / 2);
}

ScreenSize BiosConsole::startDrawing() {
    PcRegisters mode;
    mode.ax = 0x0F00;  // get current video mode
    pc_.videoInterrupt(mode);
    videoMode_ = lowByte(mode.ax);

    if (videoMode_ == monochromeTextMode) {
        videoSegment_ = monochromeSegment;
        setField16(displayInfo_, displayInfoColumns, 80);
        setField16(displayInfo_, displayInfoRows, 25);
    } else {
        setField16(displayInfo_, displayInfoColumns, highByte(mode.ax));
        videoSegment_ = colourSegment;

        // A multitasker answers with the segment of the buffer it gives
        // this program; without one ES comes back as it went in.
        PcRegisters buffer;
        buffer.ax = 0xFE00;
        buffer.es = colourSegment;
        buffer.di = 0;
        pc_.videoInterrupt(buffer);
        videoSegment_ = buffer.es;

        // Only an EGA or VGA BIOS knows font information; an older one
        // leaves DL at 0 and the screen has its 25 rows.
        PcRegisters font;
        font.ax = 0x1130;
        font.bx = 0x0100;
        font.dx = 0;
        pc_.videoInterrupt(font);
        const std::uint8_t lastRow = lowByte(font.dx);
        if (lastRow == 0) {
            setField16(displayInfo_, displayInfoRows, 25);
        } else {
            setField16(displayInfo_, displayInfoRows, static_cast<std::uint16_t>(lastRow + 1));
            characterHeight_ = lowByte(font.cx);
        }
    }
    attribute_ = 7;
    return ScreenSize{screenColumns(), screenRows()};
}

void BiosConsole::setCursorVisible(bool visible) {
    PcRegisters cursor;
    cursor.ax = 0x0100;  // set cursor type
    // Shown: an underline from scan line 6 to 7. Hidden: the cursor-off bit.
    cursor.cx = visible ? wordOf(6, 7) : wordOf(0x20, 0);
    pc_.videoInterrupt(cursor);
}

void BiosConsole::copyRun(std::size_t position, std::size_t count) {
    pc_.copyToMemory(videoSegment_, static_cast<std::uint16_t>(position * 2), run_.data(), count * 2);
}

void BiosConsole::clearRegion(int left, int top, int right, int bottom) {
    const int columns = screenColumns();
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, columns - 1);
    bottom = std::min(bottom, screenRows() - 1);
    if (right < left || bottom < top)
        return;

    const std::size_t cells = screenCells();
    for (int row = top; row <= bottom; ++row) {
        std::size_t position = static_cast<std::size_t>(row) * columns + left;
        std::size_t width = static_cast<std::size_t>(right - left) + 1;
        // A row wider than one run is blanked in several copies.
        while (width > 0 && position < cells) {
            const std::size_t count = std::min({width, biosRunCells, cells - position});
            for (std::size_t i = 0; i < count; ++i) {
                run_[2 * i] = ' ';
                run_[2 * i + 1] = attribute_;
            }
            copyRun(position, count);
            position += count;
            width -= count;
        }
    }
}

void BiosConsole::writeText(std::string_view text, int row, int column) {
    if (text.empty() || row < 0 || column < 0 || column >= screenColumns())
        return;
    const std::size_t cells = screenCells();
    std::size_t position = static_cast<std::size_t>(row) * screenColumns() + static_cast<std::size_t>(column);
    // The buffer is linear, so a text that passes the end of a row goes on
    // at the start of the next. A text longer than one run of cells is
    // written in several runs, so it wraps and drops exactly like a short
    // one; nothing is ever copied past the screen's last cell.
    while (!text.empty() && position < cells) {
        const std::size_t count = std::min({text.size(), biosRunCells, cells - position});
        for (std::size_t i = 0; i < count; ++i) {
            run_[2 * i] = static_cast<std::uint8_t>(text[i]);
            run_[2 * i + 1] = attribute_;
        }
        copyRun(position, count);
        position += count;
        text.remove_prefix(count);
    }
}

void BiosConsole::setCursorPosition(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
    // The offset is a 16-bit value in the segment, as the BIOS keeps it.
    cursorOffset_ = static_cast<std::uint16_t>((static_cast<std::int64_t>(row) * screenColumns() + column) * 2);
    PcRegisters cursor;
    cursor.ax = 0x0200;  // set cursor position, page 0
    cursor.bx = 0;
    cursor.dx = wordOf(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
    pc_.videoInterrupt(cursor);
}

void BiosConsole::restoreDisplay() {
    PcRegisters version;
    version.ax = 0x3000;  // get DOS version
    pc_.dosInterrupt(version);
    // The console IOCTL exists from DOS 4 on; it gives the console the
    // screen size this program found.
    if (lowByte(version.ax) < 4)
        return;
    PcRegisters ioctl;
    ioctl.ax = 0x440C;  // generic IOCTL for character devices
    ioctl.bx = 0;       // standard input
    ioctl.cx = 0x035F;  // console: set display information
    ioctl.dsDx = displayInfo_.data();
    pc_.dosInterrupt(ioctl);
}

}  // namespace arecon
