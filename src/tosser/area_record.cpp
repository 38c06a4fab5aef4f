#include "tosser/area_record.h"

#include <cstring>

namespace arecon {

namespace {

// Field bounds: a text stops at its first zero or where the next field
// begins, whichever comes first.
constexpr std::size_t tagOffset = 0;
constexpr std::size_t tagEnd = 51;
constexpr std::size_t descriptionOffset = 51;
constexpr std::size_t descriptionEnd = 176;
constexpr std::size_t groupOffset = 176;
constexpr std::size_t originAkaOffset = 177;
constexpr std::size_t seenByAkaOffset = 178;
constexpr std::size_t typeByteOffset = 228;
constexpr std::size_t pathOffset = 230;
constexpr std::size_t pathEnd = areaRecordSize;
constexpr std::size_t areaFlagsOffset = 310;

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
    record.tag = boundedText(bytes, tagOffset, tagEnd - 1);
    record.description = boundedText(bytes, descriptionOffset, descriptionEnd);
    record.group = bytes[groupOffset];
    record.originAka = bytes[originAkaOffset];
    record.seenByAka = bytes[seenByAkaOffset];
    record.typeByte = bytes[typeByteOffset];
    record.path = boundedText(bytes, pathOffset, pathEnd);
    record.areaFlags = bytes[areaFlagsOffset];
    return record;
}

}  // namespace arecon
