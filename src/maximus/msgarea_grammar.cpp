#include "maximus/msgarea_grammar.h"

#include "util/ascii.h"

#include <algorithm>
#include <cstring>

namespace arecon::maximus {

namespace {

constexpr const StatementForm& unknownForm = statementTable.back();

bool oneOf(std::string_view word, const auto& known) {
    return std::any_of(known.begin(), known.end(),
                       [&](std::string_view k) { return equalsIgnoringAsciiCase(word, k); });
}

bool startsIgnoringAsciiCase(std::string_view text, std::string_view start) {
    return text.size() <= start.size() && equalsIgnoringAsciiCase(text, start.substr(0, text.size()));
}

// An address the compiler takes: a full or partial one from a digit, or
// '.' for the default.
bool isAddress(std::string_view word) {
    return !word.empty() && ((word.front() >= '0' && word.front() <= '9') || word.front() == '.');
}

}  // namespace

std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::string_view word = nextWord(text); !word.empty(); word = nextWord(text))
        words.push_back(word);
    return words;
}

const StatementForm* statementNamed(std::string_view word) {
    // The length first: most words are turned away by it alone, and this
    // runs for lines of the output as they are written.
    for (const StatementForm& form : statementTable)
        if (form.keyword.size() == word.size() && !word.empty() && equalsIgnoringAsciiCase(word, form.keyword))
            return &form;
    return nullptr;
}

Line classify(std::string_view line, Place place) {
    // By pointers, with no call: the output check asks this for a line of
    // every area as it is written.
    const char* at = line.data();
    const char* const end = at + line.size();
    while (at < end && isBlank(*at))
        ++at;
    Line read;
    if (at == end || (place == Place::outside && (*at == ';' || *at == '%')))
        return read;
    // Inside an area the compiler reads up to the comment only, which may
    // cut the keyword itself, or leave nothing of it.
    const char* readEnd = end;
    if (place == Place::inside) {
        // The library's searches, many bytes at a time: a description's
        // line is read whole for them in every area.
        const auto size = static_cast<std::size_t>(end - at);
        if (const void* semicolon = std::memchr(at, ';', size))
            readEnd = static_cast<const char*>(semicolon);
        if (const void* percent = std::memchr(at, '%', static_cast<std::size_t>(readEnd - at)))
            readEnd = static_cast<const char*>(percent);
    }
    const char* keywordEnd = at;
    while (keywordEnd < readEnd && !isBlank(*keywordEnd))
        ++keywordEnd;
    if (keywordEnd == at)
        return read;
    const char* arguments = keywordEnd;
    while (arguments < readEnd && isBlank(*arguments))
        ++arguments;
    read.keyword = {at, static_cast<std::size_t>(keywordEnd - at)};
    read.arguments = {arguments, static_cast<std::size_t>(readEnd - arguments)};
    read.writtenArguments = {arguments, static_cast<std::size_t>(end - arguments)};
    read.form = statementNamed(read.keyword);
    if (!read.form || (place != Place::any && read.form->place != place))
        read.form = &unknownForm;
    read.statement = read.form->statement;
    return read;
}

PossibleStatements possibleStatements(std::string_view head) {
    PossibleStatements possible;
    std::string_view rest = head;
    const std::string_view begun = nextWord(rest);
    if (begun.data() + begun.size() != head.data() + head.size()) {
        // A blank after the first word: the keyword is what it is.
        possible.can[static_cast<std::size_t>(classify(head).statement)] = true;
        return possible;
    }
    // The word may go on in what is added, or end where the head ends.
    for (const StatementForm& form : statementTable)
        if (form.statement != Statement::unknown && startsIgnoringAsciiCase(begun, form.keyword))
            possible.can[static_cast<std::size_t>(form.statement)] = true;
    possible.can[static_cast<std::size_t>(Statement::unknown)] = true;
    possible.can[static_cast<std::size_t>(Statement::none)] = begun.empty();
    return possible;
}

bool isStyleWord(std::string_view word) {
    return oneOf(word, styleWords);
}
bool isRenumForm(std::string_view word) {
    return oneOf(word, renumForms);
}

ArgumentsFault judgeArguments(const Line& line) {
    if (!line.form)
        return ArgumentsFault::none;
    static_assert(std::ranges::all_of(statementTable, [](const StatementForm& f) { return f.words <= 3; }));
    const StatementForm& form = *line.form;
    // No form asks after more than three words: the first three are kept,
    // with no list made, as this runs for an Origin line of every area
    // translated into areas.toml.
    struct FirstWords {
        std::array<std::string_view, 3> word;
        std::size_t count = 0;
        bool empty() const { return count == 0; }
        std::size_t size() const { return count; }
        std::string_view operator[](std::size_t k) const { return word[k]; }
    } words;
    for (std::string_view rest = line.arguments, next = nextWord(rest); !next.empty() && words.count < 3;
         next = nextWord(rest))
        words.word[words.count++] = next;
    switch (form.arguments) {
    case Arguments::nothing: return ArgumentsFault::none;
    case Arguments::renumForm:
        // A form with no number gives no limit, as no form does.
        if (words.size() < 2 && (words.empty() || isRenumForm(words[0])))
            return ArgumentsFault::empty;
        return ArgumentsFault::none;
    case Arguments::addresses:
        if (words.empty())
            return ArgumentsFault::empty;
        if (words.size() < 2 || !isAddress(words[0]) || !isAddress(words[1]))
            return ArgumentsFault::notOfForm;
        return ArgumentsFault::none;
    case Arguments::words:
        if (words.empty())
            return ArgumentsFault::empty;
        return words.size() < form.words ? ArgumentsFault::notOfForm : ArgumentsFault::none;
    case Arguments::shortWord:
        if (words.empty())
            return ArgumentsFault::empty;
        return words[0].size() > form.longest ? ArgumentsFault::notOfForm : ArgumentsFault::none;
    case Arguments::name:
    case Arguments::division:
    case Arguments::text:
    case Arguments::word:
    case Arguments::styleWords: return words.empty() ? ArgumentsFault::empty : ArgumentsFault::none;
    }
    return ArgumentsFault::none;
}

}  // namespace arecon::maximus
