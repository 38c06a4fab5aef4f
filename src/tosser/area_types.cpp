/*
 * Splits a type byte into its low half, the storage type, and its high half, the area type, and
 * maps each to fixed text.
 */
#include "tosser/area_types.h"

namespace arecon {

std::string_view storageTypeName(std::uint8_t typeByte) {
    switch (storageType(typeByte)) {
    case 1: return "SDM";
    case 2: return "Squish";
    case 3: return "Hudson";
    case 4: return "JAM";
    case 15: return "Passthrough";
    default: return "Unknown";
    }
}

std::string_view storageMacroText(std::uint8_t typeByte) {
    // Passthrough, 0x0F, would come out as Squish too.
    return storageType(typeByte) == storageMsg ? "*.MSG" : "Squish";
}

std::string_view areaTypeMacroText(std::uint8_t typeByte) {
    switch (areaType(typeByte)) {
    case 0x90: return "Local";
    case 0xA0: return "Net";
    default: return "Echo";
    }
}

}  // namespace arecon
