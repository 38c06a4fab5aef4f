/*
 * Exercises a singly linked list of three-text nodes: lists are built through listAppend,
 * reordered by listSort or emptied by listFree, and then read back by walking next from first(). A
 * rule that many checks return to is that the tail of the first node points at the real last node,
 * also after a sort, and further appends put it to the test. Small lists are compared with
 * std::stable_sort. Very long ones are sorted, freed and dropped on a thread with a small stack,
 * where recursion per node would show.
 */
#include "arecon/str_list.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace arecon {
namespace {

// A key other than 1 or 2 reads text3, so 1 to 3 mean the same here as in SortSettings::sortKey.
// An empty list gives an empty vector, as first() is then null.
std::vector<std::string> texts(const StrList& list, int key = 1) {
    std::vector<std::string> result;
    for (const StrNode* node = list.first(); node; node = node->next.get())
        result.push_back(key == 1 ? node->text1 : key == 2 ? node->text2 : node->text3);
    return result;
}

// text3 receives the position as a decimal string, so B, A gives the nodes B/0 and A/1 and a
// sorted list can be traced back. A shorter second leaves the remaining text2 empty. The check is
// EXPECT because the ASSERT macros return without a value, which does not compile in a function
// that returns one.
StrList listOf(const std::vector<std::string>& first, const std::vector<std::string>& second = {}) {
    StrList list;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const std::string text2 = i < second.size() ? second[i] : std::string{};
        EXPECT_TRUE(listAppend(list, first[i], text2, std::to_string(i)));
    }
    return list;
}

TEST(ListAppend, FirstNodeCarriesTheTailAndOrderIsKept) {
    StrList list;
    ASSERT_TRUE(listAppend(list, "ONE"));
    const StrNode* first = list.first();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->tail, first);
    EXPECT_EQ(first->text1, "ONE");
    EXPECT_TRUE(first->text2.empty());
    EXPECT_TRUE(first->text3.empty());
    EXPECT_EQ(first->next, nullptr);

    ASSERT_TRUE(listAppend(list, "TWO", "002", "0007"));
    // The pointer taken after the first append serves the remaining checks, which works only while
    // appending neither moves nor replaces earlier nodes.
    EXPECT_EQ(list.first(), first);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->tail, first->next.get());
    EXPECT_EQ(first->next->text2, "002");
    EXPECT_EQ(first->next->text3, "0007");

    ASSERT_TRUE(listAppend(list, "THREE"));
    EXPECT_EQ(list.first(), first);
    EXPECT_EQ(first->tail, first->next->next.get());
    EXPECT_EQ(texts(list), (std::vector<std::string>{"ONE", "TWO", "THREE"}));
}

TEST(ListAppend, StoresCopiesNotViews) {
    StrList list;
    std::string source = "ECHO";
    ASSERT_TRUE(listAppend(list, source, source));
    // Changed only after the append: a node that kept a view of the caller's buffer would now read
    // XCHO.
    source[0] = 'X';
    EXPECT_EQ(list.first()->text1, "ECHO");
    EXPECT_EQ(list.first()->text2, "ECHO");
}

TEST(ListFree, EmptiesTheListAndAcceptsAnEmptyOne) {
    StrList empty;
    listFree(empty);
    EXPECT_EQ(empty.first(), nullptr);

    StrList list = listOf({"A", "B", "C"});
    listFree(list);
    EXPECT_EQ(list.first(), nullptr);
    // A freed list starts again from nothing.
    ASSERT_TRUE(listAppend(list, "D"));
    EXPECT_EQ(list.first()->tail, list.first());
    EXPECT_EQ(texts(list), std::vector<std::string>{"D"});
}

TEST(ListSort, EmptyAndSingleNodeListsComeBackUnchanged) {
    StrList empty;
    listSort(empty, {});
    EXPECT_EQ(empty.first(), nullptr);

    StrList one = listOf({"ONLY"});
    const StrNode* node = one.first();
    listSort(one, {1, 2});
    EXPECT_EQ(one.first(), node);
    EXPECT_EQ(node->next, nullptr);
}

// The settings are the sort key, 1 to 3 for text1 to text3, and then the direction: 1 ascends,
// while the cases with 0 and -7 expect descending order.
struct SortCase {
    const char* name;
    std::vector<std::string> input;
    SortSettings settings;
    std::vector<std::string> expected;
};

class ListSortOrder : public testing::TestWithParam<SortCase> {};

TEST_P(ListSortOrder, OrdersByUnsignedBytes) {
    const SortCase& c = GetParam();
    // The strings go under the key being sorted; the other fields hold
    // decoys in the opposite order, so sorting by the wrong key shows.
    StrList list;
    // With four inputs the decoys run from ~4 down to ~1 as i grows. sortKey must be 1 to 3, since
    // it indexes the three-element array directly.
    for (std::size_t i = 0; i < c.input.size(); ++i) {
        std::string fields[3];
        for (std::string& field : fields) field = "~" + std::to_string(c.input.size() - i);
        fields[c.settings.sortKey - 1] = c.input[i];
        ASSERT_TRUE(listAppend(list, fields[0], fields[1], fields[2]));
    }
    listSort(list, c.settings);
    EXPECT_EQ(texts(list, c.settings.sortKey), c.expected);
    listFree(list);
}

// HighBytesAfterAscii fails if bytes are compared as signed char: 0x80 would then be -128 and come
// before z, instead of 128 and after 0x7F. BeginningSortsFirst settles what happens when one text
// runs out: ECHO comes before ECHO.L.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListSortOrder,
    testing::Values(
        SortCase{"CaseIsNotFolded", {"b", "A", "a", "B"}, {1, 1}, {"A", "B", "a", "b"}},
        SortCase{"BeginningSortsFirst", {"ECHO.LOCAL", "ECHO", "ECHO.L"}, {1, 1}, {"ECHO", "ECHO.L", "ECHO.LOCAL"}},
        SortCase{"HighBytesAfterAscii", {"\x80X", "zz", "\xFF", "~", "\x7F"}, {1, 1}, {"zz", "~", "\x7F", "\x80X", "\xFF"}},
        SortCase{"ZBeforeLowerA", {"a", "Z"}, {1, 1}, {"Z", "a"}},
        SortCase{"Descending", {"b", "A", "a", "B"}, {1, 0}, {"b", "a", "B", "A"}},
        SortCase{"DescendingAnyOtherValue", {"1", "3", "2"}, {1, -7}, {"3", "2", "1"}},
        SortCase{"ByText2", {"003", "001", "002", "010"}, {2, 1}, {"001", "002", "003", "010"}},
        SortCase{"ByText3", {"0100", "0002", "0010"}, {3, 1}, {"0002", "0010", "0100"}},
        SortCase{"OddLengthFive", {"e", "c", "a", "d", "b"}, {1, 1}, {"a", "b", "c", "d", "e"}},
        SortCase{"AlreadySorted", {"a", "b", "c", "d", "e", "f"}, {1, 1}, {"a", "b", "c", "d", "e", "f"}},
        SortCase{"Reversed", {"f", "e", "d", "c", "b", "a"}, {1, 1}, {"a", "b", "c", "d", "e", "f"}}),
    [](const testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

// text1 is the key, text3 the position in the original list.
TEST(ListSort, EqualKeysKeepTheirOrderInBothDirections) {
    // The list starts as B0 A1 B2 A3 C4 B5 A6 C7 A8. Descending order is not the ascending result
    // read backwards: that would put C7 before C4, while ties must keep C4 first in both
    // directions.
    const std::vector<std::string> keys = {"B", "A", "B", "A", "C", "B", "A", "C", "A"};
    for (const int direction : {1, 0}) {
        StrList list = listOf(keys);
        listSort(list, {1, direction});
        std::vector<std::string> seen;
        for (const StrNode* node = list.first(); node; node = node->next.get())
            seen.push_back(node->text1 + node->text3);
        if (direction == 1)
            EXPECT_EQ(seen, (std::vector<std::string>{"A1", "A3", "A6", "A8", "B0", "B2", "B5", "C4", "C7"}));
        else
            EXPECT_EQ(seen, (std::vector<std::string>{"C4", "C7", "B0", "B2", "B5", "A1", "A3", "A6", "A8"}));
        listFree(list);
    }
}

// Two stable sorts, first by tag and then by group, order by group and,
// within a group, by tag.
TEST(ListSort, SecondSortKeepsTheFirstWithinEqualKeys) {
    // The first sort yields ALPHA, BETA, ECHO, MID, ZED, whose groups are then 001, 001, 002, 002,
    // 002. The second sort therefore meets only ties and pairs already in order, and must move
    // nothing.
    StrList list = listOf({"ZED", "ALPHA", "MID", "BETA", "ECHO"}, {"002", "001", "002", "001", "002"});
    listSort(list, {1, 1});
    listSort(list, {2, 1});
    std::vector<std::string> seen;
    for (const StrNode* node = list.first(); node; node = node->next.get()) seen.push_back(node->text2 + node->text1);
    EXPECT_EQ(seen, (std::vector<std::string>{"001ALPHA", "001BETA", "002ECHO", "002MID", "002ZED"}));
}

TEST(ListSort, RelinksTheSameNodesAndLeavesATrueTail) {
    // Nodes are compared by address: c, a, b become a, b, c, which is before[1], before[2],
    // before[0]. A sort that swapped the texts between nodes would leave the addresses in their
    // old order and fail.
    StrList list = listOf({"c", "a", "b"});
    std::vector<const StrNode*> before;
    for (const StrNode* node = list.first(); node; node = node->next.get()) before.push_back(node);
    listSort(list, {1, 1});
    std::vector<const StrNode*> after;
    for (const StrNode* node = list.first(); node; node = node->next.get()) after.push_back(node);
    EXPECT_EQ(after, (std::vector<const StrNode*>{before[1], before[2], before[0]}));
    EXPECT_EQ(list.first()->tail, before[0]);
    ASSERT_TRUE(listAppend(list, "d"));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Runs work on a thread with a small stack, so that work which takes one
// stack frame per list node crashes instead of passing by luck on the
// main thread's large stack.
void runOnSmallStack(void (*work)(void*), void* argument) {
    // pthread_create hands over a single pointer, so function and argument travel together. The
    // struct lives in this frame, which the worker can use because pthread_join comes before the
    // return.
    struct Call {
        void (*work)(void*);
        void* argument;
    } call{work, argument};
    pthread_attr_t attributes;
    // A failed ASSERT leaves only this helper, and the calling test goes on. The callers therefore
    // check afterwards for traces that the work really ran.
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // 512 KiB spread over 300,000 nodes is less than two bytes each, so one frame per node cannot
    // fit. The size must be set before pthread_create reads the attributes.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* raw) -> void* {
                      auto* c = static_cast<Call*>(raw);
                      c->work(c->argument);
                      return nullptr;
                  },
                  &call),
              0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
}

constexpr int longCount = 300000;

// Written by the worker and read by the test after the join, so no lock is needed. ordered and
// stable can only fall from true to false; seen is counted too because an empty walk would leave
// both true.
struct LongRun {
    StrList list;
    int seen = 0;
    bool ordered = true;
    bool stable = true;
};

// Against std::stable_sort on the same keys, for lengths on both sides of
// powers of two, where the runs of a bottom-up merge meet unevenly. Few
// distinct keys, so most comparisons are ties that stability decides.
TEST(ListSort, MatchesAStableSortAroundPowersOfTwo) {
    std::vector<std::size_t> lengths;
    for (std::size_t power = 1; power <= 1024; power *= 2)
        for (const std::size_t length : {power - 1, power, power + 1}) lengths.push_back(length);
    for (const std::size_t length : lengths) {
        for (const int key : {1, 2, 3}) {
            for (const int direction : {1, 0}) {
                std::vector<std::pair<std::string, std::size_t>> reference;
                StrList list;
                // Seeded from length and key but not direction, so both directions sort the same
                // input and a failure repeats on each run.
                unsigned state = static_cast<unsigned>(length * 31 + static_cast<std::size_t>(key));
                for (std::size_t i = 0; i < length; ++i) {
                    // Unsigned arithmetic wraps by definition. Higher bits then choose a length of
                    // 1 to 3 and a letter from a to c: at most nine distinct keys, such as b, bb
                    // and bbb.
                    state = state * 1103515245u + 12345u;
                    // Keys of different lengths, one the beginning of another.
                    const std::string text = std::string(1 + (state >> 16) % 3, static_cast<char>('a' + (state >> 20) % 3));
                    reference.emplace_back(text, i);
                    std::string fields[3] = {"~", "~", "~"};
                    fields[key - 1] = text;
                    ASSERT_TRUE(listAppend(list, fields[0], fields[1], fields[2]));
                }
                // Remember which node was which by its address.
                std::vector<const StrNode*> nodes;
                for (const StrNode* node = list.first(); node; node = node->next.get()) nodes.push_back(node);
                // Descending swaps the operands instead of negating the result: a negated
                // less-than would be true for equal keys, which std::stable_sort does not permit
                // in a comparison.
                std::stable_sort(reference.begin(), reference.end(), [direction](const auto& a, const auto& b) {
                    return direction == 1 ? a.first < b.first : b.first < a.first;
                });

                listSort(list, {key, direction});
                std::vector<const StrNode*> order;
                const StrNode* last = nullptr;
                for (const StrNode* node = list.first(); node; node = node->next.get()) {
                    order.push_back(node);
                    last = node;
                }
                ASSERT_EQ(order.size(), length);
                for (std::size_t i = 0; i < length; ++i)
                    ASSERT_EQ(order[i], nodes[reference[i].second])
                        << "length " << length << " key " << key << " direction " << direction << " at " << i;
                if (length != 0) {
                    EXPECT_EQ(list.first()->tail, last);
                    // Appending after the sort goes to the true end.
                    ASSERT_TRUE(listAppend(list, "END", "END", "END"));
                    EXPECT_EQ(last->next->text1, "END");
                    EXPECT_EQ(list.first()->tail, last->next.get());
                }
                listFree(list);
                EXPECT_EQ(list.first(), nullptr);
            }
        }
    }
}

// 300,000 nodes: neither sorting nor freeing takes a stack frame per node.
TEST(ListSort, LongListSortsAndFrees) {
    LongRun run;
    char tag[16];
    char position[16];
    // i times 7919 passes the range of a 32-bit int near the end (299,999 times 7919 is
    // 2,375,692,081), hence the long long. As 7919 shares no factor with 50000, each of the 50,000
    // keys occurs exactly six times, at positions 50,000 apart.
    for (int i = 0; i < longCount; ++i) {
        // A scrambled key with many duplicates; text3 keeps the original position.
        std::snprintf(tag, sizeof tag, "T%05d", static_cast<int>((static_cast<long long>(i) * 7919) % 50000));
        // Padded to six digits so that comparing text3 as text agrees with the numeric order:
        // 000009 comes before 000010, while 9 would come after 10.
        std::snprintf(position, sizeof position, "%.6d", i);
        ASSERT_TRUE(listAppend(run.list, tag, {}, position));
    }
    runOnSmallStack(
        [](void* raw) {
            auto& r = *static_cast<LongRun*>(raw);
            listSort(r.list, {1, 1});
            const StrNode* previous = nullptr;
            for (const StrNode* node = r.list.first(); node; node = node->next.get(), ++r.seen) {
                if (previous) {
                    r.ordered = r.ordered && previous->text1 <= node->text1;
                    r.stable = r.stable && (previous->text1 != node->text1 || previous->text3 < node->text3);
                }
                previous = node;
            }
            // Freed here, still on the small stack, so that recursion in listFree would overflow
            // as well.
            listFree(r.list);
        },
        &run);
    EXPECT_EQ(run.seen, longCount);
    EXPECT_TRUE(run.ordered);
    EXPECT_TRUE(run.stable);
    EXPECT_EQ(run.list.first(), nullptr);
}

// A long list dropped with its owner, not through listFree.
TEST(ListFree, LongListDroppedWithItsOwner) {
    auto list = std::make_unique<StrList>();
    for (int i = 0; i < longCount; ++i) ASSERT_TRUE(listAppend(*list, "X"));
    // The address of the unique_ptr is passed, so reset() runs the list's destructor on the small
    // stack. The null check afterwards also proves that the worker ran.
    runOnSmallStack([](void* raw) { static_cast<std::unique_ptr<StrList>*>(raw)->reset(); }, &list);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
}  // namespace arecon
