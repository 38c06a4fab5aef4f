// What the control file's reader tells: the rule an illegal command broke,
// and the warnings of a line read in part or in another case.
#include "arecon/messages.h"

namespace arecon {

namespace {

// The view is copied first because operator+ does not join a literal and a string_view. An empty
// text still shows, as ''.
std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

std::string noBlankAfterCommand() { return "no blank after the command word"; }
std::string groupWithNothingAfter(std::string_view group) {
    return "group number " + std::string(group) + " has nothing after it";
}
std::string noGroupAndText() { return "no group number and text"; }
std::string groupWithoutText(std::string_view group) { return "group number " + std::string(group) + " without text"; }
// Only the argument is quoted; the allowed values go in as a ready phrase, so "x" and "yes or no"
// give "'x' is not yes or no".
std::string notOneOf(std::string_view argument, std::string_view allowed) {
    return quoted(argument) + " is not " + std::string(allowed);
}
std::string endsBeforeEndMatch() { return "the file ends before [endmatch]"; }
std::string blockTextPasses(std::size_t limit, unsigned line) {
    return "the block's text passes " + std::to_string(limit) + " characters at line " + std::to_string(line);
}

// The first string is the short kind, the second the full account. Nothing is parsed here, the
// number is the caller's: "12x" and 12 give "group number '12x' is not a number: taken as group
// 12".
ControlNote groupReadInPart(std::string_view text, unsigned group) {
    return {"group number read in part",
            "group number " + quoted(text) + " is not a number: taken as group " + std::to_string(group)};
}

// The accepted spelling stands twice, as the rule and as the value used: "lineends 'LF' is not
// written lf: taken as lf".
ControlNote valueInAnotherCase(std::string_view word, std::string_view argument, std::string_view taken) {
    return {"value in another case", std::string(word) + " " + quoted(argument) + " is not written " +
                                         std::string(taken) + ": taken as " + std::string(taken)};
}

ControlNote numberReadInPart(std::string_view argument, int taken) {
    return {"number read in part",
            "counterlength " + quoted(argument) + " is not a number alone: taken as " + std::to_string(taken)};
}

// The fallback to no is fixed in the wording, so it has to change together with the reader's.
ControlNote neitherYesNorNo(std::string_view argument) {
    return {"value neither yes nor no",
            "convertautoadded " + quoted(argument) + " is neither yes nor no: taken as no, which changes nothing"};
}

ControlNote unknownCommand(std::string_view word) { return {"unknown command", "unknown command " + quoted(word)}; }

}  // namespace arecon
