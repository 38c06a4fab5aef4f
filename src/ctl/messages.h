// Every text the passes tell their user, each built by a function of its
// own: the fatal messages and the one way every pass stops on them
// (messages.cpp), the warnings (messages_warnings.cpp), the control file's
// rules and notes and the template check's findings (messages_control.cpp)
// and the panel's actions (here). The run's summary, a dry run's changes
// and the command line's refusals are convert/messages_run.h's; the help
// text is each platform's own (app/help_text*.cpp) and the program's title
// convert/program_notice.h's.
#pragma once

#include "util/error.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace arecon {

// The cells of the panel's message field, which a message's text fits
// (the panel's own fieldRoom; app/status_panel.cpp holds the two equal).
inline constexpr std::size_t messageRoom = 55;

// The fatal messages, numbered as the 16-bit program numbered them.
enum MessageId : int {
    msgIllegalCommand = 0,
    msgCtlOpenFailed = 1,
    msgNoMemory = 2,
    msgNoImailVariable = 3,
    msgCfOpenFailed = 4,
    msgWrongStructVersion = 5,
    msgArOpenFailed = 6,
    msgOutfileOpenFailed = 7,
    msgMissingEndMatch = 8,
    msgBufferOverflow = 9,
    msgNoDefaultBlock = 10,
    // Failures the 16-bit program never reported and this one does.
    msgArReadFailed = 11,
    msgOutfileWriteFailed = 12,
    msgEmptyOutputRefused = 13,
    messageCount
};

// The one way a conversion stops: thrown where the fault is found, shown
// by the driver alone, which then ends the run with exit code 3.
struct Failure : std::exception {
    MessageId id;
    std::string text;    // the message as the panel shows it
    std::string detail;  // what the panel has no room for: where, then why
    // How the line on standard error begins: the text without the system's
    // reason, which the detail already ends with.
    std::string head;
    Failure(MessageId messageId, std::string messageText, std::string messageDetail = {}, std::string lineHead = {})
        : id(messageId),
          text(std::move(messageText)),
          detail(std::move(messageDetail)),
          head(lineHead.empty() ? text : std::move(lineHead)) {}
    const char* what() const noexcept override { return text.c_str(); }
};

// A file and why it failed, as a detail says it: the path made absolute,
// then the system's reason (a lock held by another process said in those
// words).
std::string fileDetail(const std::string& path, const Error& error);
// The words for an error of the layers below: the system's for its own
// errors, ours for a refusal.
std::string errorText(const Error& error);
// The same in few enough words for the panel's message field: ours
// shortened, the system's as they are.
std::string errorShortText(const Error& error);
std::string fileDetail(const std::string& path, const std::string& reason);

// The fatal messages' texts where a check of a failure needs them.
std::string illegalCommandText(unsigned line);
std::string missingEndMatchText(unsigned line);
std::string bufferOverflowText(unsigned line);
std::string noDefaultBlockText();
std::string noMemoryText();

// The control file: `detail` says where, with the command and the rule.
[[noreturn]] void failIllegalCommand(unsigned line, std::string detail);
[[noreturn]] void failMissingEndMatch(unsigned line, std::string detail);
[[noreturn]] void failBufferOverflow(unsigned line, std::string detail);
// With `swallowedLine`, the line of a "[matcharea default]" that was read
// as text of another block, which then lacked its "[endmatch]".
[[noreturn]] void failNoDefaultBlock(std::string_view path = {}, unsigned swallowedLine = 0, unsigned blockLine = 0);
[[noreturn]] void failControlFileNotFound(const std::vector<std::string>& tried);
[[noreturn]] void failControlFileOpen(const std::string& path, const Error& error);
[[noreturn]] void failNoOutputLine(const std::string& controlPath);
// The file an includefile line names, which could not be read.
[[noreturn]] void failIncludeFileOpen(std::string_view controlPath, unsigned line, const std::string& path,
                                      const Error& error);

// The tosser's files: `detail` as fileDetail gives it.
[[noreturn]] void failNoImailVariable();
[[noreturn]] void failEmptyImailVariable();
[[noreturn]] void failTosserConfigOpen(std::string detail);
// The directory IMAIL names, where it is missing or is no directory.
std::string noSuchDirectoryDetail(const std::string& directory);
std::string notADirectoryDetail(const std::string& directory);
[[noreturn]] void failTosserConfigEmpty(const std::string& path);
[[noreturn]] void failWrongStructVersion(const std::string& path, int expectedMajor, int major, int minor);
[[noreturn]] void failAreaFileOpen(std::string detail);
[[noreturn]] void failAreaFileRead(const std::string& path, std::int64_t record, const Error& error);

// The output file.
[[noreturn]] void failOutputOpen(const std::string& path, const Error& error);
// An output another program holds is "in use" on both lines, in the
// system's words, not a lock of this program's kind.
[[noreturn]] void failOutputOpenHeld(const std::string& path, const Error& error);
[[noreturn]] void failOutputWrite(const std::string& path, const Error& error);
// A run that converted no area stops rather than replace an output file
// that holds `areasHeld` areas with one that holds none; a dry run tells
// the same without stopping.
Failure emptyOutputRefused(const std::string& path, std::size_t areasHeld);

// The panel's actions, as its action line shows them.
namespace action {
inline constexpr std::string_view readingControlFile = "Reading config...";
inline constexpr std::string_view checkingTosserConfig = "Checking imail.cf";
inline constexpr std::string_view readingAreaFile = "Reading IMAIL.AR";
inline constexpr std::string_view sorting = "Sorting areas...";
inline constexpr std::string_view notSorting = "No sorting performed";
inline constexpr std::string_view writingAreaFile = "Writing CTL file";
inline constexpr std::string_view done = "Done!";
}  // namespace action

// Warnings: a summary for the panel's message line and a detail for the
// line on standard error.
std::string controlFileWarning(std::string_view what, unsigned line);
std::string controlFileNoteDetail(std::string_view path, std::string_view detail);
std::string partialRecordWarning();
// Two names of a tosser file that differ only in case: which one was read.
std::string caseTwinWarning(std::string_view file);
std::string caseTwinDetail(const std::string& used, const std::string& other);
std::string partialRecordDetail(const std::string& path, std::int64_t trailingBytes);
std::string shortTosserConfigWarning(std::size_t missingBytes);
std::string shortTosserConfigDetail(const std::string& path, std::size_t held, std::size_t recordSize);
std::string noAreaConvertedWarning();
std::string noAreaConvertedDetail(std::int64_t records);
// An area with an empty tag, as the messages name it.
std::string emptyTagName(std::int32_t recordNumber);
// The output check's kinds of fault (output_check.h), told with their count.
enum class OutputFault : std::uint8_t;
std::string outputFaultWarning(std::size_t count, OutputFault kind);
// The warning's detail: what the BBS does with them, and the first area;
// a single one with its value, as no line of its own follows.
std::string outputFaultWarningDetail(OutputFault kind, std::size_t count, std::string_view firstTag,
                                     std::string_view firstValue);
// One fault's, as its line on standard error ends.
std::string outputFaultDetail(OutputFault kind);
std::string moreOutputFaults(std::size_t count);
// What the BBS beside this system makes of the values (filled_value_check.h).
std::string crLfByDefaultWarning();
std::string crLfByDefaultDetail(std::string_view controlPath);
std::string dosPathsWarning(std::size_t count);
std::string dosPathsDetail(std::size_t count, std::string_view firstTag, std::string_view firstPath);
std::string otherZoneWarning(std::size_t count);
std::string otherZoneDetail(std::size_t count, unsigned zoneTaken, std::string_view firstTag,
                            std::string_view firstAddress);
// Statements a macro's empty value left with nothing after them.
std::string emptyStatementWarning(std::size_t count, std::string_view keyword);
std::string emptyStatementWarningDetail(std::string_view macro, std::string_view firstTag);
std::string emptyStatementDetail(std::string_view keyword, std::string_view macro);
// A dry run's lines about patterns that took no area.
std::string unusedExclusion(std::string_view pattern);
std::string unusedMatchBlock(std::string_view pattern);

// The control file's rules, as an illegal command's detail ends.
std::string noBlankAfterCommand();
std::string groupWithNothingAfter(std::string_view group);
std::string noGroupAndText();
std::string groupWithoutText(std::string_view group);
std::string notOneOf(std::string_view argument, std::string_view allowed);
std::string pathMapWithoutBoth();
std::string pathMapAfterTarget(std::string_view word);
std::string endsBeforeEndMatch();
std::string blockTextPasses(std::size_t limit, unsigned line);

// A line of the control file read in part, in another case or not at all:
// what controlFileWarning names, and the detail.
struct ControlNote {
    std::string what;
    std::string detail;
};
ControlNote groupReadInPart(std::string_view text, unsigned group);
ControlNote numberReadInPart(std::string_view argument, int taken);
ControlNote neitherYesNorNo(std::string_view argument);
ControlNote unknownCommand(std::string_view word);
// A pattern that takes no tag as stored but would take `tag`, which differs
// from it only in case; `command` is "excludearea" or "[matcharea".
ControlNote patternInAnotherCase(std::string_view command, std::string_view pattern, std::string_view tag);

// A template line, or a group text's, that the BBS would drop, refuse or
// change; `where` names the areas it happens in.
std::string inEveryArea();
std::string inTheAreasOf(const std::vector<unsigned>& groups);
std::string eachTimeTheGroupTextIsWritten();
ControlNote unknownAreaStatement(std::string_view word, std::string_view where);
ControlNote unknownOutsideStatement(std::string_view word, std::string_view where);
ControlNote unknownStyleWord(std::string_view word, std::string_view where);
ControlNote unknownRenumForm(std::string_view word, std::string_view where);
ControlNote dottedDivisionName(std::string_view word, std::string_view where);
ControlNote areaTextAsStatement(std::string_view macro, std::string_view where);
ControlNote macroBeyondItsFills(std::string_view macro, std::size_t fills);
ControlNote divisionEndedNotBegun();
// A statement whose arguments the BBS refuses; `needs` says what it takes.
ControlNote refusedArguments(std::string_view keyword, std::string_view needs, std::string_view where);
// What of a template's statement areas.toml has no place for: `lost` as
// written, and `what` it is.
ControlNote droppedFromAreasToml(std::string_view keyword, std::string_view lost, std::string_view what);

}  // namespace arecon
