#include "convert/area_sort.h"

#include "ctl/messages.h"
#include "util/work_thread.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <thread>

namespace arecon {

namespace {

// An area with what a sort compares first: the group where it counts and
// the tag's first bytes, big-endian in three words, zero after the tag's
// end. The words are ordered as the tags are wherever those bytes differ,
// and realistic tags differ there; only entries that tie compare the whole
// tags. The area travels with its key, so that the sorted entries are the
// areas in order, read out front to back.
struct SortEntry {
    static constexpr std::size_t tagBytes = 23;
    std::array<std::uint64_t, 3> words;
    Area area;
};

std::uint64_t bigEndianWord(const unsigned char* bytes) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i)
        word = (word << 8) | bytes[i];
    return word;
}

SortEntry entryOf(const Area& area, bool byGroup) {
    std::array<unsigned char, 1 + SortEntry::tagBytes> bytes{};
    bytes[0] = byGroup ? area.group : 0;
    const std::string_view tag = area.tag();
    std::memcpy(bytes.data() + 1, tag.data(), std::min(tag.size(), SortEntry::tagBytes));
    SortEntry entry{{}, area};
    for (std::size_t k = 0; k < entry.words.size(); ++k)
        entry.words[k] = bigEndianWord(bytes.data() + 8 * k);
    return entry;
}

// std::string_view compares through char_traits<char>, which orders bytes
// as unsigned values, a tag that begins another first. Entries that tie to
// the last byte keep the file's order by their record numbers, so that no
// two are equal and any sort gives the one order. A lambda rather than a
// function, so that std::sort calls it inline instead of through a pointer.
constexpr auto before = [](const SortEntry& a, const SortEntry& b) {
    // Word by word: comparing the arrays whole calls memcmp.
    for (std::size_t k = 0; k < a.words.size(); ++k)
        if (a.words[k] != b.words[k])
            return a.words[k] < b.words[k];
    const std::string_view tagA = a.area.tag();
    const std::string_view tagB = b.area.tag();
    // Keys tie for equal tags, but also past the key's bytes and for tags
    // that differ only by zero bytes at their ends.
    if ((tagA.size() != tagB.size() || tagA.size() > SortEntry::tagBytes) && tagA != tagB)
        return tagA < tagB;
    return a.area.recordNumber < b.area.recordNumber;
};

// One stretch of the areas with their keys, sorted, into entries reserved
// for them: filled where they are sorted, the entries' memory is written
// once, by the thread that sorts them, and that thread allocates nothing.
void sortEntries(std::span<const Area> areas, bool byGroup, std::vector<SortEntry>& entries) {
    for (const Area& area : areas)
        entries.push_back(entryOf(area, byGroup));
    std::sort(entries.begin(), entries.end(), before);
}

void sortByTag(std::vector<Area>& areas, bool byGroup) {
    const std::span<const Area> all(areas);
    // Many areas: each half sorted on a thread of its own, then merged.
    const std::size_t half = secondThreadPays(all.size()) ? all.size() / 2 : all.size();
    std::vector<SortEntry> firstHalf;
    std::vector<SortEntry> secondHalf;
    firstHalf.reserve(half);
    secondHalf.reserve(all.size() - half);
    {
        std::jthread other;
        if (half < all.size())
            other = startWorkThread([&](std::stop_token) { sortEntries(all.subspan(half), byGroup, secondHalf); });
        sortEntries(all.first(half), byGroup, firstHalf);
    }
    // Merged straight back into the areas, front to back.
    std::size_t first = 0;   // the first half's next entry
    std::size_t second = 0;  // the second half's
    for (Area& area : areas) {
        const bool fromFirst =
            second == secondHalf.size() || (first < firstHalf.size() && before(firstHalf[first], secondHalf[second]));
        area = (fromFirst ? firstHalf[first++] : secondHalf[second++]).area;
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
