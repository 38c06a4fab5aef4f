// IMAIL.CF: one record of 12632 bytes, of which the structure version and
// the table of the system's own addresses (AKAs) are read.
#pragma once

#include "util/error.h"
#include "util/file_identity.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace arecon {

inline constexpr std::size_t tosserConfigSize = 12632;

struct AkaAddress {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    std::uint16_t point = 0;
    bool operator==(const AkaAddress&) const = default;
};

struct TosserConfig {
    std::uint8_t versionMajor = 0;       // byte 2
    std::uint8_t versionMinor = 0;       // byte 3
    std::array<AkaAddress, 255> akas{};  // 8-byte entries from offset 41
    // Bytes of the record the file held: fewer where it was cut short
    // (the rest read as zeros), none where it is empty.
    std::size_t bytesHeld = tosserConfigSize;
    // The entry for a 1-based AKA number 1..255; number 0 names none.
    AkaAddress aka(std::uint8_t number) const { return number == 0 ? AkaAddress{} : akas[number - 1u]; }
};

TosserConfig decodeTosserConfig(std::span<const std::uint8_t, tosserConfigSize> raw);
// The file's bytes, as many as it has: a short file leaves the rest zero,
// so the address entries it does not hold read as 0:0/0.0 rather than as
// garbage, and says how many it held; bytes past the record are not looked
// at.
TosserConfig decodeTosserConfigBytes(std::span<const std::uint8_t> bytes);

// Reads the file at path (found whatever its case on disk) under a shared
// lock and decodes it as decodeTosserConfigBytes does; refuses what
// openLockedForReading refuses. With `identity`, the file that was read is
// named there.
Error readTosserConfig(const std::string& path, TosserConfig& config, FileIdentity* identity = nullptr);

}  // namespace arecon
