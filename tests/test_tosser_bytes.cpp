// The selection pass over the tosser's files given as bytes must be the
// pass over the same bytes on disk: the same areas kept, the same things
// told to the panel, the same failures, only the files named otherwise.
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

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace arecon {
namespace {

using fixture::AreaSpec;
using testing::area;
using testing::areaFileOf;
using testing::bytesOf;
using testing::ImailVariable;
using testing::RecordingProgress;
using testing::settingsFrom;
using testing::TempDir;

// All that one pass gave: kept areas with their texts, what the panel was
// told, and the failure that stopped it.
struct Outcome {
    // One string per area, its fields joined by "|" so that a mismatch prints in one piece. The
    // area's type byte closes the string, after the two AKA numbers.
    std::vector<std::string> kept;  // tag, description, path, group, record, akas
    std::vector<std::string> actions;
    std::vector<std::string> messages;
    std::vector<std::string> details;
    // Each entry reads "done/total tag", so the order and the counters are compared as well as the
    // tags.
    std::vector<std::string> shown;  // the areas the pass walked
    std::vector<std::string> akas;
    // Stays -1 when the pass throws, which keeps a stopped pass apart from one that found 0
    // records.
    std::int64_t recordCount = -1;
    std::optional<MessageId> failure;
    std::string failureText;
    std::string failureDetail;
};

// The file's name in the details, without the directory it was looked for
// in: the tosser's directory for a run from disk, the current one for a
// run from memory.
std::string renamed(std::string text, const std::string& directory) {
    // A file not found is named as it was looked for, in lower case.
    for (const std::string name : {"IMAIL.CF", "IMAIL.AR", "imail.cf", "imail.ar"}) {
        // The slash belongs to the searched text, so only a name directly under the directory is
        // cut down; the same name under another path stays and shows up as a difference.
        const std::string onDisk = directory + "/" + name;
        // Both spellings end as the upper-case one: "/d/imail.cf: x" and "/d/IMAIL.CF: x" each
        // become "IMAIL.CF: x".
        const std::string given = name[0] == 'i' ? (name == "imail.cf" ? "IMAIL.CF" : "IMAIL.AR") : name;
        // The search goes on from the place just replaced. It ends because the replacement holds
        // no slash and so can't match again.
        for (std::size_t at = text.find(onDisk); at != std::string::npos; at = text.find(onDisk, at))
            text.replace(at, onDisk.size(), given);
    }
    return text;
}

// A null tosser chooses the overload that finds the files itself; otherwise the pass reads through
// the given source. Only a Failure is turned into part of the outcome. Any other exception leaves
// this function and fails the test.
Outcome run(const ControlSettings& settings, TosserSource* tosser, const std::string& directory) {
    Outcome outcome;
    RecordingProgress progress;
    try {
        const SelectedAreas selected =
            tosser ? selectAreas(settings, *tosser, progress) : selectAreas(settings, progress);
        for (const Area& a : selected.areas)
            outcome.kept.push_back(std::string(a.tag()) + "|" + std::string(a.description()) + "|" +
                                   std::string(a.path()) + "|" + std::to_string(a.group) + "|" +
                                   std::to_string(a.recordNumber) + "|" + std::to_string(a.originAka) + "|" +
                                   std::to_string(a.seenByAka) + "|" + std::to_string(a.typeByte));
        // The configs used with this function name at most three addresses, so 1 to 3 covers them.
        // Entries that a config doesn't hold come out as "0:0/0.0".
        for (int number = 1; number <= 3; ++number) {
            const AkaAddress aka = selected.tosserConfig.aka(static_cast<std::uint8_t>(number));
            outcome.akas.push_back(std::to_string(aka.zone) + ":" + std::to_string(aka.net) + "/" +
                                   std::to_string(aka.node) + "." + std::to_string(aka.point));
        }
        outcome.recordCount = selected.recordCount;
    } catch (const Failure& failure) {
        // selectAreas threw before returning anything, so kept and akas are still empty here and
        // only the failure fields are filled.
        outcome.failure = failure.id;
        outcome.failureText = failure.text;
        outcome.failureDetail = renamed(failure.detail, directory);
    }
    // Copied outside the try block, so what the panel heard before a failure is compared too.
    outcome.actions = progress.actions;
    outcome.messages = progress.messages;
    for (const std::string& detail : progress.details)
        outcome.details.push_back(renamed(detail, directory));
    for (const auto& shown : progress.areas)
        outcome.shown.push_back(std::to_string(shown.done) + "/" + std::to_string(shown.total) + " " + shown.tag);
    return outcome;
}

// EXPECT rather than ASSERT lets one run list every field that differs, and the name tells which
// case it came from.
void expectSame(const Outcome& fromBytes, const Outcome& fromFiles, const char* name) {
    EXPECT_EQ(fromBytes.kept, fromFiles.kept) << name;
    EXPECT_EQ(fromBytes.akas, fromFiles.akas) << name;
    EXPECT_EQ(fromBytes.recordCount, fromFiles.recordCount) << name;
    EXPECT_EQ(fromBytes.actions, fromFiles.actions) << name;
    EXPECT_EQ(fromBytes.messages, fromFiles.messages) << name;
    EXPECT_EQ(fromBytes.details, fromFiles.details) << name;
    EXPECT_EQ(fromBytes.shown, fromFiles.shown) << name;
    EXPECT_EQ(fromBytes.failure, fromFiles.failure) << name;
    EXPECT_EQ(fromBytes.failureText, fromFiles.failureText) << name;
    EXPECT_EQ(fromBytes.failureDetail, fromFiles.failureDetail) << name;
}

TEST(TosserBytes, SelectionFromBytesIsTheSelectionFromFiles) {
    AreaSpec described = area("DESCRIBED", 9, 0x81);
    described.description = "An area with every text";
    described.path = "/msg/described";
    described.originAka = 2;
    described.seenByAka = 3;
    // Three addresses, so that origin AKA 2 and seen-by AKA 3 of the described area both have an
    // entry to point to.
    const std::string config =
        bytesOf(fixture::encodeTosserConfig(5, 7, {{2, 240, 1, 0}, {21, 1, 2, 3}, {1, 2, 3, 4}}));
    // A mix of areas to keep and to drop. JUNK.X and GROUP4 are there for the exclude commands of
    // the first case; HUDSON is dropped without any command, as the next test shows.
    const std::string records = areaFileOf({area("KEPT"), area("HUDSON", 1, 0x03), described,
                                            area("GONE", 1, 0x02, 0x21), area("JUNK.X"), area("GROUP4", 4)});
    struct Case {
        const char* name;
        std::optional<std::string> config;
        std::optional<std::string> areas;
        std::string commands;
    };
    // An empty optional means that the file is missing, an empty string that it exists with no
    // bytes. areaRecordSize - 1 is the longest file without one whole record. The config cut to 50
    // bytes ends inside the AKA table, which starts at offset 41 with 8 bytes an entry: address 1
    // fills 41 to 48, and byte 49 is the low half of the second zone, so AKA 2 reads as zone 21
    // with the rest zero.
    const Case cases[] = {
        {"areas kept and left out", config, records, "excludearea JUNK.*\nexcludegroup 4\n"},
        {"no records", config, std::string(), ""},
        {"a partial record after whole ones", config, records + std::string(300, 'x'), ""},
        {"only a partial record", config, std::string(areaRecordSize - 1, '\x02'), ""},
        {"none kept", config, records, "excludearea *\n"},
        {"a short config leaves the rest zero", config.substr(0, 50), records, ""},
        {"an empty config is version 0", std::string(), records, ""},
        {"another structure version", bytesOf(fixture::encodeTosserConfig(6, 1, {})), records, ""},
        {"no config", std::nullopt, records, ""},
        {"no area file", config, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const ControlSettings settings = settingsFrom(c.commands);
        // A new directory for each case, or a file written by an earlier case would still be found
        // in one that wants it missing.
        TempDir dir;
        ImailVariable imail;
        imail.set(dir.path());
        if (c.config)
            fixture::writeFile(dir / "IMAIL.CF", *c.config);
        if (c.areas)
            fixture::writeFile(dir / "IMAIL.AR", *c.areas);
        // Must run while IMAIL still names the directory, since this pass has no other way to
        // learn where the files are.
        const Outcome fromFiles = run(settings, nullptr, dir.path());

        // Neither IMAIL nor any file is looked at.
        imail.unset();
        // The views point into the strings of the cases array, which outlives this object. nullopt
        // carries the missing file over to the run from memory.
        TosserBytes bytes(c.config ? std::optional<std::string_view>(*c.config) : std::nullopt,
                          c.areas ? std::optional<std::string_view>(*c.areas) : std::nullopt);
        // With IMAIL unset the names in the details are formed from the current directory, so that
        // is the prefix to strip here, where the run from disk stripped the temporary one.
        expectSame(run(settings, &bytes, std::filesystem::current_path().string()), fromFiles, c.name);
    }
}

// The cases above must not all agree by failing alike.
TEST(TosserBytes, SelectionFromBytesKeepsAreasWithTheirTexts) {
    AreaSpec described = area("DESCRIBED", 9, 0x81);
    described.description = "An area with every text";
    described.path = "/msg/described";
    const std::string config = bytesOf(fixture::encodeTosserConfig(5, 0, {{2, 240, 1, 0}}));
    // The area to be dropped comes first, so that the kept one doesn't sit at record 0.
    const std::string records = areaFileOf({area("HUDSON", 1, 0x03), described});
    TosserBytes bytes(config, records);
    RecordingProgress progress;
    const SelectedAreas selected = selectAreas(settingsFrom(""), bytes, progress);
    ASSERT_EQ(selected.areas.size(), 1u);
    EXPECT_EQ(selected.areas[0].tag(), "DESCRIBED");
    EXPECT_EQ(selected.areas[0].description(), "An area with every text");
    EXPECT_EQ(selected.areas[0].path(), "/msg/described");
    // Record numbers count from 0 over the whole file, dropped areas included: HUDSON is 0 and
    // DESCRIBED is 1.
    EXPECT_EQ(selected.areas[0].recordNumber, 1);
    EXPECT_EQ(selected.tosserConfig.aka(1), (AkaAddress{2, 240, 1, 0}));
    // The config is looked at before the area file is read.
    EXPECT_EQ(progress.actions, (std::vector<std::string>{"Checking imail.cf", "Reading IMAIL.AR"}));
}

TEST(TosserBytes, MissingFilesFailAsMissingFilesDo) {
    struct Case {
        bool config;
        bool areas;
        MessageId id;
        const char* detail;
    };
    const std::string config = bytesOf(fixture::encodeTosserConfig(5, 0, {}));
    // Just one of the two files is missing in each case, so the id shows which one stopped the
    // pass.
    const Case cases[] = {
        {false, true, msgCfOpenFailed, "/IMAIL.CF: No such file or directory"},
        {true, false, msgArOpenFailed, "/IMAIL.AR: No such file or directory"},
    };
    for (const Case& c : cases) {
        // The areas given as "" are present but empty, which is no failure to open.
        TosserBytes bytes(c.config ? std::optional<std::string_view>(config) : std::nullopt,
                          c.areas ? std::optional<std::string_view>("") : std::nullopt);
        RecordingProgress progress;
        try {
            selectAreas(settingsFrom(""), bytes, progress);
            // Reached only when selectAreas returns normally; without it a pass that didn't throw
            // would go unnoticed.
            ADD_FAILURE() << "the pass did not stop";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.id, c.id);
            EXPECT_EQ(failure.detail, std::filesystem::current_path().string() + c.detail);
        }
    }
}

// Reads past the end give what the bytes hold and no more, as a file's do.
TEST(TosserBytes, ReadsWholeRecordsWithinTheBytes) {
    // Three whole records and 3 bytes over. The tail must be counted as trailing bytes and not as
    // a fourth record.
    const std::string records = areaFileOf({area("A"), area("B"), area("C")}) + "xyz";
    TosserBytes bytes(std::nullopt, records);
    ASSERT_FALSE(bytes.openAreas());
    EXPECT_EQ(bytes.recordCount(), 3);
    EXPECT_EQ(bytes.trailingBytes(), 3);
    struct Read {
        std::int64_t first;
        std::size_t count;
        std::size_t got;
    };
    // Fields are first record, count asked for, count given. Asking for 5 from record 1 gives 3 -
    // 1 = 2. A start at the end (3) or before the beginning (-1) gives none, and neither is an
    // error.
    for (const Read& r : {Read{0, 3, 3}, Read{1, 5, 2}, Read{2, 1, 1}, Read{3, 1, 0}, Read{-1, 2, 0}, Read{0, 0, 0}}) {
        // Room for at least one record, so that a count of 0 still has a buffer behind the
        // pointer. The 0xEE filling shows later whether a byte was written.
        std::vector<std::uint8_t> buffer(std::max<std::size_t>(r.count, 1) * areaRecordSize, 0xEE);
        std::size_t got = 0;
        ASSERT_FALSE(bytes.readRecords(r.first, r.count, buffer.data(), got));
        ASSERT_EQ(got, r.got) << r.first << " " << r.count;
        // Skipped when nothing was read, so the negative start is not turned into a huge offset.
        for (std::size_t i = 0; i < r.got; ++i)
            EXPECT_EQ(
                std::memcmp(buffer.data() + i * areaRecordSize,
                            records.data() + (static_cast<std::size_t>(r.first) + i) * areaRecordSize, areaRecordSize),
                0);
        // Nothing beyond what was read is written.
        if (r.got < r.count) {
            // The buffer holds count records, so with fewer read this index is still inside it.
            EXPECT_EQ(buffer[r.got * areaRecordSize], 0xEE);
        }
    }
}

TEST(TosserSource, AFailedReadIsToldApartFromAFileThatShrank) {
    const std::string config = bytesOf(fixture::encodeTosserConfig(5, 0, {}));
    const std::string records = areaFileOf({area("A"), area("B"), area("C")});
    struct Case {
        Error error;
        const char* detail;
    };
    // The second case has an empty error: the read itself succeeds but brings no record, which the
    // pass must report as a file that shrank.
    for (const Case& c :
         {Case{systemError(EIO), "/IMAIL.AR: Input/output error"}, Case{{}, "/IMAIL.AR: the file shrank"}}) {
        TosserBytes bytes(config, records);
        // Loses the records from number 1 on, so record 0 still arrives.
        LosingRecords losing(bytes, 1, c.error);
        RecordingProgress progress;
        try {
            selectAreas(settingsFrom(""), losing, progress);
            ADD_FAILURE() << "the pass did not stop";
        } catch (const Failure& failure) {
            // Id and text are the same for both causes; only the detail tells them apart.
            EXPECT_EQ(failure.id, msgArReadFailed);
            EXPECT_EQ(failure.text, "Error: could not read IMAIL.AR (record 1)");
            EXPECT_EQ(failure.detail, std::filesystem::current_path().string() + c.detail);
        }
        // The record before the lost one was judged and shown.
        ASSERT_EQ(progress.areas.size(), 1u);
        EXPECT_EQ(progress.areas[0].tag, "A");
    }
}

}  // namespace
}  // namespace arecon
