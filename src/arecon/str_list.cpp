#include "arecon/str_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace arecon {

// Bytes compare as unsigned values with no folding of any kind, so "Z"
// sorts before "a" and the code page's upper half after plain ASCII; a
// string that begins another sorts first.
int compareBytes(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    if (common != 0) {
        if (const int order = std::memcmp(a.data(), b.data(), common); order != 0) return order;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {

using NodePtr = std::unique_ptr<StrNode>;

using TextField = std::string StrNode::*;

TextField sortField(int sortKey) {
    switch (sortKey) {
        case 2: return &StrNode::text2;
        case 3: return &StrNode::text3;
        default: return &StrNode::text1;
    }
}

// While a sort runs, the nodes are chained through their tail members, so
// the owning links are untouched until the order is final.
struct RawMerge {
    TextField field;
    bool ascending;

    // True when `later` must go before `earlier`: only a strictly smaller
    // key overtakes, which is what keeps the sort stable.
    bool overtakes(const StrNode& later, const StrNode& earlier) const {
        const int order = compareBytes(later.*field, earlier.*field);
        return ascending ? order < 0 : order > 0;
    }

    // earlier holds the nodes that came first in the list.
    StrNode* merge(StrNode* earlier, StrNode* later) const {
        StrNode* first = nullptr;
        StrNode** link = &first;
        while (earlier && later) {
            if (overtakes(*later, *earlier)) {
                *link = later;
                link = &later->tail;
                later = later->tail;
            } else {
                *link = earlier;
                link = &earlier->tail;
                earlier = earlier->tail;
            }
        }
        *link = earlier ? earlier : later;
        return first;
    }
};

// Bottom-up, like a binary counter: runs[i] is empty or holds a sorted run
// of 2^i nodes, and a higher run always holds earlier nodes than a lower
// one. No recursion, no walking to find a middle, nothing allocated.
StrNode* sortRaw(StrNode* chain, const RawMerge& merger) {
    constexpr std::size_t maxRuns = 64;
    StrNode* runs[maxRuns] = {};
    std::size_t used = 0;
    while (chain) {
        StrNode* carry = chain;
        chain = chain->tail;
        carry->tail = nullptr;
        std::size_t i = 0;
        for (; i < used && runs[i]; ++i) {
            carry = merger.merge(runs[i], carry);
            runs[i] = nullptr;
        }
        // 2^64 nodes cannot exist, so the counter never runs out of digits.
        runs[i] = carry;
        if (i == used) ++used;
    }
    StrNode* sorted = nullptr;
    for (std::size_t i = 0; i < used; ++i)
        if (runs[i]) sorted = sorted ? merger.merge(runs[i], sorted) : runs[i];
    return sorted;
}

}  // namespace

StrNode::~StrNode() {
    // Unlinking each node before it dies keeps a long chain from being freed
    // by one destructor call per node on the stack.
    NodePtr rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

bool listAppend(StrList& list, std::string_view text1, std::string_view text2, std::string_view text3) {
    NodePtr node;
    try {
        node = std::make_unique<StrNode>();
        node->text1 = text1;
        node->text2 = text2;
        node->text3 = text3;
    } catch (const std::bad_alloc&) {
        return false;
    }
    StrNode* added = node.get();
    if (!list.head) {
        added->tail = added;
        list.head = std::move(node);
        return true;
    }
    list.head->tail->next = std::move(node);
    list.head->tail = added;
    return true;
}

void listFree(StrList& list) {
    // A sorted list visits its nodes all over the heap; freeing them in the
    // order of their addresses lets the allocator work through memory once
    // instead of jumping for every node. Without room for that order the
    // chain is freed as it runs.
    std::vector<StrNode*> nodes;
    try {
        for (StrNode* node = list.head.get(); node; node = node->next.get()) nodes.push_back(node);
    } catch (const std::bad_alloc&) {
        list.head.reset();
        return;
    }
    std::sort(nodes.begin(), nodes.end(), std::less<>{});
    static_cast<void>(list.head.release());
    // Every node is held by the table now; a link to a node already freed
    // is let go without being followed.
    for (StrNode* node : nodes) {
        static_cast<void>(node->next.release());
        NodePtr{node}.reset();
    }
}

void listSort(StrList& list, SortSettings settings) {
    if (!list.head) return;
    // Unhook the owning links, chaining the nodes through tail instead.
    StrNode* chain = list.head.release();
    for (StrNode* node = chain; node; node = node->tail) node->tail = node->next.release();

    const RawMerge merger{sortField(settings.sortKey), settings.sortDirection == 1};
    StrNode* sorted = sortRaw(chain, merger);

    // Hand the nodes back to their owners in the new order.
    list.head.reset(sorted);
    StrNode* last = sorted;
    for (StrNode* node = sorted; node; node = node->next.get()) {
        last = node;
        node->next.reset(node->tail);
        node->tail = nullptr;
    }
    // The new first node gets a true tail, so a stale one can never send an
    // append into the middle of the list.
    sorted->tail = last;
}

}  // namespace arecon
