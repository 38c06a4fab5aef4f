// The BBS's message-area grammar: how a line is read at each place, what
// a statement's arguments must be, and what a line's start leaves open.
#include "maximus/msgarea_grammar.h"
#include "util/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace arecon::maximus {
namespace {

// A line, the place it is read at and each part classify must give back. The name becomes the
// test's own name through the lambda at the end of the suite, so it must be unique and hold only
// letters, digits and underscores.
struct ClassifyCase {
    const char* name;
    std::string line;
    Place place;
    Statement statement;
    // The two argument fields differ where a comment cuts the line inside an area: "Desc Tips; and
    // tricks" has the arguments "Tips" but the written arguments "Tips; and tricks". Outside, ';'
    // after the keyword is text and both are "a;b".
    std::string keyword, arguments, writtenArguments;
};

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, ReadsTheLineAsTheCompilerDoesAtItsPlace) {
    const ClassifyCase& c = GetParam();
    const Line read = classify(c.line, c.place);
    EXPECT_EQ(read.statement, c.statement);
    EXPECT_EQ(read.keyword, c.keyword);
    EXPECT_EQ(read.arguments, c.arguments);
    EXPECT_EQ(read.writtenArguments, c.writtenArguments);
    // The form is null exactly when there is no statement. An unknown word still carries a form,
    // so code that has ruled out Statement::none may use the pointer.
    EXPECT_EQ(read.form == nullptr, c.statement == Statement::none);
}

// The place decides both the known keywords and the comments. Place::any knows the keywords of
// both places but no comment, so "; MsgArea X" is an unknown statement there and nothing at all
// outside. Outside, a comment counts only at the start of the line; inside, it cuts anywhere, even
// within the first word, as "Desc;x" shows.
INSTANTIATE_TEST_SUITE_P(
    Lines, Classify,
    ::testing::Values(
        ClassifyCase{"Blank", " \t ", Place::any, Statement::none, "", "", ""},
        ClassifyCase{"KeywordsInAnyCaseAfterBlanks", "\t msgAREA  F000 x", Place::any, Statement::msgArea, "msgAREA",
                     "F000 x", "F000 x"},
        ClassifyCase{"EveryStatementAnywhereWhenThePlaceIsNotFollowed", "End MsgArea", Place::any, Statement::end,
                     "End", "MsgArea", "MsgArea"},
        ClassifyCase{"AreaStatementOutsideIsUnknown", "  Tag FOO", Place::outside, Statement::unknown, "Tag", "FOO",
                     "FOO"},
        ClassifyCase{"OutsideStatementInsideIsUnknown", "MsgArea X", Place::inside, Statement::unknown, "MsgArea", "X",
                     "X"},
        ClassifyCase{"CommentOutside", "  ; MsgArea X", Place::outside, Statement::none, "", "", ""},
        ClassifyCase{"PercentCommentOutside", "% x", Place::outside, Statement::none, "", "", ""},
        ClassifyCase{"NoCommentWhereThePlaceIsNotFollowed", "; MsgArea X", Place::any, Statement::unknown, ";",
                     "MsgArea X", "MsgArea X"},
        ClassifyCase{"SemicolonLaterOutsideIsText", "MsgDivisionBegin a;b", Place::outside, Statement::divisionBegin,
                     "MsgDivisionBegin", "a;b", "a;b"},
        ClassifyCase{"InsideTheLineEndsAtTheComment", "  Desc Tips; and tricks", Place::inside, Statement::desc, "Desc",
                     "Tips", "Tips; and tricks"},
        ClassifyCase{"InsideTheCommentCanCutTheKeyword", "Desc;x", Place::inside, Statement::desc, "Desc", "", ";x"},
        ClassifyCase{"InsideACommentLineIsNothing", "  % note", Place::inside, Statement::none, "", "", ""},
        ClassifyCase{"LongSpelling", "Description d", Place::inside, Statement::desc, "Description", "d", "d"},
        ClassifyCase{"Application", "App x", Place::inside, Statement::application, "App", "x", "x"},
        ClassifyCase{"WordThatOnlyBeginsLikeAKeyword", "MsgAreas X", Place::any, Statement::unknown, "MsgAreas", "X",
                     "X"},
        ClassifyCase{"CarriageReturnIsPartOfTheWord", "MsgDivisionEnd\r", Place::outside, Statement::unknown,
                     "MsgDivisionEnd\r", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ArgumentsCase {
    std::string line;  // inside an area
    ArgumentsFault expected;
};

// As the compiler was measured to take them.
TEST(JudgeArguments, TheFormsTheCompilerRequires) {
    // Origin wants two words that read as addresses or ".", with free text after them, so "2:240/1
    // x" is not of the form. A Renum word without its number counts as empty, not as a wrong form.
    // End and App pass without arguments.
    const ArgumentsCase cases[] = {
        {"Origin 2:240/1.0 2:240/1.0", ArgumentsFault::none},
        {"Origin . . the default", ArgumentsFault::none},
        {"Origin 240/1 4/100 text", ArgumentsFault::none},
        {"Origin 2:240/1.0", ArgumentsFault::notOfForm},
        {"Origin @MATRIX @SEENBY", ArgumentsFault::notOfForm},
        {"Origin 2:240/1 x", ArgumentsFault::notOfForm},
        {"Origin", ArgumentsFault::empty},
        {"Barricade MESSAGE file", ArgumentsFault::none},
        {"Barricade file", ArgumentsFault::notOfForm},
        {"MenuName MESSAGE", ArgumentsFault::notOfForm},
        {"MenuName MESSAGE MYMSG", ArgumentsFault::none},
        {"Override . Msg_Reply Sysop", ArgumentsFault::none},
        {"Override . Msg_Reply", ArgumentsFault::notOfForm},
        {"Owner Sysp", ArgumentsFault::none},
        {"Owner Sysop", ArgumentsFault::notOfForm},
        {"Owner", ArgumentsFault::empty},
        {"ACS", ArgumentsFault::empty},
        {"ACS Normal", ArgumentsFault::none},
        {"Path", ArgumentsFault::empty},
        {"Tag", ArgumentsFault::empty},
        {"Renum", ArgumentsFault::empty},
        {"Renum Max", ArgumentsFault::empty},
        {"Renum days", ArgumentsFault::empty},
        {"Renum Max 500", ArgumentsFault::none},
        {"End", ArgumentsFault::none},
        {"App", ArgumentsFault::none},
        {"ACS ; Normal", ArgumentsFault::empty},
    };
    // The judgement works on what classify returned, so each row tests the two together: "ACS ;
    // Normal" is empty because classify has already cut the comment away.
    for (const ArgumentsCase& c : cases)
        EXPECT_EQ(judgeArguments(classify(c.line, Place::inside)), c.expected) << c.line;
}

TEST(StyleWordsAndRenumForms, InEverySpellingAndCase) {
    for (const std::string_view word : styleWords) {
        EXPECT_TRUE(isStyleWord(word));
        std::string lower(word);
        // Only A to Z move: 'P' is 80 - 65 + 97 = 112, which is 'p'. Any other character stays as
        // it is, and the word must still be found.
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        EXPECT_TRUE(isStyleWord(lower)) << lower;
    }
    // A style word must match whole. "Pub,Echo" is not split at its comma, and the empty word is
    // no style.
    for (const char* word : {"Pubb", "Pub,Echo", "", "Style", "*.SQ"})
        EXPECT_FALSE(isStyleWord(word)) << word;
    EXPECT_TRUE(isRenumForm("MAX"));
    EXPECT_TRUE(isRenumForm("days"));
    // The number belongs in a word of its own, so "Max5" is not read as Max with 5.
    EXPECT_FALSE(isRenumForm("Max5"));
}

// What a line's start leaves open, against every completion of it that
// classify then reads.
TEST(PossibleStatements, HoldEveryStatementTheLineCanBecome) {
    // The heads stop at each stage of a keyword: before it, within it, at its end and past the
    // blank after it. "Desc" without a blank is still open, since "ription d" makes it Description
    // and "s" makes it an unknown word.
    const std::string heads[] = {"",      "  ",    "M", "Msg", "MsgDivision", "  De",   "Desc",
                                 "Desc ", "\tEnd", "x", "; ",  "Tag\t",       "MsgArea"};
    // Each tail is joined to each head, 13 by 12 or 156 lines, most of them senseless on purpose:
    // unknown is also an answer the set must hold.
    const std::string tails[] = {"",          " x", "Area",     "Area X", "DivisionBegin d", "DivisionEnd", "c a;b",
                                 "ription d", "sc", "Name a b", "s",      "MsgArea F"};
    for (const std::string& head : heads) {
        const PossibleStatements possible = possibleStatements(head);
        for (const std::string& tail : tails) {
            const Statement found = classify(head + tail).statement;
            // This checks one direction only. A set that held every statement would pass here, so
            // the checks after the loop set its upper bound.
            EXPECT_TRUE(possible.contains(found)) << "'" << head << "' + '" << tail << "'";
        }
    }
    // A complete keyword is what it is.
    const PossibleStatements desc = possibleStatements("  Desc ");
    // The blank after "Desc" ends the keyword, so the word can no longer grow into an unknown one.
    EXPECT_TRUE(desc.contains(Statement::desc));
    EXPECT_FALSE(desc.contains(Statement::unknown));
    EXPECT_FALSE(desc.contains(Statement::msgArea));
    const PossibleStatements x = possibleStatements("x");
    EXPECT_FALSE(x.contains(Statement::msgArea));
    EXPECT_FALSE(x.contains(Statement::desc));
}

// The first bytes of the keywords of some statements: every line classify
// finds to be one of them begins with one.
TEST(KeywordStarts, EveryLineOfTheStatementsBeginsWithOne) {
    constexpr std::array<Statement, 2> some = {Statement::msgArea, Statement::renum};
    // Being constexpr, the table is built at compile time, so keywordStarts must stay usable in a
    // constant expression.
    constexpr std::array<bool, 256> starts = keywordStarts(some);
    for (const StatementForm& form : statementTable) {
        for (const bool upper : {false, true}) {
            std::string line(form.keyword);
            for (char& c : line)
                c = static_cast<char>(upper ? asciiUpper(c) : asciiLower(c));
            // The whole statement table is run, in both cases, and classify picks the lines that
            // count. A second spelling of a chosen statement is therefore covered as soon as it is
            // in the table.
            const Statement read = classify(line + " x").statement;
            if (read == Statement::msgArea || read == Statement::renum) {
                // The cast keeps the index within 0 to 255, since a plain char may be negative.
                EXPECT_TRUE(starts[static_cast<unsigned char>(line.front())]) << line;
            }
        }
    }
    EXPECT_TRUE(starts['m'] && starts['M'] && starts['r'] && starts['R']);
    // The blank is not a start, although classify skips leading blanks. A caller must look up the
    // first byte after them, or it would miss an indented statement.
    EXPECT_FALSE(starts['d'] || starts['D'] || starts['e'] || starts[' ']);
}

TEST(Words, SplitAtSpacesAndTabsOnly) {
    // Only blanks and tabs separate words, so ';' and the carriage return stay within "c;d\r".
    EXPECT_EQ(wordsOf(" a\tb  c;d\r "), (std::vector<std::string_view>{"a", "b", "c;d\r"}));
    EXPECT_TRUE(wordsOf(" \t").empty());
    // nextWord shortens the view it is given: it drops the leading blanks, the word and the blanks
    // after it, so that the rest starts at the next word.
    std::string_view text = "  MsgArea \t F000 x";
    EXPECT_EQ(nextWord(text), "MsgArea");
    EXPECT_EQ(text, "F000 x");
}

}  // namespace
}  // namespace arecon::maximus
