#include "convert/selection.h"
#include "ctl/messages.h"
#include "support/control_settings.h"
#include "support/fixture_areas.h"
#include "support/imail_variable.h"
#include "support/recording_progress.h"
#include "support/temp_dir.h"
#include "support/tosser_bytes.h"
#include "tosser_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace arecon {
namespace {

using fixture::AreaSpec;
using testing::area;
using testing::ImailVariable;
using testing::numberedAreas;
using testing::RecordingProgress;
using testing::settingsFrom;
using testing::TempDir;

struct Kept {
    std::string tag;
    int group;
    std::int32_t record;
    bool operator==(const Kept&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Kept& k) {
    return out << "{" << k.tag << ", " << k.group << ", " << k.record << "}";
}

std::vector<Kept> kept(const SelectedAreas& selected) {
    std::vector<Kept> result;
    for (const Area& area : selected.areas)
        result.push_back({std::string(area.tag()), area.group, area.recordNumber});
    return result;
}

// The pass tells how far it has come a block at a time, ever further,
// and ends with every record of the file.
void expectEveryRecordReported(const RecordingProgress& progress, std::int64_t count) {
    if (count == 0) {
        EXPECT_TRUE(progress.areas.empty());
        return;
    }
    ASSERT_FALSE(progress.areas.empty());
    std::int64_t before = 0;
    for (const testing::RecordedArea& report : progress.areas) {
        EXPECT_GT(report.done, before);
        EXPECT_EQ(report.total, count);
        before = report.done;
    }
    EXPECT_EQ(progress.areas.back().done, count);
}

struct SelectionTest : ::testing::Test {
    TempDir dir;
    ImailVariable imail;
    RecordingProgress progress;
    ControlSettings settings = settingsFrom("");

    void SetUp() override { imail.set(dir.path()); }
    void writeTosser(const std::vector<AreaSpec>& areas, std::uint8_t major = 5, std::uint8_t minor = 0) {
        testing::writeTosser(dir.path(), areas, major, minor);
    }
    std::vector<Kept> select() {
        progress = RecordingProgress();
        const SelectedAreas selected = selectAreas(settings, progress);
        expectEveryRecordReported(progress, selected.recordCount);
        return kept(selected);
    }
    // Runs the pass expecting it to stop with message id. The pass only
    // throws: showing the message is the driver's part.
    void expectFailure(MessageId id, const std::string& text, const std::optional<std::string>& detail = {}) {
        progress = RecordingProgress();
        try {
            selectAreas(settings, progress);
            ADD_FAILURE() << "the pass did not stop";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.id, id);
            EXPECT_EQ(failure.text, text);
            if (detail) {
                EXPECT_EQ(failure.detail, *detail);
            }
        }
        EXPECT_TRUE(progress.messages.empty());
    }
    std::string lastAction() const { return progress.actions.empty() ? std::string() : progress.actions.back(); }
};

// The rules of selection, judged on tosser files given in memory: what a
// run from disk adds is tested with the files further down.
struct FromMemory {
    std::vector<Kept> kept;
    std::vector<bool> exclusionsUsed;
    RecordingProgress progress;
};

FromMemory selectFromMemory(const std::string& commands, const std::vector<AreaSpec>& areas) {
    const std::string config = testing::bytesOf(fixture::encodeTosserConfig(5, 0, {{2, 240, 1, 0}}));
    const std::string records = testing::areaFileOf(areas);
    TosserBytes tosser(config, records);
    FromMemory result;
    const SelectedAreas selected = selectAreas(settingsFrom(commands), tosser, result.progress);
    // Told a block at a time, ending with the file's last record.
    if (selected.recordCount == 0)
        EXPECT_TRUE(result.progress.areas.empty());
    else
        EXPECT_EQ(result.progress.areas.back().done, selected.recordCount);
    result.kept = kept(selected);
    result.exclusionsUsed = selected.exclusionsUsed;
    return result;
}

TEST(SelectionRules, KeepTheAreasNoRuleLeavesOutInFileOrder) {
    struct RuleCase {
        const char* name;
        std::vector<AreaSpec> areas;
        std::string commands;  // control-file lines
        std::vector<Kept> kept;
    };
    const std::vector<AreaSpec> autoAdded{area("AUTO40", 1, 0x02, 0x40), area("AUTOC0", 1, 0x02, 0xC0),
                                          area("PLAIN", 1, 0x02, 0x01), area("AUTOHUDSON", 1, 0x03, 0x41),
                                          area("AUTOGROUP9", 9, 0x01, 0x41)};
    const RuleCase cases[] = {
        {"only *.MSG and Squish areas",
         {area("LOCAL.MSG", 1, 0x91), area("NET.SQUISH", 1, 0xA2), area("HUDSON", 1, 0x93),
          area("ECHO.SQUISH", 1, 0x02), area("JAM", 1, 0x04), area("PASSTHRU", 1, 0x8F), area("NONE", 1, 0x00),
          area("FIVE", 1, 0x05), area("ECHO.MSG", 1, 0x81)},
         "",
         {{"LOCAL.MSG", 1, 0}, {"NET.SQUISH", 1, 1}, {"ECHO.SQUISH", 1, 3}, {"ECHO.MSG", 1, 8}}},
        {"excluded groups left out",
         {area("G0", 0), area("G7", 7), area("G8", 8), area("G200", 200), area("G255", 255)},
         "excludegroup 0 7\n",
         {{"G8", 8, 2}, {"G200", 200, 3}, {"G255", 255, 4}}},
        // The reader cuts the closing bracket off the line's end, so the set
        // stays open: "JUNK[0-9". Patterns are upper case and compare bytes
        // exactly: the lower-case tag stays.
        {"excluded tag patterns leave matching areas out",
         {area("JUNK1"), area("JUNKX"), area("NET.LOCAL"), area("net.local"), area("ECHO"), area("JUNK12")},
         "excludearea *.local junk[0-9]\n",
         {{"JUNKX", 1, 1}, {"net.local", 1, 3}, {"ECHO", 1, 4}, {"JUNK12", 1, 5}}},
        {"no pattern excludes nothing", {area("A"), area("B")}, "", {{"A", 1, 0}, {"B", 1, 1}}},
        {"auto-added areas left out by default", autoAdded, "excludegroup 9\n", {{"PLAIN", 1, 2}}},
        // The other rules still apply to auto-added areas.
        {"auto-added areas kept with convertautoadded",
         autoAdded,
         "excludegroup 9\nconvertautoadded yes\n",
         {{"AUTO40", 1, 0}, {"AUTOC0", 1, 1}, {"PLAIN", 1, 2}}},
        {"deleted areas skipped whatever the settings",
         {area("KEPT", 1, 0x02, 0x01), area("DELETED", 1, 0x02, 0x20), area("DELETED.AUTO", 1, 0x02, 0x61),
          area("ALLBITS", 1, 0x02, 0xBF), area("LAST.DELETED", 3, 0x91, 0x21)},
         "convertautoadded yes\n",
         {{"KEPT", 1, 0}}},
        {"tags kept as stored",
         {area("mixed.Case"), area(std::string(50, 'L'))},
         "",
         {{"mixed.Case", 1, 0}, {std::string(50, 'L'), 1, 1}}},
    };
    for (const RuleCase& c : cases)
        EXPECT_EQ(selectFromMemory(c.commands, c.areas).kept, c.kept) << c.name;
}

TEST(SelectionRules, AnEmptyPatternListIsNoExclusion) {
    ASSERT_TRUE(settingsFrom("").excludedAreas.empty());
    EXPECT_EQ(selectFromMemory("", {area("A"), area("B")}).kept.size(), 2u);
}

// Each pattern that left an area out is marked, for a dry run to name the
// others; an area a pattern would match but that an earlier rule left out
// does not count.
TEST(SelectionRules, ExclusionPatternsThatLeftAnAreaOutAreMarked) {
    const FromMemory selected = selectFromMemory("excludearea JUNK* HUDSON.* TYPO* *1\n",
                                                 {area("JUNK1"), area("HUDSON.X", 1, 0x03), area("ECHO")});
    EXPECT_EQ(selected.exclusionsUsed, (std::vector<bool>{true, false, false, false}));
}

// Skipped records are still shown while the pass walks them.
TEST(SelectionRules, SkippedRecordsAreShownAsTheyAreWalked) {
    const FromMemory selected =
        selectFromMemory("convertautoadded yes\n", {area("KEPT", 1, 0x02, 0x01), area("DELETED", 1, 0x02, 0x20),
                                                    area("DELETED.AUTO", 1, 0x02, 0x61), area("ALLBITS", 1, 0x02, 0xBF),
                                                    area("LAST.DELETED", 3, 0x91, 0x21)});
    ASSERT_EQ(selected.progress.areas.size(), 1u);
    EXPECT_EQ(selected.progress.areas.back().done, 5);
    EXPECT_EQ(selected.progress.areas.back().tag, "LAST.DELETED");
    EXPECT_EQ(selected.progress.areas.back().type, "SDM");
    EXPECT_EQ(selected.progress.areas.back().group, 3);
}

// A file large enough to be read in two halves on two threads gives what
// one walk judging each record alone, in file order, gives: the same areas
// in the same order with their blocks, the exclusions used in either half,
// and a pass that ends on the file's last record.
TEST(SelectionRules, ALargeFileReadInHalvesGivesWhatOneWalkGives) {
    constexpr int count = 40000;
    std::vector<AreaSpec> specs;
    for (int i = 0; i < count; ++i) {
        const std::string tag = (i % 5 == 0 ? "JUNK" : "ECHO") + std::to_string(i);
        specs.push_back(area(tag, static_cast<std::uint8_t>(i % 6), i % 9 == 0 ? 0x00 : 0x02,
                             i % 11 == 0 ? 0x21 : (i % 13 == 0 ? 0x41 : 0x01)));
    }
    // ECHO3999? and the block of ECHO3998? take only records of the second
    // half.
    const ControlSettings settings = settingsFrom(
        "excludearea JUNK* *77 NEVER* ECHO3999?\nexcludegroup 4\n[matcharea ECHO1*]\nA\n[endmatch]\n"
        "[matcharea ECHO3998?]\nB\n[endmatch]\n[matcharea *]\nC\n[endmatch]\n");
    const std::string config = testing::bytesOf(fixture::encodeTosserConfig(5, 0, {{2, 240, 1, 0}}));
    const std::string records = testing::areaFileOf(specs);

    struct Judged {
        Kept kept;
        std::uint32_t block;
        bool operator==(const Judged&) const = default;
    };
    std::vector<Judged> expected;
    std::vector<bool> expectedUsed(settings.excludedAreas.size(), false);
    AreaRules rules(settings);
    for (int i = 0; i < count; ++i) {
        const auto raw = reinterpret_cast<const std::uint8_t*>(records.data()) + std::size_t(i) * areaRecordSize;
        const AreaRecord record = decodeAreaRecord(std::span<const std::uint8_t, areaRecordSize>(raw, areaRecordSize));
        std::uint32_t block = Area::noBlock;
        if (rules.keep(record, &expectedUsed, block))
            expected.push_back({{std::string(record.tag), record.group, i}, block});
    }
    ASSERT_EQ(expectedUsed, (std::vector<bool>{true, true, false, true}));
    ASSERT_TRUE(
        std::ranges::any_of(expected, [](const Judged& j) { return j.block == 1 && j.kept.record > count / 2; }));

    // The halves end in either order: as they come, and with the first
    // half's last read held until the second half has been read whole.
    class SecondHalfFirst final : public ReadingTosserBytes {
    public:
        using ReadingTosserBytes::ReadingTosserBytes;
        Error readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer,
                          std::size_t& whole) const override {
            const std::int64_t end = first + static_cast<std::int64_t>(count);
            const std::int64_t half = recordCount() / 2;
            if (first < half && end == half)
                while (!secondHalfRead_)
                    std::this_thread::yield();
            const Error error = ReadingTosserBytes::readRecords(first, count, buffer, whole);
            if (end == recordCount())
                secondHalfRead_ = true;
            return error;
        }

    private:
        mutable std::atomic<bool> secondHalfRead_ = false;
    };
    for (const bool secondHalfFirst : {false, true}) {
        SCOPED_TRACE(secondHalfFirst ? "the second half ends first" : "the halves end as they come");
        // One thread would wait for itself.
        if (secondHalfFirst && std::thread::hardware_concurrency() < 2)
            continue;
        TosserBytes bytes(config, records);
        SecondHalfFirst ordered(bytes);
        TosserSource& tosser = secondHalfFirst ? static_cast<TosserSource&>(ordered) : bytes;
        RecordingProgress progress;
        const SelectedAreas selected = selectAreas(settings, tosser, progress);
        std::vector<Judged> got;
        for (const Area& area : selected.areas)
            got.push_back({{std::string(area.tag()), area.group, area.recordNumber}, area.block});
        EXPECT_TRUE(got == expected) << got.size() << " areas kept, " << expected.size() << " expected";
        EXPECT_EQ(selected.exclusionsUsed, expectedUsed);
        EXPECT_EQ(selected.recordCount, count);
        expectEveryRecordReported(progress, count);
        ASSERT_FALSE(progress.areas.empty());
        EXPECT_EQ(progress.areas.back().tag, specs.back().tag);
    }
}

// Records that cannot be read: in the first half, the second or both, the
// pass stops at the first of them in file order, as one walk would.
TEST(SelectionRules, TheFirstUnreadableRecordInFileOrderStopsALargeFile) {
    constexpr int count = 40000;
    const std::string config = testing::bytesOf(fixture::encodeTosserConfig(5, 0, {{2, 240, 1, 0}}));
    const std::string records = testing::areaFileOf(numberedAreas(count));
    for (const std::int64_t firstBad : {std::int64_t{0}, std::int64_t{1234}, std::int64_t{count / 2},
                                        std::int64_t{count / 2 + 1}, std::int64_t{count - 1}}) {
        SCOPED_TRACE(firstBad);
        TosserBytes bytes(config, records);
        LosingRecords tosser(bytes, firstBad, systemError(EIO));
        RecordingProgress progress;
        try {
            selectAreas(settingsFrom(""), tosser, progress);
            ADD_FAILURE() << "the pass did not stop";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.id, msgArReadFailed);
            EXPECT_EQ(failure.text, "Error: could not read IMAIL.AR (record " + std::to_string(firstBad) + ")");
        }
    }
}

TEST(SelectionRules, NoAreaKeptIsWarnedOfAndWholeFilesAreNot) {
    struct Case {
        const char* name;
        std::vector<AreaSpec> areas;
        std::string excluded;  // control-file lines
        std::vector<std::string> details;
    };
    const std::string noArea = "Warning: no area converted";
    const Case cases[] = {
        {"no records", {}, "", {"IMAIL.AR holds none; the output has only its header"}},
        {"all excluded",
         {area("A"), area("B")},
         "excludearea *\n",
         {"all 2 areas of IMAIL.AR were left out; the output has only its header"}},
        {"one kept", {area("A"), area("B")}, "excludearea A\n", {}},
    };
    for (const Case& c : cases) {
        const RecordingProgress progress = selectFromMemory(c.excluded, c.areas).progress;
        EXPECT_EQ(progress.details, c.details) << c.name;
        EXPECT_EQ(progress.messages, c.details.empty() ? std::vector<std::string>{} : std::vector<std::string>{noArea})
            << c.name;
    }
}

TEST_F(SelectionTest, KeptAreasCarryEveryFieldTheWriterNeeds) {
    // 12345 empty records (storage type 0, never kept) as a sparse file,
    // then the records that count.
    writeTosser({});
    const std::string arPath = dir / "IMAIL.AR";
    std::filesystem::resize_file(arPath, 12345 * areaRecordSize);
    AreaSpec big = area("BIG", 200, 0xA1);
    big.description = "Big area";
    big.path = "/msg/big";
    big.originAka = 3;
    big.seenByAka = 0;
    AreaSpec next = area("NEXT", 7, 0x92);
    next.originAka = 255;
    next.seenByAka = 9;
    {
        std::ofstream out(arPath, std::ios::binary | std::ios::app);
        for (const AreaSpec& made : {big, next}) {
            const auto bytes = fixture::encodeAreaRecord(made);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    progress = RecordingProgress();
    const SelectedAreas selected = selectAreas(settings, progress);
    EXPECT_EQ(selected.recordCount, 12347);
    ASSERT_EQ(kept(selected), (std::vector<Kept>{{"BIG", 200, 12345}, {"NEXT", 7, 12346}}));
    const Area& first = selected.areas[0];
    EXPECT_EQ(first.description(), "Big area");
    EXPECT_EQ(first.path(), "/msg/big");
    EXPECT_EQ(first.typeByte, 0xA1);
    EXPECT_EQ(first.originAka, 3);
    EXPECT_EQ(first.seenByAka, 0);
    const Area& second = selected.areas[1];
    EXPECT_EQ(second.description(), "");
    EXPECT_EQ(second.path(), "");
    EXPECT_EQ(second.typeByte, 0x92);
    EXPECT_EQ(second.originAka, 255);
    EXPECT_EQ(second.seenByAka, 9);
    expectEveryRecordReported(progress, 12347);
    EXPECT_EQ(progress.areas.back().tag, "NEXT");
    EXPECT_EQ(progress.areas.back().type, "Squish");
}

// The areas' texts are read from a block that is reused and freed; what
// is kept must be the area's own copy, also across the text storage's
// chunks. Paths that run to the record's end make each area's texts about
// 2 KB, so a thousand of them fill several chunks.
TEST_F(SelectionTest, TextsOfKeptAreasOutliveTheReadsThatBroughtThem) {
    constexpr int count = 1000;
    auto texts = [](int i) {
        std::string tag = "TAG" + std::to_string(i);
        tag.resize(50, static_cast<char>('a' + i % 26));
        std::string description = "Area " + std::to_string(i);
        description.resize(125, static_cast<char>('A' + i % 26));
        std::string path = "/msg/" + std::to_string(i) + "/";
        path.resize(areaRecordSize - 230, static_cast<char>('0' + i % 10));
        // The flags byte lies inside so long a path: an active area's.
        path[310 - 230] = '\x01';
        return std::array<std::string, 3>{tag, description, path};
    };
    writeTosser({});
    {
        std::ofstream out(dir / "IMAIL.AR", std::ios::binary | std::ios::trunc);
        for (int i = 0; i < count; ++i) {
            const auto [tag, description, path] = texts(i);
            AreaSpec made = area(tag);
            made.description = description;
            auto bytes = fixture::encodeAreaRecord(made);
            std::memcpy(bytes.data() + 230, path.data(), path.size());
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    const SelectedAreas selected = selectAreas(settings, progress);
    ASSERT_EQ(selected.areas.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto [tag, description, path] = texts(i);
        const Area& got = selected.areas[static_cast<std::size_t>(i)];
        ASSERT_EQ(got.tag(), tag) << "area " << i;
        ASSERT_EQ(got.description(), description) << "area " << i;
        ASSERT_EQ(got.path(), path) << "area " << i;
        ASSERT_EQ(got.recordNumber, i);
    }
}

TEST_F(SelectionTest, LeavesTheTosserConfigForTheWriter) {
    writeTosser({area("A")}, 5, 10);
    progress = RecordingProgress();
    const SelectedAreas selected = selectAreas(settings, progress);
    EXPECT_EQ(selected.tosserConfig.versionMajor, 5);
    EXPECT_EQ(selected.tosserConfig.versionMinor, 10);
    EXPECT_EQ(selected.tosserConfig.aka(1), (AkaAddress{2, 240, 1, 0}));
    EXPECT_EQ(progress.actions, (std::vector<std::string>{"Checking imail.cf", "Reading IMAIL.AR"}));
}

TEST_F(SelectionTest, FilesFoundUnderEitherCase) {
    // The fixture writes upper-case names, as DOS does; lower case too.
    writeTosser({area("UPPER")});
    EXPECT_EQ(select().size(), 1u);
    std::filesystem::rename(dir / "IMAIL.CF", dir / "imail.cf");
    std::filesystem::rename(dir / "IMAIL.AR", dir / "Imail.Ar");
    EXPECT_EQ(select().size(), 1u);
}

TEST_F(SelectionTest, TrailingSeparatorInImailIsHarmless) {
    writeTosser({area("A")});
    imail.set(dir.path() + "/");
    EXPECT_EQ(select(), (std::vector<Kept>{{"A", 1, 0}}));
}

TEST_F(SelectionTest, EmptyOrTinyAreaFileSelectsNothing) {
    writeTosser({});
    EXPECT_TRUE(select().empty());
    EXPECT_TRUE(progress.areas.empty());
    fixture::writeFile(dir / "IMAIL.AR", std::string(areaRecordSize - 1, '\x02'));
    EXPECT_TRUE(select().empty());
    EXPECT_TRUE(progress.areas.empty());
}

TEST_F(SelectionTest, BytesAfterTheLastWholeRecordAreNoArea) {
    writeTosser({area("A"), area("B")});
    {
        std::ofstream out(dir / "IMAIL.AR", std::ios::binary | std::ios::app);
        const auto bytes = fixture::encodeAreaRecord(area("CUT"));
        out.write(reinterpret_cast<const char*>(bytes.data()), 300);
    }
    EXPECT_EQ(select(), (std::vector<Kept>{{"A", 1, 0}, {"B", 1, 1}}));
    ASSERT_EQ(progress.areas.size(), 1u);
    EXPECT_EQ(progress.areas.back().done, 2);
    // The run goes on, warned of the bytes it ignores.
    EXPECT_EQ(progress.messages, std::vector<std::string>{"Warning: IMAIL.AR ends in a partial record"});
    EXPECT_EQ(progress.details, std::vector<std::string>{dir / "IMAIL.AR: its last 300 bytes are ignored"});
}

TEST_F(SelectionTest, AcceptsEveryStructureVersion5) {
    for (const std::uint8_t minor : {0, 99, 255}) {
        writeTosser({area("A")}, 5, minor);
        EXPECT_EQ(select().size(), 1u) << "5." << int{minor};
    }
}

// A file cut short is read as far as it goes and warned of with the bytes
// it lacks; an empty one holds no version and is called empty.
TEST(SelectionRules, ShortOrEmptyTosserConfig) {
    const std::string whole = testing::bytesOf(fixture::encodeTosserConfig(5, 0, {{2, 240, 1, 0}}));
    const std::string records = testing::areaFileOf({area("A")});
    struct ConfigCase {
        std::size_t size;
        std::string warning;  // empty: none
        std::string detail;
    };
    const ConfigCase cases[] = {
        {tosserConfigSize, "", ""},
        {tosserConfigSize - 1, "Warning: IMAIL.CF lacks 1 byte",
         "IMAIL.CF: it holds 12631 of 12632; the rest are read as zeros"},
        {45, "Warning: IMAIL.CF lacks 12587 bytes", "IMAIL.CF: it holds 45 of 12632; the rest are read as zeros"},
    };
    for (const ConfigCase& c : cases) {
        TosserBytes tosser(std::string_view(whole).substr(0, c.size), records);
        RecordingProgress progress;
        const SelectedAreas selected = selectAreas(settingsFrom(""), tosser, progress);
        EXPECT_EQ(kept(selected), (std::vector<Kept>{{"A", 1, 0}})) << c.size;
        if (c.warning.empty()) {
            EXPECT_TRUE(progress.messages.empty()) << c.size;
            continue;
        }
        ASSERT_EQ(progress.messages.size(), 1u) << c.size;
        EXPECT_EQ(progress.messages[0], c.warning);
        EXPECT_TRUE(progress.details[0].ends_with(c.detail)) << progress.details[0];
    }

    TosserBytes empty(std::string_view(), records);
    RecordingProgress progress;
    try {
        selectAreas(settingsFrom(""), empty, progress);
        ADD_FAILURE() << "the pass did not stop";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.id, msgCfOpenFailed);
        EXPECT_EQ(failure.text, "Error: IMAIL.CF is empty");
        EXPECT_TRUE(failure.detail.ends_with("/IMAIL.CF")) << failure.detail;
    }
    EXPECT_TRUE(progress.messages.empty());
}

TEST_F(SelectionTest, RefusesOtherStructureVersions) {
    struct VersionCase {
        std::uint8_t major, minor;
        const char* text;
    };
    const VersionCase cases[] = {
        {4, 7, "Error: wrong struct version (expected 5.xx, got 4.07)"},
        {4, 70, "Error: wrong struct version (expected 5.xx, got 4.70)"},
        {6, 0, "Error: wrong struct version (expected 5.xx, got 6.00)"},
        {0, 0, "Error: wrong struct version (expected 5.xx, got 0.00)"},
    };
    for (const VersionCase& c : cases) {
        writeTosser({area("A")}, c.major, c.minor);
        expectFailure(msgWrongStructVersion, c.text, dir / "IMAIL.CF: written by another release of Imail");
        // The area file is not even looked at.
        EXPECT_EQ(lastAction(), "Checking imail.cf");
        EXPECT_TRUE(progress.areas.empty());
    }
}

TEST_F(SelectionTest, ImailNotSet) {
    writeTosser({area("A")});
    imail.unset();
    expectFailure(msgNoImailVariable, "Error: IMAIL environment variable not set",
                  std::string("it must name the tosser's directory"));
    EXPECT_EQ(lastAction(), "Checking imail.cf");
}

// Changes the working directory for one test.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    ~WorkingDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

// An empty IMAIL is said to be empty: neither the root directory nor the
// current one, which holds the tosser's files here, is read.
TEST_F(SelectionTest, EmptyImailIsSaidToBeEmpty) {
    writeTosser({area("A")});
    const WorkingDirectory here(dir.path());
    imail.set("");
    expectFailure(msgNoImailVariable, "Error: IMAIL environment variable is empty",
                  std::string("it must name the tosser's directory"));
    EXPECT_EQ(lastAction(), "Checking imail.cf");
}

TEST_F(SelectionTest, FilesThatCannotBeOpenedStopThePass) {
    struct OpenCase {
        const char* name;
        void (*spoil)(const TempDir&);
        MessageId id;
        const char* text;
    };
    const OpenCase cases[] = {
        {"TosserConfigMissing", [](const TempDir& d) { std::filesystem::remove(d / "IMAIL.CF"); }, msgCfOpenFailed,
         "Error: could not open IMAIL.CF"},
        {"TosserConfigIsADirectory",
         [](const TempDir& d) {
             std::filesystem::remove(d / "IMAIL.CF");
             std::filesystem::create_directory(d / "IMAIL.CF");
         },
         msgCfOpenFailed, "Error: could not open IMAIL.CF"},
        {"AreaFileMissing", [](const TempDir& d) { std::filesystem::remove(d / "IMAIL.AR"); }, msgArOpenFailed,
         "Error: could not open IMAIL.AR"},
        {"AreaFileIsADirectory",
         [](const TempDir& d) {
             std::filesystem::remove(d / "IMAIL.AR");
             std::filesystem::create_directory(d / "IMAIL.AR");
         },
         msgArOpenFailed, "Error: could not open IMAIL.AR"},
        {"AreaFileIsAFifo",
         [](const TempDir& d) {
             std::filesystem::remove(d / "IMAIL.AR");
             ASSERT_EQ(::mkfifo((d / "IMAIL.AR").c_str(), 0600), 0);
         },
         msgArOpenFailed, "Error: could not open IMAIL.AR"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "IMAIL.CF");
        std::filesystem::remove_all(dir / "IMAIL.AR");
        writeTosser({area("A")});
        c.spoil(dir);
        expectFailure(c.id, c.text);
        EXPECT_EQ(lastAction(), c.id == msgArOpenFailed ? "Reading IMAIL.AR" : "Checking imail.cf");
        EXPECT_TRUE(progress.areas.empty());
    }
}

TEST_F(SelectionTest, ImailThatNamesAFileStopsThePass) {
    writeTosser({area("A")});
    imail.set(dir / "IMAIL.CF");
    expectFailure(msgCfOpenFailed, "Error: could not open IMAIL.CF");
}

// The reports a pass over `count` records gives when it ends at record
// `end`: one after each block of 470, the last for the record before `end`.
std::vector<std::int64_t> blockEnds(std::int64_t end) {
    std::vector<std::int64_t> ends;
    for (std::int64_t next = 470; next < end; next += 470)
        ends.push_back(next);
    if (end > 0)
        ends.push_back(end);
    return ends;
}

std::vector<std::int64_t> reportedDone(const RecordingProgress& progress) {
    std::vector<std::int64_t> done;
    for (const testing::RecordedArea& report : progress.areas)
        done.push_back(report.done);
    return done;
}

// Records are read a block of 470 at a time, each block checked once
// against the file's size after its read. A shrink therefore stops the
// pass at the first record missing from the first block read after it;
// records of a block read before it were whole when read, and count. The
// file shrinks when the pass reports a block done, between two reads.
TEST_F(SelectionTest, AreaFileThatShrinksStopsAtTheFirstRecordMissingFromALaterRead) {
    struct ShrinkCase {
        const char* name;
        std::int64_t doneWhenShrinking;
        std::uintmax_t newSize;
        std::int64_t firstMissing;  // -1: the pass completes
    };
    constexpr std::uintmax_t r = areaRecordSize;
    const ShrinkCase cases[] = {
        {"NextBlockReadShort", 470, 600 * r, 600},
        {"NextBlockCutInsideARecord", 470, 600 * r + 100, 600},
        {"NextBlockLosesItsLastByte", 470, 940 * r - 1, 939},
        {"ShrunkToWhereTheNextBlockBegins", 470, 470 * r, 470},
        {"ShrunkIntoTheBlockJustJudged", 470, 300 * r, 470},
        {"ShrunkToNothing", 470, 0, 470},
        {"LastBlockReadShort", 940, 950 * r, 950},
        {"ShrunkIntoTheSecondBlockAfterItsRead", 940, 600 * r, 940},
        {"ShrunkAfterTheLastRead", 1000, 10 * r, -1},
    };
    for (const ShrinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeTosser(numberedAreas(1000));
        const std::string arPath = dir / "IMAIL.AR";
        progress = RecordingProgress();
        bool shrunk = false;
        progress.onArea = [&](const testing::RecordedArea& shown) {
            if (shown.done != c.doneWhenShrinking)
                return;
            std::filesystem::resize_file(arPath, c.newSize);
            shrunk = true;
        };
        std::int64_t stoppedAt = -1;
        try {
            const SelectedAreas selected = selectAreas(settings, progress);
            EXPECT_EQ(selected.areas.size(), 1000u);
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.id, msgArReadFailed);
            stoppedAt = progress.areas.empty() ? 0 : progress.areas.back().done;
            EXPECT_EQ(failure.text, "Error: could not read IMAIL.AR (record " + std::to_string(stoppedAt) + ")");
        }
        EXPECT_TRUE(shrunk);
        EXPECT_EQ(stoppedAt, c.firstMissing);
        // Every record before the missing one was judged and reported, a
        // block at a time, the last one with it; the missing one never
        // passed for an area.
        EXPECT_EQ(reportedDone(progress), blockEnds(c.firstMissing < 0 ? 1000 : c.firstMissing));
        for (const testing::RecordedArea& report : progress.areas) {
            ASSERT_EQ(report.total, 1000);
            ASSERT_EQ(report.tag, "AREA" + std::to_string(report.done - 1));
        }
    }
}

// Files around the size of one read: every record judged once, in file
// order, counted against the whole, and reported once per block with the
// last record of the block.
TEST_F(SelectionTest, EveryRecordIsJudgedOnceInFileOrder) {
    for (const int count : {1, 469, 470, 471, 940, 1000}) {
        SCOPED_TRACE(count);
        std::vector<AreaSpec> areas;
        std::vector<Kept> expected;
        for (int i = 0; i < count; ++i) {
            const bool keep = i % 3 != 0 || i + 1 == count;
            const auto group = static_cast<std::uint8_t>(i % 7);
            areas.push_back(area("AREA" + std::to_string(i), group, keep ? 0x02 : 0x00));
            if (keep)
                expected.push_back({"AREA" + std::to_string(i), group, i});
        }
        writeTosser(areas);
        EXPECT_EQ(select(), expected);
        EXPECT_EQ(reportedDone(progress), blockEnds(count));
        for (const testing::RecordedArea& report : progress.areas) {
            const std::int64_t last = report.done - 1;
            ASSERT_EQ(report.total, count);
            ASSERT_EQ(report.tag, "AREA" + std::to_string(last));
            ASSERT_EQ(report.group, last % 7);
            ASSERT_EQ(report.type, last % 3 != 0 || last + 1 == count ? "Squish" : "Unknown");
        }
    }
}

TEST(KeepArea, EachRuleAloneLeavesTheAreaOut) {
    RecordingProgress ignored;
    const ControlSettings settings =
        readControlText("excludegroup 4\nexcludearea BAD*\n[matcharea default]\nx\n[endmatch]\n", ignored);
    struct RuleCase {
        const char* name;
        AreaRecord record;
        bool kept;
    };
    const auto make = [](std::string_view tag, std::uint8_t group, std::uint8_t typeByte, std::uint8_t flags) {
        AreaRecord record;
        record.tag = tag;
        record.group = group;
        record.typeByte = typeByte;
        record.areaFlags = flags;
        return record;
    };
    const RuleCase cases[] = {
        {"Plain", make("GOOD", 1, 0x02, 0x01), true},
        {"Msg", make("GOOD", 1, 0x91, 0x00), true},
        {"StorageNotConvertible", make("GOOD", 1, 0x03, 0x01), false},
        {"GroupExcluded", make("GOOD", 4, 0x02, 0x01), false},
        {"TagExcluded", make("BADNEWS", 1, 0x02, 0x01), false},
        {"AutoAdded", make("GOOD", 1, 0x02, 0x41), false},
        {"Deleted", make("GOOD", 1, 0x02, 0x21), false},
    };
    for (const RuleCase& c : cases)
        EXPECT_EQ(keepArea(settings, c.record), c.kept) << c.name;
}

}  // namespace
}  // namespace arecon
