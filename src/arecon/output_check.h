// What the BBS's area compiler would mangle in the lines the writer
// produces: found while they are written, told once per kind at the end.
// The output itself is never changed.
#pragma once

#include "util/progress.h"
#include "tosser/tosser_config.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

enum class OutputFault : std::uint8_t {
    longLine,
    emptyName,
    dottedName,
    repeatedName,
    cutDescription,
    emptyAddress,
};
inline constexpr std::size_t outputFaultKinds = 6;

// A line of a template that holds no value, judged once when the template
// is compiled: its faults, told again for every area it is written for, or
// (a name or a division, which depend on the lines before) its text, to be
// checked each time.
struct StaticLine {
    struct Finding {
        OutputFault kind;
        std::string detail;
    };
    std::string text;
    bool checkedEachTime = false;
    std::vector<Finding> findings;
};

class OutputCheck {
public:
    // Details kept per kind for standard error; the rest are only counted.
    static constexpr std::size_t listedPerKind = 20;

    // A dry run, which a sysop runs to see everything, lists them all.
    explicit OutputCheck(std::size_t listLimit = listedPerKind) : listLimit_(listLimit) {}

    // The area whose text is being written; faults found are charged to it.
    void setArea(std::string_view tag) { tag_ = tag; }

    // One line of the output, without its line break.
    void checkLine(std::string_view line) {
        checkLength(line.size());
        std::size_t at = 0;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        // Only lines that begin with one of the few words looked at go on.
        if (at < line.size() && (line[at] | 0x20) != 'm' && (line[at] | 0x20) != 'd') return;
        checkStatement(line.substr(at));
    }

    // A line that is no statement the check reads: only its length counts.
    void checkLength(std::size_t length) {
        if (length > longestLine) foundLongLine(length);
    }

    // A line as StaticLine describes it, or nothing when the check has
    // nothing to see in it, ever.
    static std::optional<StaticLine> judgeStaticLine(std::string_view line);

    // Whether a line that begins with `head`, whatever follows it, can be a
    // statement the check reads; where not, checkLength is all it needs.
    static bool mayBeStatement(std::string_view head);

    void checkStaticLine(const StaticLine& line) {
        if (line.checkedEachTime) {
            checkLine(line.text);
            return;
        }
        for (const StaticLine::Finding& finding : line.findings) fault(finding.kind, finding.detail);
    }

    // Makes room for the names of this many areas at once.
    void expectAreas(std::size_t count);

    // The AKA numbers of the area's origin and seen-by addresses as the
    // writer resolved them.
    void checkAddresses(const TosserConfig& config, std::uint8_t origin, std::uint8_t seenBy);

    // Sends one message per kind found to progress; returns the lines for
    // standard error: the first listedPerKind of each kind, then how many
    // more there were. Names still waiting are looked up first.
    std::vector<std::string> report(Progress& progress);

    // A line of 120 characters with its line feed is the most the compiler
    // reads in one piece.
    static constexpr std::size_t longestLine = 119;

private:
    struct Kind {
        std::size_t count = 0;
        std::string firstTag;
        std::string firstValue;  // the first one's value, where it is not its tag
        std::vector<std::string> listed;  // "TAG: detail"
    };

    // Out of line, so that the check of every line stays small where the
    // writer inlines it.
    void checkStatement(std::string_view statement);
    void foundLongLine(std::size_t length);
    void fault(OutputFault kind, std::string_view detail) { faultOf(tag_, kind, detail); }
    void faultOf(std::string_view tag, OutputFault kind, std::string_view detail);

    // Whether the full name was met before; remembers it.
    bool seenBefore(std::uint64_t nameHash);
    // Looks up the names waiting, in the order they were met.
    void lookUpWaitingNames();

    std::size_t listLimit_;
    std::string tag_;
    std::array<Kind, outputFaultKinds> kinds_;
    std::vector<std::string> divisions_;  // upper case
    // The hash of the divisions' part of a full name, kept as they change.
    void hashDivisions();
    std::uint64_t divisionsHash_ = 14695981039346656037ull;
    // The full names met so far (divisions, '.', name; upper case) as 64-bit
    // hashes in an open-addressed table: one word per area and no
    // allocation of its own: a set of the names' strings cost the whole run
    // a third more CPU at 262,144 areas (and the same at 3,000). Two names
    // share a hash once in about 10^9 runs of a million areas.
    std::vector<std::uint64_t> nameHashes_;
    std::size_t namesHeld_ = 0;
    // Names wait to be looked up a batch at a time. The table is large and
    // met at random; looked up one at a time, between the areas' filling,
    // each lookup waited on memory alone, and the names took a quarter of
    // the writing at 262,144 areas. A batch's lookups overlap their waits.
    struct WaitingName {
        std::uint64_t hash;
        std::size_t textBegin;  // the area's tag, then the name, in waitingTexts_
        std::size_t tagLength;
        std::size_t nameLength;
    };
    static constexpr std::size_t namesPerLookUp = 256;
    std::vector<WaitingName> waitingNames_;
    std::string waitingTexts_;
};

}  // namespace arecon
