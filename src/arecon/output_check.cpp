/*
 * Looks through finished output lines for statements the BBS's area compiler would mishandle and
 * counts them by kind, charged to the area last given to setArea. Lines go through checkLine, or,
 * when a template line holds no value, are judged once by judgeStaticLine and replayed by
 * checkStaticLine. Division lines change the prefix of the names after them, so lines must come in
 * output order. Names are queued and looked up in batches in a table of hashes; report looks up
 * the last batch before it sends the warnings, so it belongs after the last line.
 */
#include "arecon/output_check.h"

#include "arecon/messages.h"
#include "util/ascii.h"

#include <algorithm>

namespace arecon {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// FNV-1a, upper-cased as it goes.
constexpr std::uint64_t hashStart = 14695981039346656037ull;
// Carries on from the hash it is given, so hashing "A", "." and "B" in turn equals hashing "A.B"
// at once.
std::uint64_t hashMore(std::uint64_t hash, std::string_view text) {
    for (const char c : text) {
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        // Without the cast a char above 127 could be negative and flip the upper bits too. The
        // product wraps modulo 2^64, which unsigned arithmetic defines.
        hash = (hash ^ static_cast<unsigned char>(upper)) * 1099511628211ull;
    }
    return hash;
}

// The first word of text, and text after it and the blanks that follow.
std::string_view nextWord(std::string_view& text) {
    // "msgarea  GEN x" returns "msgarea" and leaves "GEN x". Text that begins with a blank returns
    // an empty word, so callers strip leading blanks first.
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end])) ++end;
    const std::string_view word = text.substr(0, end);
    while (end < text.size() && isBlank(text[end])) ++end;
    text.remove_prefix(end);
    return word;
}


}  // namespace

void OutputCheck::checkStatement(std::string_view statement) {
    const std::string_view keyword = nextWord(statement);
    if (equalsIgnoringAsciiCase(keyword, "msgarea")) {
        const std::string_view name = nextWord(statement);
        // Returning here keeps nameless areas out of the queue, where they would count as repeats
        // of one another.
        if (name.empty()) {
            fault(OutputFault::emptyName, {});
            return;
        }
        // A dotted name is still queued: "A.B" outside any division hashes like B inside division
        // A, and is found as a repeat of it.
        if (name.find('.') != std::string_view::npos) fault(OutputFault::dottedName, name);
        // Must come before the append, as the text's present size is where this tag begins. The
        // tag is copied because tag_ may name another area by the time of the lookup.
        waitingNames_.push_back({hashMore(divisionsHash_, name), waitingTexts_.size(), tag_.size(), name.size()});
        waitingTexts_.append(tag_).append(name);
        if (waitingNames_.size() == namesPerLookUp) lookUpWaitingNames();
    } else if (equalsIgnoringAsciiCase(keyword, "desc") || equalsIgnoringAsciiCase(keyword, "description")) {
        // A plain loop: find_first_of searches the set once per character.
        for (const char c : statement) {
            // Stops at the first mark, so a description counts once however many it holds.
            if (c == ';' || c == '%') {
                fault(OutputFault::cutDescription, statement);
                break;
            }
        }
    } else if (equalsIgnoringAsciiCase(keyword, "msgdivisionbegin")) {
        divisions_.push_back(asciiUpperCased(nextWord(statement)));
        hashDivisions();
    } else if (equalsIgnoringAsciiCase(keyword, "msgdivisionend")) {
        // An end without a begin is passed over; pop_back on an empty vector is undefined.
        if (!divisions_.empty()) divisions_.pop_back();
        hashDivisions();
    }
}

std::optional<StaticLine> OutputCheck::judgeStaticLine(std::string_view line) {
    StaticLine judged;
    judged.text = line;
    std::string_view statement = line;
    while (!statement.empty() && isBlank(statement.front())) statement.remove_prefix(1);
    std::string_view rest = statement;
    const std::string_view keyword = nextWord(rest);
    if (equalsIgnoringAsciiCase(keyword, "msgarea") || equalsIgnoringAsciiCase(keyword, "msgdivisionbegin") ||
        equalsIgnoringAsciiCase(keyword, "msgdivisionend")) {
        // The length is not judged here, because checkLine will do it at each replay and the fault
        // would be counted twice.
        judged.checkedEachTime = true;
        return judged;
    }
    // As checkLine finds them, in its order.
    if (line.size() > longestLine)
        judged.findings.push_back({OutputFault::longLine, std::to_string(line.size()) + " characters"});
    if ((equalsIgnoringAsciiCase(keyword, "desc") || equalsIgnoringAsciiCase(keyword, "description")) &&
        rest.find_first_of(";%") != std::string_view::npos)
        judged.findings.push_back({OutputFault::cutDescription, std::string(rest)});
    if (judged.findings.empty()) return std::nullopt;
    return judged;
}

// "msg" may be one, since "area" can follow; "mail " may not, as the blank has closed the word.
bool OutputCheck::mayBeStatement(std::string_view head) {
    while (!head.empty() && isBlank(head.front())) head.remove_prefix(1);
    // As checkLine decides, on the first character after the blanks.
    if (!head.empty() && (head.front() | 0x20) != 'm' && (head.front() | 0x20) != 'd') return false;
    std::string_view rest = head;
    const std::string_view keyword = nextWord(rest);
    // Nothing or a word up to the end: what follows may make the keyword.
    if (keyword.size() == head.size()) return true;
    return equalsIgnoringAsciiCase(keyword, "msgarea") || equalsIgnoringAsciiCase(keyword, "desc") || equalsIgnoringAsciiCase(keyword, "description") ||
           equalsIgnoringAsciiCase(keyword, "msgdivisionbegin") || equalsIgnoringAsciiCase(keyword, "msgdivisionend");
}

void OutputCheck::expectAreas(std::size_t count) {
    // Half full at most, as seenBefore keeps it.
    std::size_t size = 1024;
    while (size < 2 * count) size *= 2;
    // Only ever grows. The held hashes are entered anew because a hash's slot depends on the
    // table's size; 3000 areas need 6000 slots and get 8192.
    if (size > nameHashes_.size()) {
        std::vector<std::uint64_t> old(size, 0);
        old.swap(nameHashes_);
        namesHeld_ = 0;
        for (const std::uint64_t held : old)
            if (held != 0) static_cast<void>(seenBefore(held));
    }
}

// Each division is followed by '.', so A and B before the name C hash as "A.B.C"; with no division
// the hash is the bare start value.
void OutputCheck::hashDivisions() {
    divisionsHash_ = hashStart;
    for (const std::string& division : divisions_) divisionsHash_ = hashMore(hashMore(divisionsHash_, division), ".");
}

void OutputCheck::foundLongLine(std::size_t length) {
    fault(OutputFault::longLine, std::to_string(length) + " characters");
}

bool OutputCheck::seenBefore(std::uint64_t nameHash) {
    // 0 marks a free slot.
    if (nameHash == 0) nameHash = 1;
    // Growing before the search keeps at least half the slots free, which is what ends the loop
    // below. The 513th name turns 1024 slots into 2048; an empty table starts at 1024.
    if (2 * (namesHeld_ + 1) > nameHashes_.size()) {
        std::vector<std::uint64_t> old(std::max<std::size_t>(1024, 2 * nameHashes_.size()), 0);
        old.swap(nameHashes_);
        namesHeld_ = 0;
        for (const std::uint64_t held : old)
            if (held != 0) static_cast<void>(seenBefore(held));
    }
    // Works as a remainder only because the size is a power of two.
    const std::size_t mask = nameHashes_.size() - 1;
    for (std::size_t slot = nameHash & mask;; slot = (slot + 1) & mask) {
        if (nameHashes_[slot] == nameHash) return true;
        if (nameHashes_[slot] == 0) {
            nameHashes_[slot] = nameHash;
            ++namesHeld_;
            return false;
        }
    }
}

void OutputCheck::lookUpWaitingNames() {
    // Taken in the order met, so the first area to use a name keeps it and the later ones are
    // charged.
    for (const WaitingName& waiting : waitingNames_) {
        if (!seenBefore(waiting.hash)) continue;
        const std::string_view texts = std::string_view(waitingTexts_).substr(waiting.textBegin);
        // Charged through faultOf with the stored tag, since fault would use the area being
        // written now.
        faultOf(texts.substr(0, waiting.tagLength), OutputFault::repeatedName,
                texts.substr(waiting.tagLength, waiting.nameLength));
    }
    waitingNames_.clear();
    waitingTexts_.clear();
}

// The two are judged apart, so one area can add two faults.
void OutputCheck::checkAddresses(const TosserConfig& config, std::uint8_t origin, std::uint8_t seenBy) {
    if (config.aka(origin) == AkaAddress{}) fault(OutputFault::emptyAddress, "origin AKA " + std::to_string(origin));
    if (config.aka(seenBy) == AkaAddress{}) fault(OutputFault::emptyAddress, "seen-by AKA " + std::to_string(seenBy));
}

void OutputCheck::faultOf(std::string_view tag, OutputFault kind, std::string_view detail) {
    Kind& found = kinds_[static_cast<std::size_t>(kind)];
    // A value that is the tag itself (an area named by its tag) is named
    // once, as the tag.
    const std::string_view value = detail == tag ? std::string_view{} : detail;
    if (found.count == 0) {
        found.firstTag = tag;
        found.firstValue = value;
    }
    // Counts and tests in one step: with a limit of 20 the first twenty calls see 0 to 19 and are
    // listed, the next sees 20 and is only counted.
    if (found.count++ >= listLimit_) return;
    std::string line = std::string(tag) + ": " + outputFaultDetail(kind);
    if (!value.empty()) line.append(" (").append(value).append(")");
    found.listed.push_back(std::move(line));
}

std::vector<std::string> OutputCheck::report(Progress& progress) {
    // Without this the last names, fewer than a full batch, would never be compared.
    lookUpWaitingNames();
    std::vector<std::string> details;
    for (std::size_t k = 0; k < outputFaultKinds; ++k) {
        const Kind& found = kinds_[k];
        if (found.count == 0) continue;
        const auto kind = static_cast<OutputFault>(k);
        progress.message(outputFaultWarning(found.count, kind),
                         outputFaultWarningDetail(kind, found.count, found.firstTag, found.firstValue));
        // The warning of a single one names it whole.
        if (found.count == 1) continue;
        for (const std::string& line : found.listed) details.push_back("  " + line);
        // 25 found with 20 listed ends in "... and 5 more".
        if (found.count > found.listed.size())
            details.push_back(moreOutputFaults(found.count - found.listed.size()));
    }
    return details;
}

}  // namespace arecon
