// What a run tells beyond the panel: its summary, and the refusal of a
// command line.
#include "arecon/messages.h"

#include "arecon/dry_run.h"

namespace arecon {

// Only a count of exactly 1 takes the singular, so none reads "0 areas written to".
std::string areasWritten(std::size_t count, const std::string& path) {
    return std::to_string(count) + (count == 1 ? " area" : " areas") + " written to " + path;
}

std::string areasUnchanged(std::size_t count, const std::string& path) {
    return std::to_string(count) + (count == 1 ? " area" : " areas") + ", unchanged: " + path;
}

// Opens with its own separator because it reads as the continuation of another text.
std::string controlFileUsed(const std::string& path) { return "; control file " + path; }

std::string illegalCommandsFound(unsigned count, unsigned firstLine) {
    return std::to_string(count) + " illegal command" + (count == 1 ? "" : "s") +
           " in ARECON.CTL; a run stops at the first (line " + std::to_string(firstLine) + ")";
}

namespace {

std::string nameList(const std::vector<std::string>& names) {
    std::string list;
    // The blank goes before a name once the list holds something, so none trails: A and B give "A
    // B".
    for (const std::string& name : names) list += (list.empty() ? "" : " ") + name;
    return list;
}

}  // namespace

// The three counts appear even when zero, the names only for a kind that has some: two added areas
// give "would add 2, remove 0, change 0 areas; added: A B".
std::string describeChanges(const AreaChanges& changes, const std::string& path) {
    std::string line = "dry run, " + path + " not replaced: would add " + std::to_string(changes.added.size()) +
                       ", remove " + std::to_string(changes.removed.size()) + ", change " +
                       std::to_string(changes.changed.size()) + " areas";
    if (!changes.added.empty()) line += "; added: " + nameList(changes.added);
    if (!changes.removed.empty()) line += "; removed: " + nameList(changes.removed);
    if (!changes.changed.empty()) line += "; changed: " + nameList(changes.changed);
    return line;
}

std::string optionTakesNoArgument(std::string_view longName) {
    return "option '--" + std::string(longName) + "' takes no argument";
}

std::string optionRequiresArgument(std::string_view longName) {
    return "option '--" + std::string(longName) + "' requires an argument";
}

std::string optionRequiresArgument(char shortName) {
    // Starts from a std::string because adding a char to a bare literal would move the pointer
    // instead of appending.
    return std::string("option '-") + shortName + "' requires an argument";
}

std::string unknownOption(char shortName) { return std::string("unknown option '-") + shortName + "'"; }

// Prints the option as spelled, so its dashes must already be in it; the char overload puts in its
// own.
std::string unknownOption(std::string_view spelled) { return "unknown option '" + std::string(spelled) + "'"; }

std::string unexpectedOperand(std::string_view operand) {
    return "unexpected operand '" + std::string(operand) + "' (the control file is given with -c)";
}

// The program's name and the final line break are added here, so the problem comes without either.
std::string usageErrorText(const std::string& problem) {
    return "arecon: " + problem + "\nTry 'arecon --help' for more information.\n";
}

}  // namespace arecon
