#include "arecon/control_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace arecon {
namespace {

using ::arecon::testing::TempDir;
using ::arecon::testing::readWholeFile;
using ::arecon::testing::writeWholeFile;

const std::string defaultBlock = "[matcharea default\nmsgarea @AREATAG\n[endmatch]\n";

std::string withDefault(const std::string& text) { return text + defaultBlock; }

std::string warningFor(unsigned line) {
    return "Warning: unknown command in ARECON.CTL (line " + std::to_string(line) + ")";
}

std::vector<std::string> patterns(const StrList& list) {
    std::vector<std::string> result;
    for (const StrNode* node = list.first(); node; node = node->next.get()) result.push_back(node->text1);
    return result;
}

struct Read {
    CtlOutcome outcome;
    std::vector<std::string> warnings;
};

Read readText(const std::string& text, ControlSettings& settings) {
    Read read;
    read.outcome = readControlText(text, settings, [&read](std::string_view warning) {
        read.warnings.emplace_back(warning);
    });
    return read;
}

struct CtlCase {
    const char* name;
    std::string text;
    CtlResult result;
    std::uint16_t lineNumber;
    std::function<void(const ControlSettings&)> check;
    std::vector<std::string> warnings = {};
};

void noCheck(const ControlSettings&) {}

class ControlText : public ::testing::TestWithParam<CtlCase> {};

TEST_P(ControlText, ReadsAsExpected) {
    const CtlCase& c = GetParam();
    ControlSettings settings;
    const Read read = readText(c.text, settings);
    EXPECT_EQ(read.outcome.result, c.result);
    EXPECT_EQ(read.outcome.lineNumber, c.lineNumber);
    EXPECT_EQ(read.warnings, c.warnings);
    c.check(settings);
}

std::string caseName(const ::testing::TestParamInfo<CtlCase>& info) { return info.param.name; }

// ---------------------------------------------------------------- commands

INSTANTIATE_TEST_SUITE_P(
    Commands, ControlText,
    ::testing::Values(
        CtlCase{"InitialValuesWithOnlyTheDefaultBlock", defaultBlock, CtlResult::ctlOk, 1,
                [](const ControlSettings& s) {
                    EXPECT_EQ(s.defaultTemplate, "msgarea @AREATAG\n");
                    EXPECT_EQ(s.sortMode, 3);
                    EXPECT_EQ(s.counterLength, 0);
                    EXPECT_FALSE(s.convertAutoAdded);
                    EXPECT_FALSE(s.outputPath);
                    EXPECT_EQ(s.areaTemplates.first(), nullptr);
                    EXPECT_EQ(s.excludedAreas.first(), nullptr);
                    for (int g = 0; g < 256; ++g) {
                        EXPECT_FALSE(s.groupConversion[g] || s.groupPrefix[g] || s.groupSuffix[g] ||
                                     s.groupTemplate[g] || s.acsKey[g] || s.userText[g] || s.excludedGroup[g])
                            << g;
                    }
                }},
        CtlCase{"GroupConversionPairs",
                withDefault("GroupConversion 1 FidoNet 2 . 300 Skipped 3 LoCal -1 Neg 255 Last\n"), CtlResult::ctlOk,
                2,
                [](const ControlSettings& s) {
                    EXPECT_EQ(s.groupConversion[1], "FidoNet");
                    ASSERT_TRUE(s.groupConversion[2]);
                    EXPECT_EQ(*s.groupConversion[2], "");
                    EXPECT_EQ(s.groupConversion[3], "LoCal");
                    EXPECT_EQ(s.groupConversion[255], "Last");
                    EXPECT_FALSE(s.groupConversion[44]);
                    EXPECT_FALSE(s.groupConversion[0]);
                }},
        CtlCase{"GroupConversionLastOneWins",
                withDefault("groupconversion 4 First\ngroupconversion 4 Second\ngroupconversion 5 Kept\n"),
                CtlResult::ctlOk, 4,
                [](const ControlSettings& s) {
                    EXPECT_EQ(s.groupConversion[4], "Second");
                    EXPECT_EQ(s.groupConversion[5], "Kept");
                }},
        CtlCase{"GroupConversionNumberWithoutText", withDefault("groupconversion 1 A 2 B 3\n"),
                CtlResult::ctlIllegalCommand, 1,
                [](const ControlSettings& s) {
                    // The pairs before the lone number are already stored.
                    EXPECT_EQ(s.groupConversion[1], "A");
                    EXPECT_EQ(s.groupConversion[2], "B");
                    EXPECT_FALSE(s.groupConversion[3]);
                }},
        CtlCase{"GroupConversionGroupWrapsAt16Bits", withDefault("groupconversion 65541 Wrapped 65535 Neg\n"),
                CtlResult::ctlOk, 2,
                [](const ControlSettings& s) {
                    EXPECT_EQ(s.groupConversion[5], "Wrapped");
                    EXPECT_FALSE(s.groupConversion[255]);
                }},
        CtlCase{"AcsKeyAndUserPairs", withDefault("acskey 1 Sysop  2 Fido\nUSER 7 Guest 256 No 255 Top\n"),
                CtlResult::ctlOk, 3,
                [](const ControlSettings& s) {
                    EXPECT_EQ(s.acsKey[1], "Sysop");
                    EXPECT_EQ(s.acsKey[2], "Fido");
                    EXPECT_EQ(s.userText[7], "Guest");
                    EXPECT_EQ(s.userText[255], "Top");
                    EXPECT_FALSE(s.userText[0]);
                }},
        CtlCase{"AcsKeyDotIsAText", withDefault("acskey 1 .\n"), CtlResult::ctlOk, 2,
                [](const ControlSettings& s) { EXPECT_EQ(s.acsKey[1], "."); }},
        CtlCase{"AcsKeyNumberWithoutText", withDefault("acskey 1\t2\n"), CtlResult::ctlIllegalCommand, 1, noCheck},
        CtlCase{"UserNumberWithoutText", withDefault("user 1 a 2\n"), CtlResult::ctlIllegalCommand, 1, noCheck},
        CtlCase{"SortByWords",
                withDefault("sortby group\n"), CtlResult::ctlOk, 2,
                [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, 1); }},
        CtlCase{"SortByLastOneWinsAnyCase", withDefault("sortby grouptag\nSORTBY Tag\n"), CtlResult::ctlOk, 3,
                [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, 0); }},
        CtlCase{"SortByGroupTag", withDefault("sortby grouptag\n"), CtlResult::ctlOk, 2,
                [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, 2); }},
        CtlCase{"SortBySecondBlank", withDefault("sortby  tag\n"), CtlResult::ctlIllegalCommand, 1, noCheck},
        CtlCase{"SortByUnknownWord", withDefault("\nsortby none\n"), CtlResult::ctlIllegalCommand, 2, noCheck},
        CtlCase{"SortByTrailingComment", withDefault("sortby tag ;by tag\n"), CtlResult::ctlIllegalCommand, 1,
                noCheck},
        CtlCase{"ExcludeAreaUpperCasedInOrder",
                withDefault("excludearea fido.* local.Test\nexcludearea  ONE  two\n"), CtlResult::ctlOk, 3,
                [](const ControlSettings& s) {
                    EXPECT_EQ(patterns(s.excludedAreas),
                              (std::vector<std::string>{"FIDO.*", "LOCAL.TEST", "ONE", "TWO"}));
                    const StrNode* first = s.excludedAreas.first();
                    EXPECT_TRUE(first->text2.empty());
                    EXPECT_TRUE(first->text3.empty());
                }},
        CtlCase{"ExcludeGroupWords", withDefault("excludegroup 1 2 abc 300 -1 255 7x\n"), CtlResult::ctlOk, 2,
                [](const ControlSettings& s) {
                    for (int g : {0, 1, 2, 7, 255}) EXPECT_TRUE(s.excludedGroup[g]) << g;
                    int set = 0;
                    for (bool flag : s.excludedGroup) set += flag;
                    EXPECT_EQ(set, 5);
                }},
        CtlCase{"MsgAreaCtlKeepsCaseAndLeadingBlanks",
                withDefault("msgareactl /BBS/Old.ctl\nMsgAreaCtl  /Max/MsgArea.CTL\n"), CtlResult::ctlOk, 3,
                [](const ControlSettings& s) { EXPECT_EQ(s.outputPath, " /Max/MsgArea.CTL"); }},
        CtlCase{"MsgAreaCtlWithBlanksInside", withDefault("msgareactl /my dir/out file.ctl\n"), CtlResult::ctlOk, 2,
                [](const ControlSettings& s) { EXPECT_EQ(s.outputPath, "/my dir/out file.ctl"); }},
        CtlCase{"CounterLengthInRange", withDefault("counterlength 6\ncounterlength 3x\n"), CtlResult::ctlOk, 3,
                [](const ControlSettings& s) { EXPECT_EQ(s.counterLength, 3); }},
        CtlCase{"CounterLengthCutTo16Bits", withDefault("counterlength 65537\n"), CtlResult::ctlOk, 2,
                [](const ControlSettings& s) { EXPECT_EQ(s.counterLength, 1); }},
        CtlCase{"CounterLengthZero", withDefault("counterlength 0\n"), CtlResult::ctlIllegalCommand, 1, noCheck},
        CtlCase{"CounterLengthSeven", withDefault("sortby tag\ncounterlength 7\n"), CtlResult::ctlIllegalCommand, 2,
                noCheck},
        CtlCase{"CounterLengthNoDigits", withDefault("counterlength six\n"), CtlResult::ctlIllegalCommand, 1, noCheck},
        CtlCase{"CounterLengthNegative", withDefault("counterlength -3\n"), CtlResult::ctlIllegalCommand, 1, noCheck},
        CtlCase{"ConvertAutoAddedYes", withDefault("convertautoadded YES\n"), CtlResult::ctlOk, 2,
                [](const ControlSettings& s) { EXPECT_TRUE(s.convertAutoAdded); }},
        CtlCase{"ConvertAutoAddedNothingClearsIt", withDefault("convertautoadded yes\nconvertautoadded no\n"),
                CtlResult::ctlOk, 3, [](const ControlSettings& s) { EXPECT_TRUE(s.convertAutoAdded); }},
        CtlCase{"ConvertAutoAddedOtherWords", withDefault("convertautoadded yes please\nconvertautoadded  yes\n"),
                CtlResult::ctlOk, 3, [](const ControlSettings& s) { EXPECT_FALSE(s.convertAutoAdded); }},
        CtlCase{"GroupPrefixAndSuffixTexts",
                withDefault("groupprefix   5   Echo  Mail Areas \\ ] ]\ngroupsuffix 7abc End Of\t Group\n"
                            "groupprefix 256 Ignored\ngroupsuffix -1 Ignored\ngroupprefix 255 Top\n"),
                CtlResult::ctlOk, 6,
                [](const ControlSettings& s) {
                    EXPECT_EQ(s.groupPrefix[5], "Echo  Mail Areas");
                    EXPECT_EQ(s.groupSuffix[7], "End Of\t Group");
                    EXPECT_EQ(s.groupPrefix[255], "Top");
                    EXPECT_FALSE(s.groupPrefix[0]);
                    EXPECT_FALSE(s.groupSuffix[255]);
                }},
        CtlCase{"GroupPrefixWithoutText", withDefault("groupprefix 5  \n"), CtlResult::ctlIllegalCommand, 1, noCheck},
        CtlCase{"GroupSuffixWithoutText", withDefault("groupsuffix  5\n"), CtlResult::ctlIllegalCommand, 1, noCheck},
        CtlCase{"GroupPrefixLongTextKeepsItsCase",
                withDefault("groupprefix 1 " + std::string(200, 'A') + std::string(200, 'b') + "\n"),
                CtlResult::ctlOk, 2,
                [](const ControlSettings& s) {
                    EXPECT_EQ(s.groupPrefix[1], std::string(200, 'A') + std::string(200, 'b'));
                }}),
    caseName);

// ------------------------------------------------------------------ blocks

std::string blockOf(std::size_t characters) {
    std::string text;
    while (text.size() + 100 <= characters) text += std::string(99, 'x') + "\n";
    if (text.size() < characters) text += std::string(characters - text.size() - 1, 'y') + "\n";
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
                CtlResult::ctlOk, 6,
                [](const ControlSettings& s) {
                    const StrNode* first = s.areaTemplates.first();
                    ASSERT_NE(first, nullptr);
                    EXPECT_EQ(first->text1, "FIDO.*");
                    EXPECT_EQ(first->text2, "  MsgArea @AREATAG  \n\tStyle Squish\n");
                    ASSERT_NE(first->next, nullptr);
                    EXPECT_EQ(first->next->text1, "LOCAL*");
                    EXPECT_EQ(first->next->text2, "Local\n");
                    EXPECT_EQ(s.groupTemplate[12], "Group Twelve\n");
                    int present = 0;
                    for (const auto& t : s.groupTemplate) present += t.has_value();
                    EXPECT_EQ(present, 1);
                    EXPECT_EQ(s.sortMode, 0);
                }},
        CtlCase{"DefaultBlockAnyCaseLastOneWins",
                "[MatchArea DEFAULT]\nfirst\n[endmatch]\n[MATCHAREA Default \\]\nsecond\n[endmatch]\n",
                CtlResult::ctlOk, 2, [](const ControlSettings& s) { EXPECT_EQ(s.defaultTemplate, "second\n"); }},
        CtlCase{"TwoBlanksBeforeDefaultOpenAPatternBlock", "[matcharea  default\nx\n[endmatch]\n",
                CtlResult::ctlNoDefaultBlock, 1,
                [](const ControlSettings& s) {
                    EXPECT_EQ(patterns(s.areaTemplates), std::vector<std::string>{" DEFAULT"});
                    EXPECT_FALSE(s.defaultTemplate);
                }},
        CtlCase{"EndMatchAnywhereInAnyCase", "[matcharea default\nkept\nlost [EnDmAtCh] lost too\nsortby group\n",
                CtlResult::ctlOk, 2,
                [](const ControlSettings& s) {
                    EXPECT_EQ(s.defaultTemplate, "kept\n");
                    EXPECT_EQ(s.sortMode, 1);
                }},
        CtlCase{"EmptyBlock", "[matcharea default\n[endmatch]\n", CtlResult::ctlOk, 1,
                [](const ControlSettings& s) { EXPECT_EQ(s.defaultTemplate, ""); }},
        CtlCase{"BlockLinesAreNotCounted", defaultBlock + "[matchgroup 1\na\nb\nc\n[endmatch]\n\nbogus\n",
                CtlResult::ctlIllegalCommand, 4, noCheck},
        CtlCase{"EndOfFileInsideABlock", "sortby tag\n\n[matcharea default\nline\nline\n",
                CtlResult::ctlMissingEndMatch, 3, noCheck},
        CtlCase{"EndOfFileRightAfterTheOpeningLine", "[matchgroup 3]", CtlResult::ctlMissingEndMatch, 1, noCheck},
        CtlCase{"BlockOfTheLimitIsAccepted", "[matcharea default\n" + blockOf(15360) + "[endmatch]\n",
                CtlResult::ctlOk, 1,
                [](const ControlSettings& s) {
                    ASSERT_TRUE(s.defaultTemplate);
                    EXPECT_EQ(s.defaultTemplate->size(), 15360u);
                }},
        CtlCase{"BlockOneOverTheLimit", "sortby tag\n[matcharea default\n" + blockOf(15361) + "[endmatch]\n",
                CtlResult::ctlBufferOverflow, 2, noCheck},
        CtlCase{"EndMatchOutsideABlock", withDefault("[endmatch]\n"), CtlResult::ctlIllegalCommand, 1, noCheck},
        CtlCase{"MatchAreaWithoutPattern", "[matcharea]\nx\n[endmatch]\n", CtlResult::ctlIllegalCommand, 1, noCheck},
        CtlCase{"NoDefaultBlock", "; only comments\n\n[matchgroup 1\nx\n[endmatch]\n[matcharea a*\ny\n[endmatch]\n",
                CtlResult::ctlNoDefaultBlock, 4, noCheck},
        CtlCase{"EmptyFile", "", CtlResult::ctlNoDefaultBlock, 0, noCheck}),
    caseName);

// ----------------------------------------------------------------- syntax

INSTANTIATE_TEST_SUITE_P(
    Syntax, ControlText,
    ::testing::Values(
        CtlCase{"CommentsOnlyAtColumnZero", withDefault(";sortby tag\n; x\n \t;indented comment\nsortby group\n"),
                CtlResult::ctlOk, 5, [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, 1); }, {warningFor(3)}},
        CtlCase{"IndentedCommandWarnsAndReadingGoesOn", withDefault("sortby group\n  sortby tag\nfrobnicate now\n"),
                CtlResult::ctlOk, 4, [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, 1); },
                {warningFor(2), warningFor(3)}},
        CtlCase{"UnknownWordWithoutArgument", withDefault("frobnicate\n"), CtlResult::ctlIllegalCommand, 1,
                noCheck},
        CtlCase{"CommandWordAlone", withDefault("\n\nexcludearea\n"), CtlResult::ctlIllegalCommand, 3, noCheck},
        CtlCase{"TabInsteadOfBlank", withDefault("sortby\ttag\n"), CtlResult::ctlIllegalCommand, 1, noCheck},
        CtlCase{"WordFollowedOnlyByTabs", withDefault("sortby\t\t\n"), CtlResult::ctlIllegalCommand, 1, noCheck},
        CtlCase{"TrailingBracketBackslashAndBlanksTrimmed", withDefault("msgareactl out.ctl \\ ] \\\n"),
                CtlResult::ctlOk, 2, [](const ControlSettings& s) { EXPECT_EQ(s.outputPath, "out.ctl"); }},
        CtlCase{"TrailingTabIsKept", withDefault("msgareactl out.ctl\t\n"), CtlResult::ctlOk, 2,
                [](const ControlSettings& s) { EXPECT_EQ(s.outputPath, "out.ctl\t"); }},
        CtlCase{"CarriageReturnsDropped",
                "sortby tag\r\n[matcharea default\r\nline one\r\nline\rtwo\r\n[endmatch]\r\nsortby gro\rup\r\n",
                CtlResult::ctlOk, 3,
                [](const ControlSettings& s) {
                    EXPECT_EQ(s.defaultTemplate, "line one\nlinetwo\n");
                    EXPECT_EQ(s.sortMode, 1);
                }},
        CtlCase{"CarriageReturnInsteadOfBlank", withDefault("sortby\rtag\n"), CtlResult::ctlIllegalCommand, 1,
                noCheck},
        CtlCase{"CtrlZEndsTheFile", withDefault("sortby tag\n") + "\x1Asortby group\nbogus\n", CtlResult::ctlOk, 2,
                [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, 0); }},
        CtlCase{"CtrlZEndsTheLastLine", defaultBlock + "sortby group\nsortby tag\x1A\nbogus\n", CtlResult::ctlOk, 3,
                [](const ControlSettings& s) { EXPECT_EQ(s.sortMode, 0); }},
        CtlCase{"CtrlZInsideABlock", "\n[matcharea default\nline\n\x1A[endmatch]\n", CtlResult::ctlMissingEndMatch, 2,
                noCheck},
        CtlCase{"LongLineReadAsTwoLines",
                withDefault("excludearea " + std::string(499, 'a') + std::string(89, 'b') + "\n"),
                CtlResult::ctlIllegalCommand, 2,
                [](const ControlSettings& s) {
                    EXPECT_EQ(patterns(s.excludedAreas), std::vector<std::string>{std::string(499, 'A')});
                }},
        CtlCase{"LongLineSecondPartIsACommandOfItsOwn",
                withDefault("excludearea " + std::string(499, 'a') + "sortby group\n"), CtlResult::ctlOk, 3,
                [](const ControlSettings& s) {
                    EXPECT_EQ(patterns(s.excludedAreas), std::vector<std::string>{std::string(499, 'A')});
                    EXPECT_EQ(s.sortMode, 1);
                }},
        // The first read inside a block stops at 255 characters, in the
        // middle of "[endmatch]", so neither part closes the block.
        CtlCase{"BlockLineLongerThanTheBlockRead",
                "[matcharea default\n" + std::string(250, 'x') + "[endmatch]\n[endmatch]\n", CtlResult::ctlOk, 1,
                [](const ControlSettings& s) { EXPECT_EQ(s.defaultTemplate, std::string(250, 'x') + "[endmatch]\n"); }},
        CtlCase{"LineNumberWrapsAt16Bits", withDefault(std::string(65536, '\n') + "bogus\n"),
                CtlResult::ctlIllegalCommand, 1, noCheck}),
    caseName);

TEST(ConvertNumber, SignsWhiteSpaceAndSixteenBits) {
    struct Case {
        std::string_view text;
        std::int16_t value;
    };
    const Case cases[] = {
        {"12", 12},          {" \t\n\v\f\r42x", 42}, {"+7", 7},       {"-1", -1},
        {"65535", -1},       {"65536", 0},           {"65537", 1},    {"", 0},
        {"abc", 0},          {"- 5", 0},             {"+-5", 0},      {"32768", -32768},
        {"255", 255},        {"256", 256},           {"007", 7},      {"-65537", -1},
        // 10^24 is 0x D3C2 1BCE CC ED A1 00 00 00: cut to 16 bits it is 0.
        {"1000000000000000000000000", 0},
        // 1234567890123456789012345 mod 65536 = 57209, which is -8327 signed.
        {"1234567890123456789012345", -8327},
    };
    for (const Case& c : cases) EXPECT_EQ(convertNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(TrimLineEnd, RemovesOnlyTheTrimmedCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"word ]\\ \r\n", "word"}, {"tab\t\n", "tab\t"}, {"]]]", ""}, {"", ""}, {"a] b\n", "a] b"}};
    for (const auto& [line, expected] : cases) {
        std::string text = line;
        trimLineEnd(text);
        EXPECT_EQ(text, expected);
    }
}

TEST(ReadControlText, ASecondReadStartsFromEmptyLists) {
    ControlSettings settings;
    const std::string text = withDefault("excludearea a b\n[matcharea x\ny\n[endmatch]\nmsgareactl out\n");
    ASSERT_EQ(readText(text, settings).outcome.result, CtlResult::ctlOk);
    ASSERT_EQ(readText(defaultBlock, settings).outcome.result, CtlResult::ctlOk);
    EXPECT_EQ(settings.excludedAreas.first(), nullptr);
    EXPECT_EQ(settings.areaTemplates.first(), nullptr);
    EXPECT_FALSE(settings.outputPath);
}

// ------------------------------------------------------------------ files

TEST(ReadControlFile, ReadsTheFileLikeTheText) {
    TempDir dir;
    const std::string bytes = "sortby tag\r\n" + defaultBlock + "\x1A" + "bogus\n";
    writeWholeFile(dir / "ARECON.CTL", bytes);
    ControlSettings settings;
    const CtlOutcome outcome = readControlFile(dir / "ARECON.CTL", settings, nullptr);
    EXPECT_EQ(outcome.result, CtlResult::ctlOk);
    EXPECT_EQ(outcome.lineNumber, 2);
    EXPECT_EQ(settings.sortMode, 0);
    EXPECT_EQ(settings.defaultTemplate, "msgarea @AREATAG\n");
}

TEST(ReadControlFile, ReportsTheLineOfAnError) {
    TempDir dir;
    writeWholeFile(dir / "ARECON.CTL", "; header\nsortby tag\nsortby nothing\n");
    ControlSettings settings;
    const CtlOutcome outcome = readControlFile(dir / "ARECON.CTL", settings, nullptr);
    EXPECT_EQ(outcome.result, CtlResult::ctlIllegalCommand);
    EXPECT_EQ(outcome.lineNumber, 3);
}

TEST(ReadControlFile, MissingFileCannotBeOpened) {
    TempDir dir;
    ControlSettings settings;
    const CtlOutcome outcome = readControlFile(dir / "ARECON.CTL", settings, nullptr);
    EXPECT_EQ(outcome.result, CtlResult::ctlOpenFailed);
    EXPECT_EQ(outcome.systemError, ENOENT);
}

TEST(ReadControlFile, DirectoryCannotBeOpened) {
    TempDir dir;
    std::filesystem::create_directory(dir / "ARECON.CTL");
    ControlSettings settings;
    const CtlOutcome outcome = readControlFile(dir / "ARECON.CTL", settings, nullptr);
    EXPECT_EQ(outcome.result, CtlResult::ctlOpenFailed);
    EXPECT_EQ(outcome.systemError, EISDIR);
}

// ------------------------------------------------------------- whole run

// The program, beside a control file with a warning on line 2 and an error
// on line 4, shows both on its panel and ends with exit code 3.
TEST(ControlFileRun, IllegalCommandEndsTheRunWithItsLine) {
    TempDir dir;
    const std::string binary = dir / "arecon";
    std::filesystem::copy_file(ARECON_BINARY, binary);
    writeWholeFile(dir / "ARECON.CTL",
                   "; converter settings\r\nfrobnicate now\r\nsortby tag\r\ncounterlength 9\r\n" + defaultBlock);
    // stdout is a pipe, so the panel arrives as plain text.
    const std::string command = "cd '" + dir.path() + "' && exec '" + binary + "' 2>'" + (dir / "stderr.txt") + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_NE(out.find("Message : Illegal command in ARECON.CTL (line 4)"), std::string::npos) << out;
    EXPECT_NE(out.find(warningFor(2)), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1B'), std::string::npos);
    const std::string err = readWholeFile(dir / "stderr.txt");
    EXPECT_NE(err.find("Illegal command in ARECON.CTL (line 4)"), std::string::npos) << err;
}

}  // namespace
}  // namespace arecon
