#include "arecon/area_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>
#include <vector>

namespace arecon {

namespace {

constexpr std::uint8_t sortByTag = 0;
constexpr std::uint8_t sortByGroup = 1;
constexpr std::uint8_t sortByGroupTag = 2;
constexpr std::uint8_t sortNone = 3;

constexpr int keyTag = 1;
constexpr int keyGroup = 2;
constexpr int ascending = 1;

// A large system's areas are sorted through a table of their keys, held
// side by side, instead of by chasing the list's nodes: the order is the
// same as the list's own stable sorts give (group, then tag, then file
// order), at a fraction of the memory traffic.
struct AreaKey {
    std::uint64_t tagHead[3];  // the tag's first 24 bytes, big-endian, zero-padded
    std::uint32_t group;       // the group's text, big-endian, zero-padded
    std::uint32_t position;    // place in file order
    StrNode* node;
};

constexpr std::size_t tagHeadBytes = sizeof(AreaKey::tagHead);
constexpr std::size_t groupBytes = sizeof(AreaKey::group);

// Unsigned big-endian packing keeps the order of compareBytes for texts
// that differ within the packed bytes: a byte that is missing counts as
// zero, below every byte a text can hold there unless it holds a zero.
std::uint64_t packed(const std::string& text, std::size_t from) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t at = from + i;
        value = (value << 8) | (at < text.size() ? static_cast<unsigned char>(text[at]) : 0u);
    }
    return value;
}

// A group text packs exactly when it fits and holds no zero byte; the
// list's groups are three digits, so anything else takes the list's sort.
bool packGroup(const std::string& text, std::uint32_t& value) {
    if (text.size() > groupBytes || std::memchr(text.data(), 0, text.size())) return false;
    value = 0;
    for (std::size_t i = 0; i < groupBytes; ++i)
        value = (value << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return true;
}

struct KeyOrder {
    bool byGroup;
    bool byTag;

    bool operator()(const AreaKey& a, const AreaKey& b) const {
        if (byGroup && a.group != b.group) return a.group < b.group;
        if (byTag) {
            const auto headA = std::tie(a.tagHead[0], a.tagHead[1], a.tagHead[2]);
            const auto headB = std::tie(b.tagHead[0], b.tagHead[1], b.tagHead[2]);
            if (headA != headB) return headA < headB;
            // Tags alike in their first bytes are compared whole.
            if (const int order = compareBytes(a.node->text1, b.node->text1); order != 0) return order < 0;
        }
        return a.position < b.position;
    }
};

// False when the table cannot be built (no memory, or a group text that
// does not pack); the list is then untouched.
bool sortThroughKeys(StrList& list, bool byGroup, bool byTag) {
    std::size_t count = 0;
    for (const StrNode* node = list.first(); node; node = node->next.get()) ++count;
    if (count > UINT32_MAX) return false;
    std::vector<AreaKey> keys;
    try {
        keys.reserve(count);
        std::uint32_t position = 0;
        for (StrNode* node = list.head.get(); node; node = node->next.get()) {
            AreaKey key{};
            if (byGroup && !packGroup(node->text2, key.group)) return false;
            if (byTag)
                for (std::size_t i = 0; i < tagHeadBytes / 8; ++i) key.tagHead[i] = packed(node->text1, 8 * i);
            key.position = position++;
            key.node = node;
            keys.push_back(key);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (keys.empty()) return true;

    // Every node is now held by the table; the owning links are dropped
    // in file order and made again in the sorted one.
    static_cast<void>(list.head.release());
    for (const AreaKey& key : keys) static_cast<void>(key.node->next.release());
    std::sort(keys.begin(), keys.end(), KeyOrder{byGroup, byTag});
    list.head.reset(keys.front().node);
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        keys[i].node->next.reset(keys[i + 1].node);
        keys[i].node->tail = nullptr;
    }
    keys.back().node->tail = nullptr;
    list.head->tail = keys.back().node;
    return true;
}

}  // namespace

void sortAreas(StrList& areaList, std::uint8_t sortMode, StatusScreen& screen) {
    if (sortMode == sortNone) {
        showAction(screen, "No sorting performed");
        return;
    }
    showAction(screen, "Sorting areas...");
    const bool byTag = sortMode == sortByTag || sortMode == sortByGroupTag;
    const bool byGroup = sortMode == sortByGroup || sortMode == sortByGroupTag;
    if (!byTag && !byGroup) return;
    if (sortThroughKeys(areaList, byGroup, byTag)) return;
    // For grouptag the tag sort comes first: the stable group sort then
    // keeps the tags in order inside each group.
    if (byTag) listSort(areaList, SortSettings{keyTag, ascending});
    if (byGroup) listSort(areaList, SortSettings{keyGroup, ascending});
}

}  // namespace arecon
