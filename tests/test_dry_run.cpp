/*
 * Checks how a dry run compares the output file as it stands with the text that would replace it,
 * and how it words the result. compareAreas gets both as strings and returns the names added,
 * removed and changed together with a change of line ends. One table of cases covers the names and
 * a second one the line ends, because areas are compared without them. The last test fills
 * AreaChanges by hand, so the wording is checked apart from the comparison.
 */
#include "convert/dry_run.h"
#include "convert/messages_run.h"
#include "ctl/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arecon {
namespace {

using Names = std::vector<std::string>;

// One row of the table: current is the text of the output file, next the text that would replace
// it. The name becomes part of the test's name, so it has to be unique and made of letters, digits
// and underscores.
struct Comparison {
    const char* name;
    std::string current;
    std::string next;
    Names added, removed, changed;
};

class CompareAreas : public ::testing::TestWithParam<Comparison> {};

TEST_P(CompareAreas, FindsTheAreasByTheirNames) {
    const AreaChanges changes = compareAreas(GetParam().current, GetParam().next);
    // Comparing whole vectors also checks the order of the names and that a name given twice is
    // reported once.
    EXPECT_EQ(changes.added, GetParam().added);
    EXPECT_EQ(changes.removed, GetParam().removed);
    EXPECT_EQ(changes.changed, GetParam().changed);
}

// Holds no area, so as the whole next text in AllRemoved it makes both current areas removed ones.
const std::string header = "; Maximus Message Area Setup\r\n; Created by ARECON 1.01 \r\n\r\n";

// An area's text includes its keyword lines as written, so a different case or indent of those
// lines alone makes A changed. In MixedOrderKept, A is changed because x became y, B is gone, D
// and E are new, and C, moved from first to last, is not reported: position does not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareAreas,
    ::testing::Values(
        Comparison{"Same",
                   header + "MsgArea A\r\n Path x\r\nEnd MsgArea\r\n",
                   header + "MsgArea A\r\n Path x\r\nEnd MsgArea\r\n",
                   {},
                   {},
                   {}},
        Comparison{"OnlyTheHeaderDiffers",
                   "; old\nMsgArea A\n Path x\nEnd MsgArea\n",
                   header + "MsgArea A\r\n Path x\r\nEnd MsgArea\r\n",
                   {},
                   {},
                   {}},
        Comparison{"EmptyFileGainsAll", "", "MsgArea A\nMsgArea B\n", {"A", "B"}, {}, {}},
        Comparison{"AllRemoved", "MsgArea A\nMsgArea B\n", header, {}, {"A", "B"}, {}},
        Comparison{"LineInsideTheAreaChanged",
                   "MsgArea A\n Path x\nEnd MsgArea\n",
                   "MsgArea A\n Path y\nEnd MsgArea\n",
                   {},
                   {},
                   {"A"}},
        // Text between areas (group prefixes and suffixes) belongs to none.
        Comparison{"TextBetweenAreasIsNoArea",
                   "MsgArea A\nEnd MsgArea\n; group one\n",
                   "MsgArea A\nEnd MsgArea\n; group two\n",
                   {},
                   {},
                   {}},
        // Without End MsgArea an area runs to the next one.
        Comparison{"WithoutEndTheNextAreaEndsIt",
                   "MsgArea A\n Tag A\nMsgArea B\n",
                   "MsgArea A\n Tag Z\nMsgArea B\n",
                   {},
                   {},
                   {"A"}},
        Comparison{
            "KeywordsInAnyCaseAndIndented", "  msgarea A\n\tend  MSGAREA\n", "MSGAREA A\nEND msgarea\n", {}, {}, {"A"}},
        Comparison{"NamesKeepTheirCase", "MsgArea a\n", "MsgArea A\n", {"A"}, {"a"}, {}},
        Comparison{"AWordStartingLikeTheKeywordIsNone", "MsgAreas A\n", "MsgArea A\n", {"A"}, {}, {}},
        Comparison{"ADuplicateNameCountsOnce", "MsgArea A\nMsgArea A\n", "MsgArea B\nMsgArea B\n", {"B"}, {"A"}, {}},
        // A reader finds the first of two areas of one name, in the current
        // file as in the new text: nothing changes where both hold the same.
        Comparison{"ANameGivenTwiceIsKnownByItsFirstArea",
                   "MsgArea A\n Path x\nMsgArea A\n Path y\n",
                   "MsgArea A\n Path x\nMsgArea A\n Path y\n",
                   {},
                   {},
                   {}},
        Comparison{"ANameGivenTwiceChangesByItsFirstArea",
                   "MsgArea A\n Path x\nMsgArea A\n Path y\n",
                   "MsgArea A\n Path y\n",
                   {},
                   {},
                   {"A"}},
        Comparison{"MixedOrderKept",
                   "MsgArea C\nMsgArea B\nMsgArea A\n x\n",
                   "MsgArea A\n y\nMsgArea D\nMsgArea E\nMsgArea C\n",
                   {"D", "E"},
                   {"B"},
                   {"A"}}),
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
    // Only the MsgArea line ends in LF alone. That one line is enough for a change to CR LF, and
    // the three others are enough for a change to LF.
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
    // The two current texts without an area, the empty one and "; x", have no line break that
    // could change, so they report none, and A counts as added.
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

    // The initialiser goes by position: added, removed, changed, line ends. The first three hold
    // the same kind of list, so reordering those members would still compile and mix up their
    // meaning.
    AreaChanges some{{"A", "B"}, {"R"}, {"C"}, LineEndsChange::none};
    EXPECT_EQ(describeChanges(some, "/o.ctl"), "dry run, /o.ctl not replaced: would add 2, remove 1, change 1 areas");
    EXPECT_EQ(listChanges(some),
              (std::vector<std::string>{"  added: A", "  added: B", "  removed: R", "  changed: C"}));

    AreaChanges ends;
    // With no area changed the line ends are still told, since replacing the file would touch its
    // lines.
    ends.lineEnds = LineEndsChange::toCrLf;
    EXPECT_EQ(describeChanges(ends, "/o.ctl"),
              "dry run, /o.ctl not replaced: would add 0, remove 0, change 0 areas, and change the line ends to CR LF");
    ends.lineEnds = LineEndsChange::toLf;
    EXPECT_EQ(describeChanges(ends, "/o.ctl"),
              "dry run, /o.ctl not replaced: would add 0, remove 0, change 0 areas, and change the line ends to LF");
}

}  // namespace
}  // namespace arecon
