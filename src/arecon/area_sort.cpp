#include "arecon/area_sort.h"

#include "arecon/messages.h"
#include "util/interrupt_cleanup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace arecon {

namespace {

// What a sort compares first: the group where it counts and the tag's
// first bytes, big-endian in three words, zero after the tag's end. The
// words are ordered as the tags are wherever those bytes differ, and
// realistic tags differ there; only keys that tie compare the whole tags.
// No initial values: the keys' memory is written once, by the threads
// that make them.
struct SortKey {
    static constexpr std::size_t tagBytes = 23;
    std::array<std::uint64_t, 3> words;
    std::uint32_t index;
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
    SortKey key{};
    for (std::size_t k = 0; k < key.words.size(); ++k) key.words[k] = bigEndianWord(bytes.data() + 8 * k);
    key.index = index;
    return key;
}

// Below this many areas a second thread would not pay for starting.
constexpr std::size_t areasForTwoThreads = 16384;

void sortByTag(std::vector<Area>& areas, bool byGroup) {
    // std::string_view compares through char_traits<char>, which orders
    // bytes as unsigned values, a tag that begins another first. Keys
    // that tie to the last byte keep the file's order by their index, so
    // that no two keys are equal and any sort gives the one order.
    const auto before = [&areas](const SortKey& a, const SortKey& b) {
        // Word by word: comparing the arrays whole calls memcmp.
        for (std::size_t k = 0; k < a.words.size(); ++k)
            if (a.words[k] != b.words[k]) return a.words[k] < b.words[k];
        const std::string_view tagA = areas[a.index].tag();
        const std::string_view tagB = areas[b.index].tag();
        // Keys tie for equal tags, but also past the key's bytes and for
        // tags that differ only by zero bytes at their ends.
        if ((tagA.size() != tagB.size() || tagA.size() > SortKey::tagBytes) && tagA != tagB) return tagA < tagB;
        return a.index < b.index;
    };
    const std::size_t count = areas.size();
    const auto keys = std::make_unique_for_overwrite<SortKey[]>(count);
    const auto makeAndSort = [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) keys[i] = keyOf(areas[i], byGroup, static_cast<std::uint32_t>(i));
        std::sort(keys.get() + first, keys.get() + end, before);
    };
    // Many areas: each half's keys made and sorted on a thread of its own,
    // then merged.
    const std::size_t half = count >= areasForTwoThreads && std::thread::hardware_concurrency() > 1 ? count / 2 : count;
    if (half < count) {
        std::jthread other = startWorkThread([&](std::stop_token) { makeAndSort(half, count); });
        makeAndSort(0, half);
        other.join();
        std::inplace_merge(keys.get(), keys.get() + half, keys.get() + count, before);
    } else {
        makeAndSort(0, count);
    }
    // The areas take the keys' order in place, each cycle of the
    // permutation followed once: a sorted copy would cost as much memory
    // again, all of it new to the process.
    constexpr std::uint32_t placed = UINT32_MAX;
    for (std::size_t start = 0; start < count; ++start) {
        if (keys[start].index == placed) continue;
        const Area held = areas[start];
        std::size_t at = start;
        while (keys[at].index != start) {
            const std::size_t from = keys[at].index;
            areas[at] = areas[from];
            keys[at].index = placed;
            at = from;
        }
        areas[at] = held;
        keys[at].index = placed;
    }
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
