// Singly linked lists of up to three owned strings, appended in constant
// time and sorted stably by relinking their nodes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace arecon {

struct StrNode {
    std::unique_ptr<StrNode> next;
    StrNode* tail = nullptr;  // meaningful in the first node only
    std::string text1;
    std::string text2;  // empty when not given
    std::string text3;  // empty when not given
    StrNode() = default;
    StrNode(const StrNode&) = delete;
    StrNode& operator=(const StrNode&) = delete;
    ~StrNode();  // frees the rest of the chain without recursion
};

// The list owns its nodes; an empty head is the empty list.
struct StrList {
    std::unique_ptr<StrNode> head;
    const StrNode* first() const { return head.get(); }
};

struct SortSettings {
    int sortKey = 1;        // 1 text1, 2 text2, 3 text3
    int sortDirection = 1;  // 1 ascending, anything else descending
};

// Appends a node with copies of the texts. False when memory ran out; the
// list is then left exactly as it was.
// The lists' byte order: unsigned bytes, no folding, a string that begins
// another sorts first. Negative, zero or positive.
int compareBytes(const std::string& a, const std::string& b);

[[nodiscard]] bool listAppend(StrList& list, std::string_view text1, std::string_view text2 = {},
                              std::string_view text3 = {});
void listFree(StrList& list);
// Stable merge sort comparing bytes as unsigned values; relinks the nodes
// and allocates nothing. The new first node gets a true tail, so appending
// after a sort stays sound.
void listSort(StrList& list, SortSettings settings);

}  // namespace arecon
