// The console of the DOS build: cells go straight into the PC text buffer,
// the cursor is set through the BIOS video services, and at the end the
// console's display information is handed back to DOS.
#pragma once

#include "ports/dos/pc_services.h"
#include "screen/console/text_console.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace arecon {

// The block of the DOS display-information IOCTL: level, reserved, length
// of what follows (14), flags (1), mode, reserved, colour depth (2), width
// and height in pixels, then the columns (offset 14) and rows (offset 16)
// that are this console's screen size. 16-bit fields are little-endian.
inline constexpr std::size_t displayInfoSize = 18;
using DisplayInfo = std::array<std::uint8_t, displayInfoSize>;
inline constexpr std::size_t displayInfoColumns = 14;
inline constexpr std::size_t displayInfoRows = 16;

// Cells built for one copy into the text buffer.
inline constexpr std::size_t biosRunCells = 200;

class BiosConsole : public TextConsole {
public:
    explicit BiosConsole(PcServices& services) : pc_(services) {}

    ScreenSize startDrawing() override;
    void setCursorVisible(bool visible) override;
    void clearRegion(int left, int top, int right, int bottom) override;
    void setAttribute(std::uint8_t attribute) override { attribute_ = attribute; }
    void writeText(std::string_view text, int row, int column) override;
    void setCursorPosition(int row, int column) override;
    void restoreDisplay() override;

    std::uint16_t videoSegment() const { return videoSegment_; }
    std::uint8_t videoMode() const { return videoMode_; }
    std::uint8_t attribute() const { return attribute_; }
    std::uint8_t characterHeight() const { return characterHeight_; }
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    std::uint16_t cursorOffset() const { return cursorOffset_; }
    const DisplayInfo& displayInfo() const { return displayInfo_; }
    std::uint16_t screenColumns() const;
    std::uint16_t screenRows() const;

private:
    // Cells of the screen that lie inside the one segment of the buffer.
    std::size_t screenCells() const;
    // Copies the first `count` cells of run_ to the cell at `position`.
    void copyRun(std::size_t position, std::size_t count);

    PcServices& pc_;
    std::uint16_t videoSegment_ = 0xB000;
    std::uint8_t videoMode_ = 0;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    std::uint16_t cursorOffset_ = 0;
    std::uint8_t attribute_ = 7;
    std::uint8_t characterHeight_ = 8;
    DisplayInfo displayInfo_{0, 0, 14, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 80, 0, 25, 0};
    std::array<std::uint8_t, 2 * biosRunCells> run_{};
};

}  // namespace arecon
