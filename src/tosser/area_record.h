// One record of the tosser's area file, read in place from its
// little-endian byte layout. A text ends at its first zero or where its
// room ends: the tag and the description at the next field, so neither
// runs into another; the path only at the record's end, so a path without
// its zero past 80 characters takes the flags byte, which lies in its
// room, as one of its characters. The type byte's two halves name the
// storage type and the area type: what the panel shows and what the BBS's
// area file is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace arecon {

inline constexpr std::size_t areaRecordSize = 2228;

// Where each field lies; the texts' rooms end before their End.
namespace areaField {
inline constexpr std::size_t tag = 0;
inline constexpr std::size_t tagEnd = 51;  // 50 characters and the zero
inline constexpr std::size_t description = 51;
inline constexpr std::size_t descriptionEnd = 176;
inline constexpr std::size_t group = 176;
inline constexpr std::size_t originAka = 177;
inline constexpr std::size_t seenByAka = 178;
inline constexpr std::size_t typeByte = 228;
inline constexpr std::size_t path = 230;
inline constexpr std::size_t pathEnd = areaRecordSize;
inline constexpr std::size_t areaFlags = 310;
}  // namespace areaField

// Views into the record's bytes: valid while those bytes are.
struct AreaRecord {
    std::string_view tag;          // offset 0, at most 50 characters
    std::string_view description;  // offset 51, ends before offset 176
    std::uint8_t group = 0;        // offset 176
    std::uint8_t originAka = 0;    // offset 177, 1-based AKA number
    std::uint8_t seenByAka = 0;    // offset 178, 1-based AKA number
    std::uint8_t typeByte = 0;     // offset 228
    std::string_view path;         // offset 230, up to the record's end (over the flags)
    std::uint8_t areaFlags = 0;    // offset 310
};

inline constexpr std::uint8_t areaFlagDeleted = 0x20;
inline constexpr std::uint8_t areaFlagAutoAdded = 0x40;

AreaRecord decodeAreaRecord(std::span<const std::uint8_t, areaRecordSize> raw);

inline bool autoAdded(const AreaRecord& r) {
    return (r.areaFlags & areaFlagAutoAdded) != 0;
}
inline bool deleted(const AreaRecord& r) {
    return (r.areaFlags & areaFlagDeleted) != 0;
}

inline constexpr std::uint8_t storageMsg = 1;
inline constexpr std::uint8_t storageSquish = 2;

inline std::uint8_t storageType(std::uint8_t typeByte) {
    return typeByte & 0x0F;
}
inline std::uint8_t areaType(std::uint8_t typeByte) {
    return typeByte & 0xF0;
}

// Only these two formats exist for the BBS.
inline bool convertibleStorage(std::uint8_t typeByte) {
    return storageType(typeByte) == storageMsg || storageType(typeByte) == storageSquish;
}

// For the panel: every code the tosser knows.
std::string_view storageTypeName(std::uint8_t typeByte);
// For @STORAGETYPE, of a convertible area.
std::string_view storageMacroText(std::uint8_t typeByte);
// For @AREATYPE.
std::string_view areaTypeMacroText(std::uint8_t typeByte);

}  // namespace arecon
