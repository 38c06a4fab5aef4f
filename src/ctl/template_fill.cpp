#include "ctl/template_fill.h"

#include "maximus/msgarea_grammar.h"

#include <algorithm>
#include <bit>

namespace arecon {

namespace {

// The table is indexed by the macro wherever a value is looked up.
constexpr bool tableFollowsTheEnum = [] {
    for (std::size_t i = 0; i < macroTable.size(); ++i)
        if (static_cast<std::size_t>(macroTable[i].macro) != i)
            return false;
    return true;
}();
static_assert(tableFollowsTheEnum);
// A statement's macros are kept as bits.
static_assert(macroCount <= 16);

// Each substitution finds its name anywhere in the text: a name inside
// another would be replaced inside it, and a template that spells the
// longer one would get the shorter one's value with the rest of the name
// around it.
constexpr bool noNameHoldsAnother = [] {
    for (const MacroName& outer : macroTable)
        for (const MacroName& inner : macroTable)
            if (outer.macro != inner.macro && outer.name.find(inner.name) != std::string_view::npos)
                return false;
    return true;
}();
static_assert(noNameHoldsAnother);

// A macro the template spells, at `offset`, that the substitutions replace.
struct Occurrence {
    std::size_t offset;
    Macro macro;
};

// The name spelled from the '@' at `at`, if any. No name begins another,
// so at most one matches.
const MacroName* spelledAt(std::string_view text, std::size_t at) {
    for (const MacroName& entry : macroTable)
        if (text.substr(at).starts_with(entry.name))
            return &entry;
    return nullptr;
}

// The lines of the plan's static bytes, written with the output's line
// breaks, and what the check must see of them.
class PlanBuilder {
public:
    PlanBuilder(TemplatePlan& plan, LineEnds lineEnds) : plan_(plan), lineBreak_(lineBreakOf(lineEnds)) {
        plan_.lineEnds = lineEnds;
    }

    // Static text up to the next value (or the end), then that value.
    void addStep(std::string_view text, bool hasSlot, Macro slot) {
        TemplatePlan::Step step;
        step.textBegin = static_cast<std::uint32_t>(plan_.text.size());
        step.staticLinesBegin = static_cast<std::uint32_t>(plan_.staticLines.size());
        // The first line of the first step began with the template, not
        // after a value; every other step's first line holds the value
        // before it.
        const bool firstLineHoldsValue = !plan_.steps.empty();
        std::size_t lineBegin = 0;
        for (std::size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n', lineBegin)) {
            const std::size_t breakAt = plan_.text.size() + (feed - lineBegin) - step.textBegin;
            if (step.firstBreak == TemplatePlan::noBreak) {
                step.firstBreak = static_cast<std::uint32_t>(breakAt);
                step.closesValueLine = firstLineHoldsValue;
                step.closesStatement = firstLineHoldsValue && OutputCheck::mayRead(lineHead_);
            }
            if (lineBegin != 0 || !firstLineHoldsValue) {
                if (auto judged = OutputCheck::prejudge(text.substr(lineBegin, feed - lineBegin)))
                    plan_.staticLines.push_back(std::move(*judged));
            }
            plan_.text.append(text.substr(lineBegin, feed - lineBegin));
            plan_.text.append(lineBreak_);
            lineBegin = feed + 1;
            step.lastLineStart = static_cast<std::uint32_t>(plan_.text.size() - step.textBegin);
        }
        plan_.text.append(text.substr(lineBegin));
        // A line that no earlier step began starts here, up to the value.
        if (lineBegin != 0 || plan_.steps.empty())
            lineHead_ = text.substr(lineBegin);
        step.textSize = static_cast<std::uint32_t>(plan_.text.size() - step.textBegin);
        step.staticLinesEnd = static_cast<std::uint32_t>(plan_.staticLines.size());
        step.hasSlot = hasSlot;
        step.slot = slot;
        plan_.steps.push_back(step);
    }

private:
    TemplatePlan& plan_;
    std::string_view lineBreak_;
    // The static start of the line the last step ends in.
    std::string lineHead_;
};

// Where the substitutions put their values when the template is all they
// can find a name in: each macro's first occurrences as the template
// spells them, in text order.
std::vector<Occurrence> replacedOccurrences(std::string_view text) {
    std::array<std::vector<std::size_t>, macroCount> spelled;
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1))
        if (const MacroName* entry = spelledAt(text, at))
            spelled[static_cast<std::size_t>(entry->macro)].push_back(at);
    std::vector<Occurrence> replaced;
    for (const MacroName& entry : macroTable) {
        const std::vector<std::size_t>& places = spelled[static_cast<std::size_t>(entry.macro)];
        for (std::size_t k = 0; k < places.size() && k < entry.occurrences; ++k)
            replaced.push_back({places[k], entry.macro});
    }
    std::ranges::sort(replaced, {}, &Occurrence::offset);
    return replaced;
}

// The statements of areas that the template's values can leave empty:
// lines that are of their statement's form with every value filled, and
// have nothing after the keyword with every value empty, the same
// statement both times. Values hold no line feed here, so each line of
// the filled texts is the same line of the template.
std::vector<EmptiedStatement> emptiedStatements(std::string_view text) {
    MacroValues blank;
    MacroValues word;
    for (const MacroName& entry : macroTable)
        word[entry.macro] = "x";
    const std::string full = substituteMacros(std::string(text), word);
    const std::string empty = substituteMacros(std::string(text), blank);
    const std::vector<Occurrence> filled = replacedOccurrences(text);
    std::vector<EmptiedStatement> found;
    std::string_view fullRest = full;
    std::string_view emptyRest = empty;
    std::size_t lineStart = 0;
    maximus::Place place = maximus::Place::outside;
    while (lineStart <= text.size()) {
        const auto lineOf = [](std::string_view& rest) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            const std::string_view line = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            return line;
        };
        const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        const maximus::Line withValues = maximus::classify(lineOf(fullRest), place);
        const maximus::Line withoutValues = maximus::classify(lineOf(emptyRest), place);
        if (withValues.statement == maximus::Statement::msgArea)
            place = maximus::Place::inside;
        if (withValues.statement == maximus::Statement::end)
            place = maximus::Place::outside;
        if (withValues.form && withValues.form->place == maximus::Place::inside &&
            maximus::emptyLoses(*withValues.form) && withValues.statement == withoutValues.statement &&
            maximus::judgeArguments(withValues) != maximus::ArgumentsFault::empty &&
            maximus::judgeArguments(withoutValues) == maximus::ArgumentsFault::empty) {
            // The macros after the line's first word.
            std::size_t keywordEnd = lineStart;
            while (keywordEnd < lineEnd && maximus::isBlank(text[keywordEnd]))
                ++keywordEnd;
            while (keywordEnd < lineEnd && !maximus::isBlank(text[keywordEnd]))
                ++keywordEnd;
            EmptiedStatement statement{withValues.form->keyword};
            for (const Occurrence& occurrence : filled) {
                if (occurrence.offset < keywordEnd || occurrence.offset >= lineEnd)
                    continue;
                if (statement.macros == 0)
                    statement.first = occurrence.macro;
                statement.macros |= static_cast<std::uint16_t>(1u << static_cast<unsigned>(occurrence.macro));
            }
            if (statement.macros != 0)
                found.push_back(statement);
        }
        lineStart = lineEnd + 1;
    }
    return found;
}

}  // namespace

bool leftEmpty(const EmptiedStatement& statement, const MacroValues& values) {
    // Asked for every such statement of every area: by the set bits alone.
    for (unsigned bits = statement.macros; bits != 0; bits &= bits - 1)
        for (const char c : values[static_cast<Macro>(std::countr_zero(bits))])
            if (!maximus::isBlank(c))
                return false;
    return true;
}

std::string_view lineBreakOf(LineEnds lineEnds) {
    return lineEnds == LineEnds::lf ? "\n" : "\r\n";
}

Template makeTemplate(std::string text, LineEnds lineEnds) {
    Template result;
    result.text = std::move(text);
    const std::string_view whole = result.text;
    result.emptied = emptiedStatements(whole);
    result.planned = true;
    for (std::size_t at = whole.find('@'); at != std::string_view::npos && result.planned; at = whole.find('@', at + 1))
        result.planned = spelledAt(whole, at) != nullptr;
    if (!result.planned)
        return result;

    // Every '@' starts a name, and no name holds an '@' after its first
    // character, so a name is only ever matched whole from its own '@',
    // and the characters it spans stay as written until it is replaced:
    // with values free of '@', the substitutions replace exactly these.
    const std::string withFeed = result.text + "\n";
    PlanBuilder builder(result.plan, lineEnds);
    std::size_t from = 0;
    for (const Occurrence& occurrence : replacedOccurrences(whole)) {
        builder.addStep(std::string_view(withFeed).substr(from, occurrence.offset - from), true, occurrence.macro);
        from = occurrence.offset + macroTable[static_cast<std::size_t>(occurrence.macro)].name.size();
    }
    builder.addStep(std::string_view(withFeed).substr(from), false, Macro::areaPath);
    return result;
}

std::string substituteMacros(std::string text, const MacroValues& values) {
    for (const MacroName& entry : macroTable) {
        for (std::uint8_t k = 0; k < entry.occurrences; ++k) {
            const std::size_t at = text.find(entry.name);
            if (at == std::string::npos)
                break;
            text.replace(at, entry.name.size(), values[entry.macro]);
        }
    }
    return text;
}

}  // namespace arecon
