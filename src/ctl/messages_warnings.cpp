// The warnings: what a run goes on past, told on the panel's message line
// and, with its detail, on a line of its own.
#include "ctl/messages.h"
#include "ctl/output_check.h"
#include "util/path.h"

namespace arecon {

namespace {

// Where the first of a counted kind is; a single one is simply where it is.
std::string firstIn(std::size_t count, std::string_view tag) {
    // With the tag FOO a count of 1 gives "in FOO" and a count of 3 "first in FOO".
    return (count == 1 ? "in " : "first in ") + std::string(tag);
}

}  // namespace

// The file is named by the detail, which begins with its path: on the
// panel it would leave the field no room for the longer notes. A line
// number of ten digits leaves the field no room for the "Warning: " of the
// longest either.
std::string controlFileWarning(std::string_view what, unsigned line) {
    const std::string text = std::string(what) + " (line " + std::to_string(line) + ")";
    const std::string_view warning = "Warning: ";
    // The prefix is dropped rather than the text cut, so the line number always survives. The note
    // "unknown command in ARECON.CTL" has 29 characters, and " (line )" adds 8: a line number of
    // nine digits makes 46, which with the prefix's 9 just fills the 55 cells, and a tenth digit
    // drops the prefix.
    return text.size() + warning.size() <= messageRoom ? std::string(warning) + text : text;
}

// The line is the warning's: the detail names the file and says the rest.
std::string controlFileNoteDetail(std::string_view path, std::string_view detail) {
    return std::string(path) + ": " + std::string(detail);
}

std::string partialRecordWarning() {
    return "Warning: IMAIL.AR ends in a partial record";
}

std::string caseTwinWarning(std::string_view file) {
    return "Warning: two " + std::string(file) + " files differ only in case";
}

// The order of the arguments carries the meaning: the first is the file that was read. Both paths
// are made absolute, so that the two names can be told apart by directory and case.
std::string caseTwinDetail(const std::string& used, const std::string& other) {
    return absolutePath(used) + " is read, " + absolutePath(other) + " is not";
}

// The reason is passed as text, which picks the fileDetail that takes a string and not an Error,
// since no system call failed here.
std::string partialRecordDetail(const std::string& path, std::int64_t trailingBytes) {
    return fileDetail(path, "its last " + std::to_string(trailingBytes) +
                                (trailingBytes == 1 ? " byte is" : " bytes are") + " ignored");
}

std::string shortTosserConfigWarning(std::size_t missingBytes) {
    return "Warning: IMAIL.CF lacks " + std::to_string(missingBytes) + (missingBytes == 1 ? " byte" : " bytes");
}

// The words tell the user that the bytes past `held` count as zeros, so whoever reads the record
// has to fill them so before using it.
std::string shortTosserConfigDetail(const std::string& path, std::size_t held, std::size_t recordSize) {
    return fileDetail(path, "it holds " + std::to_string(held) + " of " + std::to_string(recordSize) +
                                "; the rest are read as zeros");
}

std::string noAreaConvertedWarning() {
    return "Warning: no area converted";
}

// `records` is the number the area file holds, not the number converted. 0 means there was nothing
// to convert; 5 gives "all 5 areas of IMAIL.AR were left out; the output has only its header".
std::string noAreaConvertedDetail(std::int64_t records) {
    const std::string left = records == 0   ? "IMAIL.AR holds none"
                             : records == 1 ? "the one area of IMAIL.AR was left out"
                                            : "all " + std::to_string(records) + " areas of IMAIL.AR were left out";
    return left + "; the output has only its header";
}

// The record number stands in for the name, as an empty tag would leave a message that points at
// no area.
std::string emptyTagName(std::int32_t recordNumber) {
    return "(empty tag, record " + std::to_string(recordNumber) + ")";
}

namespace {

// One kind of fault in its four wordings. `consequence` is "" where there is nothing to add, never
// null, because outputFaultWarningDetail makes a string of it.
struct OutputFaultText {
    const char* one;          // after a count of 1
    const char* many;         // after any other count
    const char* consequence;  // what the BBS does with them, where the kind alone does not say
    const char* detail;       // after the tag of each one listed
};

// textOf takes the enumerator's value as the index, so the rows have to stand in the order of
// OutputFault. A row put in at another place gives every later kind its neighbour's words. A row
// too many does not compile, but one too few does and leaves null pointers in the last, which no
// string may be built from.
constexpr OutputFaultText outputFaultTexts[outputFaultKinds] = {
    {"line over 119 characters", "lines over 119 characters", "split by the BBS",
     "line over 119 characters, split by the BBS"},
    {"empty area name", "empty area names", "", "empty area name, no one can select the area"},
    {"area name with '.'", "area names with '.'", "refused by the BBS", "area name with '.', refused by the BBS"},
    {"area name used before", "area names used before", "", "area name used before"},
    {"description with ';' or '%'", "descriptions with ';' or '%'", "cut there",
     "description with ';' or '%', cut there"},
    {"empty origin or seen-by address", "empty origin or seen-by addresses", "", "empty origin or seen-by address"},
    {"tosser text with control bytes", "tosser texts with control bytes", "written as blanks",
     "tosser text with control bytes, written as blanks"},
    {"area without a path", "areas without a path", "each given the BBS's system path itself",
     "area without a path, given the BBS's system path itself"},
    {"relative path", "relative paths",
     "joined to the BBS's system path; where the two pass 119 characters "
     "the BBS builds no message areas at all",
     "relative path, joined to the BBS's system path"},
    {"path over 119 characters", "paths over 119 characters",
     "an absolute one is cut, a relative one stops the "
     "BBS's whole area build",
     "path over 119 characters"},
    {"full name over 119 characters", "full names over 119 characters", "cut by the BBS",
     "full name (KEY.NAME) over 119 characters, cut by the BBS"},
    {"area with texts over 960 bytes", "areas with texts over 960 bytes", "the BBS then builds no message areas at all",
     "texts over 960 bytes, the BBS builds no message areas at all"},
    {"area with addresses of its own", "areas with addresses of their own",
     "areas.toml has no place for them: the "
     "BBS takes every area's addresses from its matrix settings",
     "addresses areas.toml has no place for"},
};

// There is no range check: `kind` has to be an enumerator below outputFaultKinds.
const OutputFaultText& textOf(OutputFault kind) {
    return outputFaultTexts[static_cast<std::size_t>(kind)];
}

}  // namespace

// The count and the kind alone: with the consequence and a tag of up to 50
// characters it would not fit the panel's field.
std::string outputFaultWarning(std::size_t count, OutputFault kind) {
    // Three empty names give "Warning: 3 empty area names".
    const OutputFaultText& text = textOf(kind);
    return "Warning: " + std::to_string(count) + " " + (count == 1 ? text.one : text.many);
}

std::string outputFaultWarningDetail(OutputFault kind, std::size_t count, std::string_view firstTag,
                                     std::string_view firstValue) {
    // Three long lines, the first in FOO, give "split by the BBS, first in FOO"; a single one of
    // 130 characters gives "split by the BBS, in FOO (130 characters)". A kind without a
    // consequence begins with the place.
    const std::string consequence = textOf(kind).consequence;
    std::string detail = (consequence.empty() ? "" : consequence + ", ") + firstIn(count, firstTag);
    // OutputCheck passes an empty value when it equals the tag, and without the second test that
    // would print "()".
    if (count == 1 && !firstValue.empty())
        detail += " (" + std::string(firstValue) + ")";
    return detail;
}

// This reads on from "TAG: " in the lines faultOf lists, and a value in parentheses may follow it.
std::string outputFaultDetail(OutputFault kind) {
    return textOf(kind).detail;
}

// `count` is the number left unlisted, not the total.
std::string moreOutputFaults(std::size_t count) {
    return "... and " + std::to_string(count) + " more";
}

std::string crLfByDefaultWarning() {
    return "Warning: CR LF line ends written";
}

std::string crLfByDefaultDetail(std::string_view controlPath) {
    return std::string(controlPath) +
           " has no lineends line; the BBS's Unix build keeps each CR as text (lineends lf for it, lineends crlf "
           "for its DOS and OS/2 builds)";
}

std::string dosPathsWarning(std::size_t count) {
    return "Warning: " + std::to_string(count) + (count == 1 ? " path" : " paths") + " in DOS form";
}

// The first path is given for any count, unlike in outputFaultWarningDetail, which shows a value
// only for a single fault.
std::string dosPathsDetail(std::size_t count, std::string_view firstTag, std::string_view firstPath) {
    return "a drive letter or a backslash, which the BBS's Unix build takes as part of the name (a pathmap "
           "line maps the tosser's directories to the BBS's), " +
           firstIn(count, firstTag) + " (" + std::string(firstPath) + ")";
}

std::string otherZoneWarning(std::size_t count) {
    return "Warning: " + std::to_string(count) + (count == 1 ? " seen-by address" : " seen-by addresses") +
           " of another zone";
}

// `zoneTaken` is the zone the BBS fills in, while `firstAddress` shows an address it would be
// wrong for.
std::string otherZoneDetail(std::size_t count, unsigned zoneTaken, std::string_view firstTag,
                            std::string_view firstAddress) {
    return "@SEENBY gives net/node only, which the BBS completes with zone " + std::to_string(zoneTaken) +
           " (@FULLSEENBY gives all of it), " + firstIn(count, firstTag) + " (" + std::string(firstAddress) + ")";
}

std::string emptyStatementWarning(std::size_t count, std::string_view keyword) {
    return "Warning: " + std::to_string(count) + (count == 1 ? " area with " : " areas with ") + std::string(keyword) +
           " left empty";
}

// No count comes in here, so the text says "first in" even when a single area is concerned.
std::string emptyStatementWarningDetail(std::string_view macro, std::string_view firstTag) {
    return std::string(macro) +
           " is empty there, and the BBS takes the statement as an empty value without a word, "
           "first in " +
           std::string(firstTag);
}

// statementLeftEmpty puts the area's tag and a colon before this.
std::string emptyStatementDetail(std::string_view keyword, std::string_view macro) {
    return std::string(keyword) + " left empty by " + std::string(macro);
}

std::string unusedExclusion(std::string_view pattern) {
    return "excludearea " + std::string(pattern) + " matched no area";
}

// The closing bracket is added here so that the block's line reads as it does in the control file;
// the pattern comes without it.
std::string unusedMatchBlock(std::string_view pattern) {
    return "[matcharea " + std::string(pattern) + "] matched no area";
}

}  // namespace arecon
