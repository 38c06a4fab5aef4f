// The names of the tosser's storage types and area types: what the panel
// shows and what the BBS's area file is given.
#pragma once

#include <cstdint>
#include <string_view>

namespace arecon {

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
