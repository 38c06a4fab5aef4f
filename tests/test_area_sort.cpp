#include "convert/area_sort.h"
#include "support/recording_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace arecon {
namespace {

using ::arecon::testing::RecordingProgress;

struct AreaSpec {
    std::string tag;
    std::uint8_t group = 0;
};

using Order = std::vector<std::int32_t>;

const char* modeName(SortMode mode) {
    switch (mode) {
    case SortMode::tag: return "tag";
    case SortMode::group: return "group";
    case SortMode::groupTag: return "grouptag";
    case SortMode::none: return "none";
    }
    return "?";
}

const SortMode allModes[] = {SortMode::tag, SortMode::group, SortMode::groupTag, SortMode::none};

std::string descriptionOf(std::size_t index) {
    return "Area number " + std::to_string(index);
}
std::string pathOf(std::size_t index) {
    return "/msg/area" + std::to_string(index);
}

struct SortTest : ::testing::Test {
    RecordingProgress progress;

    // Sorts areas given in file order, each with its index as its record
    // number; returns the record numbers in the resulting order.
    Order sorted(const std::vector<AreaSpec>& specs, SortMode mode) {
        SelectedAreas selected;
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const std::string description = descriptionOf(i);
            const std::string path = pathOf(i);
            AreaRecord record;
            record.tag = specs[i].tag;
            record.description = description;
            record.path = path;
            record.group = specs[i].group;
            record.typeByte = static_cast<std::uint8_t>(i);
            record.originAka = static_cast<std::uint8_t>(i * 3);
            record.seenByAka = static_cast<std::uint8_t>(i * 7);
            selected.add(record, static_cast<std::int32_t>(i));
        }
        progress.actions.clear();
        sortAreas(selected.areas, mode, progress);

        Order order;
        for (const Area& area : selected.areas) {
            order.push_back(area.recordNumber);
            // Every field must travel with its area.
            const auto i = static_cast<std::size_t>(area.recordNumber);
            if (area.recordNumber < 0 || i >= specs.size()) {
                ADD_FAILURE() << "record number " << area.recordNumber << " was never added";
                continue;
            }
            EXPECT_EQ(area.tag(), specs[i].tag) << "record " << i;
            EXPECT_EQ(area.description(), descriptionOf(i)) << "record " << i;
            EXPECT_EQ(area.path(), pathOf(i)) << "record " << i;
            EXPECT_EQ(area.group, specs[i].group) << "record " << i;
            EXPECT_EQ(area.typeByte, static_cast<std::uint8_t>(i)) << "record " << i;
            EXPECT_EQ(area.originAka, static_cast<std::uint8_t>(i * 3)) << "record " << i;
            EXPECT_EQ(area.seenByAka, static_cast<std::uint8_t>(i * 7)) << "record " << i;
        }
        return order;
    }
};

const char* actionFor(SortMode mode) {
    return mode == SortMode::none ? "No sorting performed" : "Sorting areas...";
}

TEST_F(SortTest, EveryModeOnTheThreeAreaExample) {
    // X in group 2, A in group 10, B in group 2, in this file order.
    const std::vector<AreaSpec> areas = {{"X", 2}, {"A", 10}, {"B", 2}};
    struct ModeCase {
        SortMode mode;
        Order order;
    };
    const ModeCase cases[] = {
        {SortMode::tag, {1, 2, 0}},       // A, B, X
        {SortMode::group, {0, 2, 1}},     // X, B, A
        {SortMode::groupTag, {2, 0, 1}},  // B, X, A
        {SortMode::none, {0, 1, 2}},      // X, A, B
    };
    for (const ModeCase& c : cases) {
        EXPECT_EQ(sorted(areas, c.mode), c.order) << "mode " << modeName(c.mode);
        EXPECT_EQ(progress.actions, std::vector<std::string>{actionFor(c.mode)}) << "mode " << modeName(c.mode);
    }
}

TEST_F(SortTest, TagsCompareAsBytesUpperCaseFirst) {
    const std::vector<AreaSpec> areas = {{"b", 1}, {"A", 1}, {"a", 1}, {"B", 1}};
    EXPECT_EQ(sorted(areas, SortMode::tag), (Order{1, 3, 2, 0}));  // A, B, a, b
}

TEST_F(SortTest, HighBytesSortAfterAsciiAndATagBeforeItsExtensions) {
    // Compared as signed bytes, 0x80 and 0xFF would come before 'A'.
    const std::vector<AreaSpec> areas = {{"\xFF", 1}, {"AB", 1}, {"\x80", 1}, {"A", 1}, {"A\x80", 1}, {"", 1}};
    EXPECT_EQ(sorted(areas, SortMode::tag), (Order{5, 3, 1, 4, 2, 0}));  // "", A, AB, A\x80, \x80, \xFF
}

// Tags alike in their first 8 bytes, and in their first 16, are told apart
// by the bytes after: no key may stop at a fixed length.
TEST_F(SortTest, TagsThatShareTheirFirstBytesAreToldApartByTheRest) {
    const std::vector<AreaSpec> areas = {
        {"FIDONET.ZED", 2},        {"FIDONET.ALPHA", 1},    {"FIDONET.", 2},
        {"FIDONET.\x80", 1},       {"FIDONET.A", 2},        {"ECHOMAIL.CHATTER.B", 1},
        {"ECHOMAIL.CHATTER.A", 2}, {"ECHOMAIL.CHATTER", 1}, {"FIDONETS", 1},
    };
    // ECHOMAIL.CHATTER, .A, .B, FIDONET., .A, .ALPHA, .ZED, .\x80, FIDONETS
    EXPECT_EQ(sorted(areas, SortMode::tag), (Order{7, 6, 5, 2, 4, 1, 0, 3, 8}));
    // Group 1: ECHOMAIL.CHATTER, .B, FIDONET.ALPHA, .\x80, FIDONETS;
    // group 2: ECHOMAIL.CHATTER.A, FIDONET., .A, .ZED.
    EXPECT_EQ(sorted(areas, SortMode::groupTag), (Order{7, 5, 1, 3, 8, 6, 2, 4, 0}));
}

// Tags alike in all the bytes a sort key holds are told apart by the rest;
// zero bytes at a tag's end are no end of it. The key holds 23 bytes of a
// tag: tags of 23 bytes that differ only in their last one are told apart
// by the key itself, tags of 24 by the comparison of the whole tags.
TEST_F(SortTest, TagsAlikeInTheirFirstBytesCompareWhole) {
    for (const std::size_t stemLength : {std::size_t{22}, std::size_t{23}}) {
        const std::string stem(stemLength, 'S');
        const std::vector<AreaSpec> areas = {{stem + "B", 1}, {stem + "A", 1}, {stem, 1}, {std::string("A\0", 2), 1},
                                             {"A", 1},        {stem + "A", 1}, {stem, 0}};
        EXPECT_EQ(sorted(areas, SortMode::tag), (Order{4, 3, 2, 6, 1, 5, 0})) << stemLength + 1 << "-byte tags";
        EXPECT_EQ(sorted(areas, SortMode::groupTag), (Order{6, 4, 3, 2, 1, 5, 0})) << stemLength + 1 << "-byte tags";
    }
}

TEST_F(SortTest, GroupsCompareByNumber) {
    const std::vector<AreaSpec> areas = {{"Q", 255}, {"Q", 10}, {"Q", 0}, {"Q", 100}, {"Q", 128}};
    EXPECT_EQ(sorted(areas, SortMode::group), (Order{2, 1, 3, 4, 0}));
}

TEST_F(SortTest, EqualKeysKeepFileOrderUnderEveryMode) {
    // Two pairs with the same tag in the same group, other areas between.
    const std::vector<AreaSpec> areas = {{"SAME", 5}, {"ZED", 1},   {"OTHER", 5},
                                         {"SAME", 5}, {"ALPHA", 9}, {"OTHER", 5}};
    EXPECT_EQ(sorted(areas, SortMode::tag), (Order{4, 2, 5, 0, 3, 1}));
    EXPECT_EQ(sorted(areas, SortMode::group), (Order{1, 0, 2, 3, 5, 4}));
    EXPECT_EQ(sorted(areas, SortMode::groupTag), (Order{1, 2, 5, 0, 3, 4}));
    EXPECT_EQ(sorted(areas, SortMode::none), (Order{0, 1, 2, 3, 4, 5}));
}

TEST_F(SortTest, EmptyAndSingleAreaLists) {
    for (const SortMode mode : allModes) {
        EXPECT_TRUE(sorted({}, mode).empty()) << modeName(mode);
        EXPECT_EQ(progress.actions, std::vector<std::string>{actionFor(mode)}) << modeName(mode);
        EXPECT_EQ(sorted({{"ONLY", 3}}, mode), (Order{0})) << modeName(mode);
        EXPECT_EQ(progress.actions, std::vector<std::string>{actionFor(mode)}) << modeName(mode);
    }
}

// The reference order, written out by hand: bytes compare as unsigned
// values, a tag that begins another comes first, and a stable sort keeps
// ties in file order.
bool tagBefore(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

Order referenceOrder(const std::vector<AreaSpec>& specs, SortMode mode) {
    struct Key {
        std::string tag;
        unsigned group;
        std::int32_t record;
    };
    std::vector<Key> keys;
    for (std::size_t i = 0; i < specs.size(); ++i)
        keys.push_back({specs[i].tag, specs[i].group, static_cast<std::int32_t>(i)});
    switch (mode) {
    case SortMode::tag:
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return tagBefore(a.tag, b.tag); });
        break;
    case SortMode::group:
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.group < b.group; });
        break;
    case SortMode::groupTag:
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.group != b.group)
                return a.group < b.group;
            return tagBefore(a.tag, b.tag);
        });
        break;
    case SortMode::none: break;
    }
    Order order;
    for (const Key& key : keys)
        order.push_back(key.record);
    return order;
}

// Many areas whose tags share long beginnings, repeat, begin one another
// and hold bytes of 0x80 and above, so that ties and the unsigned order
// both decide somewhere.
std::vector<AreaSpec> randomAreas(std::uint32_t seed, std::size_t count, const std::vector<std::uint8_t>& groups) {
    const std::vector<std::string> stems = {"",
                                            "A",
                                            "FIDO.",
                                            "FIDO.\xC4",
                                            std::string(24, 'L'),
                                            std::string(23, 'L') + "\x80",
                                            std::string(47, 'Z'),
                                            "\xFF\xFE",
                                            std::string("A\0", 2)};
    const std::string alphabet = std::string("ABZaz09.\x7F\x80\x81\xC4\xFE\xFF", 14) + std::string(1, '\0');
    std::mt19937 random(seed);
    std::vector<AreaSpec> areas;
    for (std::size_t i = 0; i < count; ++i) {
        std::string tag = stems[random() % stems.size()];
        const std::size_t extra = std::min<std::size_t>(random() % 4, 50 - tag.size());
        for (std::size_t k = 0; k < extra; ++k)
            tag += alphabet[random() % alphabet.size()];
        areas.push_back({tag, groups[random() % groups.size()]});
    }
    return areas;
}

TEST_F(SortTest, EveryModeGivesTheOrderOfAHandWrittenStableSort) {
    std::vector<std::uint8_t> everyGroup;
    for (unsigned g = 0; g < 256; ++g)
        everyGroup.push_back(static_cast<std::uint8_t>(g));
    struct Run {
        std::uint32_t seed;
        std::size_t count;
        std::vector<std::uint8_t> groups;
    };
    const Run runs[] = {
        {1, 3000, {0, 1, 2, 127, 128, 200, 255}},
        {2, 3000, everyGroup},
        {3, 40, {7, 7, 8}},
        {4, 700, {0}},
        // Past the count where each half is sorted on a thread of its own
        // and the halves merged: ties and shared heads across the halves.
        {5, 40000, {0, 1, 2, 255}},
    };
    for (const Run& run : runs) {
        const std::vector<AreaSpec> areas = randomAreas(run.seed, run.count, run.groups);
        for (const SortMode mode : allModes) {
            const Order expected = referenceOrder(areas, mode);
            EXPECT_EQ(sorted(areas, mode), expected) << "mode " << modeName(mode) << ", seed " << run.seed;
            EXPECT_EQ(progress.actions, std::vector<std::string>{actionFor(mode)});
        }
    }
}

}  // namespace
}  // namespace arecon
