#include "arecon/dry_run.h"

#include "arecon/control_file.h"
#include "arecon/conversion.h"
#include "arecon/messages.h"
#include "support/fixture_areas.h"
#include "support/recording_progress.h"
#include "support/temp_dir.h"
#include "support/tosser_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace arecon {
namespace {

using Names = std::vector<std::string>;

struct Comparison {
    const char* name;
    std::string current;
    std::string next;
    Names added, removed, changed;
};

class CompareAreas : public ::testing::TestWithParam<Comparison> {};

TEST_P(CompareAreas, FindsTheAreasByTheirNames) {
    const AreaChanges changes = compareAreas(GetParam().current, GetParam().next);
    EXPECT_EQ(changes.added, GetParam().added);
    EXPECT_EQ(changes.removed, GetParam().removed);
    EXPECT_EQ(changes.changed, GetParam().changed);
}

const std::string header = "; Maximus Message Area Setup\r\n; Created by ARECON 1.01 \r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareAreas,
    ::testing::Values(
        Comparison{"Same", header + "MsgArea A\r\n Path x\r\nEnd MsgArea\r\n",
                   header + "MsgArea A\r\n Path x\r\nEnd MsgArea\r\n", {}, {}, {}},
        Comparison{"OnlyTheHeaderDiffers", "; old\nMsgArea A\n Path x\nEnd MsgArea\n",
                   header + "MsgArea A\r\n Path x\r\nEnd MsgArea\r\n", {}, {}, {}},
        Comparison{"EmptyFileGainsAll", "", "MsgArea A\nMsgArea B\n", {"A", "B"}, {}, {}},
        Comparison{"AllRemoved", "MsgArea A\nMsgArea B\n", header, {}, {"A", "B"}, {}},
        Comparison{"LineInsideTheAreaChanged", "MsgArea A\n Path x\nEnd MsgArea\n",
                   "MsgArea A\n Path y\nEnd MsgArea\n", {}, {}, {"A"}},
        // Text between areas (group prefixes and suffixes) belongs to none.
        Comparison{"TextBetweenAreasIsNoArea", "MsgArea A\nEnd MsgArea\n; group one\n",
                   "MsgArea A\nEnd MsgArea\n; group two\n", {}, {}, {}},
        // Without End MsgArea an area runs to the next one.
        Comparison{"WithoutEndTheNextAreaEndsIt", "MsgArea A\n Tag A\nMsgArea B\n", "MsgArea A\n Tag Z\nMsgArea B\n",
                   {}, {}, {"A"}},
        Comparison{"KeywordsInAnyCaseAndIndented", "  msgarea A\n\tend  MSGAREA\n", "MSGAREA A\nEND msgarea\n", {},
                   {}, {"A"}},
        Comparison{"NamesKeepTheirCase", "MsgArea a\n", "MsgArea A\n", {"A"}, {"a"}, {}},
        Comparison{"AWordStartingLikeTheKeywordIsNone", "MsgAreas A\n", "MsgArea A\n", {"A"}, {}, {}},
        Comparison{"ADuplicateNameCountsOnce", "MsgArea A\nMsgArea A\n", "MsgArea B\nMsgArea B\n", {"B"}, {"A"},
                   {}},
        // A reader finds the first of two areas of one name, in the current
        // file as in the new text: nothing changes where both hold the same.
        Comparison{"ANameGivenTwiceIsKnownByItsFirstArea", "MsgArea A\n Path x\nMsgArea A\n Path y\n",
                   "MsgArea A\n Path x\nMsgArea A\n Path y\n", {}, {}, {}},
        Comparison{"ANameGivenTwiceChangesByItsFirstArea", "MsgArea A\n Path x\nMsgArea A\n Path y\n",
                   "MsgArea A\n Path y\n", {}, {}, {"A"}},
        Comparison{"MixedOrderKept", "MsgArea C\nMsgArea B\nMsgArea A\n x\n",
                   "MsgArea A\n y\nMsgArea D\nMsgArea E\nMsgArea C\n", {"D", "E"}, {"B"}, {"A"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The areas compare without their line ends; a change of line ends is told
// of its own, as every line it touches changes.
TEST(CompareAreas, TellsAChangeOfLineEnds) {
    struct LineEndsCase {
        const char* name;
        std::string current, next;
        LineEndsChange expected;
    };
    const std::string lf = "; head\nMsgArea A\n Path x\nEnd MsgArea\n";
    const std::string crlf = "; head\r\nMsgArea A\r\n Path x\r\nEnd MsgArea\r\n";
    const std::string mixed = "; head\r\nMsgArea A\n Path x\r\nEnd MsgArea\r\n";
    const LineEndsCase cases[] = {
        {"LfToCrLf", lf, crlf, LineEndsChange::toCrLf},
        {"CrLfToLf", crlf, lf, LineEndsChange::toLf},
        {"SameCrLf", crlf, crlf, LineEndsChange::none},
        {"SameLf", lf, lf, LineEndsChange::none},
        {"OneLineOfAMixedFile", mixed, crlf, LineEndsChange::toCrLf},
        {"MixedToLf", mixed, lf, LineEndsChange::toLf},
        {"NoCurrentFile", "", crlf, LineEndsChange::none},
        {"CurrentWithoutALineBreak", "; x", lf, LineEndsChange::none},
    };
    for (const LineEndsCase& c : cases) {
        const AreaChanges changes = compareAreas(c.current, c.next);
        EXPECT_EQ(changes.lineEnds, c.expected) << c.name;
        // The area itself is the same wherever the current file holds it.
        EXPECT_EQ(changes.added.empty(), c.current.find("MsgArea") != std::string::npos) << c.name;
        EXPECT_TRUE(changes.changed.empty()) << c.name;
    }
}

TEST(DescribeChanges, GivesCountsAndLineEndsThenEachAreaOnALineOfItsOwn) {
    AreaChanges none;
    EXPECT_EQ(describeChanges(none, "/o.ctl"), "dry run, /o.ctl not replaced: would add 0, remove 0, change 0 areas");
    EXPECT_TRUE(listChanges(none).empty());

    AreaChanges some{{"A", "B"}, {"R"}, {"C"}, LineEndsChange::none};
    EXPECT_EQ(describeChanges(some, "/o.ctl"), "dry run, /o.ctl not replaced: would add 2, remove 1, change 1 areas");
    EXPECT_EQ(listChanges(some),
              (std::vector<std::string>{"  added: A", "  added: B", "  removed: R", "  changed: C"}));

    AreaChanges ends;
    ends.lineEnds = LineEndsChange::toCrLf;
    EXPECT_EQ(describeChanges(ends, "/o.ctl"),
              "dry run, /o.ctl not replaced: would add 0, remove 0, change 0 areas, and change the line ends to CR LF");
    ends.lineEnds = LineEndsChange::toLf;
    EXPECT_EQ(describeChanges(ends, "/o.ctl"),
              "dry run, /o.ctl not replaced: would add 0, remove 0, change 0 areas, and change the line ends to LF");
}

// The conversion with its text kept, and what the dry run adds to its
// result. The areas: JUNK.1, which the first excludearea pattern leaves
// out, and FIDO.A, which the first block takes.
struct DryRunReport : ::testing::Test {
    testing::TempDir dir;
    testing::RecordingProgress progress;
    const std::string config = testing::bytesOf(fixture::encodeTosserConfig(5, 0, {{2, 240, 1, 0}}));
    const std::string areaBytes = testing::areaFileOf({testing::area("JUNK.1"), testing::area("FIDO.A")});

    ConversionResult dryRun(const std::string& controlText, bool allowEmpty = false) {
        const ControlSettings settings =
            readControlText(controlText + "msgareactl " + (dir / "msgarea.ctl") + "\n", progress, "ARECON.CTL", true);
        std::string text;
        ConversionResult result =
            convertAreas(settings, std::make_unique<TosserBytes>(config, areaBytes), progress, &text);
        addDryRunReport(settings, text, allowEmpty, result);
        return result;
    }
};

// After the faults, every excludearea pattern and [matcharea block that
// took no area. Patterns are upper-cased as they are read: the second
// block, the same as the first, never takes an area.
TEST_F(DryRunReport, ListsEveryPatternThatTookNoAreaAfterTheFaults) {
    const ConversionResult result =
        dryRun("excludearea JUNK.* typo*\n[matcharea FIDO.*]\nMsgArea @AREATAG\n[endmatch]\n"
               "[matcharea fido.*]\nMsgArea @AREATAG\n[endmatch]\n"
               "[matcharea default]\nMsgArea @AREATAG\n[endmatch]\n");
    // The one fault is named whole by its warning, so only the patterns are
    // listed.
    ASSERT_FALSE(result.warnings.messages.empty());
    EXPECT_EQ(result.warnings.messages[0].text, "Warning: 1 area name with '.'");
    EXPECT_EQ(result.warnings.messages[0].detail, "refused by the BBS, in FIDO.A");
    EXPECT_EQ(result.warnings.listed, (std::vector<std::string>{
                                          "excludearea TYPO* matched no area",
                                          "[matcharea FIDO.*] matched no area",
                                      }));
    EXPECT_EQ(result.summary, "dry run, " + (dir / "msgarea.ctl") +
                                  " not replaced: would add 1, remove 0, change 0 areas");
    EXPECT_EQ(result.changes, std::vector<std::string>{"  added: FIDO.A"});
    EXPECT_TRUE(result.failures.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "msgarea.ctl"));
}

// What would stop the run is the dry run's failure: the illegal commands
// it read past, and no area for an output that holds some, unless that is
// allowed.
TEST_F(DryRunReport, WhatWouldStopTheRunIsItsFailure) {
    testing::writeWholeFile(dir / "msgarea.ctl", "MsgArea OLD\nEnd MsgArea\n");
    const std::string control = "sortby nothing\nexcludearea *\n[matcharea default]\nMsgArea @AREATAG\n[endmatch]\n"
                                "counterlength 0\n";
    const ConversionResult refused = dryRun(control);
    ASSERT_EQ(refused.failures.size(), 2u);
    EXPECT_EQ(refused.failures[0].text, illegalCommandsFound(2));
    EXPECT_EQ(refused.failures[0].detail, illegalCommandsFoundDetail(1));
    const Failure empty = emptyOutputRefused(dir / "msgarea.ctl", 1);
    EXPECT_EQ(refused.failures[1].text, empty.text);
    EXPECT_EQ(refused.failures[1].detail, empty.detail);
    EXPECT_EQ(refused.changes, std::vector<std::string>{"  removed: OLD"});

    const ConversionResult allowed = dryRun(control, true);
    ASSERT_EQ(allowed.failures.size(), 1u);
    EXPECT_EQ(allowed.failures[0].text, illegalCommandsFound(2));
}

}  // namespace
}  // namespace arecon
