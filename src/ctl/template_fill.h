// Templates: the operator's text, the substitution of its macros, and the
// plan a template is compiled into once so that filling it is copying.
#pragma once

#include "ctl/output_check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

// How the output breaks its lines: CR LF for the BBS's DOS and OS/2 builds,
// which read text files in text mode, and a single LF for its Unix build,
// which would keep a CR as part of the line's last word.
enum class LineEnds : std::uint8_t { crlf, lf };

std::string_view lineBreakOf(LineEnds lineEnds);

enum class Macro : std::uint8_t {
    areaPath,
    maxTag,
    areaDesc,
    areaTag,
    storageType,
    areaType,
    origin,
    matrix,
    seenBy,
    acsKey,
    user,
    fullSeenBy,
};
inline constexpr std::size_t macroCount = 12;

struct MacroName {
    Macro macro;
    std::string_view name;
    std::uint8_t occurrences;  // how many of the first occurrences it fills
};

// The substitutions, in the order they are made: each replaces the first
// occurrences left in the text, so @AREATAG twice replaces the first two.
inline constexpr std::array<MacroName, macroCount> macroTable = {{
    {Macro::areaPath, "@AREAPATH", 1},
    {Macro::maxTag, "@MAXTAG", 1},
    {Macro::areaDesc, "@AREADESC", 1},
    {Macro::areaTag, "@AREATAG", 2},
    {Macro::storageType, "@STORAGETYPE", 1},
    {Macro::areaType, "@AREATYPE", 1},
    {Macro::origin, "@ORIGIN", 1},
    {Macro::matrix, "@MATRIX", 1},
    {Macro::seenBy, "@SEENBY", 1},
    {Macro::acsKey, "@ACSKEY", 1},
    {Macro::user, "@USER", 1},
    // Last, so that the substitutions of every older template stay as they
    // were; no other name is part of it, nor it of another.
    {Macro::fullSeenBy, "@FULLSEENBY", 1},
}};

// One value per macro, found by the macro.
class MacroValues {
public:
    std::string_view& operator[](Macro macro) { return values_[static_cast<std::size_t>(macro)]; }
    std::string_view operator[](Macro macro) const { return values_[static_cast<std::size_t>(macro)]; }
    std::span<const std::string_view, macroCount> all() const { return values_; }

private:
    std::array<std::string_view, macroCount> values_{};
};

// A template made ready for writing: its static text with the line ends of
// the output already in it, and the value slots between. The plan is of the
// template followed by the line feed the writer puts after every area, so
// every line it writes ends inside it.
struct TemplatePlan {
    static constexpr std::uint32_t noBreak = UINT32_MAX;
    struct Step {
        std::uint32_t textBegin = 0;  // the static bytes, in `text`
        std::uint32_t textSize = 0;
        // In those bytes: where the first line break begins, and where the
        // line after the last one begins; noBreak where they hold none.
        std::uint32_t firstBreak = noBreak;
        std::uint32_t lastLineStart = noBreak;
        // The first break ends a line that a value was written into, to be
        // checked as it was written: whole where the line may be a
        // statement the check reads, else only its length, as the line's
        // static start before its first value decides.
        bool closesValueLine = false;
        bool closesStatement = false;
        // The lines wholly inside the static bytes that the check needs to
        // see, in `staticLines`.
        std::uint32_t staticLinesBegin = 0;
        std::uint32_t staticLinesEnd = 0;
        bool hasSlot = false;  // the static bytes are followed by a value
        Macro slot = Macro::areaPath;
    };
    LineEnds lineEnds = LineEnds::crlf;  // the line breaks in `text`
    std::string text;
    std::vector<Step> steps;
    std::vector<StaticLine> staticLines;
};

// A statement of an area that comes out with nothing after it when the
// values of some macros are empty (only spaces or tabs): the BBS takes it
// without a word as an empty value (no access rule, no path, no echo tag,
// no limit).
struct EmptiedStatement {
    std::string_view keyword;  // as the statement table spells it
    // The macros filled into the statement's arguments, one bit each by
    // the enum; all empty leave it empty, and the first is named.
    std::uint16_t macros = 0;
    Macro first = Macro::areaPath;
};

struct Template {
    std::string text;  // as the control file gave it
    // Every '@' of the text spells a macro; only then does a plan exist.
    bool planned = false;
    TemplatePlan plan;
    std::vector<EmptiedStatement> emptied;
};

Template makeTemplate(std::string text, LineEnds lineEnds = LineEnds::crlf);

// The definition of filling a template: the substitutions made one after
// the other on the whole text, each seeing what the previous ones left, a
// value holding '@' and a macro formed where a value meets the text around
// it included.
std::string substituteMacros(std::string text, const MacroValues& values);

// The plan with its slots filled, step by step: `copy(step, bytes)` takes
// the step's static bytes, then `fill(value)` the value of its slot. The
// writer copies and checks its output by this walk, and the tests hold
// what it gives against the substitutions.
template <class Copy, class Fill>
void walkPlan(const TemplatePlan& plan, const MacroValues& values, Copy&& copy, Fill&& fill) {
    const char* const text = plan.text.data();  // once: the copies could alias the string
    for (const TemplatePlan::Step& step : plan.steps) {
        copy(step, std::string_view(text + step.textBegin, step.textSize));
        if (step.hasSlot)
            fill(values[step.slot]);
    }
}

// Whether the statement comes out empty with these values.
bool leftEmpty(const EmptiedStatement& statement, const MacroValues& values);

// Whether a value can be copied into a plan's slot: one with '@' or a line
// feed needs the substitutions one after the other.
inline bool plainValue(std::string_view value) {
    // Two searches of the library, each many bytes at a time.
    return value.find('@') == std::string_view::npos && value.find('\n') == std::string_view::npos;
}

}  // namespace arecon
