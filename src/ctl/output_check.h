// What the BBS's area compiler would mangle in the lines the writer
// produces: found while they are written, told once per kind at the end.
// The output itself is never changed.
#pragma once

#include "ctl/message_sink.h"
#include "maximus/msgarea_grammar.h"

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
    controlBytes,
    // What the next generation's areas.toml makes of an area.
    noPath,
    relativePath,
    longPath,
    longFullName,
    longTexts,
    ownAddresses,
};
inline constexpr std::size_t outputFaultKinds = 13;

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

// What the checks of a written output found, for the run to tell once
// the output is done: one message per kind (for the panel, and a line
// each), then the lines that list the faults one by one.
struct OutputWarnings {
    std::vector<Message> messages;
    std::vector<std::string> listed;  // "TAG: what (value)", then "... and N more"
};

class OutputCheck {
public:
    // Details kept per kind for standard error; the rest are only counted.
    static constexpr std::size_t listedPerKind = 20;

    // The hash the table of names is kept by, of a full name in upper case
    // (divisions, '.', name). Only a test gives another, to make names
    // share one.
    using NameHash = std::uint64_t (*)(std::string_view fullName);
    static std::uint64_t fnvHash(std::string_view fullName);

    // A dry run, which a sysop runs to see everything, lists them all.
    explicit OutputCheck(std::size_t listLimit = listedPerKind, NameHash nameHash = fnvHash)
        : listLimit_(listLimit), nameHash_(nameHash) {}

    // The area whose text is being written; faults found are charged to it.
    void setArea(std::string_view tag) { tag_ = tag; }

    // For the next generation's areas.toml, which takes a '.' in a name:
    // its lines are not the compiler's, and are judged by the caller.
    void forAreasToml() { dotsAllowed_ = true; }
    // A MsgArea or division statement of the areas being translated.
    void checkReadStatement(const maximus::Line& line) { checkStatement(line); }
    // A fault the caller found in the area.
    void found(OutputFault kind, std::string_view detail) { fault(kind, detail); }
    // Whether the next fault of the kind is listed with its detail, which
    // is then worth making.
    bool listsMore(OutputFault kind) const { return kinds_[static_cast<std::size_t>(kind)].count < listLimit_; }

    // One line of the output, without its line break.
    void checkLine(std::string_view line) {
        checkLength(line.size());
        std::size_t at = 0;
        while (at < line.size() && maximus::isBlank(line[at]))
            ++at;
        // Most lines are told apart by their first byte: no keyword read
        // begins with it.
        if (at < line.size() && !readStarts[static_cast<unsigned char>(line[at])])
            return;
        checkStatement(maximus::classify(line.substr(at)));
    }

    // A line that is no statement the check reads: only its length counts.
    void checkLength(std::size_t length) {
        if (length > longestLine)
            foundLongLine(length);
    }

    // The statements the check reads beyond their length; every other line
    // is judged by its length alone.
    static constexpr std::array<maximus::Statement, 4> statementsRead = {
        maximus::Statement::msgArea, maximus::Statement::desc, maximus::Statement::divisionBegin,
        maximus::Statement::divisionEnd};

    static constexpr std::array<bool, 256> readStarts = maximus::keywordStarts(statementsRead);

    // Whether a line that begins with `head`, whatever follows it, may be
    // one of statementsRead; where not, checkLength is all it needs.
    static bool mayRead(std::string_view head);

    // A line that holds no value as StaticLine describes it, or nothing
    // when the check has nothing to see in it, ever: what checkLine finds
    // in it, found once.
    static std::optional<StaticLine> prejudge(std::string_view line);

    void checkStaticLine(const StaticLine& line) {
        if (line.checkedEachTime) {
            checkLine(line.text);
            return;
        }
        for (const StaticLine::Finding& finding : line.findings)
            fault(finding.kind, finding.detail);
    }

    // A statement of the area's that a macro's empty value left with
    // nothing after it (EmptiedStatement). Both texts are the program's
    // own, of the statement and macro tables, and are kept as views.
    void statementLeftEmpty(std::string_view keyword, std::string_view macro);

    // Makes room for the names of this many areas at once.
    void expectAreas(std::size_t count);

    // The AKA numbers of the area's origin and seen-by addresses as the
    // writer resolved them, and whether the tosser's configuration leaves
    // each of them empty (0:0/0.0).
    void checkAddresses(std::uint8_t origin, bool originEmpty, std::uint8_t seenBy, bool seenByEmpty);

    // A text of the area's record ("tag", "description", "path") held
    // bytes below 32 or 127, which the writer wrote as blanks.
    void blankedControlBytes(std::string_view field) { fault(OutputFault::controlBytes, field); }

    // One message per kind found, and the lines that list them: the first
    // listedPerKind of each kind, then how many more there were. Names
    // still waiting are looked up first.
    OutputWarnings report();

    // A line of 120 characters with its line feed is the most the compiler
    // reads in one piece.
    static constexpr std::size_t longestLine = 119;

private:
    struct Kind {
        std::size_t count = 0;
        std::string firstTag;
        std::string firstValue;           // the first one's value, where it is not its tag
        std::vector<std::string> listed;  // "TAG: detail"
    };

    // Out of line, so that the check of every line stays small where the
    // writer inlines it.
    void checkStatement(const maximus::Line& line);
    void foundLongLine(std::size_t length);
    void fault(OutputFault kind, std::string_view detail) { faultOf(tag_, kind, detail); }
    void faultOf(std::string_view tag, OutputFault kind, std::string_view detail);

    // Whether the full name was met before; remembers it.
    bool seenBefore(std::uint64_t hash, std::string_view fullName);
    // The slot of the table for a name held, by its number.
    void place(std::uint64_t hash, std::size_t number);
    std::string_view heldName(std::size_t number) const {
        return std::string_view(heldNames_).substr(heldEnds_[number], heldEnds_[number + 1] - heldEnds_[number]);
    }
    // Looks up the names waiting, in the order they were met.
    void lookUpWaitingNames();

    std::size_t listLimit_;
    NameHash nameHash_;
    bool dotsAllowed_ = false;
    std::string tag_;
    std::array<Kind, outputFaultKinds> kinds_;
    // The statements left empty, each with the macro that emptied it, as
    // a kind of its own: told in the order first met.
    struct Emptied {
        std::string_view keyword;
        std::string_view macro;
        Kind found;
    };
    std::vector<Emptied> emptied_;
    // Where a prejudged line's findings go instead.
    std::vector<StaticLine::Finding>* findings_ = nullptr;
    std::vector<std::string> divisions_;  // upper case
    // The divisions' part of a full name, kept as they change.
    void joinDivisions();
    std::string divisionsText_;
    // The full names met so far, each once, end to end, and where each
    // ends. The table finds them by hash, open-addressed, one word a slot:
    // the upper half of the name's hash and one more than its number. A
    // set of the names' strings cost the whole run a third more CPU at
    // 262,144 areas (and the same at 3,000); a name whose half hash matches
    // is compared whole, so two names of one hash are still two names.
    std::string heldNames_;
    std::vector<std::size_t> heldEnds_ = {0};
    std::vector<std::uint64_t> table_;
    // Names wait to be looked up a batch at a time. The table is large and
    // met at random; looked up one at a time, between the areas' filling,
    // each lookup waited on memory alone, and the names took a quarter of
    // the writing at 262,144 areas. A batch's lookups overlap their waits.
    struct WaitingName {
        std::uint64_t hash;
        std::size_t textBegin;  // the area's tag, then the full name, in waitingTexts_
        std::size_t tagLength;
        std::size_t fullLength;
        std::size_t nameLength;  // the last of the full name
    };
    static constexpr std::size_t namesPerLookUp = 256;
    std::vector<WaitingName> waitingNames_;
    std::string waitingTexts_;
};

}  // namespace arecon
