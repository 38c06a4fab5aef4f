// Every text the panel's message field is given, built with the longest
// values a run can hand the messages: each must be read there whole, and
// the line on standard error must still say all of it.
#include "app/line_printer.h"
#include "convert/messages_run.h"
#include "ctl/messages.h"
#include "ctl/output_check.h"
#include "screen/status_screen.h"
#include "tosser/area_record.h"
#include "tosser/tosser_config.h"
#include "util/error.h"
#include "util/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace arecon {
namespace {

// The most a count of output faults can reach: 2^31 areas (the most the
// area file is opened with), each with a hundred long lines.
constexpr std::size_t mostFaults = 999999999999;
// Line numbers are counted in an unsigned int.
constexpr unsigned lastLine = UINT_MAX;
// The length follows the record's layout, so the tests keep to the longest tag if that bound
// moves.
const std::string longestTag(areaField::tagEnd - 1, 'T');
// This path has 9 + 200 + 12 = 221 characters, far more than the panel's field holds. A message
// that let it into its text would fail the size check.
const std::string longPath = "/srv/bbs/" + std::string(200, 'p') + "/msgarea.ctl";

// Each refusal of the layers below. The words of a value no refusal has
// fall back to the system's for code 0, which ends the list: one added to
// the enumeration is met here without a change to this test.
std::vector<Error> everyRefusal() {
    std::vector<Error> refusals;
    // These are the words for code 0, which serve as the end mark of the search below.
    const std::string noRefusal = errorText(Error{});
    // The values must run from 1 without a gap, because the first one without words of its own
    // ends the loop. UINT8_MAX bounds it even if no such value is met.
    for (unsigned value = 1; value <= UINT8_MAX; ++value) {
        Error error = refused(static_cast<Refusal>(value), longPath);
        if (errorText(error) == noRefusal)
            break;
        refusals.push_back(std::move(error));
    }
    return refusals;
}

// Every refusal, an error of the system's (whose words are the system's,
// as long as it makes them) and a lock, which is told in our words.
std::vector<Error> everyFileError() {
    std::vector<Error> errors = everyRefusal();
    errors.push_back(systemError(EFBIG, longPath));
    errors.push_back(systemError(EWOULDBLOCK, longPath));
    return errors;
}

// Runs a call that must throw and hands back a copy of its Failure, so that a test can look at
// text, head and detail separately. An exception of another type passes through and fails the
// test.
Failure caught(const std::function<void()>& fail) {
    try {
        fail();
    } catch (const Failure& failure) {
        return failure;
    }
    // ADD_FAILURE marks the test as failed but lets it go on, as FAIL cannot be used in a function
    // that returns a value. The Failure returned next is only a placeholder.
    ADD_FAILURE() << "no failure thrown";
    return Failure(messageCount, {});
}

// Casting each number below outputFaultKinds works only while the enumeration counts from 0
// without gaps. A kind added within that count is then tested without a change here.
std::vector<OutputFault> everyOutputFault() {
    std::vector<OutputFault> kinds;
    for (std::size_t k = 0; k < outputFaultKinds; ++k)
        kinds.push_back(static_cast<OutputFault>(k));
    return kinds;
}

// The name only tells which message failed; the text is what is measured.
struct PanelText {
    std::string name;
    std::string text;
};

// Builds the messages by calling the functions the program itself uses, each with its longest
// values. A new message has to be added here by hand, or its length goes unchecked.
std::vector<PanelText> everyPanelText() {
    std::vector<PanelText> texts;
    // The call is made at once, within caught, so the lambdas passed in may refer to locals and
    // loop variables. Only the failure's text is kept, as head and detail go to standard error.
    const auto failure = [&texts](std::string name, const std::function<void()>& fail) {
        texts.push_back({std::move(name), caught(fail).text});
    };
    // A detail of 300 characters cannot fit in the field, so a message that took it into its text
    // unshortened would be found.
    const std::string detail(300, 'd');
    // lastLine has ten digits where unsigned int is 32 bits wide, the widest line number a message
    // must find room for.
    failure("illegal command", [&] { failIllegalCommand(lastLine, detail); });
    failure("missing endmatch", [&] { failMissingEndMatch(lastLine, detail); });
    failure("buffer overflow", [&] { failBufferOverflow(lastLine, detail); });
    failure("no default block", [] { failNoDefaultBlock(); });
    failure("no default block, swallowed", [] { failNoDefaultBlock(longPath, lastLine, lastLine); });
    // emptyOutputRefused returns the Failure instead of throwing it, so the throw stands here.
    failure("empty output refused", [] { throw emptyOutputRefused(longPath, SIZE_MAX); });
    failure("control file not found", [] { failControlFileNotFound({longPath, longPath}); });
    failure("no output line", [] { failNoOutputLine(longPath); });
    failure("no IMAIL", [] { failNoImailVariable(); });
    failure("empty IMAIL", [] { failEmptyImailVariable(); });
    failure("tosser config open", [&] { failTosserConfigOpen(detail); });
    failure("tosser config empty", [] { failTosserConfigEmpty(longPath); });
    // The sixteen pairs mix numbers of one, two and three digits on both sides of the point. The
    // longest is 255.255.
    for (const int major : {0, 4, 99, 255})
        for (const int minor : {0, 3, 99, 255})
            failure("struct version " + std::to_string(major) + "." + std::to_string(minor),
                    [&] { failWrongStructVersion(longPath, 5, major, minor); });
    failure("area file open", [&] { failAreaFileOpen(detail); });
    // Each error goes through every function that words one, because the room left for the reason
    // depends on the words before it.
    for (const Error& error : everyFileError()) {
        const std::string words = errorText(error);
        failure("control file open, " + words, [&] { failControlFileOpen(longPath, error); });
        failure("output open, " + words, [&] { failOutputOpen(longPath, error); });
        // An output held by another program is told in the system's words.
        if (!error.is(EWOULDBLOCK))
            failure("output held, " + words, [&] { failOutputOpenHeld(longPath, error); });
        failure("output write, " + words, [&] { failOutputWrite(longPath, error); });
        // INT32_MAX gives the record number ten digits, in front of the longest reasons.
        failure("area file read, " + words, [&] { failAreaFileRead(longPath, INT32_MAX, error); });
    }
    // An Error without a code tells failAreaFileRead that the read met no error but the file ended
    // early; its line then says "the file shrank".
    failure("area file shrank", [] { failAreaFileRead(longPath, INT32_MAX, Error{}); });
    texts.push_back({"no memory", noMemoryText()});

    const std::string word(200, 'w');
    // Ten line numbers make a long list of places. It is handed to the notes together with a word
    // of 200 characters, and neither may lengthen what the panel shows.
    const std::string where = inTheAreasOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // A note has two parts: what goes to the panel with the line number, and detail goes to
    // standard error alone. Only the first is measured here.
    for (const ControlNote& note :
         {groupReadInPart(word, 255), patternInAnotherCase("[matcharea", word, word), numberReadInPart(word, INT_MAX),
          neitherYesNorNo(word), unknownCommand(word + "\tx"), unknownAreaStatement(word, where),
          unknownOutsideStatement(word, where), unknownStyleWord(word, where), unknownRenumForm(word, where),
          dottedDivisionName(word, where), areaTextAsStatement("@AREADESC", where), macroBeyondItsFills("@AREATAG", 1),
          macroBeyondItsFills("@AREADESC", 2), divisionEndedNotBegun()})
        texts.push_back({"control note " + note.what, controlFileWarning(note.what, lastLine)});
    texts.push_back({"partial record", partialRecordWarning()});
    for (const char* file : {"IMAIL.CF", "IMAIL.AR"})
        texts.push_back({"case twin", caseTwinWarning(file)});
    // The largest size_t has twenty digits on a 64-bit system, more than any real file would give.
    texts.push_back({"short IMAIL.CF", shortTosserConfigWarning(std::numeric_limits<std::size_t>::max())});
    texts.push_back({"no area converted", noAreaConvertedWarning()});
    // One and many are worded differently, as in "1 area name" and "2 area names", so both are
    // measured. The large count has twelve digits.
    for (const OutputFault kind : everyOutputFault())
        for (const std::size_t count : {std::size_t{1}, mostFaults})
            texts.push_back({"output fault " + outputFaultDetail(kind), outputFaultWarning(count, kind)});
    texts.push_back({"illegal commands of a dry run", illegalCommandsFound(lastLine)});
    // These are the fixed lines that tell what the program is doing. They take no values, so one
    // pass over them is enough.
    for (const std::string_view text :
         {action::readingControlFile, action::checkingTosserConfig, action::readingAreaFile, action::sorting,
          action::notSorting, action::writingAreaFile, action::done})
        texts.push_back({"action", std::string(text)});
    return texts;
}

TEST(PanelTexts, EveryMessageTheFieldIsGivenFitsItWhole) {
    // The search for the refusals went past the first to the last one
    // named when this was written.
    const std::vector<Error> refusals = everyRefusal();
    // If the search had stopped early, the later refusals would go unmeasured and the test would
    // still pass. Finding this one shows that no gap lies before it; ASSERT ends the test here if
    // it is not found.
    ASSERT_TRUE(std::any_of(refusals.begin(), refusals.end(),
                            [](const Error& error) { return error.is(Refusal::replacedWhileOpened); }));
    const std::vector<PanelText> texts = everyPanelText();
    for (const PanelText& shown : texts) {
        // An empty text would pass the size check, so it is ruled out first.
        EXPECT_FALSE(shown.text.empty()) << shown.name;
        EXPECT_LE(shown.text.size(), fieldRoom) << shown.name << ": \"" << shown.text << "\"";
    }
}

// A refusal's short words are the panel's; its line on standard error gives
// the long ones, and the path, once.
TEST(PanelTexts, AFailureOfAFileKeepsItsPathAndFullReasonOnStandardError) {
    // The path is expected in its absolute form, since the failures put their file through the
    // same conversion.
    const std::string path = absolutePath(longPath);
    for (const Error& error : everyFileError()) {
        // Only a lock has the same words in both places: "locked by another process" replaces the
        // system's text on the panel and on the line.
        const bool lock = error.is(EWOULDBLOCK);
        const std::string full = lock ? "locked by another process" : errorText(error);
        // The three functions differ only in their heads, so one loop checks them all. The lambdas
        // hold the error by reference and are called before the loop moves on to the next one.
        for (const auto& [head, fail] : std::vector<std::pair<std::string, std::function<void()>>>{
                 {"Could not open ARECON.CTL", [&] { failControlFileOpen(longPath, error); }},
                 {"Could not open outfile", [&] { failOutputOpen(longPath, error); }},
                 {"Could not write outfile", [&] { failOutputWrite(longPath, error); }}}) {
            const Failure failure = caught(fail);
            // The text is the head with the short reason. The line is built from head and detail
            // instead, which is how it can give the path and the long reason without repeating the
            // short one.
            EXPECT_EQ(failure.text, head + ": " + (lock ? full : errorShortText(error))) << full;
            EXPECT_EQ(reportLine(failure.head, failure.detail), "arecon: " + head + ": " + path + ": " + full);
        }
        // An output another program holds is told in the system's words.
        const Failure held = caught([&] { failOutputOpenHeld(longPath, error); });
        // The same EWOULDBLOCK that failOutputOpen words as a lock comes out of failOutputOpenHeld
        // in the system's words, so the two must not be exchanged.
        EXPECT_EQ(reportLine(held.head, held.detail),
                  "arecon: Could not open outfile: " + path + ": " + errorText(error));
    }
    // The refusals that the panel words shorter, and the one that names
    // the input the output would overwrite, keep their words on the line.
    const Failure link = caught([&] { failControlFileOpen(longPath, refused(Refusal::linkOwnerMismatch)); });
    // Only the long wording is looked for, wherever it stands in the detail, because the path
    // comes before it.
    EXPECT_NE(link.detail.find("a symbolic link whose owner is neither this user nor the owner of the file it "
                               "points to; not followed"),
              std::string::npos)
        << link.detail;
    // The path inside an inputFile refusal names the input, not the output being opened. Both
    // appear in the detail: the output in front, the input at the end of the reason.
    const Failure input = caught([&] { failOutputOpen("out", refused(Refusal::inputFile, "IMAIL.AR")); });
    EXPECT_EQ(input.text, "Could not open outfile: the same file as IMAIL.AR");
    EXPECT_EQ(input.detail, absolutePath("out") + ": the same file as IMAIL.AR");
    // With a path of 221 characters the panel falls back to "an input", while the detail still
    // gives it in full.
    const Failure named = caught([&] { failOutputOpen("out", refused(Refusal::inputFile, longPath)); });
    EXPECT_EQ(named.text, "Could not open outfile: the same file as an input");
    EXPECT_EQ(named.detail, absolutePath("out") + ": the same file as " + longPath);
}

// A link refused on the way to a file is named after the file; any other
// error names the file alone, whatever path it carries.
TEST(PanelTexts, ALinkRefusedOnTheWayIsNamedAfterTheFile) {
    const std::string link = "/srv/fido/imail";
    // The place is what the detail must hold before the reason. A refused link adds its own path
    // after the file's, unless the link is the file itself, as with "ctl" in the third row. In the
    // last two rows the error carries a path too, but is no link refusal, so that path is left
    // out.
    const struct {
        Error error;
        std::string place;
    } cases[] = {
        {refused(Refusal::linkOwnerMismatch, link), absolutePath("ctl") + ": " + link},
        {refused(Refusal::foreignLink, link), absolutePath("ctl") + ": " + link},
        {refused(Refusal::linkOwnerMismatch, "ctl"), absolutePath("ctl")},
        {refused(Refusal::notRegularFile, link), absolutePath("ctl")},
        {systemError(ELOOP, link), absolutePath("ctl")},
    };
    for (const auto& c : cases) {
        // The reasons repeat between rows, so the trace gives the error's path as well.
        SCOPED_TRACE(errorText(c.error) + " at " + c.error.path);
        const std::string reason = ": " + errorText(c.error);
        // The three functions must build the same detail, so a change to how one names a link has
        // to reach the others.
        EXPECT_EQ(caught([&] { failControlFileOpen("ctl", c.error); }).detail, c.place + reason);
        EXPECT_EQ(caught([&] { failOutputOpen("ctl", c.error); }).detail, c.place + reason);
        EXPECT_EQ(caught([&] { failOutputOpenHeld("ctl", c.error); }).detail, c.place + reason);
    }
}

// Of the output check's warnings the panel gets the count and the kind;
// the line says what the BBS does with them and where the first is.
TEST(PanelTexts, AnOutputWarningTellsItsConsequenceAndFirstTagOnStandardError) {
    struct Case {
        OutputFault kind;
        const char* line;
    };
    const std::string tag = longestTag;
    // With a count of 12 the line ends in "first in" and the tag, and the value passed along must
    // not appear. The tag has the greatest length, which shows that standard error does not
    // shorten it.
    for (const Case& c : {
             Case{OutputFault::longLine, "Warning: 12 lines over 119 characters: split by the BBS, first in "},
             Case{OutputFault::emptyName, "Warning: 12 empty area names: first in "},
             Case{OutputFault::dottedName, "Warning: 12 area names with '.': refused by the BBS, first in "},
             Case{OutputFault::repeatedName, "Warning: 12 area names used before: first in "},
             Case{OutputFault::cutDescription, "Warning: 12 descriptions with ';' or '%': cut there, first in "},
             Case{OutputFault::emptyAddress, "Warning: 12 empty origin or seen-by addresses: first in "},
             Case{OutputFault::controlBytes,
                  "Warning: 12 tosser texts with control bytes: written as blanks, first in "},
         })
        EXPECT_EQ(reportLine(outputFaultWarning(12, c.kind), outputFaultWarningDetail(c.kind, 12, tag, "value")),
                  "arecon: " + std::string(c.line) + tag);
}

TEST(PanelTexts, ControlFileNotesAndTheDryRunsEndKeepTheirPlaceOnStandardError) {
    // The second argument is the number of fills: with 1 the note says that the macro is filled at
    // its first use only.
    const ControlNote note = macroBeyondItsFills("@AREADESC", 1);
    EXPECT_EQ(reportLine(controlFileWarning(note.what, 7), controlFileNoteDetail("/etc/arecon.ctl", note.detail)),
              "arecon: Warning: macro used but not filled (line 7): /etc/arecon.ctl: @AREADESC is filled at its "
              "first use only: this one is written as it stands, in every area");
    // The count is part of the panel's text, while the line of the first illegal command is left
    // to the detail.
    EXPECT_EQ(reportLine(illegalCommandsFound(3), illegalCommandsFoundDetail(2)),
              "arecon: 3 illegal commands in ARECON.CTL: a run stops at the first (line 2)");
    const Failure noOutput = caught([] { failNoOutputLine("/etc/arecon.ctl"); });
    // The panel names the missing command but not the control file, whose path could be too long.
    // The detail adds it.
    EXPECT_EQ(noOutput.text, "Could not open outfile: no msgareactl command");
    EXPECT_EQ(reportLine(noOutput.head, noOutput.detail),
              "arecon: Could not open outfile: no msgareactl command in /etc/arecon.ctl");
}

// The text the program has always shown stands as it was, on the panel
// too, but for a version no tosser wrote, too long for the field with it.
TEST(PanelTexts, AWrongStructVersionKeepsItsTextWhereItFits) {
    const Failure usual = caught([] { failWrongStructVersion("IMAIL.CF", 5, 4, 3); });
    // The minor number is written with at least two digits, so 3 becomes "03". The whole text has
    // 53 characters.
    EXPECT_EQ(usual.text, "Error: wrong struct version (expected 5.xx, got 4.03)");
    EXPECT_EQ(usual.head, usual.text);
    const Failure garbage = caught([] { failWrongStructVersion("IMAIL.CF", 5, 255, 255); });
    // Three more digits would make 56 characters, so the panel drops "Error: " and shows 49. The
    // head keeps the word, as the line on standard error shows.
    EXPECT_EQ(garbage.text, "wrong struct version (expected 5.xx, got 255.255)");
    EXPECT_EQ(reportLine(garbage.head, garbage.detail),
              "arecon: Error: wrong struct version (expected 5.xx, got 255.255): " + absolutePath("IMAIL.CF") +
                  ": written by another release of Imail");
}

}  // namespace
}  // namespace arecon

namespace arecon {
namespace {

// Each line says each thing once: the system's text first, then a detail
// that adds only what the text lacks. `once` are the parts that must stand
// in the line exactly once.
TEST(MessageLines, TheTextComesFirstAndTheDetailAddsOnlyWhatItLacks) {
    const std::string ctl = "/etc/arecon.ctl";
    const std::string ar = "/srv/fido/imail/IMAIL.AR";
    // Joins a note in the way the tests expect the program to: the warning with its line number,
    // then the path of the control file, then the detail.
    const auto note = [&](const ControlNote& n, unsigned line) {
        return reportLine(controlFileWarning(n.what, line), controlFileNoteDetail(ctl, n.detail));
    };
    const auto failure = [](const std::function<void()>& fail) {
        const Failure f = caught(fail);
        return reportLine(f.head, f.detail);
    };
    // Every row gives the whole expected line and the parts that may stand in it only once. The
    // sample numbers are chosen so that they occur nowhere else: a line number 3 would fail with a
    // '3' in the path. Control characters and backslashes come out escaped, so a tab shows as \t
    // and C:\MAX with two backslashes. The lacking bytes are 12632 - 1000 = 11632. A count of 1
    // takes the singular and "in"; a larger one takes "first in".
    const struct {
        const char* name;
        std::string line;
        std::string expected;
        std::vector<std::string> once;
    } cases[] = {
        {"unknown command",
         note(unknownCommand("frobnicate"), 3),
         "arecon: Warning: unknown command in ARECON.CTL (line 3): /etc/arecon.ctl: 'frobnicate'",
         {"3", "unknown command", "frobnicate", ctl}},
        {"unknown command with a tab",
         note(unknownCommand("sort\tby"), 12),
         "arecon: Warning: unknown command in ARECON.CTL (line 12): /etc/arecon.ctl: 'sort\\tby' (a tab does not end "
         "a command word; a blank does)",
         {"12", "sort\\tby"}},
        {"unknown command of a line that begins with a blank",
         note(unknownCommand(""), 4),
         "arecon: Warning: unknown command in ARECON.CTL (line 4): /etc/arecon.ctl: the line begins with a blank",
         {"4", "blank"}},
        {"group number read in part",
         note(groupReadInPart("5x", 5), 2),
         "arecon: Warning: group number read in part (line 2): /etc/arecon.ctl: '5x' taken as 5",
         {"group", "(line 2)"}},
        {"number read in part",
         note(numberReadInPart("3x", 3), 2),
         "arecon: Warning: number read in part (line 2): /etc/arecon.ctl: counterlength '3x' taken as 3",
         {"number"}},
        {"neither yes nor no",
         note(neitherYesNorNo("maybe"), 2),
         "arecon: Warning: value neither yes nor no (line 2): /etc/arecon.ctl: convertautoadded 'maybe' taken as no, "
         "which changes nothing",
         {"yes", "(line 2)"}},
        {"pattern in another case",
         note(patternInAnotherCase("excludearea", "FIDO*", "fido.chat"), 7),
         "arecon: Warning: pattern in another case (line 7): /etc/arecon.ctl: excludearea 'FIDO*' would match "
         "'fido.chat', but patterns are held in upper case and tags are compared as stored",
         {"another case", "as stored", "7"}},
        {"no output line",
         failure([&] { failNoOutputLine(ctl); }),
         "arecon: Could not open outfile: no msgareactl command in /etc/arecon.ctl",
         {"outfile", ctl, "msgareactl"}},
        {"IMAIL not set",
         failure([] { failNoImailVariable(); }),
         "arecon: Error: IMAIL environment variable not set: it must name the tosser's directory",
         {"IMAIL", "set"}},
        {"IMAIL directory missing",
         failure([] { failTosserConfigOpen(noSuchDirectoryDetail("/srv/fido/imial")); }),
         "arecon: Error: could not open IMAIL.CF: /srv/fido/imial: no such directory",
         {"IMAIL.CF", "imial"}},
        {"IMAIL no directory",
         failure([] { failTosserConfigOpen(notADirectoryDetail("/srv/fido/imail.zip")); }),
         "arecon: Error: could not open IMAIL.CF: /srv/fido/imail.zip: not a directory",
         {"IMAIL.CF", "directory"}},
        {"IMAIL.CF empty",
         failure([] { failTosserConfigEmpty("/srv/fido/imail/IMAIL.CF"); }),
         "arecon: Error: IMAIL.CF is empty: /srv/fido/imail/IMAIL.CF",
         {"empty"}},
        {"IMAIL.AR unreadable",
         failure([&] { failAreaFileRead(ar, 4, systemError(EIO)); }),
         "arecon: Error: could not read IMAIL.AR (record 4): /srv/fido/imail/IMAIL.AR: Input/output error",
         {"record", "4", "read"}},
        {"IMAIL.AR shrank",
         failure([&] { failAreaFileRead(ar, 4, Error{}); }),
         "arecon: Error: could not read IMAIL.AR (record 4): /srv/fido/imail/IMAIL.AR: the file shrank",
         {"record", "4", "read"}},
        {"empty output refused",
         failure([] { throw emptyOutputRefused("/srv/max/msgarea.ctl", 3); }),
         "arecon: Error: no area converted; the output file is kept: /srv/max/msgarea.ctl: it holds 3 areas; "
         "--allow-empty replaces it with none",
         {"3", "holds"}},
        {"case twins",
         reportLine(caseTwinWarning("IMAIL.AR"), caseTwinDetail(ar, "/srv/fido/imail/imail.ar")),
         "arecon: Warning: two IMAIL.AR files differ only in case: /srv/fido/imail/IMAIL.AR is read, "
         "/srv/fido/imail/imail.ar is not",
         {"is read", "is not", "in case"}},
        {"partial record",
         reportLine(partialRecordWarning(), partialRecordDetail(ar, 7)),
         "arecon: Warning: IMAIL.AR ends in a partial record: /srv/fido/imail/IMAIL.AR: its last 7 bytes are ignored",
         {"record", "7"}},
        {"partial record of one byte",
         reportLine(partialRecordWarning(), partialRecordDetail(ar, 1)),
         "arecon: Warning: IMAIL.AR ends in a partial record: /srv/fido/imail/IMAIL.AR: its last 1 byte is ignored",
         {"record", "1"}},
        {"short IMAIL.CF",
         reportLine(shortTosserConfigWarning(11632), shortTosserConfigDetail("/srv/fido/imail/IMAIL.CF", 1000, 12632)),
         "arecon: Warning: IMAIL.CF lacks 11632 bytes: /srv/fido/imail/IMAIL.CF: it holds 1000 of 12632; the rest are "
         "read as zeros",
         {"bytes", "11632", "12632"}},
        {"no area in IMAIL.AR",
         reportLine(noAreaConvertedWarning(), noAreaConvertedDetail(0)),
         "arecon: Warning: no area converted: IMAIL.AR holds none; the output has only its header",
         {"no area"}},
        {"its one area left out",
         reportLine(noAreaConvertedWarning(), noAreaConvertedDetail(1)),
         "arecon: Warning: no area converted: the one area of IMAIL.AR was left out; the output has only its header",
         {"no area"}},
        {"all areas left out",
         reportLine(noAreaConvertedWarning(), noAreaConvertedDetail(12)),
         "arecon: Warning: no area converted: all 12 areas of IMAIL.AR were left out; the output has only its header",
         {"no area"}},
        // A single fault is named whole by its warning, with a value the
        // tag does not already say; several are counted, with the first.
        {"one output fault",
         reportLine(outputFaultWarning(1, OutputFault::cutDescription),
                    outputFaultWarningDetail(OutputFault::cutDescription, 1, "FIDO.CHAT", "a; b")),
         "arecon: Warning: 1 description with ';' or '%': cut there, in FIDO.CHAT (a; b)",
         {"FIDO.CHAT", "cut there"}},
        {"one output fault named by its tag",
         reportLine(outputFaultWarning(1, OutputFault::dottedName),
                    outputFaultWarningDetail(OutputFault::dottedName, 1, "fido.chat", "")),
         "arecon: Warning: 1 area name with '.': refused by the BBS, in fido.chat",
         {"fido.chat", "refused"}},
        {"one seen-by address of another zone",
         reportLine(otherZoneWarning(1), otherZoneDetail(1, 2, "FSX_GEN", "21:4/100.0")),
         "arecon: Warning: 1 seen-by address of another zone: @SEENBY gives net/node only, which the BBS completes "
         "with zone 2 (@FULLSEENBY gives all of it), in FSX_GEN (21:4/100.0)",
         {"FSX_GEN", "zone 2", "in FSX_GEN"}},
        {"several paths in DOS form",
         reportLine(dosPathsWarning(3), dosPathsDetail(3, "FSX_GEN", "C:\\MAX")),
         "arecon: Warning: 3 paths in DOS form: a drive letter or a backslash, which the BBS's Unix build takes as "
         "part of the name (a pathmap line maps the tosser's directories to the BBS's), first in FSX_GEN (C:\\\\MAX)",
         {"FSX_GEN", "DOS"}},
        {"several output faults",
         reportLine(outputFaultWarning(2, OutputFault::dottedName),
                    outputFaultWarningDetail(OutputFault::dottedName, 2, "fido.chat", "x")),
         "arecon: Warning: 2 area names with '.': refused by the BBS, first in fido.chat",
         {"fido.chat", "refused"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.line, c.expected);
        // The comparison above would already find a wrong line. This loop tests the expected text
        // itself, so that a row changed to match new wording still cannot say a thing twice.
        for (const std::string& part : c.once) {
            const std::size_t first = c.line.find(part);
            EXPECT_NE(first, std::string::npos) << part;
            // The search goes on one character after the first find. If the part was not found at
            // all, first + 1 wraps round to 0 and the part is again not found, so only the check
            // before this one fails.
            EXPECT_EQ(c.line.find(part, first + 1), std::string::npos) << part << " twice";
        }
    }
}

// The system's warning keeps its words exactly as far as the panel's field
// holds them: with a line number of ten digits the "Warning: " goes, the
// rest stays.
TEST(MessageLines, TheUnknownCommandWarningIsTheSystemsText) {
    const std::string what = unknownCommand("x").what;
    EXPECT_EQ(controlFileWarning(what, 1), "Warning: unknown command in ARECON.CTL (line 1)");
    EXPECT_EQ(controlFileWarning(what, 65535), "Warning: unknown command in ARECON.CTL (line 65535)");
    // With nine digits the text has 55 characters, which still fits.
    EXPECT_EQ(controlFileWarning(what, 999999999), "Warning: unknown command in ARECON.CTL (line 999999999)");
    // The tenth digit would make it 56, so the nine characters of "Warning: " go and 47 remain.
    // The line number itself is never cut.
    EXPECT_EQ(controlFileWarning(what, 4294967295u), "unknown command in ARECON.CTL (line 4294967295)");
    // The command's word stands in the detail alone, so what is the same for an empty word.
    EXPECT_EQ(unknownCommand("").what, what);
}

}  // namespace
}  // namespace arecon
