// The warnings: what a run goes on past, told on the panel's message line
// and, with its detail, on a line of its own.
#include "arecon/messages.h"

#include "arecon/output_check.h"

#include "util/path.h"

namespace arecon {

// The file is named by the detail, which begins with its path: on the
// panel it would leave the field no room for the longer notes.
std::string controlFileWarning(std::string_view what, unsigned line) {
    return "Warning: " + std::string(what) + " (line " + std::to_string(line) + ")";
}

// Where in the file, as compilers say it.
std::string controlFileNoteDetail(std::string_view path, unsigned line, std::string_view detail) {
    return std::string(path) + ":" + std::to_string(line) + ": " + std::string(detail);
}

std::string partialRecordWarning() { return "Warning: IMAIL.AR ends in a partial record"; }

// Takes the file's name alone; which of the two was read is left to caseTwinDetail.
std::string caseTwinWarning(std::string_view file) {
    return "Warning: two " + std::string(file) + " files differ only in case";
}

// The order of the arguments matters: the first is the file that was read, the second the one
// passed over. The second is made absolute here because fileDetail does that only for the path it
// is given.
std::string caseTwinDetail(const std::string& used, const std::string& other) {
    return fileDetail(used, "read; " + absolutePath(other) + " also exists and is not");
}

// Uses the fileDetail overload with a plain reason, as no system error lies behind this warning.
std::string partialRecordDetail(const std::string& path, std::int64_t trailingBytes) {
    return fileDetail(path, std::to_string(trailingBytes) + " bytes after the last whole record are ignored");
}

// Takes the shortfall, while shortTosserConfigDetail takes what the file holds: a record of 100
// bytes with 90 held is 10 here and "90 of the record's 100 bytes" there.
std::string shortTosserConfigWarning(std::size_t missingBytes) {
    return "Warning: IMAIL.CF lacks " + std::to_string(missingBytes) + (missingBytes == 1 ? " byte" : " bytes");
}

std::string shortTosserConfigDetail(const std::string& path, std::size_t held, std::size_t recordSize) {
    return fileDetail(path, "the file holds " + std::to_string(held) + " of the record's " +
                                std::to_string(recordSize) + " bytes; the missing ones are read as zeros");
}

std::string noAreaConvertedWarning() { return "Warning: no area converted"; }

// The number is of the records in IMAIL.AR, not of those kept, which are none when this is told.
std::string noAreaConvertedDetail(std::int64_t records) {
    return "no area of " + std::to_string(records) + " in IMAIL.AR was kept; the output holds only its header";
}

// Stands where a tag would be printed; the record number is what still tells one such area from
// another.
std::string emptyTagName(std::int32_t recordNumber) {
    return "(empty tag, record " + std::to_string(recordNumber) + ")";
}

namespace {

// An empty consequence is allowed and drops that part of the warning's detail; the other three
// texts are printed as they are.
struct OutputFaultText {
    const char* one;          // after a count of 1
    const char* many;         // after any other count
    const char* consequence;  // what the BBS does with them, where the kind alone does not say
    const char* detail;       // after the tag of each one listed
};

// Indexed by the value of OutputFault, so the rows must keep the order of its enumerators; a row
// out of place would still compile and describe the wrong fault. A row left out at the end would
// hold null pointers, from which no std::string may be built.
constexpr OutputFaultText outputFaultTexts[outputFaultKinds] = {
    {"line over 119 characters", "lines over 119 characters", "split by the BBS",
     "line over 119 characters, split by the BBS"},
    {"empty area name", "empty area names", "", "empty area name, no one can select the area"},
    {"area name with '.'", "area names with '.'", "refused by the BBS", "area name with '.', refused by the BBS"},
    {"area name used before", "area names used before", "", "area name used before"},
    {"description with ';' or '%'", "descriptions with ';' or '%'", "cut there",
     "description with ';' or '%', cut there"},
    {"empty origin or seen-by address", "empty origin or seen-by addresses", "", "empty origin or seen-by address"},
    {"area without a path", "areas without a path", "each given the BBS's system path itself",
     "area without a path, given the BBS's system path itself"},
    {"relative path", "relative paths", "joined to the BBS's system path; where the two pass 119 characters "
     "the BBS builds no message areas at all", "relative path, joined to the BBS's system path"},
    {"path over 119 characters", "paths over 119 characters", "an absolute one is cut, a relative one stops the "
     "BBS's whole area build", "path over 119 characters"},
    {"full name over 119 characters", "full names over 119 characters", "cut by the BBS",
     "full name (KEY.NAME) over 119 characters, cut by the BBS"},
    {"area with texts over 960 bytes", "areas with texts over 960 bytes", "the BBS then builds no message areas at all",
     "texts over 960 bytes, the BBS builds no message areas at all"},
    {"area with addresses of its own", "areas with addresses of their own", "areas.toml has no place for them: the "
     "BBS takes every area's addresses from its matrix settings", "addresses areas.toml has no place for"},
};

// The cast is needed because a scoped enum does not convert to an index by itself. Nothing checks
// the range, so kind must be one of the enumerators.
const OutputFaultText& textOf(OutputFault kind) { return outputFaultTexts[static_cast<std::size_t>(kind)]; }

}  // namespace

// The count and the kind alone: with the consequence and a tag of up to 50
// characters it would not fit the panel's field.
std::string outputFaultWarning(std::size_t count, OutputFault kind) {
    // A count of 2 for dottedName gives "Warning: 2 area names with '.'".
    const OutputFaultText& text = textOf(kind);
    return "Warning: " + std::to_string(count) + " " + (count == 1 ? text.one : text.many);
}

std::string outputFaultWarningDetail(OutputFault kind, std::string_view firstTag) {
    // Copied into a std::string so that it can be tested for empty and joined. With GEN as the
    // first tag, dottedName gives "refused by the BBS, first in GEN" and emptyName just "first in
    // GEN".
    const std::string consequence = textOf(kind).consequence;
    return (consequence.empty() ? "" : consequence + ", ") + "first in " + std::string(firstTag);
}

// Comes without the tag, which OutputCheck::faultOf puts before it.
std::string outputFaultDetail(OutputFault kind) { return textOf(kind).detail; }

// The two leading blanks match the indent that OutputCheck::report gives the listed lines this one
// follows.
std::string moreOutputFaults(std::size_t count) { return "  ... and " + std::to_string(count) + " more"; }

// The keyword stands inside the phrase: 3 and "desc" give "Warning: 3 areas with desc left empty".
std::string emptyStatementWarning(std::size_t count, std::string_view keyword) {
    return "Warning: " + std::to_string(count) + (count == 1 ? " area with " : " areas with ") + std::string(keyword) +
           " left empty";
}

std::string emptyStatementWarningDetail(std::string_view macro, std::string_view firstTag) {
    return std::string(macro) + " is empty there, and the BBS takes the statement as an empty value without a word, "
                                "first in " + std::string(firstTag);
}

// Both parameters are views, so swapping them would compile and blame the keyword for emptying the
// macro.
std::string emptyStatementDetail(std::string_view keyword, std::string_view macro) {
    return std::string(keyword) + " left empty by " + std::string(macro);
}

std::string crLfByDefaultWarning() { return "Warning: CR LF line ends written"; }

// Names both ways to end the warning, since either lineends line makes the choice explicit; only
// one of them changes the bytes written.
std::string crLfByDefaultDetail(std::string_view controlPath) {
    return "no lineends line in " + std::string(controlPath) +
           ": the BBS's Unix build reads LF lines and keeps each CR in the text; lineends lf writes LF, "
           "lineends crlf keeps CR LF without this warning";
}

std::string dosPathsWarning(std::size_t count) {
    return "Warning: " + std::to_string(count) + (count == 1 ? " path" : " paths") + " in DOS form";
}

// Shows a single example, the first area and its path; how many there are is said by
// dosPathsWarning.
std::string dosPathsDetail(std::string_view firstTag, std::string_view firstPath) {
    return "a drive letter or a backslash, which the BBS's Unix build takes as part of the name (a pathmap "
           "line maps the tosser's directories to the BBS's), first in " +
           std::string(firstTag) + " (" + std::string(firstPath) + ")";
}

std::string otherZoneWarning(std::size_t count) {
    return "Warning: " + std::to_string(count) +
           (count == 1 ? " seen-by address" : " seen-by addresses") + " of another zone";
}

// The zone is the one the BBS assumes, not the one in the address: 2, GEN and 3:10/5 say that it
// takes zone 2, "first in GEN (3:10/5)".
std::string otherZoneDetail(unsigned zoneTaken, std::string_view firstTag, std::string_view firstAddress) {
    return "@SEENBY gives net/node and the BBS takes zone " + std::to_string(zoneTaken) +
           " for it (@FULLSEENBY gives the whole address), first in " + std::string(firstTag) + " (" +
           std::string(firstAddress) + ")";
}

std::string unusedExclusion(std::string_view pattern) {
    return "excludearea " + std::string(pattern) + " matched no area";
}

// Puts the brackets and the command word back around the pattern, so the caller passes the pattern
// alone.
std::string unusedMatchBlock(std::string_view pattern) {
    return "[matcharea " + std::string(pattern) + "] matched no area";
}

}  // namespace arecon
