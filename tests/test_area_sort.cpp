#include "arecon/area_sort.h"

#include "screen/console/cell_grid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace arecon {
namespace {

constexpr std::uint8_t modeTag = 0;
constexpr std::uint8_t modeGroup = 1;
constexpr std::uint8_t modeGroupTag = 2;
constexpr std::uint8_t modeNone = 3;

struct Area {
    std::string tag, group, record;
};

struct SortTest : ::testing::Test {
    CellGrid grid{ScreenSize{80, 25}};
    StatusScreen screen;
    void SetUp() override { setupPanel(screen, grid, panelTitle, panelCopyright); }

    // Sorts areas given in file order; returns their record numbers in the
    // resulting order.
    std::vector<std::string> sorted(const std::vector<Area>& areas, std::uint8_t mode) {
        StrList list;
        for (const Area& a : areas) EXPECT_TRUE(listAppend(list, a.tag, a.group, a.record));
        sortAreas(list, mode, screen);
        std::vector<std::string> order;
        for (const StrNode* node = list.first(); node; node = node->next.get()) order.push_back(node->text3);
        return order;
    }
    std::string action() const {
        std::string text = grid.rowBytes(14).substr(18, 56);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
};

using Order = std::vector<std::string>;

TEST_F(SortTest, EveryModeOnTheThreeAreaExample) {
    // X in group 2, A in group 10, B in group 2, in this file order.
    const std::vector<Area> areas = {{"X", "002", "0000"}, {"A", "010", "0001"}, {"B", "002", "0002"}};
    struct ModeCase {
        std::uint8_t mode;
        Order order;
        const char* action;
    };
    const ModeCase cases[] = {
        {modeTag, {"0001", "0002", "0000"}, "Sorting areas..."},       // A, B, X
        {modeGroup, {"0000", "0002", "0001"}, "Sorting areas..."},     // X, B, A
        {modeGroupTag, {"0002", "0000", "0001"}, "Sorting areas..."},  // B, X, A
        {modeNone, {"0000", "0001", "0002"}, "No sorting performed"},  // X, A, B
    };
    for (const ModeCase& c : cases) {
        EXPECT_EQ(sorted(areas, c.mode), c.order) << "mode " << int{c.mode};
        EXPECT_EQ(action(), c.action) << "mode " << int{c.mode};
    }
}

TEST_F(SortTest, TagsCompareAsBytesUpperCaseFirst) {
    const std::vector<Area> areas = {{"b", "001", "0000"}, {"A", "001", "0001"}, {"a", "001", "0002"},
                                     {"B", "001", "0003"}};
    EXPECT_EQ(sorted(areas, modeTag), (Order{"0001", "0003", "0002", "0000"}));  // A, B, a, b
}

TEST_F(SortTest, GroupsCompareByNumberThroughTheirThreeDigits) {
    const std::vector<Area> areas = {{"Q", "255", "0000"}, {"Q", "010", "0001"}, {"Q", "000", "0002"},
                                     {"Q", "100", "0003"}};
    EXPECT_EQ(sorted(areas, modeGroup), (Order{"0002", "0001", "0003", "0000"}));
}

TEST_F(SortTest, EqualKeysKeepFileOrderUnderEveryMode) {
    // Two pairs with the same tag in the same group, other areas between.
    const std::vector<Area> areas = {{"SAME", "005", "0000"}, {"ZED", "001", "0001"}, {"OTHER", "005", "0002"},
                                     {"SAME", "005", "0003"}, {"ALPHA", "009", "0004"}, {"OTHER", "005", "0005"}};
    EXPECT_EQ(sorted(areas, modeTag), (Order{"0004", "0002", "0005", "0000", "0003", "0001"}));
    EXPECT_EQ(sorted(areas, modeGroup), (Order{"0001", "0000", "0002", "0003", "0005", "0004"}));
    EXPECT_EQ(sorted(areas, modeGroupTag), (Order{"0001", "0002", "0005", "0000", "0003", "0004"}));
    EXPECT_EQ(sorted(areas, modeNone), (Order{"0000", "0001", "0002", "0003", "0004", "0005"}));
}

// Sorting a large list goes through a table of packed keys; the order must
// be the one the list's own stable sorts give, however the texts look:
// tags alike in their first 24 bytes and beyond, tags that begin others,
// high bytes, zero bytes, groups that do not pack into the table.
TEST_F(SortTest, EveryModeGivesTheOrderOfTheListsOwnStableSorts) {
    const std::string longHead(24, 'L');
    const std::vector<std::string> tags = {
        "B", "A", "a", "AB", "A\xFF", "A\x80Z", std::string("A\0", 2), std::string("A\0B", 3), longHead,
        longHead + "A", longHead + "B", longHead + "AA", longHead.substr(0, 23), longHead.substr(0, 8) + "M", "",
        std::string(50, 'Z'), std::string(49, 'Z') + "Y"};
    const std::vector<std::vector<std::string>> groupSets = {
        {"000", "001", "010", "100", "255"},
        // Not three digits: the texts still decide by their bytes.
        {"7", "12", "123", "1234", "12345", "", std::string("1\0", 2)},
    };
    for (const auto& groups : groupSets) {
        std::vector<Area> areas;
        unsigned state = 7;
        for (int i = 0; i < 600; ++i) {
            state = state * 1103515245u + 12345u;
            char record[8];
            std::snprintf(record, sizeof record, "%.4d", i);
            areas.push_back({tags[(state >> 8) % tags.size()], groups[(state >> 20) % groups.size()], record});
        }
        for (const std::uint8_t mode : {modeTag, modeGroup, modeGroupTag}) {
            StrList reference;
            for (const Area& a : areas) ASSERT_TRUE(listAppend(reference, a.tag, a.group, a.record));
            if (mode != modeGroup) listSort(reference, {1, 1});
            if (mode != modeTag) listSort(reference, {2, 1});
            Order expected;
            for (const StrNode* node = reference.first(); node; node = node->next.get()) expected.push_back(node->text3);

            StrList list;
            for (const Area& a : areas) ASSERT_TRUE(listAppend(list, a.tag, a.group, a.record));
            sortAreas(list, mode, screen);
            Order order;
            const StrNode* last = nullptr;
            for (const StrNode* node = list.first(); node; node = node->next.get()) {
                order.push_back(node->text3);
                last = node;
            }
            EXPECT_EQ(order, expected) << "mode " << int{mode} << ", groups from " << groups.front();
            // The first node knows the true end, so an append lands there.
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(list.first()->tail, last);
            ASSERT_TRUE(listAppend(list, "END", "999", "9999"));
            EXPECT_EQ(last->next->text1, "END");
        }
    }
}

TEST_F(SortTest, EmptyAndSingleAreaLists) {
    EXPECT_TRUE(sorted({}, modeTag).empty());
    EXPECT_EQ(action(), "Sorting areas...");
    for (const std::uint8_t mode : {modeTag, modeGroup, modeGroupTag, modeNone})
        EXPECT_EQ(sorted({{"ONLY", "003", "0042"}}, mode), (Order{"0042"}));
}

}  // namespace
}  // namespace arecon
