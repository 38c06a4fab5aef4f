// One record of the tosser's area file, decoded from its little-endian
// byte layout. Texts are bounded by their place in the record, so a record
// without terminating zeros can never make a field run into the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace arecon {

inline constexpr std::size_t areaRecordSize = 2228;

struct AreaRecord {
    std::string tag;          // offset 0, at most 50 characters
    std::string description;  // offset 51, ends before offset 176
    std::uint8_t group = 0;       // offset 176
    std::uint8_t originAka = 0;   // offset 177, 1-based AKA number
    std::uint8_t seenByAka = 0;   // offset 178, 1-based AKA number
    std::uint8_t typeByte = 0;    // offset 228
    std::string path;         // offset 230, up to the record's end
    std::uint8_t areaFlags = 0;   // offset 310
};

inline constexpr std::uint8_t areaFlagDeleted = 0x20;
inline constexpr std::uint8_t areaFlagAutoAdded = 0x40;

// Fills every field of `record` from the raw bytes (reusing its storage).
void decodeAreaRecord(std::span<const std::uint8_t, areaRecordSize> raw, AreaRecord& record);

// The first bytes of a record, enough for every field of a usual record:
// only a path that runs on past them needs the rest.
inline constexpr std::size_t areaRecordHeadSize = 384;

// Decodes as decodeAreaRecord would from the whole record, given only the
// record's first bytes (at most one record). False, with `record` left
// unspecified, when they end before the flags byte or the path has no zero
// within them: the whole record is needed then.
[[nodiscard]] bool decodeAreaRecordHead(std::span<const std::uint8_t> head, AreaRecord& record);

inline std::uint8_t storageType(const AreaRecord& r) { return r.typeByte & 0x0F; }
inline std::uint8_t areaType(const AreaRecord& r) { return r.typeByte & 0xF0; }
inline bool autoAdded(const AreaRecord& r) { return (r.areaFlags & areaFlagAutoAdded) != 0; }
inline bool deleted(const AreaRecord& r) { return (r.areaFlags & areaFlagDeleted) != 0; }

}  // namespace arecon
