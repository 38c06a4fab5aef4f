// The OS/2 video services the VIO console back-end calls, and nothing more.
// The OS/2 build links an implementation that forwards each call to the
// system's video subsystem; tests put a stand-in behind it. Each call
// returns the system's result code, which the back-end does not examine.
#pragma once

#include <cstdint>

namespace arecon {

using VioHandle = std::uint16_t;

// The back-end always draws on the default video handle.
inline constexpr VioHandle defaultVioHandle = 0;

// The part of the system's mode record the back-end reads.
struct VioModeRecord {
    std::uint16_t columns = 0;  // text columns
    std::uint16_t rows = 0;     // text rows
};

// The system's cursor record: scan lines, width and attribute.
struct VioCursorRecord {
    std::uint16_t startLine = 0;
    std::uint16_t endLine = 0;
    std::uint16_t width = 0;      // 0: the default width
    std::uint16_t attribute = 0;  // 0: shown; 0xFFFF: hidden
};

inline constexpr std::uint16_t vioCursorShown = 0;
inline constexpr std::uint16_t vioCursorHidden = 0xFFFF;
// A scroll by this many lines blanks the whole rectangle.
inline constexpr std::uint16_t vioScrollWholeRegion = 0xFFFF;

class VioServices {
public:
    virtual ~VioServices() = default;

    virtual std::uint16_t VioGetMode(VioModeRecord& mode, VioHandle handle) = 0;
    virtual std::uint16_t VioGetCurType(VioCursorRecord& cursor, VioHandle handle) = 0;
    virtual std::uint16_t VioSetCurType(const VioCursorRecord& cursor, VioHandle handle) = 0;
    virtual std::uint16_t VioSetCurPos(std::uint16_t row, std::uint16_t column, VioHandle handle) = 0;
    // Writes `length` characters from (row, column) on, all in one
    // attribute; the system wraps at the end of a row and stops at the end
    // of the screen.
    virtual std::uint16_t VioWrtCharStrAtt(const char* text, std::uint16_t length, std::uint16_t row,
                                           std::uint16_t column, std::uint8_t attribute, VioHandle handle) = 0;
    // Scrolls the rectangle, edges included, up by `lines`, filling what
    // comes free with the cell (character, attribute). The system clips
    // the rectangle to the screen.
    virtual std::uint16_t VioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                                      std::uint16_t lines, const std::uint8_t (&cell)[2], VioHandle handle) = 0;
};

}  // namespace arecon
