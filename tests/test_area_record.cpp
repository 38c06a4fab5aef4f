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

AreaRecord decoded(const RawRecord& raw) {
    AreaRecord record;
    decodeAreaRecord(raw, record);
    return record;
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
    EXPECT_EQ(r.tag, std::string(50, 'x'));                   // bytes 0..49, never byte 50
    EXPECT_EQ(r.description, std::string(176 - 51, 'x'));     // bytes 51..175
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

TEST(AreaRecord, PathWithoutTerminatorEndsAtTheRecordsEnd) {
    RawRecord raw{};
    for (std::size_t i = 230; i < areaRecordSize; ++i) raw[i] = static_cast<std::uint8_t>('a' + i % 26);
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

TEST(AreaRecord, DecodingReusesTheRecordWithoutLeftovers) {
    RawRecord first{};
    put(first, 0, "A LONG TAG NAME");
    put(first, 51, "A long description");
    put(first, 230, "C:\\A\\LONG\\PATH");
    RawRecord second{};
    put(second, 0, "B");
    AreaRecord r;
    decodeAreaRecord(first, r);
    decodeAreaRecord(second, r);
    EXPECT_EQ(r.tag, "B");
    EXPECT_EQ(r.description, "");
    EXPECT_EQ(r.path, "");
}

// A record decoded from its first bytes only must equal the record decoded
// whole, or refuse when the path may go on past those bytes.
TEST(AreaRecord, HeadDecodesLikeTheWholeRecordOrRefuses) {
    struct HeadCase {
        const char* name;
        std::size_t pathLength;  // characters before the path's zero; whole room when none
        std::size_t headSize;
        bool decodes;
    };
    constexpr std::size_t room = areaRecordSize - 230;
    const HeadCase cases[] = {
        {"EmptyPath", 0, areaRecordHeadSize, true},
        {"UsualPath", 25, areaRecordHeadSize, true},
        {"ZeroIsTheHeadsLastByte", areaRecordHeadSize - 231, areaRecordHeadSize, true},
        {"ZeroJustPastTheHead", areaRecordHeadSize - 230, areaRecordHeadSize, false},
        {"NoZeroAtAll", room, areaRecordHeadSize, false},
        {"NoZeroButTheWholeRecordGiven", room, areaRecordSize, true},
        {"HeadEndsAtTheFlagsByte", 0, 310, false},
        {"HeadJustHoldsTheFlagsByte", 0, 311, true},
        {"PathRunsOverTheFlagsByte", 120, areaRecordHeadSize, true},
    };
    for (const HeadCase& c : cases) {
        RawRecord raw{};
        put(raw, 0, "FIDO.HEAD");
        put(raw, 51, "Head only");
        raw[176] = 9;
        raw[177] = 2;
        raw[178] = 3;
        raw[228] = 0x92;
        raw[310] = 0x40;
        for (std::size_t i = 0; i < c.pathLength; ++i) raw[230 + i] = static_cast<std::uint8_t>('a' + i % 26);
        // Bytes after the path's zero, to be left out of it.
        if (c.pathLength + 1 < room) raw[230 + c.pathLength + 1] = 'X';
        const AreaRecord whole = decoded(raw);

        AreaRecord fromHead;
        fromHead.path = "left over";
        const bool decodes = decodeAreaRecordHead(std::span<const std::uint8_t>(raw.data(), c.headSize), fromHead);
        ASSERT_EQ(decodes, c.decodes) << c.name;
        if (!decodes) continue;
        EXPECT_EQ(fromHead.tag, whole.tag) << c.name;
        EXPECT_EQ(fromHead.description, whole.description) << c.name;
        EXPECT_EQ(fromHead.group, whole.group) << c.name;
        EXPECT_EQ(fromHead.originAka, whole.originAka) << c.name;
        EXPECT_EQ(fromHead.seenByAka, whole.seenByAka) << c.name;
        EXPECT_EQ(fromHead.typeByte, whole.typeByte) << c.name;
        EXPECT_EQ(fromHead.path, whole.path) << c.name;
        EXPECT_EQ(fromHead.areaFlags, whole.areaFlags) << c.name;
    }
}

struct TypeCase {
    std::uint8_t typeByte;
    std::uint8_t storage;
    std::uint8_t area;
};

TEST(AreaRecord, TypeByteSplitsIntoStorageAndAreaType) {
    const TypeCase cases[] = {
        {0x91, 1, 0x90},  // local, *.MSG
        {0xA2, 2, 0xA0},  // net, Squish
        {0x02, 2, 0x00},  // echo, Squish
        {0x8F, 15, 0x80}, // echo, passthrough
        {0x93, 3, 0x90},  // local, Hudson
    };
    for (const TypeCase& c : cases) {
        RawRecord raw{};
        raw[228] = c.typeByte;
        const AreaRecord r = decoded(raw);
        EXPECT_EQ(storageType(r), c.storage) << std::hex << int{c.typeByte};
        EXPECT_EQ(areaType(r), c.area) << std::hex << int{c.typeByte};
    }
}

TEST(AreaRecord, FlagsByteGivesAutoAddedAndDeleted) {
    struct FlagCase {
        std::uint8_t flags;
        bool autoAdded;
        bool deleted;
    };
    const FlagCase cases[] = {
        {0x40, true, false}, {0xC0, true, false}, {0xBF, false, true},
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
