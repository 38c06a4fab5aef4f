/*
 * Checks the reader of the control file, from text in memory up to a run of the whole program.
 * Rows of CtlCase give a text and either the failure it must end in or a check on the settings;
 * readText turns the reader's exception into a value so that both outcomes can be compared, while
 * a RecordingProgress collects the warnings. Later tables look at the detail texts, at values
 * taken loosely and at number conversion. The file tests go through readControlFile, and the last
 * test starts the program and reads its standard error.
 */
#include "ctl/control_file.h"
#include "ctl/messages.h"
#include "support/program_layout.h"
#include "support/program_run.h"
#include "support/recording_progress.h"
#include "support/same_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace arecon {
namespace {

using ::arecon::testing::CommandResult;
using ::arecon::testing::readWholeFile;
using ::arecon::testing::RecordingProgress;
using ::arecon::testing::TempDir;
using ::arecon::testing::writeWholeFile;

const std::string defaultBlock = "[matcharea default\nmsgarea @AREATAG\n[endmatch]\n";

std::string withDefault(const std::string& text) {
    return text + defaultBlock;
}

// An unknown word followed by a blank draws this warning and the read goes on; without a blank the
// line is illegal() instead, as "frobnicate" alone shows.
std::string warningFor(unsigned line) {
    return "Warning: unknown command in ARECON.CTL (line " + std::to_string(line) + ")";
}

// The failure a read must end with, spelled out here rather than taken
// from the message table, so that a wrong table entry shows too.
struct Expected {
    MessageId id;
    std::string text;
};

Expected illegal(unsigned line) {
    return {msgIllegalCommand, "Illegal command in ARECON.CTL (line " + std::to_string(line) + ")"};
}
Expected missingEndMatch(unsigned line) {
    return {msgMissingEndMatch, "Missing [EndMatch] in ARECON.CTL (line " + std::to_string(line) + ")"};
}
// Here too the line is the one that opens the block; the line where the text grew too long appears
// only in the detail.
Expected bufferOverflow(unsigned line) {
    return {msgBufferOverflow, "Buffer Overflow (line " + std::to_string(line) + ")"};
}
// There is no line number, since the fault is the absence of a block and is certain only when the
// whole file has been read.
Expected noDefaultBlock() {
    return {msgNoDefaultBlock, "No DEFAULT MatchBlock in ARECON.CTL"};
}

// Stands in the failure column of rows that must succeed; the empty optional sends ReadsAsExpected
// down the branch that looks at the settings.
const std::optional<Expected> readsWell = std::nullopt;

std::vector<std::string> patternTexts(const std::vector<Pattern>& patterns) {
    std::vector<std::string> result;
    for (const Pattern& pattern : patterns)
        result.push_back(pattern.text);
    return result;
}

std::vector<std::string> templatePatternTexts(const std::vector<AreaTemplate>& templates) {
    std::vector<std::string> result;
    for (const AreaTemplate& t : templates)
        result.push_back(t.pattern.text);
    return result;
}

// A template is its text as the block gave it, planned for the line ends
// the whole file chose.
::testing::AssertionResult isTemplate(const std::optional<Template>& actual, std::string_view text,
                                      LineEnds lineEnds = LineEnds::crlf) {
    // The result is returned instead of asserted here, so a failure is reported at the caller's
    // line, in the case that broke. An absent template must be caught first, because the lines
    // below read through the optional.
    if (!actual)
        return ::testing::AssertionFailure() << "no template, expected \"" << text << '"';
    if (::testing::AssertionResult same = ::arecon::testing::sameText(actual->text, text); !same)
        return same;
    // The expected plan comes from makeTemplate itself, so this shows that the block was planned
    // from the right text and line ends, not that planning as such is right.
    const Template expected = makeTemplate(std::string(text), lineEnds);
    if (actual->planned != expected.planned || actual->plan.text != expected.plan.text ||
        actual->plan.steps.size() != expected.plan.steps.size() || actual->plan.lineEnds != lineEnds)
        return ::testing::AssertionFailure() << "plan not that of \"" << text << '"';
    return ::testing::AssertionSuccess();
}

// What a read leaves behind, whichever way it ended: either settings or failure holds a value, not
// both, and progress keeps the warnings given before a failure as well.
struct Read {
    std::optional<ControlSettings> settings;
    std::optional<Failure> failure;
    RecordingProgress progress;
};

// Fills read in place, since the messages gathered before an exception must outlive it. Pass a
// fresh Read, as an older outcome is not cleared. An exception of another type is not caught and
// fails the test.
void readText(const std::string& text, Read& read) {
    try {
        read.settings = readControlText(text, read.progress);
    } catch (const Failure& failure) {
        read.failure = failure;
    }
}

// The counterpart of readText for a file on disk. The failure is the return value, and an empty
// optional means success; the settings are handed over only if the caller asks for them, and the
// warnings are dropped.
std::optional<Failure> failureOfFile(const std::string& path, std::optional<ControlSettings>* settings = nullptr) {
    RecordingProgress progress;
    try {
        // Read into a local first, so the caller's optional stays as it was when the read throws.
        ControlSettings read = readControlFile(path, progress);
        if (settings)
            *settings = std::move(read);
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

// A row is used in one of two ways: with failure set, the failure and the warnings are compared
// and check is null; without it, check looks at the settings.
struct CtlCase {
    const char* name;
    std::string text;
    std::optional<Expected> failure;
    // Only for a read that succeeds: a failed read hands back no settings.
    std::function<void(const ControlSettings&)> check;
    // Compared in full and in order, so a row that leaves this out claims that the read gives no
    // warning at all.
    std::vector<std::string> warnings = {};
};

// googletest finds this function by argument-dependent lookup and prints the name; without it a
// failing row would be shown as the raw bytes of the struct.
void PrintTo(const CtlCase& c, std::ostream* out) {
    *out << c.name;
}

class ControlText : public ::testing::TestWithParam<CtlCase> {};

TEST_P(ControlText, ReadsAsExpected) {
    const CtlCase& c = GetParam();
    Read read;
    readText(c.text, read);
    // The asserts in both branches protect the lines after them: each stops the test before an
    // empty optional is dereferenced.
    if (c.failure) {
        ASSERT_TRUE(read.failure) << "read without a failure";
        EXPECT_EQ(read.failure->id, c.failure->id);
        EXPECT_EQ(read.failure->text, c.failure->text);
        EXPECT_STREQ(read.failure->what(), c.failure->text.c_str());
    } else {
        ASSERT_TRUE(read.settings) << "failed: " << read.failure->text;
        if (c.check)
            c.check(*read.settings);
    }
    // Only warnings: the failure itself is for the driver to show.
    EXPECT_EQ(read.progress.messages, c.warnings);
}

// The names become test names, so within one suite each must be unique and hold only letters,
// digits and underscores.
std::string caseName(const ::testing::TestParamInfo<CtlCase>& info) {
    return info.param.name;
}

// ---------------------------------------------------------------- commands

INSTANTIATE_TEST_SUITE_P(
    Commands, ControlText,
    ::testing::Values(
        CtlCase{"InitialValuesWithOnlyTheDefaultBlock", defaultBlock, readsWell,
                [](const ControlSettings& s) {
                    EXPECT_TRUE(isTemplate(s.defaultTemplate, "msgarea @AREATAG\n"));
                    EXPECT_EQ(s.sortMode, SortMode::none);
                    // 0 cannot come from a counterlength line, whose range is 1 to 6, so here it
                    // can only mean that no such line was read.
                    EXPECT_EQ(s.counterLength, 0);
                    EXPECT_EQ(s.lineEnds, LineEnds::crlf);
                    EXPECT_FALSE(s.convertAutoAdded);
                    EXPECT_FALSE(s.outputPath);
                    EXPECT_TRUE(s.areaTemplates.empty());
                    EXPECT_TRUE(s.excludedAreas.empty());
                    // The tables by group have 256 places, one for each value of an 8-bit group
                    // number, and start out empty.
                    for (int g = 0; g < 256; ++g) {
                        EXPECT_FALSE(s.groupConversion[g] || s.groupPrefix[g] || s.groupSuffix[g] ||
                                     s.groupTemplate[g] || s.acsKey[g] || s.userText[g] || s.excludedGroup[g])
                            << g;
                    }
                }},
        CtlCase{"GroupConversionPairs",
                withDefault("GroupConversion 1 FidoNet 2 . 300 Skipped 3 LoCal -1 Neg 255 Last\n"), readsWell,
                [](const ControlSettings& s) {
                    EXPECT_EQ(s.groupConversion[1], "FidoNet");
                    // A dot stands for an empty text, which differs from no entry: group 2 has a
                    // value, and that value is "".
                    ASSERT_TRUE(s.groupConversion[2]);
                    EXPECT_EQ(*s.groupConversion[2], "");
                    EXPECT_EQ(s.groupConversion[3], "LoCal");
                    EXPECT_EQ(s.groupConversion[255], "Last");
                    // 300 is out of range and its pair is dropped, not cut to 8 bits: 300 - 256 =
                    // 44 stays empty. The pair after it, "3 LoCal", is still read.
                    EXPECT_FALSE(s.groupConversion[44]);
                    EXPECT_FALSE(s.groupConversion[0]);
                }},
        CtlCase{"GroupConversionLastOneWins",
                withDefault("groupconversion 4 First\ngroupconversion 4 Second\ngroupconversion 5 Kept\n"),
                readsWell,
                [](const ControlSettings& s) {
                    // The later line replaces the entry of its own group and leaves those of other
                    // groups alone, as group 5 shows.
                    EXPECT_EQ(s.groupConversion[4], "Second");
                    EXPECT_EQ(s.groupConversion[5], "Kept");
                }},
        CtlCase{"GroupConversionNumberWithoutText", withDefault("groupconversion 1 A 2 B 3\n"),
                illegal(1), nullptr},
        CtlCase{"GroupConversionGroupWrapsAt16Bits", withDefault("groupconversion 65541 Wrapped 65535 Neg\n"),
                readsWell,
                [](const ControlSettings& s) {
                    // Numbers are cut to 16 bits before the range is checked: 65541 - 65536 = 5 is
                    // a group, while 65535 becomes -1 and is dropped rather than landing on 255.
                    EXPECT_EQ(s.groupConversion[5], "Wrapped");
                    EXPECT_FALSE(s.groupConversion[255]);
                }},
        CtlCase{"AcsKeyAndUserPairs", withDefault("acskey 1 Sysop  2 Fido\nUSER 7 Guest 256 No 255 Top\n"),
                readsWell,
                [](const ControlSettings& s) {
                    // Two blanks between pairs do no harm, and the command word is taken in any
                    // case.
                    EXPECT_EQ(s.acsKey[1], "Sysop");
                    EXPECT_EQ(s.acsKey[2], "Fido");
                    EXPECT_EQ(s.userText[7], "Guest");
                    EXPECT_EQ(s.userText[255], "Top");
                    // 256 is one past the last group and must not wrap round to 0.
                    EXPECT_FALSE(s.userText[0]);
                }},
        CtlCase{"AcsKeyDotIsAText", withDefault("acskey 1 .\n"), readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.acsKey[1], "."); }},
        CtlCase{"AcsKeyNumberWithoutText", withDefault("acskey 1\t2\n"), illegal(1), nullptr},
        CtlCase{"UserNumberWithoutText", withDefault("user 1 a 2\n"), illegal(1), nullptr},
        CtlCase{"SortByWords",
                withDefault("sortby group\n"), readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, SortMode::group); }},
        CtlCase{"SortByLastOneWinsAnyCase", withDefault("sortby grouptag\nSORTBY Tag\n"), readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, SortMode::tag); }},
        CtlCase{"SortByGroupTag", withDefault("sortby grouptag\n"), readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, SortMode::groupTag); }},
        CtlCase{"SortBySecondBlank", withDefault("sortby  tag\n"), illegal(1), nullptr},
        CtlCase{"SortByUnknownWord", withDefault("\nsortby none\n"), illegal(2), nullptr},
        CtlCase{"SortByTrailingComment", withDefault("sortby tag ;by tag\n"), illegal(1),
                nullptr},
        CtlCase{"LineEndsLf", withDefault("lineends lf\n"), readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.lineEnds, LineEnds::lf); }},
        // Blocks read before the line are planned with the line ends it sets.
        CtlCase{"LineEndsAfterTheBlocksPlanThem", withDefault("") + "[matchgroup 3]\n@USER\n[endmatch]\nlineends lf\n",
                readsWell,
                [](const ControlSettings& s) {
                    EXPECT_TRUE(isTemplate(s.defaultTemplate, "msgarea @AREATAG\n", LineEnds::lf));
                    EXPECT_TRUE(isTemplate(s.groupTemplate[3], "@USER\n", LineEnds::lf));
                    // isTemplate takes its plan from makeTemplate, so one literal is pinned here
                    // as well: with LF chosen, no CR may be in the planned text.
                    EXPECT_EQ(s.groupTemplate[3]->plan.text, "\n\n");
                }},
        CtlCase{"LineEndsLastOneWinsAnyCase", withDefault("LineEnds LF\nlineends CrLf\n"), readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.lineEnds, LineEnds::crlf); }},
        CtlCase{"LineEndsTrailingBlanksTrimmed", withDefault("lineends lf  \n"), readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.lineEnds, LineEnds::lf); }},
        CtlCase{"LineEndsUnknownWord", withDefault("\nlineends cr\n"), illegal(2), nullptr},
        CtlCase{"LineEndsDosIsNoWord", withDefault("lineends dos\n"), illegal(1), nullptr},
        CtlCase{"LineEndsSecondBlank", withDefault("lineends  lf\n"), illegal(1), nullptr},
        CtlCase{"LineEndsEmpty", withDefault("lineends \n"), illegal(1), nullptr},
        // Only a file that never chose is told of the CR LF it gets.
        CtlCase{"WithoutALineEndsLineCrLfByDefault", withDefault("sortby tag\n"), readsWell,
                [](const ControlSettings& s) {
                    EXPECT_EQ(s.lineEnds, LineEnds::crlf);
                    // lineEnds is crlf in this row and in the next, so this flag is what tells
                    // them apart.
                    EXPECT_TRUE(s.lineEndsByDefault);
                }},
        CtlCase{"LineEndsCrLfIsAChoice", withDefault("lineends crlf\n"), readsWell,
                [](const ControlSettings& s) {
                    EXPECT_EQ(s.lineEnds, LineEnds::crlf);
                    EXPECT_FALSE(s.lineEndsByDefault);
                }},
        CtlCase{"PathMapsLongestFirstWhateverTheirOrder",
                withDefault("pathmap C:\\ /c/\npathmap C:\\MAX\\MSG\\ /var/Msg/ lower\npathmap c:\\max\\ /srv/max/\n"),
                readsWell,
                [](const ControlSettings& s) {
                    ASSERT_EQ(s.pathMaps.size(), 3u);
                    EXPECT_EQ(s.pathMaps[0].from, "C:\\MAX\\MSG\\");
                    EXPECT_EQ(s.pathMaps[0].to, "/var/Msg/");
                    EXPECT_TRUE(s.pathMaps[0].lower);
                    EXPECT_EQ(s.pathMaps[1].from, "c:\\max\\");
                    EXPECT_FALSE(s.pathMaps[1].lower);
                    EXPECT_EQ(s.pathMaps[2].from, "C:\\");
                    EXPECT_EQ(s.pathMaps[2].to, "/c/");
                }},
        // The same start in another case is the same map: the later wins.
        CtlCase{"PathMapOfTheSameStartReplacesTheEarlier",
                withDefault("pathmap C:\\MAX\\ /old/ lower\npathmap D:\\ /d/\nPathMap c:\\max\\ /new/ LOWER\n"),
                readsWell,
                [](const ControlSettings& s) {
                    ASSERT_EQ(s.pathMaps.size(), 2u);
                    EXPECT_EQ(s.pathMaps[0].from, "c:\\max\\");
                    EXPECT_EQ(s.pathMaps[0].to, "/new/");
                    EXPECT_TRUE(s.pathMaps[0].lower);
                    EXPECT_EQ(s.pathMaps[1].from, "D:\\");
                }},
        CtlCase{"PathMapWithOneWordIsIllegal", withDefault("pathmap C:\\MAX\\\n"), illegal(1), nullptr},
        CtlCase{"PathMapWithAWordOtherThanLowerIsIllegal", withDefault("\npathmap C:\\ /c/ upper\n"), illegal(2),
                nullptr},
        CtlCase{"PathMapWithAWordAfterLowerIsIllegal", withDefault("pathmap C:\\ /c/ lower too\n"), illegal(1),
                nullptr},
        CtlCase{"LineEndsTwoWords", withDefault("lineends lf crlf\n"), illegal(1), nullptr},
        CtlCase{"ExcludeAreaUpperCasedInOrder",
                withDefault("excludearea fido.* local.Test\nexcludearea  ONE  two\n"), readsWell,
                [](const ControlSettings& s) {
                    // The words of both lines are gathered into one list in file order: a second
                    // excludearea adds to the first, unlike sortby, where the last line wins.
                    EXPECT_EQ(patternTexts(s.excludedAreas),
                              (std::vector<std::string>{"FIDO.*", "LOCAL.TEST", "ONE", "TWO"}));
                }},
        CtlCase{"ExcludeGroupWords", withDefault("excludegroup 1 2 abc 300 -1 255 7x\n"), readsWell,
                [](const ControlSettings& s) {
                    // What each word gives: 1, 2 and 255 are taken as written, abc is 0 and 7x is
                    // 7, while 300 and -1 are out of range and set nothing. That makes five
                    // groups.
                    for (int g : {0, 1, 2, 7, 255}) EXPECT_TRUE(s.excludedGroup[g]) << g;
                    // Counting the flags catches a group set by mistake, such as 44 from 300; the
                    // loop above sees only the five it names.
                    int set = 0;
                    for (bool flag : s.excludedGroup) set += flag;
                    EXPECT_EQ(set, 5);
                },
                {"Warning: group number read in part (line 1)",
                 "Warning: group number read in part (line 1)"}},
        CtlCase{"MsgAreaCtlKeepsCaseAndLeadingBlanks",
                withDefault("msgareactl /BBS/Old.ctl\nMsgAreaCtl  /Max/MsgArea.CTL\n"), readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.outputPath, " /Max/MsgArea.CTL"); }},
        CtlCase{"MsgAreaCtlWithBlanksInside", withDefault("msgareactl /my dir/out file.ctl\n"), readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.outputPath, "/my dir/out file.ctl"); }},
        CtlCase{"CounterLengthInRange", withDefault("counterlength 6\ncounterlength 3x\n"), readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.counterLength, 3); },
                {"Warning: number read in part (line 2)"}},
        CtlCase{"CounterLengthCutTo16Bits", withDefault("counterlength 65537\n"), readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.counterLength, 1); }},
        CtlCase{"CounterLengthZero", withDefault("counterlength 0\n"), illegal(1), nullptr},
        CtlCase{"CounterLengthSeven", withDefault("sortby tag\ncounterlength 7\n"), illegal(2),
                nullptr},
        CtlCase{"CounterLengthNoDigits", withDefault("counterlength six\n"), illegal(1), nullptr},
        CtlCase{"CounterLengthNegative", withDefault("counterlength -3\n"), illegal(1), nullptr},
        CtlCase{"ConvertAutoAddedYes", withDefault("convertautoadded YES\n"), readsWell,
                [](const ControlSettings& s) { EXPECT_TRUE(s.convertAutoAdded); }},
        CtlCase{"ConvertAutoAddedNothingClearsIt", withDefault("convertautoadded yes\nconvertautoadded no\n"),
                readsWell, [](const ControlSettings& s) { EXPECT_TRUE(s.convertAutoAdded); }},
        CtlCase{"ConvertAutoAddedOtherWords", withDefault("convertautoadded yes please\nconvertautoadded  yes\n"),
                readsWell, [](const ControlSettings& s) { EXPECT_FALSE(s.convertAutoAdded); },
                {"Warning: value neither yes nor no (line 1)",
                 "Warning: value neither yes nor no (line 2)"}},
        CtlCase{"GroupPrefixAndSuffixTexts",
                withDefault("groupprefix   5   Echo  Mail Areas \\ ] ]\ngroupsuffix 7abc End Of\t Group\n"
                            "groupprefix 256 Ignored\ngroupsuffix -1 Ignored\ngroupprefix 255 Top\n"),
                readsWell,
                [](const ControlSettings& s) {
                    // The blanks before the number and between number and text go, those inside
                    // the text stay. The run of backslash, brackets and blanks at the end goes
                    // too, because the line's end is trimmed of these characters before the text
                    // is taken.
                    EXPECT_EQ(s.groupPrefix[5], "Echo  Mail Areas");
                    EXPECT_EQ(s.groupSuffix[7], "End Of\t Group");
                    EXPECT_EQ(s.groupPrefix[255], "Top");
                    EXPECT_FALSE(s.groupPrefix[0]);
                    EXPECT_FALSE(s.groupSuffix[255]);
                },
                // The texts are no statements of the BBS, which is told too.
                {"Warning: statement unknown to the BBS (line 1)",
                 "Warning: group number read in part (line 2)",
                 "Warning: statement unknown to the BBS (line 2)",
                 "Warning: statement unknown to the BBS (line 5)"}},
        CtlCase{"GroupPrefixWithoutText", withDefault("groupprefix 5  \n"), illegal(1), nullptr},
        CtlCase{"GroupSuffixWithoutText", withDefault("groupsuffix  5\n"), illegal(1), nullptr},
        CtlCase{"GroupPrefixLongTextKeepsItsCase",
                withDefault("groupprefix 1 " + std::string(200, 'A') + std::string(200, 'b') + "\n"),
                readsWell,
                [](const ControlSettings& s) {
                    // These are 400 characters, both halves in the case they were written in: the
                    // text is neither cut nor upper-cased.
                    EXPECT_EQ(s.groupPrefix[1], std::string(200, 'A') + std::string(200, 'b'));
                },
                {"Warning: statement unknown to the BBS (line 1)"}}),
    caseName);

// ------------------------------------------------------------------ blocks

std::string blockOf(std::size_t characters) {
    // Builds a block text of exactly the given size, so the limit can be hit to the character.
    // 15360 gives 153 lines of 99 x and a line feed, then 59 y and a line feed: 15300 + 60. A size
    // of 15361 only makes the last line one longer.
    std::string text;
    while (text.size() + 100 <= characters)
        text.append(99, 'x').append("\n");
    // The remainder is 1 to 99 characters here, so the subtraction cannot go below zero; with a
    // remainder of 1 the line is a bare line feed.
    if (text.size() < characters)
        text.append(characters - text.size() - 1, 'y').append("\n");
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ControlText,
    ::testing::Values(
        CtlCase{"PatternAndGroupBlocksKeepTheirText",
                "[matcharea fido.*]\n  MsgArea @AREATAG  \n\tStyle Squish\n[endmatch]\n"
                "[MATCHGROUP 12]\nGroup Twelve\n[EndMatch]\n"
                "[matchgroup 256]\nDropped\n[endmatch]\n"
                "[matcharea Local*]\nLocal\n[endmatch]\n" +
                    defaultBlock + "sortby tag\n",
                readsWell,
                [](const ControlSettings& s) {
                    // Two and not three, as the default block has a place of its own and does not
                    // appear in this list.
                    ASSERT_EQ(s.areaTemplates.size(), 2u);
                    EXPECT_EQ(s.areaTemplates[0].pattern.text, "FIDO.*");
                    // Blanks at both ends of a template line and a leading tab are kept; trimming
                    // is for command lines.
                    EXPECT_TRUE(isTemplate(s.areaTemplates[0].body, "  MsgArea @AREATAG  \n\tStyle Squish\n"));
                    EXPECT_EQ(s.areaTemplates[1].pattern.text, "LOCAL*");
                    EXPECT_TRUE(isTemplate(s.areaTemplates[1].body, "Local\n"));
                    EXPECT_TRUE(isTemplate(s.groupTemplate[12], "Group Twelve\n"));
                    int present = 0;
                    // Group 256 has a block of its own in this text. It is read and dropped, so
                    // just group 12 may have a template; a wrap to 0 would make the count 2.
                    for (int g = 0; g < 256; ++g)
                        present += s.groupTemplate[static_cast<std::uint8_t>(g)].has_value();
                    EXPECT_EQ(present, 1);
                    EXPECT_EQ(s.sortMode, SortMode::tag);
                }},
        CtlCase{"DefaultBlockAnyCaseLastOneWins",
                "[MatchArea DEFAULT]\nfirst\n[endmatch]\n[MATCHAREA Default \\]\nsecond\n[endmatch]\n", readsWell,
                [](const ControlSettings& s) { EXPECT_TRUE(isTemplate(s.defaultTemplate, "second\n")); }},
        CtlCase{"TwoBlanksBeforeDefaultOpenAPatternBlock", "[matcharea  default\nx\n[endmatch]\n" + defaultBlock,
                readsWell,
                [](const ControlSettings& s) {
                    // One blank ends the command word and the second belongs to the pattern, so
                    // this is the pattern " DEFAULT" and not the default block.
                    EXPECT_EQ(templatePatternTexts(s.areaTemplates), std::vector<std::string>{" DEFAULT"});
                    EXPECT_TRUE(isTemplate(s.areaTemplates.at(0).body, "x\n"));
                    EXPECT_TRUE(isTemplate(s.defaultTemplate, "msgarea @AREATAG\n"));
                }},
        CtlCase{"TwoBlanksBeforeDefaultLeaveTheDefaultMissing", "[matcharea  default\nx\n[endmatch]\n",
                noDefaultBlock(), nullptr},
        CtlCase{"EndMatchAnywhereInAnyCase", "[matcharea default\nkept\nlost [EnDmAtCh] lost too\nsortby group\n",
                readsWell,
                [](const ControlSettings& s) {
                    // The line holding the end mark is dropped whole, with the text before and
                    // after the mark.
                    EXPECT_TRUE(isTemplate(s.defaultTemplate, "kept\n"));
                    EXPECT_EQ(s.sortMode, SortMode::group);
                }},
        CtlCase{"EndMatchFoundAfterOtherBracketsNotInNearMisses",
                "[matcharea default\n[[x [endmatc\nendmatch]\n[end match]\n[endmatch\n", missingEndMatch(1), nullptr},
        CtlCase{"EndMatchAfterBracketsEndsTheBlock", "[matcharea default\n[x] [endmatc\nx[[[ENDMATCH]]\nsortby tag\n",
                readsWell,
                [](const ControlSettings& s) {
                    // "[endmatc" and other brackets are ordinary text; the search goes on past the
                    // extra brackets of "x[[[ENDMATCH]]" and finds the mark there.
                    EXPECT_TRUE(isTemplate(s.defaultTemplate, "[x] [endmatc\n"));
                    EXPECT_EQ(s.sortMode, SortMode::tag);
                }},
        CtlCase{"EmptyBlock", "[matcharea default\n[endmatch]\n", readsWell,
                [](const ControlSettings& s) { EXPECT_TRUE(isTemplate(s.defaultTemplate, "")); }},
        CtlCase{"BlockLinesAreCounted", defaultBlock + "[matchgroup 1\na\nb\nc\n[endmatch]\n\nbogus\n", illegal(10),
                nullptr},
        CtlCase{"EndOfFileInsideABlock", "sortby tag\n\n[matcharea default\nline\nline\n", missingEndMatch(3), nullptr},
        CtlCase{"EndOfFileRightAfterTheOpeningLine", "[matchgroup 3]", missingEndMatch(1), nullptr},
        // An editor that writes no line feed after the last line still
        // closes the block.
        CtlCase{"EndMatchAsTheLastBytesOfTheFile", "sortby tag\n[matcharea default\nline\n[endmatch]", readsWell,
                [](const ControlSettings& s) {
                    EXPECT_TRUE(isTemplate(s.defaultTemplate, "line\n"));
                    EXPECT_EQ(s.sortMode, SortMode::tag);
                }},
        // A block's lines are read 255 characters at a time: "[endmatch]"
        // here takes the last ten of the first piece of its line.
        CtlCase{"EndMatchEndingTheLastPieceOfTheFile",
                "[matcharea default\nline\n" + std::string(245, 'x') + "[endmatch]", readsWell,
                [](const ControlSettings& s) { EXPECT_TRUE(isTemplate(s.defaultTemplate, "line\n")); }},
        // The line feed after it is a piece of its own, still of line 3.
        CtlCase{"EndMatchEndingAPieceBeforeItsLineFeed",
                "[matcharea default\nline\n" + std::string(245, 'x') + "[endmatch]\nbogus\n", illegal(4), nullptr},
        CtlCase{"BlockOfTheLimitIsAccepted", "[matcharea default\n" + blockOf(15360) + "[endmatch]\n", readsWell,
                [](const ControlSettings& s) {
                    // Guards the helper: a block of another size would no longer test the limit.
                    ASSERT_EQ(blockOf(15360).size(), 15360u);
                    EXPECT_TRUE(isTemplate(s.defaultTemplate, blockOf(15360)));
                }},
        CtlCase{"BlockOneOverTheLimit", "sortby tag\n[matcharea default\n" + blockOf(15361) + "[endmatch]\n",
                bufferOverflow(2), nullptr},
        CtlCase{"EndMatchOutsideABlock", withDefault("[endmatch]\n"), illegal(1), nullptr},
        CtlCase{"MatchAreaWithoutPattern", "[matcharea]\nx\n[endmatch]\n", illegal(1), nullptr},
        CtlCase{"NoDefaultBlock", "; only comments\n\n[matchgroup 1\nx\n[endmatch]\n[matcharea a*\ny\n[endmatch]\n",
                noDefaultBlock(), nullptr},
        CtlCase{"EmptyFile", "", noDefaultBlock(), nullptr}),
    caseName);

// ----------------------------------------------------------------- syntax

INSTANTIATE_TEST_SUITE_P(
    Syntax, ControlText,
    ::testing::Values(
        CtlCase{"CommentsOnlyAtColumnZero",
                withDefault(";sortby tag\n; x\n \t;indented comment\nsortby group\n"),
                readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, SortMode::group); },
                {warningFor(3)}},
        CtlCase{"IndentedCommandWarnsAndReadingGoesOn",
                withDefault("sortby group\n  sortby tag\nfrobnicate now\n"),
                readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, SortMode::group); },
                {warningFor(2), warningFor(3)}},
        CtlCase{"UnknownWordWithoutArgument", withDefault("frobnicate\n"), illegal(1), nullptr},
        CtlCase{"CommandWordAlone", withDefault("\n\nexcludearea\n"), illegal(3), nullptr},
        CtlCase{"TabInsteadOfBlank", withDefault("sortby\ttag\n"), illegal(1), nullptr},
        CtlCase{"WordFollowedOnlyByTabs", withDefault("sortby\t\t\n"), illegal(1), nullptr},
        // The word runs to the first blank, tabs and all: an unknown word.
        CtlCase{"TabThenBlankMakesOneUnknownWord",
                withDefault("acskey\t0 Normal\nsortby\tx group\n"),
                readsWell,
                [](const ControlSettings& s) {
                    // The word here is "acskey", the tab and the 0, up to the blank, so the line
                    // never reaches the acskey table; it is told and passed over.
                    EXPECT_FALSE(s.acsKey[0]);
                    EXPECT_EQ(s.sortMode, SortMode::none);
                },
                {warningFor(1), warningFor(2)}},
        CtlCase{"TrailingBracketBackslashAndBlanksTrimmed", withDefault("msgareactl out.ctl \\ ] \\\n"), readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.outputPath, "out.ctl"); }},
        CtlCase{"TrailingTabIsKept", withDefault("msgareactl out.ctl\t\n"), readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.outputPath, "out.ctl\t"); }},
        CtlCase{"CarriageReturnsDropped",
                "sortby tag\r\n[matcharea default\r\nline one\r\nline\rtwo\r\n[endmatch]\r\nsortby gro\rup\r\n",
                readsWell,
                [](const ControlSettings& s) {
                    // A CR is dropped wherever it stands, not just before a line feed: the one
                    // inside "line two" leaves "linetwo", and the one inside the last word leaves
                    // "group".
                    EXPECT_TRUE(isTemplate(s.defaultTemplate, "line one\nlinetwo\n"));
                    EXPECT_EQ(s.sortMode, SortMode::group);
                }},
        CtlCase{"CarriageReturnInsteadOfBlank", withDefault("sortby\rtag\n"), illegal(1), nullptr},
        CtlCase{"CtrlZEndsTheFile", withDefault("sortby tag\n") + "\x1Asortby group\nbogus\n", readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, SortMode::tag); }},
        CtlCase{"CtrlZEndsTheLastLine", defaultBlock + "sortby group\nsortby tag\x1A\nbogus\n", readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, SortMode::tag); }},
        CtlCase{"CtrlZInsideABlock", "\n[matcharea default\nline\n\x1A[endmatch]\n", missingEndMatch(2), nullptr},
        // Read in two pieces, the second of them illegal: still line 1.
        CtlCase{"LongLineReadInTwoPiecesKeepsItsNumber",
                withDefault("excludearea " + std::string(499, 'a') + std::string(89, 'b') + "\n"), illegal(1), nullptr},
        CtlCase{
            "LinesAfterALongLineKeepTheirNumbers",
            "sortby tag\nexcludearea " + std::string(499, 'a') + "excludearea " + std::string(499, 'b') + "\n\nbogus\n",
            illegal(4), nullptr},
        CtlCase{"LongLineSecondPartIsACommandOfItsOwn",
                withDefault("excludearea " + std::string(499, 'a') + "sortby group\n"), readsWell,
                [](const ControlSettings& s) {
                    // A command line is read at most 511 characters at a time: "excludearea " is
                    // 12 and the 499 letters fill it up. What follows is read as a new command,
                    // here a good one.
                    EXPECT_EQ(patternTexts(s.excludedAreas), std::vector<std::string>{std::string(499, 'A')});
                    EXPECT_EQ(s.sortMode, SortMode::group);
                }},
        // The first read inside a block stops at 255 characters, in the
        // middle of "[endmatch]", so neither part closes the block.
        CtlCase{"BlockLineLongerThanTheBlockRead",
                "[matcharea default\n" + std::string(250, 'x') + "[endmatch]\n[endmatch]\n", readsWell,
                [](const ControlSettings& s) {
                    // Appended rather than added: GCC 12 takes the sum of a
                    // temporary for a write past its end (-Warray-bounds).
                    std::string line(250, 'x');
                    // 250 x and "[endm" make the first 255 characters, and "atch]" begins the
                    // second piece. Both pieces go into the template as one line, and the
                    // "[endmatch]" on the next line closes the block.
                    line.append("[endmatch]\n");
                    EXPECT_TRUE(isTemplate(s.defaultTemplate, line));
                }},
        CtlCase{"LineNumbersGoPast65535", withDefault(std::string(65536, '\n') + "bogus\n"), illegal(65537), nullptr},
        // As in a C string, a line ends at a NUL byte: the rest of it, its
        // line feed included, is read and counted but not kept.
        CtlCase{"NulEndsACommandLine",
                defaultBlock + "msgareactl out.ctl" + '\0' + "garbage\nfrobnicate now\n",
                readsWell,
                [](const ControlSettings& s) { EXPECT_EQ(s.outputPath, "out.ctl"); },
                {warningFor(5)}},
        CtlCase{"NulEndsABlockLine",
                "[matcharea default\nMsgArea @AREATAG" + std::string(1, '\0') +
                    "junk [endmatch]\n  Style Squish\n[endmatch]\nfrobnicate now\n",
                readsWell,
                [](const ControlSettings& s) {
                    EXPECT_TRUE(isTemplate(s.defaultTemplate, "MsgArea @AREATAG  Style Squish\n"));
                },
                {warningFor(5)}}),
    caseName);

// A byte-order mark that an editor put before the first line is no part
// of it; anywhere else it is text like any other.
TEST(ControlText, ByteOrderMarkAtTheStartIsSkipped) {
    // At the start the mark must go unnoticed: read as text, it would make the first word unknown,
    // leave sortMode at none and draw a warning.
    Read read;
    readText("\xEF\xBB\xBFsortby tag\n" + defaultBlock, read);
    ASSERT_TRUE(read.settings) << read.failure->text;
    EXPECT_EQ(read.settings->sortMode, SortMode::tag);
    EXPECT_TRUE(read.progress.messages.empty());

    Read second;
    readText("sortby tag\n\xEF\xBB\xBFsortby group\n" + defaultBlock, second);
    ASSERT_TRUE(second.settings);
    EXPECT_EQ(second.settings->sortMode, SortMode::tag);
    EXPECT_EQ(second.progress.messages, std::vector<std::string>{warningFor(2)});
}

// What the line on standard error adds to the panel's text, which has the
// physical line: the file, the command word as written, and the rule it
// broke; a line other than the text's is named with the file.
struct DetailCase {
    const char* name;
    std::string text;
    Expected failure;
    std::string detail;  // after "<path>"
    std::vector<std::string> warningDetails = {};
};

class ControlFileDetail : public ::testing::TestWithParam<DetailCase> {};

// Goes through readControlFile rather than readControlText, because the details start with the
// path that was opened.
TEST_P(ControlFileDetail, NamesFileLineWordAndRule) {
    const DetailCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "ARECON.CTL";
    writeWholeFile(path, c.text);
    RecordingProgress progress;
    std::optional<Failure> failure;
    try {
        // Only the exception matters here; the cast marks the settings as dropped deliberately.
        static_cast<void>(readControlFile(path, progress));
    } catch (const Failure& caught) {
        failure = caught;
    }
    ASSERT_TRUE(failure) << "read without a failure";
    EXPECT_EQ(failure->id, c.failure.id);
    EXPECT_EQ(failure->text, c.failure.text);
    // The expected detail starts right after the path, with ": " or, where a line other than the
    // text's has to be named, with its number, as in ":5: ".
    EXPECT_EQ(failure->detail, path + c.detail);
    std::vector<std::string> expectedWarnings;
    for (const std::string& detail : c.warningDetails)
        expectedWarnings.push_back(path + detail);
    EXPECT_EQ(progress.details, expectedWarnings);
}

const std::string twoBlocks = defaultBlock + "[matchgroup 2\nx\ny\n[endmatch]\n";  // lines 1 to 7

INSTANTIATE_TEST_SUITE_P(
    Rules, ControlFileDetail,
    ::testing::Values(
        DetailCase{"NoBlankAfterTheWord", "; settings\nSortBy\n", illegal(2),
                   ": SortBy: no blank after the command word"},
        DetailCase{"NothingAfterAGroupNumber", "acskey 1 x 3\n", illegal(1),
                   ": acskey: group number 3 has nothing after it"},
        DetailCase{"NothingAfterAGroupNumberOfUser", "user 4\n", illegal(1),
                   ": user: group number 4 has nothing after it"},
        DetailCase{"SortByOtherValue", "sortby Area\n", illegal(1), ": sortby: 'Area' is not tag, group or grouptag"},
        DetailCase{"CounterLengthTooLong", "counterlength 7\n", illegal(1),
                   ": counterlength: '7' is not a number from 1 to 6"},
        DetailCase{"CounterLengthZero", "counterlength 0\n", illegal(1),
                   ": counterlength: '0' is not a number from 1 to 6"},
        DetailCase{"PrefixWithoutText", "groupprefix 3\n", illegal(1), ": groupprefix: group number 3 without text"},
        DetailCase{"SuffixWithoutGroupOrText", "groupsuffix    \\\n", illegal(1),
                   ": groupsuffix: no blank after the command word"},
        DetailCase{"AfterTwoTemplateBlocks",
                   twoBlocks + "frobnicate now\ncounterlength 9\n",
                   illegal(9),
                   ": counterlength: '9' is not a number from 1 to 6",
                   {": 'frobnicate'"}},
        DetailCase{"TabInTheCommandWord",
                   "acskey\t0 Normal\ncounterlength 9\n",
                   illegal(2),
                   ": counterlength: '9' is not a number from 1 to 6",
                   {": 'acskey\t0' (a tab does not end a command word; a blank does)"}},
        DetailCase{"AfterALineReadInPieces", "excludearea " + std::string(600, 'a') + "\nsortby x\n", illegal(1),
                   ": " + std::string(101, 'a') + ": no blank after the command word"},
        DetailCase{"PathMapWithOneWord", "pathmap C:\\MAX\n", illegal(1),
                   ": pathmap: the tosser's path and the BBS's are both needed"},
        DetailCase{"PathMapWithAThirdWord", "pathmap C:\\ /c/ lower now\n", illegal(1),
                   ": pathmap: after the BBS's path only 'lower' may follow, not 'now'"},
        DetailCase{"BlockNeverClosed", twoBlocks + "\n[matcharea FIDO.*\nx\n", missingEndMatch(9),
                   ": [matcharea: the file ends inside the block"},
        DetailCase{"BlockTooLong", "sortby tag\n[matcharea default\n" + std::string(15361, 'x') + "\n[endmatch]\n",
                   bufferOverflow(2), ": [matcharea: the block's text passes 15360 characters at line 3"},
        // A block that lacks its [endmatch] swallows the default block: the
        // line that was meant to begin it is named, and the block's.
        DetailCase{"DefaultSwallowedByAnAreaBlock",
                   "sortby tag\n[matcharea FIDO.*\nMsgArea @AREATAG\n\n[matcharea default]\nMsgArea x\n[endmatch]\n",
                   noDefaultBlock(),
                   ":5: [matcharea default] was read as template text of the block begun at line 2, which lacks its "
                   "[endmatch] before it"},
        DetailCase{"DefaultSwallowedByAGroupBlockInAnyCase",
                   "[matchgroup 3\nx\n[MatchArea DEFAULT]\\\r\n[matcharea default]\ny\n[endmatch]\n", noDefaultBlock(),
                   ":3: [matcharea default] was read as template text of the block begun at line 1, which lacks its "
                   "[endmatch] before it"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a [matcharea default] line anywhere, nothing is named: a line
// that only looks like one is no default block.
TEST(ControlFileDetail, NoDefaultBlockNamesNoLineWhereNoneWasSwallowed) {
    // The near misses are a pattern that only begins with "default" and, inside a block, a line
    // lacking its bracket, one after a semicolon and one that is indented. The first text has no
    // such line at all. Each must still fail for want of a default block.
    for (const std::string& text :
         {std::string("sortby tag\n"), std::string("[matcharea FIDO.*\n[matcharea defaults]\n[endmatch]\n"),
          std::string("[matchgroup 2\nmatcharea default\n; [matcharea default]\n"
                      "  [matcharea default]\n[endmatch]\n")}) {
        Read read;
        readText(text, read);
        ASSERT_TRUE(read.failure) << text;
        EXPECT_EQ(read.failure->id, msgNoDefaultBlock) << text;
        // The detail is empty even where a block took in the line, so a hint is given only for a
        // line that would have opened the default block.
        EXPECT_EQ(read.failure->detail, "") << text;
    }
}

// Values the reader has always taken loosely are taken as before, and told:
// the line, the value as written and what was made of it. A word of a
// closed set in another case is no such value: the reader has always
// taken those in any case, and they mean what they say.
TEST(ControlText, LooseValuesAreTakenAsBeforeAndTold) {
    struct Case {
        std::string line;
        // readText passes no file name, so the "ARECON.CTL" in front has to be readControlText's
        // own default.
        std::string detail;  // after "ARECON.CTL: "
        std::function<void(const ControlSettings&)> check;
    };
    const Case cases[] = {
        {"counterlength 3x", "counterlength '3x' taken as 3",
         [](const ControlSettings& s) { EXPECT_EQ(s.counterLength, 3); }},
        {"groupconversion x Q", "'x' taken as 0",
         [](const ControlSettings& s) { EXPECT_EQ(s.groupConversion[0], "Q"); }},
        {"acskey 2b Normal", "'2b' taken as 2", [](const ControlSettings& s) { EXPECT_EQ(s.acsKey[2], "Normal"); }},
        {"groupprefix 4. MsgDivisionEnd", "'4.' taken as 4",
         [](const ControlSettings& s) { EXPECT_EQ(s.groupPrefix[4], "MsgDivisionEnd"); }},
        {"excludegroup -", "'-' taken as 0", [](const ControlSettings& s) { EXPECT_TRUE(s.excludedGroup[0]); }},
        {"convertautoadded yes please", "convertautoadded 'yes please' taken as no, which changes nothing",
         [](const ControlSettings& s) { EXPECT_FALSE(s.convertAutoAdded); }},
        // Text after a word in another case still draws its warning.
        {"ConvertAutoAdded Yes please", "convertautoadded 'Yes please' taken as no, which changes nothing",
         [](const ControlSettings& s) { EXPECT_FALSE(s.convertAutoAdded); }},
    };
    for (const Case& c : cases) {
        Read read;
        readText(withDefault(c.line + "\n"), read);
        ASSERT_TRUE(read.settings) << c.line;
        c.check(*read.settings);
        ASSERT_EQ(read.progress.details.size(), 1u) << c.line;
        EXPECT_EQ(read.progress.details[0], "ARECON.CTL: " + c.detail) << c.line;
        // The message carries the line number, the detail the value as written.
        EXPECT_NE(read.progress.messages[0].find("(line 1)"), std::string::npos) << read.progress.messages[0];
    }
    // Written as meant, nothing is told.
    for (const char* line :
         {"counterlength 3", "groupconversion 1 Q 2 .", "excludegroup +3 -1 300", "sortby tag", "lineends crlf",
          "convertautoadded yes", "convertautoadded no", "groupprefix 1 MsgDivisionBegin fido Normal . FidoNet"}) {
        Read read;
        // A number read completely but out of range, such as -1 or 300, is dropped without a word;
        // the warning is for a number read in part. A plus sign is part of a number.
        readText(withDefault(std::string(line) + "\n"), read);
        ASSERT_TRUE(read.settings) << line;
        EXPECT_TRUE(read.progress.messages.empty()) << line << ": " << read.progress.details[0];
    }
}

// The words of a closed set mean the same in any case, as a sysop writes
// them in the style of the file's other lines: taken, and nothing told.
TEST(ControlText, ClosedSetWordsInAnyCaseAreTakenSilently) {
    struct Case {
        std::string line;
        std::function<void(const ControlSettings&)> check;
    };
    const Case cases[] = {
        {"SortBy Tag", [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, SortMode::tag); }},
        {"sortby GroupTag", [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, SortMode::groupTag); }},
        {"SORTBY GROUP", [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, SortMode::group); }},
        {"LineEnds LF", [](const ControlSettings& s) { EXPECT_EQ(s.lineEnds, LineEnds::lf); }},
        {"lineends CrLf", [](const ControlSettings& s) { EXPECT_EQ(s.lineEnds, LineEnds::crlf); }},
        {"ConvertAutoAdded Yes", [](const ControlSettings& s) { EXPECT_TRUE(s.convertAutoAdded); }},
        {"convertautoadded YES", [](const ControlSettings& s) { EXPECT_TRUE(s.convertAutoAdded); }},
        {"convertautoadded NO", [](const ControlSettings& s) { EXPECT_FALSE(s.convertAutoAdded); }},
    };
    for (const Case& c : cases) {
        Read read;
        readText(withDefault(c.line + "\n"), read);
        ASSERT_TRUE(read.settings) << c.line;
        c.check(*read.settings);
        // Compared with an empty list instead of asking empty(), so that a failure prints the
        // messages.
        EXPECT_EQ(read.progress.messages, std::vector<std::string>{}) << c.line;
    }
}

// The templates are judged once the file is read, with the values every
// group gives, and told at their physical lines among the commands' own
// warnings. A block replaced by a later one never reaches the BBS and is
// not judged.
TEST(ControlText, TemplateWarningsCarryTheirPhysicalLinesInFileOrder) {
    // The numbers at the right are physical lines, and the expected warnings count on them: a line
    // put in above moves the numbers below it.
    const std::string text =
        "[matcharea default]\n"                                              // 1
        "MsgArea x\n  Stlye Pub\n"                                           // 2, 3: replaced below
        "[endmatch]\n"                                                       // 4
        "groupsuffix 1 MsgDivisonEnd\n"                                      // 5
        "[matchgroup 2]\n"                                                   // 6
        "MsgArea @MAXTAG\n"                                                  // 7
        "  @USER Pub\n"                                                      // 8: @USER is Style for group 2
        "  Renum Maxx 5\n"                                                   // 9
        "[endmatch]\n"                                                       // 10
        "frobnicate now\n"                                                   // 11
        "user 2 Style 3 Foo\n"                                               // 12
        "[matcharea FIDO.*]\n"                                               // 13
        "\n"                                                                 // 14
        "MsgArea @MAXTAG\n"                                                  // 15
        "  @USER Pub\n"                                                      // 16: Style, Foo or nothing
        "End MsgArea\n"                                                      // 17
        "[endmatch]\n"                                                       // 18
        "[matcharea default]\n"                                              // 19
        "MsgArea @MAXTAG\n  Desc @AREADESC\n  Tag @AREADESC\nEnd MsgArea\n"  // 20 to 23
        "[endmatch]\n";
    Read read;
    readText(text, read);
    ASSERT_TRUE(read.settings) << read.failure->text;
    EXPECT_EQ(
        read.progress.details,
        (std::vector<std::string>{
            "ARECON.CTL: 'MsgDivisonEnd' outside a message area: dropped each time the group's text is written",
            "ARECON.CTL: 'Maxx', neither Max nor Days: the line is dropped in every area",
            "ARECON.CTL: 'frobnicate'",
            "ARECON.CTL: 'Pub' inside a message area: dropped in the areas "
            "of groups 0, 1, 4, 5, 6, 7, 8, 9 and 246 more",
            "ARECON.CTL: 'Foo' inside a message area: dropped in the areas "
            "of group 3",
            "ARECON.CTL: @AREADESC is filled at its first use only: this one is written as it stands, in every area",
        }));
    // The physical lines are the texts' own.
    EXPECT_EQ(read.progress.messages, (std::vector<std::string>{
                                          "Warning: statement unknown to the BBS (line 5)",
                                          "Warning: unknown Renum form (line 9)",
                                          warningFor(11),
                                          "Warning: statement unknown to the BBS (line 16)",
                                          "Warning: statement unknown to the BBS (line 16)",
                                          "Warning: macro used but not filled (line 22)",
                                      }));
}

// A dry run goes on past illegal commands: each is told at its line among
// the warnings, counted, and the settings read around them are kept. The
// errors that leave nothing to read on still end the read.
TEST(ControlText, GoingOnPastIllegalCommandsTellsEachInFileOrder) {
    const std::string text =
        withDefault("sortby nothing\nfrobnicate now\ncounterlength 9\nsortby group\nacskey 1 a 2\nzap zap\n");
    RecordingProgress progress;
    // The last argument asks the reader to go on; the file name before it is what the details
    // start with.
    const ControlSettings settings = readControlText(text, progress, "ARECON.CTL", true);
    EXPECT_EQ(progress.messages, (std::vector<std::string>{illegal(1).text, warningFor(2), illegal(3).text,
                                                           illegal(5).text, warningFor(6)}));
    EXPECT_EQ(progress.details, (std::vector<std::string>{
                                    "ARECON.CTL: sortby: 'nothing' is not tag, group or grouptag",
                                    "ARECON.CTL: 'frobnicate'",
                                    "ARECON.CTL: counterlength: '9' is not a number from 1 to 6",
                                    "ARECON.CTL: acskey: group number 2 has nothing after it",
                                    "ARECON.CTL: 'zap'",
                                }));
    EXPECT_EQ(settings.illegalCommands, 3u);
    EXPECT_EQ(settings.firstIllegalLine, 1u);
    EXPECT_EQ(settings.sortMode, SortMode::group);
    EXPECT_EQ(settings.acsKey[1], "a");

    // The same text without that argument stops at the first illegal command. The failure is not
    // put among the messages as well, so the list is empty.
    Read stopped;
    readText(text, stopped);
    ASSERT_TRUE(stopped.failure);
    EXPECT_EQ(stopped.failure->text, illegal(1).text);
    EXPECT_TRUE(stopped.progress.messages.empty());

    RecordingProgress unended;
    EXPECT_THROW(
        static_cast<void>(readControlText("sortby x\n[matcharea default]\nMsgArea x\n", unended, "ARECON.CTL", true)),
        Failure);
    EXPECT_EQ(unended.messages, std::vector<std::string>{illegal(1).text});
}

// White space is skipped, one sign may follow, then digits count up to the first other character,
// and the value is cut to 16 signed bits: 65537 gives 1, 32768 gives -32768 and -65537 gives -1.
// Text without a digit in that place gives 0, so a caller cannot tell "abc" from "0" by the value
// alone.
TEST(ConvertNumber, SignsWhiteSpaceAndSixteenBits) {
    struct Case {
        std::string_view text;
        std::int16_t value;
    };
    const Case cases[] = {
        {"12", 12},
        {" \t\n\v\f\r42x", 42},
        {"+7", 7},
        {"-1", -1},
        {"65535", -1},
        {"65536", 0},
        {"65537", 1},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"32768", -32768},
        {"255", 255},
        {"256", 256},
        {"007", 7},
        {"-65537", -1},
        // 10^24 is 0x D3C2 1BCE CC ED A1 00 00 00: cut to 16 bits it is 0.
        {"1000000000000000000000000", 0},
        // 1234567890123456789012345 mod 65536 = 57209, which is -8327 signed.
        {"1234567890123456789012345", -8327},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convertNumber(c.text), c.value) << '"' << c.text << '"';
}

// Blanks, backslashes, closing brackets, CR and LF go from the end in any mixture, up to the first
// other character. A tab is such a character and is kept, and in "a] b" the bracket stays since b
// stands behind it. A text of nothing else ends up empty.
TEST(TrimLineEnd, RemovesOnlyTheTrimmedCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"word ]\\ \r\n", "word"}, {"tab\t\n", "tab\t"}, {"]]]", ""}, {"", ""}, {"a] b\n", "a] b"}};
    for (const auto& [line, expected] : cases) {
        std::string text = line;
        trimLineEnd(text);
        EXPECT_EQ(text, expected);
    }
}

// Nothing of one read may leak into the next.
TEST(ReadControlText, ASecondReadStartsFromEmptyLists) {
    // The first read fills both lists, the path and the sort mode; the asserts after it make sure
    // that there was something to leak.
    Read first;
    readText(withDefault("excludearea a b\n[matcharea x\ny\n[endmatch]\nmsgareactl out\nsortby tag\n"), first);
    ASSERT_TRUE(first.settings);
    ASSERT_EQ(first.settings->excludedAreas.size(), 2u);
    ASSERT_EQ(first.settings->areaTemplates.size(), 1u);
    Read second;
    readText(defaultBlock, second);
    ASSERT_TRUE(second.settings);
    EXPECT_TRUE(second.settings->excludedAreas.empty());
    EXPECT_TRUE(second.settings->areaTemplates.empty());
    EXPECT_FALSE(second.settings->outputPath);
    EXPECT_EQ(second.settings->sortMode, SortMode::none);
}

// ------------------------------------------------------------------ files

TEST(ReadControlFile, ReadsTheFileLikeTheText) {
    TempDir dir;
    // After the Ctrl-Z comes a line that would be illegal if it were read.
    const std::string bytes = "sortby tag\r\n" + defaultBlock + "\x1A" + "bogus\n";
    // The bytes hold a CR LF line end as well as a Ctrl-Z, so both must be handled for a file as
    // they are for a text.
    writeWholeFile(dir / "ARECON.CTL", bytes);
    std::optional<ControlSettings> settings;
    const std::optional<Failure> failure = failureOfFile(dir / "ARECON.CTL", &settings);
    ASSERT_FALSE(failure) << failure->text;
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->sortMode, SortMode::tag);
    EXPECT_TRUE(isTemplate(settings->defaultTemplate, "msgarea @AREATAG\n"));
}

// Notepad's "Unicode" and "Unicode big endian": UTF-16 with its
// byte-order mark, read as the same text in UTF-8.
std::string utf16(std::u16string_view text, bool bigEndian) {
    // The mark is the unit FEFF in the byte order of the rest, so the first two bytes tell a
    // reader which half of each unit comes first.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        // Each unit is split with a shift and a mask, not copied from memory, so the result does
        // not depend on the machine's own byte order: U+041A gives 04 1A for big endian and 1A 04
        // for little.
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

TEST(ReadControlFile, Utf16IsReadAsTheSameText) {
    TempDir dir;
    // K (U+041A) has Ctrl-Z's value in its low byte; U+1F4E8 takes two
    // units; a lone surrogate has no UTF-8 and becomes U+FFFD; a Ctrl-Z of
    // its own still ends the text.
    const std::u16string text = u"msgareactl \u041a\U0001F4E8\xD800x.ctl\r\n" +
                                std::u16string(defaultBlock.begin(), defaultBlock.end()) + u"\x1A" + u"bogus\n";
    for (const bool bigEndian : {false, true}) {
        writeWholeFile(dir / "ARECON.CTL", utf16(text, bigEndian));
        std::optional<ControlSettings> settings;
        const std::optional<Failure> failure = failureOfFile(dir / "ARECON.CTL", &settings);
        ASSERT_FALSE(failure) << failure->text;
        ASSERT_TRUE(settings);
        // In UTF-8 these are d0 9a for U+041A, f0 9f 93 a8 for the two units of U+1F4E8 and ef bf
        // bd for U+FFFD. A reader that looked for the byte 1A before decoding would have ended the
        // file inside its first line.
        EXPECT_EQ(settings->outputPath, "\xd0\x9a\xf0\x9f\x93\xa8\xef\xbf\xbdx.ctl") << bigEndian;
        EXPECT_TRUE(isTemplate(settings->defaultTemplate, "msgarea @AREATAG\n")) << bigEndian;
    }
}

TEST(ReadControlFile, ReportsTheLineOfAnError) {
    TempDir dir;
    writeWholeFile(dir / "ARECON.CTL", "; header\nsortby tag\nsortby nothing\n");
    const std::optional<Failure> failure = failureOfFile(dir / "ARECON.CTL");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->id, msgIllegalCommand);
    EXPECT_EQ(failure->text, "Illegal command in ARECON.CTL (line 3)");
}

// A file that cannot be read names the system's reason.
TEST(ReadControlFile, UnreadableFileFailsWithTheSystemError) {
    struct Case {
        const char* name;
        bool makeDirectory;
        int error;
    };
    // On Linux a directory can be opened for reading and only the read fails, with EISDIR, so an
    // error of either step has to be reported.
    const Case cases[] = {{"missing file", false, ENOENT}, {"directory", true, EISDIR}};
    for (const Case& c : cases) {
        // Each case gets a new directory, as both use the same file name.
        TempDir dir;
        if (c.makeDirectory)
            std::filesystem::create_directory(dir / "ARECON.CTL");
        const std::optional<Failure> failure = failureOfFile(dir / "ARECON.CTL");
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->id, msgCtlOpenFailed) << c.name;
        // Compared with strerror's own text, so the test holds whatever the wording of the C
        // library.
        EXPECT_EQ(failure->text, std::string("Could not open ARECON.CTL: ") + std::strerror(c.error)) << c.name;
    }
}

// ------------------------------------------------------------- whole run

// The program, beside a control file with a warning on line 2 and an error
// on line 4, ends with exit code 3; without a terminal it draws nothing
// and tells both on standard error, one line each, in their order.
TEST(ControlFileRun, IllegalCommandEndsTheRunWithItsLine) {
    TempDir dir;
    // The program is placed in the directory that gets the control file and is run from there, so
    // the ARECON.CTL written next is the one it finds.
    const std::string binary = testing::placeProgram(dir.path());
    writeWholeFile(dir / "ARECON.CTL",
                   "; converter settings\r\nfrobnicate now\r\nsortby tag\r\ncounterlength 9\r\n" + defaultBlock);
    // Standard error goes to a file of its own, which leaves run.output to standard output. The
    // quotes keep a directory name with blanks in one piece.
    const CommandResult run =
        testing::runShellCommand("cd '" + dir.path() + "' && exec '" + binary + "' 2>'" + (dir / "stderr.txt") + "'");
    // A process ended by a signal has no exit code to compare, so this is asked first.
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output, "");
    const std::string err = readWholeFile(dir / "stderr.txt");
    const std::size_t warning = err.find("arecon: " + warningFor(2));
    const std::size_t error = err.find("arecon: Illegal command in ARECON.CTL (line 4)");
    // Offset 0 means that nothing is printed ahead of the warning; it also settles the order,
    // since the error can then only come later.
    EXPECT_EQ(warning, 0u) << err;
    EXPECT_NE(error, std::string::npos) << err;
    // Two line feeds mean two lines: no panel, no summary and no second telling of the error.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

}  // namespace
}  // namespace arecon
