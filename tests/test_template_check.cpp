/*
 * Feeds pieces of message-area configuration text to the checkers and compares the notes they
 * return. A text goes in with the number of its first line, and linesOf flattens the notes to
 * ordered pairs of line and detail, so a missing, extra or reordered note fails a test. The table
 * of cases judges whole templates without group values. The later tests add values that differ by
 * group, then single lines of group text, then a group's prefix and suffix taken together.
 */
#include "ctl/template_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace arecon {
namespace {

using Lines = std::vector<std::pair<unsigned, std::string>>;  // line, detail

// Leaves the summary out of the result, so expected lists need only the detail. The summary's line
// number is checked here instead, with a non-fatal EXPECT, so the caller still gets the full list
// to compare. No notes give an empty list.
Lines linesOf(const std::vector<TemplateNote>& notes) {
    Lines result;
    for (const TemplateNote& note : notes) {
        EXPECT_NE(note.summary.find("(line " + std::to_string(note.line) + ")"), std::string::npos) << note.summary;
        result.emplace_back(note.line, note.detail);
    }
    return result;
}

// Starts with a space and ends without punctuation, because it is glued straight onto "dropped"
// and some details go on after it with a comma or " where".
const std::string every = " in every area";
// Covers only a first word refused inside an area, for all areas. Details for lines outside an
// area, or for some groups only, are spelled out where they are expected.
std::string dropped(const std::string& word) {
    return "'" + word + "' inside a message area: dropped" + every;
}

struct Case {
    // Becomes part of the test's name through the lambda at the end of the table, so it must be
    // unique there and hold only letters, digits and underscores.
    const char* name;
    std::string text;  // its first line is line 10
    // In the order the checker reports them. Two faults on one line are two entries with the same
    // number.
    Lines expected;
};

class CheckTemplate : public ::testing::TestWithParam<Case> {};

TEST_P(CheckTemplate, FindsWhatTheBbsWouldNotCompile) {
    // With 10 as the first line, the MsgArea line of the misspelt case is 10 and its "Stlye" is
    // 11. The empty last argument means no group values are given.
    EXPECT_EQ(linesOf(checkTemplate(GetParam().text, 10, {})), GetParam().expected);
}

// Uses @AREADESC, @AREATAG and @AREAPATH once each, which stays within the limits that the
// RepeatedMacros case goes beyond.
const std::string usual =
    "MsgArea @MAXTAG\n"
    "        ACS     @ACSKEY\n"
    "        Desc    @AREADESC\n"
    "        Style   @STORAGETYPE @AREATYPE Pub HiBit\n"
    "        Tag     @AREATAG\n"
    "        Path    @AREAPATH\n"
    "        Origin  @MATRIX @SEENBY\n"
    "        Renum   Max @USER\n"
    "End MsgArea\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckTemplate,
    ::testing::Values(
        Case{"TheUsualTemplate", usual, {}},
        Case{"EveryStatementWordAndFormInAnyCase",
             "; an area\nMsgDivisionBegin d Normal . D\nmsgarea @MAXTAG\n\tacs x\n path p\n tag t\n desc d\n "
             "description d\n origin 1:2/3 2/3\n"
             " owner x\n menuname a b\n override . msg_reply sysop\n barricade a b\n attachpath p\n"
             " style pvt PRIVATE pub Public readonly hibit highbit net matrix echo\n"
             " STYLE echomail conf conference loc local anon anonymous nonamekludge\n"
             " Style realname alias hidden nomailcheck *.msg *.MSG squish audit attach\n"
             " renum max 5\n RENUM DAYS 5\n Renum\n Renum Max\n\n  ; comment\n  % comment\nEND\n"
             "MsgDivisionEnd\n",
             {}},
        Case{"NotAMsgAreaFileIsNotJudged", "@AREATAG @AREATAG @AREATAG\nStlye\n", {}},
        Case{"MisspeltStatements",
             "MsgArea @MAXTAG\n  Stlye Pub\n  Tga @AREATAG\n  Dsec @AREADESC\n  Rnum Max 9\nEnd\n",
             {{11, dropped("Stlye")}, {12, dropped("Tga")}, {13, dropped("Dsec")}, {14, dropped("Rnum")}}},
        Case{"StyleWordsEachJudged",
             "MsgArea x\n  Style @STORAGETYPE Pubb Echo Hibits\n  Style Pub,Echo\nEnd MsgArea\n",
             {{11, "'Pubb': dropped" + every + ", the rest of the line kept"},
              {11, "'Hibits': dropped" + every + ", the rest of the line kept"},
              {12, "'Pub,Echo': dropped" + every + ", the rest of the line kept"}}},
        Case{"RenumForms",
             "MsgArea x\n  Renum Maxx 5\n  Renum 30\n  Renum Days\n  Renum Max5\nEnd MsgArea\n",
             {{11, "'Maxx', neither Max nor Days: the line is dropped" + every},
              {12, "'30', neither Max nor Days: the line is dropped" + every},
              {14, "'Max5', neither Max nor Days: the line is dropped" + every}}},
        // Inside an area a line ends at ';' or '%'; outside only a line that
        // begins with one is a comment.
        Case{"CommentsInsideAndOutside",
             "; before\nMsgArea x\n  Style Pub;Stlye\n  Tag%x\n  Foo;\nEnd MsgArea\nMsgDivisionEnd;x\n",
             {{14, dropped("Foo")}, {16, "'MsgDivisionEnd;x' outside a message area: dropped" + every}}},
        // End with any word closes the area: what follows is outside it.
        Case{"AfterEndTheLinesAreOutside",
             "MsgArea x\n  Path p\nEnd\n  Tag x\nMsgDivisionBegin a.b\n",
             {{13, "'Tag' outside a message area: dropped" + every}, {14, "'a.b': the line is refused" + every}}},
        Case{"RepeatedMacros",
             "MsgArea @MAXTAG\n  Desc @AREADESC\n  Description @AREADESC (@AREATAG)\n  Tag @AREATAG\n"
             "  Owner @AREATAG\n  Path @AREAPATH @AREAPATH\nEnd MsgArea\n",
             {{12, "@AREADESC is filled at its first use only: this one is written as it stands," + every},
              {14, "@AREATAG is filled at its first two uses only: this one is written as it stands," + every},
              {15, "@AREAPATH is filled at its first use only: this one is written as it stands," + every}}},
        // A macro that begins a line is judged by what it is filled with.
        Case{"MacrosThatBeginALine",
             "MsgArea x\n  @STORAGETYPE Pub\n  @AREATYPE\n  @MATRIX\n  @AREATAG x\n  @AREADESC\n"
             "  Desc @AREADESC\n  @AREADESC\nEnd MsgArea\n",
             {{11, dropped("Squish")},
              {12, dropped("Echo")},
              {13, dropped("0:0/0.0")},
              {14, "the line begins with @AREATAG: dropped" + every + " where that is no keyword of the BBS"},
              {15, "the line begins with @AREADESC: dropped" + every + " where that is no keyword of the BBS"},
              {16, "@AREADESC is filled at its first use only: this one is written as it stands," + every},
              {17, "@AREADESC is filled at its first use only: this one is written as it stands," + every},
              {17, dropped("@AREADESC")}}}),
    [](const auto& info) { return std::string(info.param.name); });

// @ACSKEY and @USER take each group's value: a line can be lost in the
// areas of some groups only.
TEST(CheckTemplate, GroupValuesJudgedForTheGroupsThatHaveThem) {
    // The two macros stand in different places on purpose: @USER begins a line and is judged as a
    // statement, while @ACSKEY follows Style and is judged as a style word.
    const std::string text = "MsgArea x\n  @USER Pub\n  Style @ACSKEY\nEnd MsgArea\n";
    const std::vector<GroupValues> values = {
        {"Normal", "Style", {0, 1}},
        {"Pub", "", {2}},
        {"", "Stlye", {3, 4, 5}},
    };
    EXPECT_EQ(linesOf(checkTemplate(text, 1, values)), (Lines{{2,
                                                               "'Pub' inside a message area: dropped in the areas of "
                                                               "group 2"},
                                                              {2,
                                                               "'Stlye' inside a message area: dropped in the areas of "
                                                               "groups 3, 4, 5"},
                                                              {3,
                                                               "'Normal': dropped in the areas of groups "
                                                               "0, 1, the rest of the line kept"}}));
    // The same mistake in every group is in every area.
    EXPECT_EQ(linesOf(checkTemplate(text, 1, {{"Pub", "Foo", {0}}, {"Echo", "Foo", {7}}})),
              (Lines{{2, dropped("Foo")}}));
    // Without the macros the groups' values do not matter.
    EXPECT_EQ(linesOf(checkTemplate("MsgArea x\n  Stlye\n", 1, values)), (Lines{{2, dropped("Stlye")}}));
}

TEST(CheckGroupText, DivisionStatementsCommentsOrNothing) {
    // Takes the place of the "in every area" ending, as these lines belong to a group's text and
    // not to an area.
    const std::string each = " each time the group's text is written";
    // The bare MsgDivisionBegin shows that a missing name draws no note; a name with a dot in it,
    // tested below, does.
    for (const char* good : {"MsgDivisionBegin fido Normal . FidoNet", "msgdivisionend", "", "; echo areas", "  % note",
                             "MsgDivisionBegin"})
        EXPECT_TRUE(checkGroupText(good, 3).empty()) << good;
    EXPECT_EQ(linesOf(checkGroupText("MsgDivisonBegin fido Normal . x", 3)),
              (Lines{{3, "'MsgDivisonBegin' outside a message area: dropped" + each}}));
    // A dot in the division's name refuses the line, whereas an unknown first word has it dropped,
    // so the two details differ.
    EXPECT_EQ(linesOf(checkGroupText("MsgDivisionBegin fi.do Normal . x", 4)),
              (Lines{{4, "'fi.do': the line is refused" + each}}));
    // Echo is accepted as a style word in a template, but here it is the first word of a line
    // outside any area, where it is no statement.
    EXPECT_EQ(linesOf(checkGroupText("Echo Mail Areas", 5)),
              (Lines{{5, "'Echo' outside a message area: dropped" + each}}));
}

// The arguments are the prefix, the suffix and the line number that a note is to carry.
TEST(CheckDivisionPair, AnEndWithoutABeginIsRefused) {
    const std::string detail =
        "the group's prefix opens none for this MsgDivisionEnd: the line is refused each time the group's text is "
        "written";
    EXPECT_TRUE(checkDivisionPair("MsgDivisionBegin fido Normal . FidoNet", "MsgDivisionEnd", 9).empty());
    // The dotted name would be refused by checkGroupText, yet this begin still counts as the
    // partner of the end, so the pair draws no second note.
    EXPECT_TRUE(checkDivisionPair("msgdivisionbegin fi.do", "msgdivisionend", 9).empty());
    EXPECT_TRUE(checkDivisionPair("", "; the end of the group", 9).empty());
    EXPECT_TRUE(checkDivisionPair("", "", 9).empty());
    // A suffix that ends nothing beside a prefix that ends a division of
    // its own: the suffix is not refused.
    EXPECT_TRUE(checkDivisionPair("MsgDivisionEnd", "; the end of the group", 9).empty());
    // Order within the prefix matters: it ends one division and then opens another, and the suffix
    // closes that one.
    EXPECT_TRUE(checkDivisionPair("MsgDivisionEnd\nMsgDivisionBegin fido", "MsgDivisionEnd", 9).empty());
    EXPECT_EQ(linesOf(checkDivisionPair("", "MsgDivisionEnd", 9)), (Lines{{9, detail}}));
    // A misspelt begin opens nothing, so the end is refused. The misspelling itself is not
    // reported here; checkGroupText does that.
    EXPECT_EQ(linesOf(checkDivisionPair("MsgDivisonBegin fido", "MsgDivisionEnd", 4)), (Lines{{4, detail}}));
}

}  // namespace
}  // namespace arecon
