#include "arecon/area_sort.h"

#include "arecon/messages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>

namespace arecon {

namespace {

// What a sort compares first: the group where it counts and the tag's
// first bytes, big-endian in three words, zero after the tag's end. The
// words are ordered as the tags are wherever those bytes differ, and
// realistic tags differ there; only keys that tie compare the whole tags.
struct SortKey {
    static constexpr std::size_t tagBytes = 23;
    std::array<std::uint64_t, 3> words{};
    std::uint32_t index = 0;
};

std::uint64_t bigEndianWord(const unsigned char* bytes) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) word = (word << 8) | bytes[i];
    return word;
}

SortKey keyOf(const Area& area, bool byGroup, std::uint32_t index) {
    std::array<unsigned char, 1 + SortKey::tagBytes> bytes{};
    bytes[0] = byGroup ? area.group : 0;
    const std::string_view tag = area.tag();
    std::memcpy(bytes.data() + 1, tag.data(), std::min(tag.size(), SortKey::tagBytes));
    SortKey key;
    for (std::size_t k = 0; k < key.words.size(); ++k) key.words[k] = bigEndianWord(bytes.data() + 8 * k);
    key.index = index;
    return key;
}

void sortByTag(std::vector<Area>& areas, bool byGroup) {
    std::vector<SortKey> keys;
    keys.reserve(areas.size());
    for (std::size_t i = 0; i < areas.size(); ++i) keys.push_back(keyOf(areas[i], byGroup, static_cast<std::uint32_t>(i)));
    // std::string_view compares through char_traits<char>, which orders
    // bytes as unsigned values, a tag that begins another first.
    // Stable, so keys that tie to the last byte keep the file's order.
    std::ranges::stable_sort(keys, [&areas](const SortKey& a, const SortKey& b) {
        // Word by word: comparing the arrays whole calls memcmp.
        for (std::size_t k = 0; k < a.words.size(); ++k)
            if (a.words[k] != b.words[k]) return a.words[k] < b.words[k];
        const std::string_view tagA = areas[a.index].tag();
        const std::string_view tagB = areas[b.index].tag();
        // Keys tie for equal tags, but also past the key's bytes and for
        // tags that differ only by zero bytes at their ends.
        return (tagA.size() != tagB.size() || tagA.size() > SortKey::tagBytes) && tagA < tagB;
    });
    std::vector<Area> sorted;
    sorted.reserve(areas.size());
    for (const SortKey& key : keys) sorted.push_back(areas[key.index]);
    areas.swap(sorted);
}

}  // namespace

void sortAreas(std::vector<Area>& areas, SortMode mode, Progress& progress) {
    if (mode == SortMode::none) {
        progress.action(action::notSorting);
        return;
    }
    progress.action(action::sorting);
    switch (mode) {
        case SortMode::tag: sortByTag(areas, false); break;
        case SortMode::group: std::ranges::stable_sort(areas, std::less<>{}, &Area::group); break;
        case SortMode::groupTag: sortByTag(areas, true); break;
        case SortMode::none: break;
    }
}

}  // namespace arecon
