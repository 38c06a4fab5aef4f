#include "arecon/template_fill.h"

#include <algorithm>

namespace arecon {

namespace {

// The table is indexed by the macro wherever a value is looked up.
constexpr bool tableFollowsTheEnum = [] {
    for (std::size_t i = 0; i < macroTable.size(); ++i)
        if (static_cast<std::size_t>(macroTable[i].macro) != i) return false;
    return true;
}();
static_assert(tableFollowsTheEnum);

// A macro the template spells, at `offset`, that the substitutions replace.
struct Occurrence {
    std::size_t offset;
    Macro macro;
};

// The name spelled from the '@' at `at`, if any. No name begins another,
// so at most one matches.
const MacroName* spelledAt(std::string_view text, std::size_t at) {
    for (const MacroName& entry : macroTable)
        if (text.substr(at).starts_with(entry.name)) return &entry;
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
        if (lineBegin != 0 || plan_.steps.empty()) lineHead_ = text.substr(lineBegin);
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

}  // namespace

std::string_view lineBreakOf(LineEnds lineEnds) { return lineEnds == LineEnds::lf ? "\n" : "\r\n"; }

Template makeTemplate(std::string text, LineEnds lineEnds) {
    Template result;
    result.text = std::move(text);
    const std::string_view whole = result.text;
    result.planned = true;
    for (std::size_t at = whole.find('@'); at != std::string_view::npos && result.planned; at = whole.find('@', at + 1))
        result.planned = spelledAt(whole, at) != nullptr;
    if (!result.planned) return result;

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

void fillPlanned(const TemplatePlan& plan, const MacroValues& values, std::string& filled) {
    for (const TemplatePlan::Step& step : plan.steps) {
        filled.append(plan.text, step.textBegin, step.textSize);
        if (step.hasSlot) filled.append(values[step.slot]);
    }
}

std::string substituteMacros(std::string text, const MacroValues& values) {
    for (const MacroName& entry : macroTable) {
        for (std::uint8_t k = 0; k < entry.occurrences; ++k) {
            const std::size_t at = text.find(entry.name);
            if (at == std::string::npos) break;
            text.replace(at, entry.name.size(), values[entry.macro]);
        }
    }
    return text;
}

}  // namespace arecon
