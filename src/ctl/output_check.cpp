/*
 * Checks the lines of the output for what the BBS would cut, refuse or misread, and for area names
 * used twice, and turns what it finds into warnings. The divisions open at a line are kept as a
 * stack, so that an area is known by its full name, divisions included. Full names wait in a batch
 * and are then looked up in a hash table, while other faults are counted at once by kind, with the
 * first area and a limited list kept. The report looks up the names still waiting before it
 * counts, so it belongs after the last line.
 */
#include "ctl/output_check.h"

#include "ctl/messages.h"
#include "util/ascii.h"

#include <algorithm>

namespace arecon {

namespace {

// FNV-1a, upper-cased as it goes.
constexpr std::uint64_t hashStart = 14695981039346656037ull;
// Taking the hash so far lets a text be hashed in pieces. Upper-casing makes names that differ
// only in ASCII case hash alike, as the comparison in seenBefore requires. The cast keeps
// characters above 127 from being sign-extended into the upper bits.
std::uint64_t hashMore(std::uint64_t hash, std::string_view text) {
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(asciiUpper(c))) * 1099511628211ull;
    return hash;
}

// A table entry holds the upper half of the name's hash in these bits and the name's number plus
// one in the lower 32.
constexpr std::uint64_t upperHalf = 0xFFFFFFFF00000000ull;

std::string longLineDetail(std::size_t length) {
    return std::to_string(length) + " characters";
}

// A listed line begins with the tag's first letter: blanks before it (a
// control byte written as one, say) are left out, as they always were.
std::string listedTag(std::string_view tag) {
    // A tag of blanks alone gives an empty text rather than an out-of-range substr.
    const std::size_t first = tag.find_first_not_of(' ');
    return std::string(first == std::string_view::npos ? std::string_view{} : tag.substr(first));
}

}  // namespace

std::uint64_t OutputCheck::fnvHash(std::string_view fullName) {
    return hashMore(hashStart, fullName);
}

// Divisions change the state that later area names are judged by, so lines have to come in the
// order they are written.
void OutputCheck::checkStatement(const maximus::Line& line) {
    using maximus::Statement;
    switch (line.statement) {
    case Statement::msgArea: {
        std::string_view arguments = line.arguments;
        const std::string_view name = maximus::nextWord(arguments);
        if (name.empty()) {
            fault(OutputFault::emptyName, {});
            return;
        }
        // Divisions are joined to the name with dots, so a name A.B would read the same as the
        // name B in division A.
        if (!dotsAllowed_ && name.find('.') != std::string_view::npos)
            fault(OutputFault::dottedName, name);
        // When findings are collected for prejudge, this object has seen no other lines, so there
        // is nothing to compare a name with.
        if (findings_)
            return;
        const std::size_t begin = waitingTexts_.size();
        // Tag, divisions and name lie end to end, and the entry keeps an offset and lengths, as a
        // later append may move the buffer. Tag FOO, division NET and name chat add "FOONET.chat",
        // with lengths 3 for the tag, 8 for the full name and 4 for the name.
        waitingTexts_.append(tag_).append(divisionsText_).append(name);
        const std::string_view fullName = std::string_view(waitingTexts_).substr(begin + tag_.size());
        waitingNames_.push_back({nameHash_(fullName), begin, tag_.size(), fullName.size(), name.size()});
        if (waitingNames_.size() == namesPerLookUp)
            lookUpWaitingNames();
        return;
    }
    case Statement::desc:
        // A plain loop: find_first_of searches the set once per character.
        for (const char c : line.writtenArguments) {
            if (c == ';' || c == '%') {
                // One fault a line is enough, as the text is cut at the first of these characters.
                fault(OutputFault::cutDescription, line.writtenArguments);
                break;
            }
        }
        return;
    case Statement::divisionBegin: {
        std::string_view arguments = line.arguments;
        divisions_.push_back(asciiUpperCased(maximus::nextWord(arguments)));
        joinDivisions();
        return;
    }
    case Statement::divisionEnd:
        // An end without a begin is passed over here, since pop_back on an empty vector is
        // undefined.
        if (!divisions_.empty())
            divisions_.pop_back();
        joinDivisions();
        return;
    default: return;
    }
}

// False means that the head can begin none of the statements this check reads.
bool OutputCheck::mayRead(std::string_view head) {
    const maximus::PossibleStatements possible = maximus::possibleStatements(head);
    return std::any_of(statementsRead.begin(), statementsRead.end(),
                       [&](maximus::Statement statement) { return possible.contains(statement); });
}

// Nothing returned means the line has no fault to tell. Otherwise the result either carries its
// findings or is marked to be checked each time it is written.
std::optional<StaticLine> OutputCheck::prejudge(std::string_view line) {
    StaticLine judged;
    judged.text = line;
    // A name or a division depends on the lines before it.
    const maximus::Statement statement = maximus::classify(line).statement;
    if (statement == maximus::Statement::msgArea || statement == maximus::Statement::divisionBegin ||
        statement == maximus::Statement::divisionEnd) {
        judged.checkedEachTime = true;
        return judged;
    }
    // A fresh object with findings_ set runs the ordinary checks, and faultOf then appends to that
    // list instead of counting.
    OutputCheck once;
    once.findings_ = &judged.findings;
    once.checkLine(line);
    if (judged.findings.empty())
        return std::nullopt;
    return judged;
}

void OutputCheck::expectAreas(std::size_t count) {
    // Half full at most, as seenBefore keeps it.
    std::size_t size = 1024;
    // The size stays a power of two, which the masks in place and seenBefore rely on. 512 areas
    // fit the first 1024 slots; 513 need 2048.
    while (size < 2 * count)
        size *= 2;
    if (size <= table_.size())
        return;
    heldEnds_.reserve(count + 1);
    table_.assign(size, 0);
    // A name's slot depends on the table's size, so each held name is placed anew, with its hash
    // computed again because the table keeps only half of it. heldEnds_ has one entry more than
    // there are names, hence the bound.
    for (std::size_t number = 0; number + 1 < heldEnds_.size(); ++number)
        place(nameHash_(heldName(number)), number);
}

void OutputCheck::joinDivisions() {
    divisionsText_.clear();
    for (const std::string& division : divisions_)
        divisionsText_.append(division).push_back('.');
}

void OutputCheck::foundLongLine(std::size_t length) {
    fault(OutputFault::longLine, longLineDetail(length));
}

// Takes the first free slot from the hash's own onwards, wrapping at the end. Zero marks a free
// slot, which is why the number is stored plus one. The caller makes sure that a slot is free and
// that the name is not yet held.
void OutputCheck::place(std::uint64_t hash, std::size_t number) {
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = hash & mask;
    while (table_[slot] != 0)
        slot = (slot + 1) & mask;
    table_[slot] = (hash & upperHalf) | (number + 1);
}

bool OutputCheck::seenBefore(std::uint64_t hash, std::string_view fullName) {
    const std::size_t held = heldEnds_.size() - 1;
    // Growing comes before the search: an empty table has no usable mask, and a full one would
    // never end the loop. With 1024 slots the 513th name makes it grow.
    if (2 * (held + 1) > table_.size())
        expectAreas(held + 1);
    const std::size_t mask = table_.size() - 1;
    for (std::size_t slot = hash & mask; table_[slot] != 0; slot = (slot + 1) & mask) {
        if ((table_[slot] & upperHalf) != (hash & upperHalf))
            continue;
        // Different names can share the bits compared above, so only the text itself decides.
        if (equalsIgnoringAsciiCase(heldName((table_[slot] & ~upperHalf) - 1), fullName))
            return true;
    }
    // Only a new name is stored, so a third use is again compared with the first.
    heldNames_.append(fullName);
    heldEnds_.push_back(heldNames_.size());
    place(hash, held);
    return false;
}

void OutputCheck::lookUpWaitingNames() {
    // The batch's slots are asked for first, so that their fetches overlap
    // whatever each lookup does after its own.
    if (!table_.empty())
        for (const WaitingName& waiting : waitingNames_)
            __builtin_prefetch(&table_[waiting.hash & (table_.size() - 1)]);
    for (const WaitingName& waiting : waitingNames_) {
        const std::string_view texts = std::string_view(waitingTexts_).substr(waiting.textBegin);
        const std::string_view fullName = texts.substr(waiting.tagLength, waiting.fullLength);
        if (!seenBefore(waiting.hash, fullName))
            continue;
        // The tag comes from the batch and not from tag_, which may by now belong to a later area.
        faultOf(texts.substr(0, waiting.tagLength), OutputFault::repeatedName,
                fullName.substr(waiting.fullLength - waiting.nameLength));
    }
    // Both are emptied together, as the offsets in the one point into the other.
    waitingNames_.clear();
    waitingTexts_.clear();
}

void OutputCheck::checkAddresses(std::uint8_t origin, bool originEmpty, std::uint8_t seenBy, bool seenByEmpty) {
    if (originEmpty)
        fault(OutputFault::emptyAddress, "origin AKA " + std::to_string(origin));
    if (seenByEmpty)
        fault(OutputFault::emptyAddress, "seen-by AKA " + std::to_string(seenBy));
}

// Every fault passes here: into the list when one is set, else into its kind's count.
void OutputCheck::faultOf(std::string_view tag, OutputFault kind, std::string_view detail) {
    if (findings_) {
        findings_->push_back({kind, std::string(detail)});
        return;
    }
    Kind& found = kinds_[static_cast<std::size_t>(kind)];
    // A value that is the tag itself (an area named by its tag) is named
    // once, as the tag.
    const std::string_view value = detail == tag ? std::string_view{} : detail;
    if (found.count == 0) {
        found.firstTag = tag;
        found.firstValue = value;
    }
    // The count goes on past the limit, so that report can tell how many were not listed. With a
    // limit of 3 the fourth fault is only counted.
    if (found.count++ >= listLimit_)
        return;
    std::string line = listedTag(tag) + ": " + outputFaultDetail(kind);
    if (!value.empty())
        line.append(" (").append(value).append(")");
    found.listed.push_back(std::move(line));
}

void OutputCheck::statementLeftEmpty(std::string_view keyword, std::string_view macro) {
    // Each pair of keyword and macro has its own count; new pairs go to the end, so the warnings
    // keep the order of first appearance.
    auto found = std::find_if(emptied_.begin(), emptied_.end(),
                              [&](const Emptied& e) { return e.keyword == keyword && e.macro == macro; });
    if (found == emptied_.end())
        found = emptied_.insert(emptied_.end(), {keyword, macro, {}});
    Kind& kind = found->found;
    if (kind.count == 0)
        kind.firstTag = tag_;
    if (kind.count++ >= listLimit_)
        return;
    kind.listed.push_back(listedTag(tag_) + ": " + emptyStatementDetail(keyword, macro));
}

OutputWarnings OutputCheck::report() {
    // Without this, repeated names in the last, unfilled batch would go untold.
    lookUpWaitingNames();
    OutputWarnings warnings;
    const auto list = [&warnings](const Kind& found) {
        warnings.listed.insert(warnings.listed.end(), found.listed.begin(), found.listed.end());
        // Ten found with three listed add "... and 7 more".
        if (found.count > found.listed.size())
            warnings.listed.push_back(moreOutputFaults(found.count - found.listed.size()));
    };
    for (std::size_t k = 0; k < outputFaultKinds; ++k) {
        const Kind& found = kinds_[k];
        if (found.count == 0)
            continue;
        const auto kind = static_cast<OutputFault>(k);
        warnings.messages.push_back({outputFaultWarning(found.count, kind),
                                     outputFaultWarningDetail(kind, found.count, found.firstTag, found.firstValue)});
        // The warning of a single one names it whole.
        if (found.count > 1)
            list(found);
    }
    for (const Emptied& emptied : emptied_) {
        const Kind& found = emptied.found;
        warnings.messages.push_back({emptyStatementWarning(found.count, emptied.keyword),
                                     emptyStatementWarningDetail(emptied.macro, found.firstTag)});
        // Listed even for a single area, unlike the kinds above.
        list(found);
    }
    return warnings;
}

}  // namespace arecon
