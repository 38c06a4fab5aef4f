// One record of the tosser's area file, read in place from its
// little-endian byte layout. Texts are bounded by their place in the
// record, so a record without terminating zeros can never make a field run
// into the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace arecon {

inline constexpr std::size_t areaRecordSize = 2228;

// Views into the record's bytes: valid while those bytes are.
struct AreaRecord {
    std::string_view tag;          // offset 0, at most 50 characters
    std::string_view description;  // offset 51, ends before offset 176
    std::uint8_t group = 0;        // offset 176
    std::uint8_t originAka = 0;    // offset 177, 1-based AKA number
    std::uint8_t seenByAka = 0;    // offset 178, 1-based AKA number
    std::uint8_t typeByte = 0;     // offset 228
    std::string_view path;         // offset 230, up to the record's end
    std::uint8_t areaFlags = 0;    // offset 310
};

inline constexpr std::uint8_t areaFlagDeleted = 0x20;
inline constexpr std::uint8_t areaFlagAutoAdded = 0x40;

AreaRecord decodeAreaRecord(std::span<const std::uint8_t, areaRecordSize> raw);

inline bool autoAdded(const AreaRecord& r) { return (r.areaFlags & areaFlagAutoAdded) != 0; }
inline bool deleted(const AreaRecord& r) { return (r.areaFlags & areaFlagDeleted) != 0; }

}  // namespace arecon
