// IMAIL.CF: one record of 12632 bytes, of which the structure version and
// the table of the system's own addresses (AKAs) are read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace arecon {

inline constexpr std::size_t tosserConfigSize = 12632;

struct AkaAddress {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint16_t node = 0;
    std::uint16_t point = 0;
};

struct TosserConfig {
    std::array<std::uint8_t, tosserConfigSize> raw{};  // as stored; unread bytes are zero
    std::uint8_t versionMajor() const { return raw[2]; }
    std::uint8_t versionMinor() const { return raw[3]; }
    // The entry for a 1-based AKA number 1..255 (offset 41 + 8 * (n - 1)).
    AkaAddress aka(std::uint8_t number) const;
};

enum class ConfigResult : std::uint8_t {
    ok = 0,
    noImailVariable = 1,
    noMemory = 2,
    openFailed = 3,
};

// When tosserPath is empty it is built from the environment variable IMAIL
// followed by "/imail.cf"; when set, the path it holds is used as it is.
// The file's name is found whatever its case on disk. It is read under a
// shared lock; openFailed also when it is locked for writing, is not a
// regular file or cannot be read. A short file leaves the rest zero.
[[nodiscard]] ConfigResult readTosserConfig(std::string& tosserPath, std::uint8_t& versionMajor,
                                            std::uint8_t& versionMinor, std::unique_ptr<TosserConfig>& config);

}  // namespace arecon
