// What a run tells beyond the panel: its summary, and the refusal of a
// command line.
#include "convert/messages_run.h"

#include "convert/dry_run.h"

namespace arecon {

// Only a count of 1 takes the singular: 0 gives "0 areas written to ...".
std::string areasWritten(std::size_t count, const std::string& path) {
    return std::to_string(count) + (count == 1 ? " area" : " areas") + " written to " + path;
}

std::string areasUnchanged(std::size_t count, const std::string& path) {
    return std::to_string(count) + (count == 1 ? " area" : " areas") + ", unchanged: " + path;
}

// Starts with a semicolon because it continues a summary line and does not stand alone.
std::string controlFileUsed(const std::string& path) {
    return "; control file " + path;
}

std::string illegalCommandsFound(unsigned count) {
    return std::to_string(count) + " illegal command" + (count == 1 ? "" : "s") + " in ARECON.CTL";
}

std::string illegalCommandsFoundDetail(unsigned firstLine) {
    return "a run stops at the first (line " + std::to_string(firstLine) + ")";
}

// Counts of 2, 0 and 3 read "would add 2, remove 0, change 3 areas". The line end clause follows
// even when all three counts are 0, since line ends can differ while no area does.
std::string describeChanges(const AreaChanges& changes, const std::string& path) {
    std::string line = "dry run, " + path + " not replaced: would add " + std::to_string(changes.added.size()) +
                       ", remove " + std::to_string(changes.removed.size()) + ", change " +
                       std::to_string(changes.changed.size()) + " areas";
    if (changes.lineEnds == LineEndsChange::toCrLf)
        line += ", and change the line ends to CR LF";
    if (changes.lineEnds == LineEndsChange::toLf)
        line += ", and change the line ends to LF";
    return line;
}

// Grouped by kind, and within a kind in the order the comparison left; without changes the list is
// empty.
std::vector<std::string> listChanges(const AreaChanges& changes) {
    std::vector<std::string> lines;
    for (const std::string& name : changes.added)
        lines.push_back("  added: " + name);
    for (const std::string& name : changes.removed)
        lines.push_back("  removed: " + name);
    for (const std::string& name : changes.changed)
        lines.push_back("  changed: " + name);
    return lines;
}

// Takes the name without its dashes, which are added here.
std::string optionTakesNoArgument(std::string_view longName) {
    return "option '--" + std::string(longName) + "' takes no argument";
}

std::string optionRequiresArgument(std::string_view longName) {
    return "option '--" + std::string(longName) + "' requires an argument";
}

// The literal is made a string first: adding a char to a bare literal would move a pointer instead
// of appending.
std::string optionRequiresArgument(char shortName) {
    return std::string("option '-") + shortName + "' requires an argument";
}

std::string unknownOption(char shortName) {
    return std::string("unknown option '-") + shortName + "'";
}

// Unlike the overload for a short name, this adds no dashes, so `spelled` must bring its own.
std::string unknownOption(std::string_view spelled) {
    return "unknown option '" + std::string(spelled) + "'";
}

std::string unexpectedOperand(std::string_view operand) {
    return "unexpected operand '" + std::string(operand) + "' (the control file is given with -c)";
}

// `problem` comes without a line end: this adds the program's name before it and ends both lines
// itself, so the text can be written out as it is.
std::string usageErrorText(const std::string& problem) {
    return "arecon: " + problem + "\nTry 'arecon --help' for more information.\n";
}

}  // namespace arecon
