/*
 * Decodes one raw record into an AreaRecord and turns a type byte into the words shown or written
 * for it. Decoding copies no text: the views point into the caller's buffer, so refilling that
 * buffer changes what an earlier record says.
 */
#include "tosser/area_record.h"

#include <cstring>

namespace arecon {

namespace {

// The search for the zero stops at end; without one the text fills its room, and a leading zero
// gives an empty view.
std::string_view boundedText(const std::uint8_t* raw, std::size_t begin, std::size_t end) {
    const auto* first = reinterpret_cast<const char*>(raw + begin);
    const void* zero = std::memchr(first, 0, end - begin);
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - first) : end - begin;
    return {first, length};
}

}  // namespace

AreaRecord decodeAreaRecord(std::span<const std::uint8_t, areaRecordSize> raw) {
    const std::uint8_t* bytes = raw.data();
    AreaRecord record;
    // The tag's field is 51 bytes, so a tag without its zero is cut at 50
    // characters: the panel and the output rely on that bound.
    record.tag = boundedText(bytes, areaField::tag, areaField::tagEnd - 1);
    // Without a zero the description takes its whole room, 176 - 51 = 125 characters.
    record.description = boundedText(bytes, areaField::description, areaField::descriptionEnd);
    record.group = bytes[areaField::group];
    record.originAka = bytes[areaField::originAka];
    record.seenByAka = bytes[areaField::seenByAka];
    record.typeByte = bytes[areaField::typeByte];
    record.path = boundedText(bytes, areaField::path, areaField::pathEnd);
    record.areaFlags = bytes[areaField::areaFlags];
    return record;
}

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
    // Everything but 1 gives Squish, even JAM's 4, so convertibleStorage has to be asked first.
    return storageType(typeByte) == storageMsg ? "*.MSG" : "Squish";
}

std::string_view areaTypeMacroText(std::uint8_t typeByte) {
    // 0x92 masks to 0x90, Local; an unlisted high half, zero included, gives Echo.
    switch (areaType(typeByte)) {
    case 0x90: return "Local";
    case 0xA0: return "Net";
    default: return "Echo";
    }
}

}  // namespace arecon
