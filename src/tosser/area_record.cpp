#include "tosser/area_record.h"

#include <algorithm>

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

void boundedText(std::span<const std::uint8_t, areaRecordSize> raw, std::size_t begin, std::size_t end,
                 std::string& out) {
    const auto first = raw.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto last = raw.begin() + static_cast<std::ptrdiff_t>(end);
    const auto zero = std::find(first, last, std::uint8_t{0});
    out.assign(first, zero);
}

}  // namespace

void decodeAreaRecord(std::span<const std::uint8_t, areaRecordSize> raw, AreaRecord& record) {
    // The tag's field is 51 bytes, so a tag without its zero is cut at 50
    // characters: the panel and the output rely on that bound.
    boundedText(raw, tagOffset, tagEnd - 1, record.tag);
    boundedText(raw, descriptionOffset, descriptionEnd, record.description);
    record.group = raw[groupOffset];
    record.originAka = raw[originAkaOffset];
    record.seenByAka = raw[seenByAkaOffset];
    record.typeByte = raw[typeByteOffset];
    boundedText(raw, pathOffset, pathEnd, record.path);
    record.areaFlags = raw[areaFlagsOffset];
}

}  // namespace arecon
