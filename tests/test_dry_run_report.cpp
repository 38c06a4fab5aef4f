// The dry run's report of a whole conversion, made from tosser bytes: on
// files of a temporary directory, so not among the tests the Windows build
// runs.
#include "convert/conversion.h"
#include "convert/dry_run.h"
#include "convert/messages_run.h"
#include "ctl/control_file.h"
#include "ctl/messages.h"
#include "support/fixture_areas.h"
#include "support/recording_progress.h"
#include "support/temp_dir.h"
#include "support/tosser_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace arecon {
namespace {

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
    const ConversionResult result = dryRun(
        "excludearea JUNK.* typo*\n[matcharea FIDO.*]\nMsgArea @AREATAG\n[endmatch]\n"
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
    EXPECT_EQ(result.summary,
              "dry run, " + (dir / "msgarea.ctl") + " not replaced: would add 1, remove 0, change 0 areas");
    EXPECT_EQ(result.changes, std::vector<std::string>{"  added: FIDO.A"});
    EXPECT_TRUE(result.failures.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "msgarea.ctl"));
}

// What would stop the run is the dry run's failure: the illegal commands
// it read past, and no area for an output that holds some, unless that is
// allowed.
TEST_F(DryRunReport, WhatWouldStopTheRunIsItsFailure) {
    testing::writeWholeFile(dir / "msgarea.ctl", "MsgArea OLD\nEnd MsgArea\n");
    const std::string control =
        "sortby nothing\nexcludearea *\n[matcharea default]\nMsgArea @AREATAG\n[endmatch]\n"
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
