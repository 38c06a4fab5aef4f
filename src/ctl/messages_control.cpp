// What the control file's reader tells: the rule an illegal command broke,
// the warnings of a line read in part or in another case, and the template
// check's findings: a line of a template or of a group's text that the BBS
// would drop, refuse or change, and in which areas.
#include "ctl/messages.h"

namespace arecon {

namespace {

// The quotes make an empty argument visible as ''. The text goes in as it is, with no escaping, so
// a quote or a tab inside it stays.
std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

}  // namespace

std::string noBlankAfterCommand() {
    return "no blank after the command word";
}
std::string groupWithNothingAfter(std::string_view group) {
    return "group number " + std::string(group) + " has nothing after it";
}
std::string noGroupAndText() {
    return "no group number and text";
}
std::string groupWithoutText(std::string_view group) {
    return "group number " + std::string(group) + " without text";
}
// `allowed` goes in unquoted after "is not", so the caller's words have to finish that sentence.
std::string notOneOf(std::string_view argument, std::string_view allowed) {
    return quoted(argument) + " is not " + std::string(allowed);
}
std::string pathMapWithoutBoth() {
    return "the tosser's path and the BBS's are both needed";
}
std::string pathMapAfterTarget(std::string_view word) {
    return "after the BBS's path only 'lower' may follow, not " + quoted(word);
}
std::string endsBeforeEndMatch() {
    return "the file ends inside the block";
}
std::string blockTextPasses(std::size_t limit, unsigned line) {
    return "the block's text passes " + std::to_string(limit) + " characters at line " + std::to_string(line);
}

// The whole text stands beside the number taken from it, so that the part left out shows: "12x"
// read as 12 gives "'12x' taken as 12".
ControlNote groupReadInPart(std::string_view text, unsigned group) {
    return {"group number read in part", quoted(text) + " taken as " + std::to_string(group)};
}

// An example: excludearea with the pattern FIDO and a stored tag Fido gives "excludearea 'FIDO'
// would match 'Fido'", followed by the rule that keeps the two apart.
ControlNote patternInAnotherCase(std::string_view command, std::string_view pattern, std::string_view tag) {
    return {"pattern in another case", std::string(command) + " " + quoted(pattern) + " would match " + quoted(tag) +
                                           ", but patterns are held in upper case and tags are compared as stored"};
}

// The command's name is fixed in the text, so this note serves counterlength alone; "3x" taken as
// 3 reads "counterlength '3x' taken as 3".
ControlNote numberReadInPart(std::string_view argument, int taken) {
    return {"number read in part", "counterlength " + quoted(argument) + " taken as " + std::to_string(taken)};
}

ControlNote neitherYesNorNo(std::string_view argument) {
    return {"value neither yes nor no", "convertautoadded " + quoted(argument) + " taken as no, which changes nothing"};
}

ControlNote unknownCommand(std::string_view word) {
    // Only a blank ends the word, so a tab and what follows it up to the
    // first blank are part of it; stored files keep that reading.
    const bool tab = word.find('\t') != std::string_view::npos;
    // A blank ends the word, so a line that begins with one has an empty word. Quoting that would
    // show only '', hence a detail of its own.
    if (word.empty())
        return {"unknown command in ARECON.CTL", "the line begins with a blank"};
    // A tab inside the quotes looks like a blank on a screen, and the word then seems a known one;
    // the added remark says why it was not taken.
    return {"unknown command in ARECON.CTL",
            quoted(word) + (tab ? " (a tab does not end a command word; a blank does)" : "")};
}

std::string inEveryArea() {
    return "in every area";
}

// The result is a phrase for the `where` of the notes below. Groups are named in the order given,
// and duplicates are not removed. An empty list would leave "in the areas of groups " with nothing
// after it, so callers need at least one group.
std::string inTheAreasOf(const std::vector<unsigned>& groups) {
    constexpr std::size_t named = 8;
    std::string list = groups.size() == 1 ? "in the areas of group " : "in the areas of groups ";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // The test comes before the append, so exactly eight groups are all named without a
        // remainder. Ten groups, 1 to 10, give "1, 2, 3, 4, 5, 6, 7, 8 and 2 more". The
        // subtraction cannot wrap, as this index is reached only with more than eight groups.
        if (i == named) {
            list += " and " + std::to_string(groups.size() - named) + " more";
            break;
        }
        list += (i == 0 ? "" : ", ") + std::to_string(groups[i]);
    }
    return list;
}

std::string eachTimeTheGroupTextIsWritten() {
    return "each time the group's text is written";
}

// `where` follows "dropped" directly, so it has to be a phrase such as inEveryArea or inTheAreasOf
// gives, without punctuation of its own.
ControlNote unknownAreaStatement(std::string_view word, std::string_view where) {
    return {"statement unknown to the BBS", quoted(word) + " inside a message area: dropped " + std::string(where)};
}

ControlNote unknownOutsideStatement(std::string_view word, std::string_view where) {
    return {"statement unknown to the BBS", quoted(word) + " outside a message area: dropped " + std::string(where)};
}

// Only the word is lost here; for an unknown Renum form, below, the whole line goes.
ControlNote unknownStyleWord(std::string_view word, std::string_view where) {
    return {"unknown Style word", quoted(word) + ": dropped " + std::string(where) + ", the rest of the line kept"};
}

ControlNote unknownRenumForm(std::string_view word, std::string_view where) {
    return {"unknown Renum form", quoted(word) + ", neither Max nor Days: the line is dropped " + std::string(where)};
}

ControlNote dottedDivisionName(std::string_view word, std::string_view where) {
    return {"division name with '.'", quoted(word) + ": the line is refused " + std::string(where)};
}

// The first word of such a line is known only once the macro has its value, so the note is
// conditional: the line is lost only in areas whose value begins with no keyword.
ControlNote areaTextAsStatement(std::string_view macro, std::string_view where) {
    return {"value read as a statement", "the line begins with " + std::string(macro) + ": dropped " +
                                             std::string(where) + " where that is no keyword of the BBS"};
}

// Any `fills` other than 1 is worded as two uses, so a macro filled three times would need words
// of its own here.
ControlNote macroBeyondItsFills(std::string_view macro, std::size_t fills) {
    return {"macro used but not filled", std::string(macro) + " is filled " +
                                             (fills == 1 ? "at its first use" : "at its first two uses") +
                                             " only: this one is written as it stands, in every area"};
}

// This takes no `where`: a group's text is the one place it speaks of, so the phrase for that is
// built in.
ControlNote divisionEndedNotBegun() {
    return {"division ended but not begun",
            "the group's prefix opens none for this MsgDivisionEnd: the line is refused " +
                eachTimeTheGroupTextIsWritten()};
}

ControlNote refusedArguments(std::string_view keyword, std::string_view needs, std::string_view where) {
    return {"statement arguments refused",
            quoted(keyword) + " needs " + std::string(needs) + ": the BBS refuses this line " + std::string(where)};
}

// `what` reads on from "no place for" and names the kind of thing, while `lost` follows in
// parentheses as it was written in the template.
ControlNote droppedFromAreasToml(std::string_view keyword, std::string_view lost, std::string_view what) {
    return {"no place in areas.toml", quoted(keyword) + ": areas.toml has no place for " + std::string(what) + " (" +
                                          std::string(lost) + "), which is left out"};
}

}  // namespace arecon
