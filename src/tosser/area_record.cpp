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

void boundedText(const std::uint8_t* raw, std::size_t begin, std::size_t end, std::string& out) {
    const std::uint8_t* first = raw + begin;
    const std::uint8_t* last = raw + end;
    const std::uint8_t* zero = std::find(first, last, std::uint8_t{0});
    out.assign(first, zero);
}

// pathStop: where the path's field ends within the bytes at raw.
void decodeFields(const std::uint8_t* raw, std::size_t pathStop, AreaRecord& record) {
    // The tag's field is 51 bytes, so a tag without its zero is cut at 50
    // characters: the panel and the output rely on that bound.
    boundedText(raw, tagOffset, tagEnd - 1, record.tag);
    boundedText(raw, descriptionOffset, descriptionEnd, record.description);
    record.group = raw[groupOffset];
    record.originAka = raw[originAkaOffset];
    record.seenByAka = raw[seenByAkaOffset];
    record.typeByte = raw[typeByteOffset];
    boundedText(raw, pathOffset, pathStop, record.path);
    record.areaFlags = raw[areaFlagsOffset];
}

}  // namespace

void decodeAreaRecord(std::span<const std::uint8_t, areaRecordSize> raw, AreaRecord& record) {
    decodeFields(raw.data(), pathEnd, record);
}

bool decodeAreaRecordHead(std::span<const std::uint8_t> head, AreaRecord& record) {
    const std::size_t size = std::min(head.size(), areaRecordSize);
    if (size <= areaFlagsOffset) return false;
    // A path is whole in the head only when its zero is there too; the
    // record's end bounds a path that has none.
    const auto headEnd = head.begin() + static_cast<std::ptrdiff_t>(size);
    if (size < pathEnd && std::find(head.begin() + pathOffset, headEnd, std::uint8_t{0}) == headEnd) return false;
    decodeFields(head.data(), size, record);
    return true;
}

}  // namespace arecon
