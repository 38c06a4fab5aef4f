// The PC services the BIOS console back-end calls, and nothing more: the
// BIOS video interrupt, the DOS interrupt and the text buffer, which lies
// in the real-mode address space and is reached by segment and offset.
// The DOS build links an implementation that issues the interrupts and
// writes through far pointers; tests put a stand-in behind it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace arecon {

inline std::uint8_t lowByte(std::uint16_t word) {
    return static_cast<std::uint8_t>(word & 0xFF);
}
inline std::uint8_t highByte(std::uint16_t word) {
    return static_cast<std::uint8_t>(word >> 8);
}
inline std::uint16_t wordOf(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>((high << 8) | low);
}

// The registers an interrupt call reads and returns. `dsDx` is the buffer
// that DS:DX addresses for calls that pass one (the display-information
// block of the console IOCTL); it is null otherwise.
struct PcRegisters {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t di = 0;
    std::uint16_t es = 0;
    std::uint8_t* dsDx = nullptr;
};

class PcServices {
public:
    virtual ~PcServices() = default;

    // Interrupt 10h, the BIOS video services, with the registers as given;
    // the registers hold the answer afterwards.
    virtual void videoInterrupt(PcRegisters& registers) = 0;
    // Interrupt 21h, the DOS services, the same way.
    virtual void dosInterrupt(PcRegisters& registers) = 0;
    // Copies `count` bytes to segment:offset and on. The back-end never
    // asks for a copy that runs past the end of the segment.
    virtual void copyToMemory(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                              std::size_t count) = 0;
};

}  // namespace arecon
