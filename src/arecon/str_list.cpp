#include "arecon/str_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace arecon {

namespace {

using NodePtr = std::unique_ptr<StrNode>;

const std::string& sortText(const StrNode& node, int sortKey) {
    switch (sortKey) {
        case 2: return node.text2;
        case 3: return node.text3;
        default: return node.text1;
    }
}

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

int compareNodes(const StrNode& a, const StrNode& b, SortSettings settings) {
    const std::string& textA = sortText(a, settings.sortKey);
    const std::string& textB = sortText(b, settings.sortKey);
    return settings.sortDirection == 1 ? compareBytes(textA, textB) : compareBytes(textB, textA);
}

// y holds the nodes that came first in the list, so taking y's node on equal
// keys is what keeps the sort stable.
NodePtr mergeLists(NodePtr x, NodePtr y, SortSettings settings) {
    StrNode placeholder;
    StrNode* last = &placeholder;
    while (x && y) {
        NodePtr& taken = compareNodes(*x, *y, settings) < 0 ? x : y;
        NodePtr rest = std::move(taken->next);
        last->next = std::move(taken);
        last = last->next.get();
        taken = std::move(rest);
    }
    last->next = x ? std::move(x) : std::move(y);
    return std::move(placeholder.next);
}

NodePtr sortChain(NodePtr first, SortSettings settings) {
    if (!first || !first->next) return first;
    StrNode* slow = first.get();
    const StrNode* fast = first->next.get();
    while (fast) {
        fast = fast->next.get();
        if (!fast) break;
        fast = fast->next.get();
        slow = slow->next.get();
    }
    NodePtr second = std::move(slow->next);
    NodePtr sortedFirst = sortChain(std::move(first), settings);
    NodePtr sortedSecond = sortChain(std::move(second), settings);
    return mergeLists(std::move(sortedSecond), std::move(sortedFirst), settings);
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

void listFree(StrList& list) { list.head.reset(); }

void listSort(StrList& list, SortSettings settings) {
    list.head = sortChain(std::move(list.head), settings);
    // The new first node gets a true tail, so a stale one can never send an
    // append into the middle of the list.
    if (StrNode* node = list.head.get()) {
        StrNode* last = node;
        while (last->next) last = last->next.get();
        node->tail = last;
    }
}

}  // namespace arecon
