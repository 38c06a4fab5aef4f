#include "tosser/area_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <string>

namespace arecon {
namespace {

using RawRecord = std::array<std::uint8_t, areaRecordSize>;

void put(RawRecord& raw, std::size_t offset, const std::string& text) {
    std::memcpy(raw.data() + offset, text.data(), text.size());
}

// The record's views point into raw, which every caller keeps alive.
AreaRecord decoded(const RawRecord& raw) {
    return decodeAreaRecord(std::span<const std::uint8_t, areaRecordSize>(raw));
}

TEST(AreaRecord, EveryFieldIsReadAtItsOffset) {
    RawRecord raw{};
    put(raw, 0, "FIDO.SUPPORT");
    put(raw, 51, "Support for the network");
    raw[176] = 200;
    raw[177] = 3;
    raw[178] = 7;
    raw[228] = 0xA2;
    put(raw, 230, "C:\\MAX\\MSG\\SUPPORT");
    raw[310] = 0x41;
    // Bytes between the fields must not leak into them.
    raw[229] = 'Z';
    raw[311] = 'Z';
    put(raw, 179, "between");

    const AreaRecord r = decoded(raw);
    EXPECT_EQ(r.tag, "FIDO.SUPPORT");
    EXPECT_EQ(r.description, "Support for the network");
    EXPECT_EQ(r.group, 200);
    EXPECT_EQ(r.originAka, 3);
    EXPECT_EQ(r.seenByAka, 7);
    EXPECT_EQ(r.typeByte, 0xA2);
    EXPECT_EQ(r.path, "C:\\MAX\\MSG\\SUPPORT");
    EXPECT_EQ(r.areaFlags, 0x41);
}

TEST(AreaRecord, TagOfFiftyCharactersIsReadWholeAndDescriptionStillStartsAt51) {
    RawRecord raw{};
    const std::string tag(50, 'T');
    put(raw, 0, tag);  // byte 50 stays the terminator
    put(raw, 51, "Desc");
    const AreaRecord r = decoded(raw);
    EXPECT_EQ(r.tag, tag);
    EXPECT_EQ(r.description, "Desc");
}

TEST(AreaRecord, TextsWithoutTerminatorStopAtTheirFieldsEnd) {
    RawRecord raw;
    raw.fill('x');
    const AreaRecord r = decoded(raw);
    EXPECT_EQ(r.tag, std::string(50, 'x'));                     // bytes 0..49, never byte 50
    EXPECT_EQ(r.description, std::string(176 - 51, 'x'));       // bytes 51..175
    EXPECT_EQ(r.path, std::string(areaRecordSize - 230, 'x'));  // bytes 230..2227
}

TEST(AreaRecord, TagWithoutTerminatorDoesNotRunIntoTheDescription) {
    RawRecord raw{};
    put(raw, 0, std::string(51, 'A'));
    put(raw, 51, "DESCRIPTION");
    const AreaRecord r = decoded(raw);
    EXPECT_EQ(r.tag, std::string(50, 'A'));
    EXPECT_EQ(r.description, "DESCRIPTION");
}

TEST(AreaRecord, DescriptionWithoutTerminatorDoesNotRunIntoTheGroup) {
    RawRecord raw{};
    put(raw, 51, std::string(125, 'd'));
    raw[176] = 'G';
    raw[177] = 'H';
    EXPECT_EQ(decoded(raw).description, std::string(125, 'd'));
}

TEST(AreaRecord, PathStopsAtItsFirstZero) {
    RawRecord raw{};
    put(raw, 230, "D:\\MSG\\A");
    raw[310] = 0x40;  // the flags byte lies inside the path's room
    put(raw, 300, "tail");
    EXPECT_EQ(decoded(raw).path, "D:\\MSG\\A");
}

// A path longer than 80 characters takes the flags byte as one of its
// characters; the flags are still read from that byte.
TEST(AreaRecord, PathRunsOverTheFlagsByte) {
    RawRecord raw{};
    const std::string path(120, 'p');
    put(raw, 230, path);
    raw[310] = 0x41;
    const AreaRecord r = decoded(raw);
    std::string expected = path;
    expected[310 - 230] = '\x41';
    EXPECT_EQ(r.path, expected);
    EXPECT_EQ(r.areaFlags, 0x41);
}

TEST(AreaRecord, PathWithoutTerminatorEndsAtTheRecordsEnd) {
    RawRecord raw{};
    for (std::size_t i = 230; i < areaRecordSize; ++i)
        raw[i] = static_cast<std::uint8_t>('a' + i % 26);
    const AreaRecord r = decoded(raw);
    ASSERT_EQ(r.path.size(), areaRecordSize - 230);
    EXPECT_EQ(r.path.front(), static_cast<char>('a' + 230 % 26));
    EXPECT_EQ(r.path.back(), static_cast<char>('a' + (areaRecordSize - 1) % 26));
}

TEST(AreaRecord, TextsAreKeptExactlyAsStored) {
    RawRecord raw{};
    put(raw, 0, " low\xE4r ");
    const AreaRecord r = decoded(raw);
    EXPECT_EQ(r.tag, " low\xE4r ");
}

// The texts are views, not copies: a caller that keeps an area beyond the
// life of the bytes must copy them, and one that decodes a block of records
// pays no allocation per record.
TEST(AreaRecord, TextsAreViewsIntoTheRecordsOwnBytes) {
    RawRecord raw{};
    put(raw, 0, "TAG");
    put(raw, 51, "Desc");
    put(raw, 230, "PATH");
    const AreaRecord r = decoded(raw);
    const auto* base = reinterpret_cast<const char*>(raw.data());
    EXPECT_EQ(r.tag.data(), base);
    EXPECT_EQ(r.description.data(), base + 51);
    EXPECT_EQ(r.path.data(), base + 230);
    // Empty texts still point at their own field, never at a neighbour's.
    const RawRecord empty{};
    const AreaRecord e = decoded(empty);
    const auto* emptyBase = reinterpret_cast<const char*>(empty.data());
    EXPECT_TRUE(e.tag.empty());
    EXPECT_TRUE(e.description.empty());
    EXPECT_TRUE(e.path.empty());
    EXPECT_EQ(e.description.data(), emptyBase + 51);
    EXPECT_EQ(e.path.data(), emptyBase + 230);
}

// Records decoded from one block side by side each see only their own bytes.
TEST(AreaRecord, NeighbouringRecordsInOneBlockStayApart) {
    std::array<std::uint8_t, 2 * areaRecordSize> block;
    block.fill('n');  // no terminator anywhere
    std::memcpy(block.data() + areaRecordSize, "SECOND", 7);
    const AreaRecord first =
        decodeAreaRecord(std::span<const std::uint8_t, areaRecordSize>(block.data(), areaRecordSize));
    const AreaRecord second =
        decodeAreaRecord(std::span<const std::uint8_t, areaRecordSize>(block.data() + areaRecordSize, areaRecordSize));
    EXPECT_EQ(first.path, std::string(areaRecordSize - 230, 'n'));
    EXPECT_EQ(second.tag, "SECOND");
}

struct TypeCase {
    std::uint8_t typeByte;
    std::uint8_t storage;
    std::uint8_t area;
    bool convertible;
};

TEST(AreaRecord, TypeByteSplitsIntoStorageAndAreaType) {
    const TypeCase cases[] = {
        {0x91, 1, 0x90, true},    // local, *.MSG
        {0xA2, 2, 0xA0, true},    // net, Squish
        {0x02, 2, 0x00, true},    // echo, Squish
        {0x8F, 15, 0x80, false},  // echo, passthrough
        {0x93, 3, 0x90, false},   // local, Hudson
        {0x04, 4, 0x00, false},   // echo, JAM
        {0x00, 0, 0x00, false},   // no storage at all
        {0xF1, 1, 0xF0, true},    // unknown area type, *.MSG
    };
    for (const TypeCase& c : cases) {
        RawRecord raw{};
        raw[228] = c.typeByte;
        const AreaRecord r = decoded(raw);
        EXPECT_EQ(storageType(r.typeByte), c.storage) << std::hex << int{c.typeByte};
        EXPECT_EQ(areaType(r.typeByte), c.area) << std::hex << int{c.typeByte};
        EXPECT_EQ(convertibleStorage(r.typeByte), c.convertible) << std::hex << int{c.typeByte};
    }
}

TEST(AreaRecord, FlagsByteGivesAutoAddedAndDeleted) {
    struct FlagCase {
        std::uint8_t flags;
        bool autoAdded;
        bool deleted;
    };
    const FlagCase cases[] = {
        {0x40, true, false},  {0xC0, true, false}, {0xBF, false, true},
        {0x01, false, false}, {0x20, false, true}, {0x61, true, true},
    };
    for (const FlagCase& c : cases) {
        RawRecord raw{};
        raw[310] = c.flags;
        const AreaRecord r = decoded(raw);
        EXPECT_EQ(autoAdded(r), c.autoAdded) << std::hex << int{c.flags};
        EXPECT_EQ(deleted(r), c.deleted) << std::hex << int{c.flags};
    }
}

}  // namespace
}  // namespace arecon
