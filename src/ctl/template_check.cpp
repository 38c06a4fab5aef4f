#include "ctl/template_check.h"

#include "ctl/messages.h"
#include "ctl/template_fill.h"
#include "maximus/msgarea_grammar.h"
#include "util/text_lines.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <set>
#include <tuple>

namespace arecon {

namespace {

// What stands in for each value when a template is filled here. The area's
// own texts are unknown until the areas are read, so they become a marker
// byte and a letter that no template holds; a word with the marker comes
// from the area. The storage and area types are all Style words and none
// is a statement or a Renum form, so one of each is judged as all would
// be; the addresses and the origin number are never a word the BBS looks
// up. The marker is a NUL byte, which ends a line of the control file and
// so is never part of a template.
constexpr char areaMarker = '\0';

// The stand-in of every value the control file does not decide.
MacroValues standIns() {
    MacroValues values;
    values[Macro::areaPath] = std::string_view("\0P", 2);
    values[Macro::maxTag] = std::string_view("\0M", 2);
    values[Macro::areaDesc] = std::string_view("\0D", 2);
    values[Macro::areaTag] = std::string_view("\0T", 2);
    values[Macro::storageType] = "Squish";
    values[Macro::areaType] = "Echo";
    values[Macro::origin] = "0";
    values[Macro::matrix] = "0:0/0.0";
    values[Macro::seenBy] = "0/0";
    values[Macro::fullSeenBy] = "0:0/0.0";
    return values;
}

std::string_view areaMacroOf(std::string_view word) {
    const std::size_t at = word.find(areaMarker);
    if (at == std::string_view::npos || at + 1 >= word.size())
        return "@AREATAG";
    switch (word[at + 1]) {
    case 'P': return "@AREAPATH";
    case 'M': return "@MAXTAG";
    case 'D': return "@AREADESC";
    default: return "@AREATAG";
    }
}

bool fromArea(std::string_view word) {
    return word.find(areaMarker) != std::string_view::npos;
}

// The text as the writer fills it, with the group's own @ACSKEY and @USER.
std::string filled(std::string_view text, const GroupValues& group) {
    MacroValues values = standIns();
    values[Macro::acsKey] = group.acsKey;
    values[Macro::user] = group.user;
    return substituteMacros(std::string(text), values);
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty())
        result.push_back(takeLine(text));
    return result;
}

enum class Kind : std::uint8_t {
    areaStatement,
    outsideStatement,
    styleWord,
    renumForm,
    dottedDivision,
    areaData,
    refusedArguments,
};

struct Finding {
    std::size_t line;  // index in the template
    Kind kind;
    std::string word;
    bool operator<(const Finding& other) const {
        return std::tie(line, kind, word) < std::tie(other.line, other.kind, other.word);
    }
};

// Whether `word` spells a macro: one beyond its fills, told of its own.
bool spellsMacro(std::string_view word) {
    for (std::size_t at = word.find('@'); at != std::string_view::npos; at = word.find('@', at + 1))
        for (const MacroName& entry : macroTable)
            if (word.substr(at).starts_with(entry.name))
                return true;
    return false;
}

// The statement's arguments against its form. A word that comes from the
// area is not known here and is taken as of the form; a statement left
// empty by a value is told as the areas are written, where the values are
// known.
void judgeArguments(const maximus::Line& read, std::size_t index, std::vector<Finding>& found) {
    if (maximus::judgeArguments(read) != maximus::ArgumentsFault::notOfForm)
        return;
    const std::vector<std::string_view> words = maximus::wordsOf(read.arguments);
    const bool wordsCounted = read.form->arguments == maximus::Arguments::words;
    if (wordsCounted || std::none_of(words.begin(), words.end(),
                                     [](std::string_view word) { return fromArea(word) || spellsMacro(word); }))
        found.push_back({index, Kind::refusedArguments, std::string(read.keyword)});
}

// Whether the line holds a statement that leaves the BBS outside an area
// or takes it into one; what it cannot take is added to `found`.
void judgeOutside(std::string_view line, std::size_t index, bool& inside, std::vector<Finding>& found) {
    using maximus::Statement;
    const maximus::Line read = maximus::classify(line, maximus::Place::outside);
    if (read.statement == Statement::none)
        return;
    if (fromArea(read.keyword)) {
        found.push_back({index, Kind::areaData, std::string(areaMacroOf(read.keyword))});
    } else if (read.statement == Statement::msgArea) {
        inside = true;
    } else if (read.statement == Statement::divisionBegin) {
        std::string_view arguments = read.arguments;
        const std::string_view name = maximus::nextWord(arguments);
        if (!fromArea(name) && name.find('.') != std::string_view::npos)
            found.push_back({index, Kind::dottedDivision, std::string(name)});
    } else if (read.statement != Statement::divisionEnd) {
        found.push_back({index, Kind::outsideStatement, std::string(read.keyword)});
    }
}

void judgeInside(std::string_view line, std::size_t index, bool& inside, std::vector<Finding>& found) {
    using maximus::Statement;
    const maximus::Line read = maximus::classify(line, maximus::Place::inside);
    if (read.statement == Statement::none)
        return;
    const std::vector<std::string_view> arguments = maximus::wordsOf(read.arguments);
    if (fromArea(read.keyword)) {
        found.push_back({index, Kind::areaData, std::string(areaMacroOf(read.keyword))});
    } else if (read.statement == Statement::end) {
        inside = false;
    } else if (read.statement == Statement::unknown) {
        found.push_back({index, Kind::areaStatement, std::string(read.keyword)});
    } else if (read.statement == Statement::renum && !arguments.empty() && !fromArea(arguments[0]) &&
               !maximus::isRenumForm(arguments[0])) {
        found.push_back({index, Kind::renumForm, std::string(arguments[0])});
    } else {
        if (read.statement == Statement::style)
            for (const std::string_view word : arguments)
                if (!fromArea(word) && !maximus::isStyleWord(word))
                    found.push_back({index, Kind::styleWord, std::string(word)});
        judgeArguments(read, index, found);
    }
}

std::vector<Finding> judge(std::string_view text) {
    std::vector<Finding> found;
    bool inside = false;
    const std::vector<std::string_view> all = lines(text);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (inside)
            judgeInside(all[i], i, inside, found);
        else
            judgeOutside(all[i], i, inside, found);
    }
    return found;
}

bool isMsgAreaFile(std::string_view text) {
    for (const std::string_view line : lines(text))
        if (maximus::classify(line).statement == maximus::Statement::msgArea)
            return true;
    return false;
}

using GroupSet = std::bitset<256>;

std::vector<unsigned> groupNumbers(const GroupSet& groups) {
    std::vector<unsigned> numbers;
    for (unsigned group = 0; group < groups.size(); ++group)
        if (groups[group])
            numbers.push_back(group);
    return numbers;
}

GroupSet groupSetOf(const std::vector<std::uint8_t>& groups) {
    GroupSet set;
    for (const std::uint8_t group : groups)
        set.set(group);
    return set;
}

std::string_view formNeeds(std::string_view keyword) {
    const maximus::StatementForm* form = maximus::statementNamed(keyword);
    return form ? form->needs : std::string_view{};
}

ControlNote findingNote(const Finding& finding, const std::string& where) {
    switch (finding.kind) {
    case Kind::areaStatement: return unknownAreaStatement(finding.word, where);
    case Kind::outsideStatement: return unknownOutsideStatement(finding.word, where);
    case Kind::styleWord: return unknownStyleWord(finding.word, where);
    case Kind::renumForm: return unknownRenumForm(finding.word, where);
    case Kind::dottedDivision: return dottedDivisionName(finding.word, where);
    case Kind::areaData: return areaTextAsStatement(finding.word, where);
    case Kind::refusedArguments: return refusedArguments(finding.word, formNeeds(finding.word), where);
    }
    return {};
}

TemplateNote noteOf(unsigned line, const ControlNote& note) {
    return {line, controlFileWarning(note.what, line), note.detail};
}

// A macro beyond the uses the writer fills reaches the BBS as it is
// written.
void noteRepeatedMacros(std::string_view text, unsigned firstLine, std::vector<TemplateNote>& notes) {
    for (const MacroName& macro : macroTable) {
        const std::size_t fills = macro.occurrences;
        std::size_t uses = 0;
        for (std::size_t at = text.find(macro.name); at != std::string_view::npos;
             at = text.find(macro.name, at + macro.name.size())) {
            if (++uses <= fills)
                continue;
            const auto line = firstLine + static_cast<unsigned>(std::count(
                                              text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
            notes.push_back(noteOf(line, macroBeyondItsFills(macro.name, fills)));
        }
    }
}

}  // namespace

std::vector<TemplateNote> checkTemplate(std::string_view text, unsigned firstLine,
                                        const std::vector<GroupValues>& values) {
    std::vector<TemplateNote> notes;
    if (!isMsgAreaFile(text))
        return notes;
    noteRepeatedMacros(text, firstLine, notes);

    // The values of the groups matter only where the template names them;
    // otherwise one filling stands for every area.
    const bool byGroup = !values.empty() && (text.find("@ACSKEY") != std::string_view::npos ||
                                             text.find("@USER") != std::string_view::npos);
    static const std::vector<GroupValues> none(1);
    const std::vector<GroupValues>& fillings = byGroup ? values : none;
    GroupSet everyGroup;
    for (const GroupValues& filling : fillings)
        everyGroup |= groupSetOf(filling.groups);
    // Each finding with the fillings, and so the groups, that show it, in
    // the order first found.
    struct Shown {
        std::size_t order = 0;
        std::size_t count = 0;
        GroupSet groups;
    };
    std::map<Finding, Shown> found;
    for (const GroupValues& filling : fillings) {
        const GroupSet fillingGroups = groupSetOf(filling.groups);
        std::set<Finding> seen;
        for (const Finding& finding : judge(filled(text, filling))) {
            if (!seen.insert(finding).second)
                continue;
            Shown& shown = found[finding];
            if (shown.count++ == 0)
                shown.order = found.size();
            shown.groups |= fillingGroups;
        }
    }
    std::vector<std::pair<std::size_t, const Finding*>> inOrder;
    for (const auto& [finding, shown] : found)
        inOrder.emplace_back(shown.order, &finding);
    std::sort(inOrder.begin(), inOrder.end());
    for (const auto& [order, finding] : inOrder) {
        const std::size_t count = found[*finding].count;
        const GroupSet& groups = found[*finding].groups;
        const bool everywhere = count == fillings.size() || groups == everyGroup;
        const unsigned line = firstLine + static_cast<unsigned>(finding->line);
        notes.push_back(
            noteOf(line, findingNote(*finding, everywhere ? inEveryArea() : inTheAreasOf(groupNumbers(groups)))));
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TemplateNote& a, const TemplateNote& b) { return a.line < b.line; });
    return notes;
}

std::vector<TemplateNote> checkGroupText(std::string_view text, unsigned line) {
    std::vector<TemplateNote> notes;
    std::vector<Finding> found;
    bool inside = false;
    for (const std::string_view piece : lines(text))
        judgeOutside(piece, 0, inside, found);
    for (const Finding& finding : found)
        notes.push_back(noteOf(line, findingNote(finding, eachTimeTheGroupTextIsWritten())));
    return notes;
}

std::vector<TemplateNote> checkDivisionPair(std::string_view prefix, std::string_view suffix, unsigned suffixLine) {
    // The divisions the prefix leaves open: an end it holds closes one it
    // began, or one before the group, which is no matter of the suffix.
    const auto statements = [](std::string_view text) {
        std::vector<maximus::Statement> found;
        for (const std::string_view line : lines(text))
            found.push_back(maximus::classify(line, maximus::Place::outside).statement);
        return found;
    };
    std::size_t open = 0;
    for (const maximus::Statement statement : statements(prefix)) {
        if (statement == maximus::Statement::divisionBegin)
            ++open;
        if (statement == maximus::Statement::divisionEnd && open > 0)
            --open;
    }
    bool endsMore = false;
    for (const maximus::Statement statement : statements(suffix)) {
        if (statement == maximus::Statement::divisionBegin)
            ++open;
        if (statement != maximus::Statement::divisionEnd)
            continue;
        if (open == 0)
            endsMore = true;
        else
            --open;
    }
    if (!endsMore)
        return {};
    return {noteOf(suffixLine, divisionEndedNotBegun())};
}

}  // namespace arecon
