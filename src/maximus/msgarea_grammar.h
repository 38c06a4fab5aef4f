// The message-area file of the BBS as its area compiler reads it: the
// statements inside an area and outside one, what each takes after its
// keyword, the Style words, and how a line is read. Every part of the
// program that writes, judges or reads such a file asks here, so that they
// cannot disagree about what a line is.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace arecon::maximus {

// Where a line stands: outside any area, between `MsgArea` and `End`, or
// not followed (a reader that takes each line by its own first word).
enum class Place : std::uint8_t { any, outside, inside };

enum class Statement : std::uint8_t {
    none,     // a blank line, or a comment
    unknown,  // a first word that is no statement (at this place)
    // Outside an area.
    msgArea,
    divisionBegin,
    divisionEnd,
    // Inside one.
    end,
    acs,
    path,
    tag,
    desc,
    origin,
    owner,
    menuName,
    override,
    style,
    renum,
    barricade,
    attachPath,
    application,
};

// What the compiler requires after a statement's keyword.
enum class Arguments : std::uint8_t {
    nothing,     // End, MsgDivisionEnd; App, which it ignores
    name,        // one word, no '.'
    division,    // name, access, display file or '.', description
    text,        // the rest of the line
    word,        // one word
    styleWords,  // words of styleWords
    renumForm,   // Max N or Days N
    addresses,   // primary and seen-by address, each from a digit or '.', then text
    words,       // `words` words at least
    shortWord,   // one word of at most `longest` characters
};

struct StatementForm {
    Statement statement;
    std::string_view keyword;  // read in any case
    Place place;
    Arguments arguments;
    std::uint8_t words = 0;       // for Arguments::words: how many
    std::uint8_t longest = 0;     // for Arguments::shortWord
    std::string_view needs = {};  // what the arguments are, for messages
};

inline constexpr std::array<StatementForm, 20> statementTable = {{
    {Statement::msgArea, "MsgArea", Place::outside, Arguments::name},
    {Statement::divisionBegin, "MsgDivisionBegin", Place::outside, Arguments::division},
    {Statement::divisionEnd, "MsgDivisionEnd", Place::outside, Arguments::nothing},
    {Statement::end, "End", Place::inside, Arguments::nothing},
    {Statement::acs, "ACS", Place::inside, Arguments::word},
    {Statement::path, "Path", Place::inside, Arguments::word},
    {Statement::tag, "Tag", Place::inside, Arguments::word},
    {Statement::desc, "Desc", Place::inside, Arguments::text},
    {Statement::desc, "Description", Place::inside, Arguments::text},
    {Statement::origin, "Origin", Place::inside, Arguments::addresses, 2, 0,
     "a primary and a seen-by address, each beginning with a digit or '.'"},
    {Statement::owner, "Owner", Place::inside, Arguments::shortWord, 1, 4, "at most 4 characters"},
    {Statement::menuName, "MenuName", Place::inside, Arguments::words, 2, 0, "two words: menu and replacement"},
    {Statement::override, "Override", Place::inside, Arguments::words, 3, 0,
     "three words: menu, option type and access"},
    {Statement::style, "Style", Place::inside, Arguments::styleWords},
    {Statement::renum, "Renum", Place::inside, Arguments::renumForm},
    {Statement::barricade, "Barricade", Place::inside, Arguments::words, 2, 0, "two words: menu and file"},
    {Statement::attachPath, "AttachPath", Place::inside, Arguments::word},
    {Statement::application, "App", Place::inside, Arguments::nothing},
    {Statement::application, "Application", Place::inside, Arguments::nothing},
    // Kept last: the table is searched from the front.
    {Statement::unknown, "", Place::any, Arguments::nothing},
}};

// The words of a Style statement, in every spelling the compiler takes;
// @STORAGETYPE and @AREATYPE give only these.
inline constexpr std::array<std::string_view, 26> styleWords = {
    "Pvt",      "Private",  "Pub",   "Public",     "ReadOnly", "HiBit",       "HighBit", "Net",       "Matrix",
    "Echo",     "EchoMail", "Conf",  "Conference", "Loc",      "Local",       "Anon",    "Anonymous", "NoNameKludge",
    "RealName", "Alias",    "Audit", "Hidden",     "Attach",   "NoMailCheck", "Squish",  "*.MSG",
};

inline constexpr std::array<std::string_view, 2> renumForms = {"Max", "Days"};

// The bytes, in either case, that begin the keywords of `statements`: a
// line whose first byte after its blanks is none of them is none of
// those statements, which a reader of many lines can see before it asks
// classify.
template <std::size_t count>
constexpr std::array<bool, 256> keywordStarts(const std::array<Statement, count>& statements) {
    std::array<bool, 256> starts{};
    for (const StatementForm& form : statementTable) {
        for (const Statement statement : statements) {
            if (form.statement != statement || form.keyword.empty())
                continue;
            const auto first = static_cast<unsigned char>(form.keyword.front());
            starts[first] = true;
            if (first >= 'A' && first <= 'Z')
                starts[first - 'A' + 'a'] = true;
            if (first >= 'a' && first <= 'z')
                starts[first - 'a' + 'A'] = true;
        }
    }
    return starts;
}

// The BBS's blanks between words.
constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The first word of `text` after any blanks; `text` is left after it and
// the blanks that follow.
// Inline: the output check takes the name of every area by it.
inline std::string_view nextWord(std::string_view& text) {
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    std::size_t end = start;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    const std::string_view word = text.substr(start, end - start);
    while (end < text.size() && isBlank(text[end]))
        ++end;
    text.remove_prefix(end);
    return word;
}

// Every word of a text.
std::vector<std::string_view> wordsOf(std::string_view text);

// A line as the compiler meets it: its statement and the words it holds.
struct Line {
    Statement statement = Statement::none;
    const StatementForm* form = nullptr;  // of the statement; null for none
    std::string_view keyword;             // the first word, as written
    // What follows the keyword and its blanks, as the compiler reads it at
    // the place asked for (inside an area: without the text from a ';' or
    // '%' on).
    std::string_view arguments;
    // The same as written, to the end of the line.
    std::string_view writtenArguments;
};

// The line as it is read at `place`. Outside an area a line whose first
// character after the blanks is ';' or '%' is a comment; inside one the
// line ends at the first of them. At Place::any neither holds, and every
// statement of the table is known, whichever place it belongs to.
Line classify(std::string_view line, Place place = Place::any);

// The form whose keyword `word` is, in any case; nullptr when there is
// none, wherever it would stand.
const StatementForm* statementNamed(std::string_view word);

// The statements a line can be found to be once text is added after
// `head`: one statement when the head's first word is complete, every
// statement whose keyword the word may still become when it is not.
struct PossibleStatements {
    std::array<bool, static_cast<std::size_t>(Statement::application) + 1> can{};
    bool contains(Statement statement) const { return can[static_cast<std::size_t>(statement)]; }
};
PossibleStatements possibleStatements(std::string_view head);

bool isStyleWord(std::string_view word);
bool isRenumForm(std::string_view word);

// What the compiler does with a statement's arguments when they are not of
// its form.
enum class ArgumentsFault : std::uint8_t {
    none,
    empty,      // nothing after the keyword: taken without a word, as an empty value
    notOfForm,  // refused (too few words, not an address, too long)
};

// Whether a statement with nothing after it loses the area something the
// BBS needs: an access rule, a path, an echo tag, a limit, an address, a
// menu. An empty description or Style says no more than the area does
// without them.
constexpr bool emptyLoses(const StatementForm& form) {
    return form.arguments != Arguments::nothing && form.arguments != Arguments::text &&
           form.arguments != Arguments::styleWords;
}

// The arguments of a statement as its form asks; the unknown Style words
// and Renum forms are told apart by isStyleWord and isRenumForm.
ArgumentsFault judgeArguments(const Line& line);

}  // namespace arecon::maximus
