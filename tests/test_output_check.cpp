// The checks of the output's lines against what the BBS's compiler would
// mangle, and how the faults found are told.
#include "ctl/messages.h"
#include "ctl/output_check.h"
#include "support/recording_progress.h"
#include "tosser/tosser_config.h"
#include "util/ascii.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace arecon {
namespace {

using testing::RecordingProgress;

using Counts = std::array<std::size_t, outputFaultKinds>;

// What the check found: its messages told to `progress`, and the lines
// that list the faults, returned.
std::vector<std::string> reportTo(OutputCheck& check, RecordingProgress& progress) {
    OutputWarnings warnings = check.report();
    progress.tell(warnings.messages);
    return std::move(warnings.listed);
}

// The counts as the panel's messages tell them, one per kind found.
Counts countsOf(OutputCheck& check) {
    // Words of each kind's message after a count of one and of more, in
    // OutputFault's order.
    constexpr std::array<std::pair<std::string_view, std::string_view>, outputFaultKinds> kindWords = {{
        {" line over 119 characters", " lines over 119 characters"},
        {" empty area name", " empty area names"},
        {" area name with '.'", " area names with '.'"},
        {" area name used before", " area names used before"},
        {" description with ';' or '%'", " descriptions with ';' or '%'"},
        {" empty origin or seen-by address", " empty origin or seen-by addresses"},
        {" tosser text with control bytes", " tosser texts with control bytes"},
    }};
    RecordingProgress progress;
    static_cast<void>(reportTo(check, progress));
    Counts counts{};
    for (const std::string& message : progress.messages) {
        std::size_t count = 0;
        int used = 0;
        EXPECT_EQ(std::sscanf(message.c_str(), "Warning: %zu%n", &count, &used), 1) << message;
        std::size_t kinds = 0;
        const std::string_view rest = std::string_view(message).substr(static_cast<std::size_t>(used));
        for (std::size_t k = 0; k < outputFaultKinds; ++k) {
            if (rest == (count == 1 ? kindWords[k].first : kindWords[k].second)) {
                counts[k] = count;
                ++kinds;
            }
        }
        EXPECT_EQ(kinds, 1u) << message;
    }
    return counts;
}

// The lines of a case go through one OutputCheck in order, so an earlier line can decide how a
// later one is judged, as with repeated names and divisions.
struct LinesCase {
    const char* name;
    std::vector<std::string> lines;
    // longLine, emptyName, dottedName, repeatedName, cutDescription, emptyAddress
    Counts expected;
};

class OutputLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(OutputLines, FaultsFoundAsTheCompilerWouldMeetThem) {
    OutputCheck check;
    check.setArea("TAG");
    for (const std::string& line : GetParam().lines)
        check.checkLine(line);
    EXPECT_EQ(countsOf(check), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OutputLines,
    ::testing::Values(
        LinesCase{"LineOf119IsWhole", {std::string(119, 'x')}, {0, 0, 0, 0, 0, 0}},
        LinesCase{"LineOf120IsSplit", {std::string(120, 'x')}, {1, 0, 0, 0, 0, 0}},
        LinesCase{"LongCommentCountsToo", {"; " + std::string(200, '-')}, {1, 0, 0, 0, 0, 0}},
        LinesCase{"AreaNamesInAnyCaseAndIndent", {"MsgArea F000", "  msgarea F001", "\tMSGAREA\tF002"}, {}},
        LinesCase{"EmptyName", {"MsgArea", "MsgArea   ", "\tmsgarea\t"}, {0, 3, 0, 0, 0, 0}},
        LinesCase{"DottedName", {"MsgArea FIDO.BBS", "MsgArea .", "MsgArea X. extra"}, {0, 0, 3, 0, 0, 0}},
        LinesCase{"RepeatedNameInAnyCase",
                  {"MsgArea F000", "MsgArea f000", "MsgArea F001", "MsgArea F000"},
                  {0, 0, 0, 2, 0, 0}},
        LinesCase{"SameNameInAnotherDivisionIsAnotherName",
                  {"MsgArea F000", "MsgDivisionBegin fido Normal . Fido", "MsgArea F000", "MsgDivisionEnd",
                   "MsgDivisionBegin fsx Normal . Fsx", "MsgArea F000", "MsgDivisionEnd"},
                  {0, 0, 0, 0, 0, 0}},
        LinesCase{"SameDivisionTwiceRepeatsItsNames",
                  {"MsgDivisionBegin fido Normal . A", "MsgArea F000", "MsgDivisionEnd",
                   "msgdivisionbegin FIDO Normal . B", "MsgArea F000", "msgdivisionend"},
                  {0, 0, 0, 1, 0, 0}},
        LinesCase{"WordsThatOnlyBeginLikeKeywords",
                  {"MsgAreaX", "MsgAreas X.Y", "Descr a;b", "Desc2 %", "Mode ;", "Path a;b%"},
                  {}},
        LinesCase{"DescriptionCutAtSemicolonOrPercent",
                  {"  Desc    Off-topic; no flames", "Description 100% fun", "DESC a", "desc"},
                  {0, 0, 0, 0, 2, 0}},
        LinesCase{"OneLineWithTwoFaults", {"MsgArea A.B " + std::string(120, 'x')}, {1, 0, 1, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A line's static start before its first value can settle that the
// line is no statement the check reads, whatever the values are; then only
// its length is checked, and checking it whole must find nothing else.
TEST(OutputCheck, StaticStartThatRulesOutAStatement) {
    const std::pair<std::string, bool> heads[] = {
        {"", true},
        {"   \t", true},
        {"M", true},
        {"  Desc", true},
        {"MsgArea ", true},
        {"\tdescription\t", true},
        {"DESC x", true},
        {"msgdivisionbegin ", true},
        {"MsgDivisionEnd", true},
        {"        Tag     ", false},
        {"  Path a;b ", false},
        {"Descr ", false},
        {"MsgAreas ", false},
        {"; MsgArea ", false},
        {"x", false},
        {"Override . Msg_Reply Sysop ", false},
    };
    const std::string tails[] = {"", "A.B", "sc;%", " MsgArea X.Y", "Area F000", "ription a;b", std::string(130, 'y')};
    for (const auto& [head, mayBe] : heads) {
        EXPECT_EQ(OutputCheck::mayRead(head), mayBe) << "'" << head << "'";
        if (mayBe)
            continue;
        for (const std::string& tail : tails) {
            OutputCheck whole;
            whole.setArea("T");
            whole.checkLine(head + tail);
            OutputCheck lengthOnly;
            lengthOnly.setArea("T");
            lengthOnly.checkLength(head.size() + tail.size());
            EXPECT_EQ(countsOf(whole), countsOf(lengthOnly)) << "'" << head << tail << "'";
        }
    }
}

// The check turns a line away by its first byte before it classifies
// it: no line that classify finds to be a statement the check reads may
// be turned away so.
TEST(OutputCheck, FirstBytesTurnAwayNoLineItReads) {
    for (const maximus::StatementForm& form : maximus::statementTable) {
        for (const bool upper : {false, true}) {
            std::string line(form.keyword);
            for (char& c : line)
                c = upper ? asciiUpper(c) : asciiLower(c);
            if (line.empty())
                continue;
            const maximus::Statement read = maximus::classify(line + " x").statement;
            const bool isRead = std::find(OutputCheck::statementsRead.begin(), OutputCheck::statementsRead.end(),
                                          read) != OutputCheck::statementsRead.end();
            if (isRead) {
                EXPECT_TRUE(OutputCheck::readStarts[static_cast<unsigned char>(line.front())]) << line;
            }
        }
    }
    EXPECT_FALSE(OutputCheck::readStarts['T'] || OutputCheck::readStarts['p'] || OutputCheck::readStarts[';']);
}

TEST(OutputCheck, EmptyAddressesOfTheTossersTable) {
    TosserConfig config;
    config.akas[0] = {2, 240, 1, 0};
    config.akas[2] = {0, 0, 0, 1};  // a point address is not empty
    OutputCheck check;
    check.setArea("A");
    // As the writer asks, of the addresses the tosser's table holds.
    const auto checkAddresses = [&](std::uint8_t origin, std::uint8_t seenBy) {
        check.checkAddresses(origin, config.aka(origin) == AkaAddress{}, seenBy, config.aka(seenBy) == AkaAddress{});
    };
    checkAddresses(1, 1);
    checkAddresses(3, 1);
    EXPECT_EQ(countsOf(check), Counts{});
    checkAddresses(2, 1);
    checkAddresses(1, 4);
    checkAddresses(5, 5);
    EXPECT_EQ(countsOf(check), (Counts{0, 0, 0, 0, 0, 4}));
}

// One panel message per kind with its count and first tag; standard error
// gets the first twenty of each kind and the number left.
TEST(OutputCheck, ManyFaultsOfAKindAreToldOnce) {
    OutputCheck check;
    for (int i = 0; i < 23; ++i) {
        check.setArea("T" + std::to_string(i));
        check.checkLine("MsgArea N." + std::to_string(i));
    }
    check.setArea("LONELY");
    check.checkLine("Desc 50% off");
    RecordingProgress progress;
    const std::vector<std::string> details = reportTo(check, progress);
    EXPECT_EQ(progress.messages,
              (std::vector<std::string>{"Warning: 23 area names with '.'", "Warning: 1 description with ';' or '%'"}));
    EXPECT_EQ(progress.details,
              (std::vector<std::string>{"refused by the BBS, first in T0", "cut there, in LONELY (50% off)"}));
    // The single one is named whole by its warning and listed no more.
    ASSERT_EQ(details.size(), 21u);
    EXPECT_EQ(details[0], "T0: area name with '.', refused by the BBS (N.0)");
    EXPECT_EQ(details[19], "T19: area name with '.', refused by the BBS (N.19)");
    EXPECT_EQ(details[20], "... and 3 more");
}

// Names are looked up a batch at a time, after they are met: across many
// batches, and divisions that change between them, each repeated name is
// still charged to its own area, in the order met, as a set of the full
// names finds them.
TEST(OutputCheck, RepeatedNamesAreChargedToTheirOwnAreasAcrossManyLookUps) {
    OutputCheck check(SIZE_MAX);
    std::set<std::string> seen;
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
        // Areas 300 to 599 are in a division of their own.
        if (i == 300)
            check.checkLine("MsgDivisionBegin d Normal . D");
        if (i == 600)
            check.checkLine("MsgDivisionEnd");
        const std::string tag = "T" + std::to_string(i);
        // Every fifth area takes the name of one 151 before it, in lower
        // case: the same name, or the same in another division.
        const std::string name = i % 5 == 4 && i >= 151 ? "n" + std::to_string(i - 151) : "N" + std::to_string(i);
        check.setArea(tag);
        check.checkLine("MsgArea " + name);
        std::string fullName = (i >= 300 && i < 600 ? "D." : "") + name;
        for (char& c : fullName)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!seen.insert(fullName).second)
            expected.push_back(tag + ": " + outputFaultDetail(OutputFault::repeatedName) + " (" + name + ")");
    }
    ASSERT_GT(expected.size(), 100u);
    RecordingProgress progress;
    EXPECT_EQ(reportTo(check, progress), expected);
    EXPECT_EQ(progress.details, std::vector<std::string>{"first in " + expected[0].substr(0, expected[0].find(':'))});
}

// The table of names finds a name by its hash and knows it by its text:
// with every name given one hash, different names are still different,
// and the same name in any case is still the same.
TEST(OutputCheck, NamesOfOneHashAreToldApartByTheirText) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> repeated;  // the names told as used before
    };
    const Case cases[] = {
        {"DifferentNames", {"MsgArea F000", "MsgArea F001", "MsgArea X"}, {}},
        {"SameNameInAnyCase", {"MsgArea F000", "MsgArea F001", "MsgArea f000"}, {"f000"}},
        {"SameNameInAnotherDivision",
         {"MsgArea F000", "MsgDivisionBegin d Normal . D", "MsgArea F000", "MsgArea D.F000"},
         {}},
        {"NameThatSpellsTheDivisionsPart", {"MsgArea D.F000", "MsgDivisionBegin d", "MsgArea F000"}, {"F000"}},
    };
    const OutputCheck::NameHash oneHash = [](std::string_view) -> std::uint64_t { return 42; };
    for (const Case& c : cases) {
        for (const OutputCheck::NameHash hash : {oneHash, &OutputCheck::fnvHash}) {
            OutputCheck check(SIZE_MAX, hash);
            // Far more names than a lookup takes at once, all of one hash
            // where the hash is the test's.
            check.expectAreas(10);
            for (int i = 0; i < 600; ++i) {
                check.setArea("N" + std::to_string(i));
                check.checkLine("MsgArea N" + std::to_string(i));
            }
            check.checkLine("MsgDivisionEnd");
            check.setArea("T");
            for (const std::string& line : c.lines)
                check.checkLine(line);
            RecordingProgress progress;
            std::vector<std::string> details = reportTo(check, progress);
            std::erase_if(details, [](const std::string& line) {
                return line.find(outputFaultDetail(OutputFault::repeatedName)) == std::string::npos;
            });
            // One name used before is named by its warning, more by lines of
            // their own.
            std::vector<std::string> told;
            for (const std::string& detail : progress.details)
                for (const std::string& name : c.repeated)
                    if (detail == outputFaultWarningDetail(OutputFault::repeatedName, 1, "T", name))
                        told.push_back(name);
            EXPECT_TRUE(details.empty()) << c.name;
            EXPECT_EQ(told, c.repeated) << c.name << (hash == oneHash ? " with one hash" : "");
        }
    }
}

// Each kind's warning agrees in number with its count; its detail says
// what the BBS does with them, where the kind does not, and the first tag.
TEST(OutputCheck, WarningsAgreeInNumberWithTheirCount) {
    struct Case {
        OutputFault kind;
        std::size_t count;
        const char* expected;
        const char* detail;
    };
    const Case cases[] = {
        // One is named with its value, as no line of its own follows.
        {OutputFault::longLine, 1, "Warning: 1 line over 119 characters", "split by the BBS, in T (V)"},
        {OutputFault::longLine, 2, "Warning: 2 lines over 119 characters", "split by the BBS, first in T"},
        {OutputFault::emptyName, 1, "Warning: 1 empty area name", "in T (V)"},
        {OutputFault::emptyName, 3, "Warning: 3 empty area names", "first in T"},
        {OutputFault::dottedName, 1, "Warning: 1 area name with '.'", "refused by the BBS, in T (V)"},
        {OutputFault::dottedName, 11, "Warning: 11 area names with '.'", "refused by the BBS, first in T"},
        {OutputFault::repeatedName, 1, "Warning: 1 area name used before", "in T (V)"},
        {OutputFault::repeatedName, 2, "Warning: 2 area names used before", "first in T"},
        {OutputFault::cutDescription, 1, "Warning: 1 description with ';' or '%'", "cut there, in T (V)"},
        {OutputFault::cutDescription, 2, "Warning: 2 descriptions with ';' or '%'", "cut there, first in T"},
        {OutputFault::emptyAddress, 1, "Warning: 1 empty origin or seen-by address", "in T (V)"},
        {OutputFault::emptyAddress, 2, "Warning: 2 empty origin or seen-by addresses", "first in T"},
        {OutputFault::controlBytes, 1, "Warning: 1 tosser text with control bytes", "written as blanks, in T (V)"},
        {OutputFault::controlBytes, 2, "Warning: 2 tosser texts with control bytes", "written as blanks, first in T"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outputFaultWarning(c.count, c.kind), c.expected);
        EXPECT_EQ(outputFaultWarningDetail(c.kind, c.count, "T", "V"), c.detail);
    }
    // A single one without a value of its own is named by its tag alone.
    EXPECT_EQ(outputFaultWarningDetail(OutputFault::dottedName, 1, "T", ""), "refused by the BBS, in T");
}

TEST(OutputCheck, NothingFoundTellsNothing) {
    OutputCheck check;
    check.setArea("A");
    check.checkLine("MsgArea F000");
    check.checkLine("  Desc fine");
    RecordingProgress progress;
    EXPECT_TRUE(reportTo(check, progress).empty());
    EXPECT_TRUE(progress.messages.empty());
}

}  // namespace
}  // namespace arecon
