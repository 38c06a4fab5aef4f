// The BBS's own area compiler judges the output. Its check script is named
// by ARECON_AREA_COMPILER; without it these tests are skipped, as a machine
// without the compiler cannot judge.
#include "convert/messages_run.h"
#include "convert/selection.h"
#include "convert/writer.h"
#include "ctl/control_file.h"
#include "support/program_layout.h"
#include "support/program_run.h"
#include "support/recording_progress.h"
#include "support/temp_dir.h"
#include "tosser/area_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace arecon {
namespace {

using testing::CommandResult;
using testing::readWholeFile;
using testing::RecordingProgress;
using testing::runShellCommand;
using testing::TempDir;
using testing::writeWholeFile;

namespace fs = std::filesystem;

// The root of the source tree, fixed when the tests are compiled; the example control file and
// bench/run are read from below it.
const std::string sourceDir = ARECON_SOURCE_DIR;

// One area or division as the compiler's --dump shows it.
struct Compiled {
    // "area", "division" or "division-end", the three words the pattern in compile() lets through.
    std::string kind;
    // An area inside a division carries the division's name and a dot in front, as in "fido.F000";
    // a division-end has an empty name.
    std::string name;
    // 0 outside a division, 1 for an area inside one.
    int level = 0;
    std::string tag;
    std::string path;
    std::string style;
    std::string description;
    std::string acs;
    // "0:0/0.0" where there is no address, as on divisions.
    std::string origin;

    // Lets whole dumps be compared with one EXPECT_EQ. A new field joins the comparison by itself,
    // but has to be added by hand to the printing below and to the initializer in compile(), which
    // follows the order of the members.
    bool operator==(const Compiled&) const = default;
};

// GoogleTest prints a failed comparison through this operator, so a field left out here could make
// two entries differ while their printed texts look the same.
std::ostream& operator<<(std::ostream& os, const Compiled& c) {
    return os << c.kind << " '" << c.name << "' level=" << c.level << " tag='" << c.tag << "' path='" << c.path
              << "' style=" << c.style << " desc='" << c.description << "' acs='" << c.acs << "' origin=" << c.origin;
}

// The dump quotes its texts as Python does: a backslash is doubled.
std::string unquoted(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The character after a backslash is taken as it stands, so the two backslashes in a
        // dumped C:\\MAX become one. The check of the length keeps a backslash at the very end of
        // the text instead of reading past it.
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        result += text[i];
    }
    return result;
}

// What one run of the compiler gave. `output` holds all it printed, complaints included, and
// `dump` the entries recognised in it, in the order printed. clean() wants both the exit code 0
// and the summary's count of no complaints.
struct Compilation {
    int exitCode = -1;
    std::string output;
    std::vector<Compiled> dump;

    // The compiler's complaints, or its summary when there is none.
    bool clean() const { return exitCode == 0 && output.find(", 0 complaints") != std::string::npos; }
};

// Each test gets a directory of its own and the path of the check script. The usual way through is
// write(), which turns control text and records into an area file, then compile(), which returns
// what the compiler made of that file.
struct AreaCompilerTest : ::testing::Test {
    TempDir dir;
    std::string compiler;

    void SetUp() override {
        const char* named = std::getenv("ARECON_AREA_COMPILER");
        // A variable set to nothing counts as not set. GTEST_SKIP returns from SetUp and keeps the
        // test's body from running, so the bodies may rely on `compiler` being filled.
        if (!named || !*named)
            GTEST_SKIP() << "ARECON_AREA_COMPILER does not name the BBS's area compiler check script; "
                            ".ci/run sets it when ../shared/area-compiler/check exists";
        compiler = named;
        // A script that is named but absent fails the test rather than skipping it: otherwise a
        // wrong path would look like a machine without the compiler.
        ASSERT_TRUE(fs::exists(compiler)) << "ARECON_AREA_COMPILER names " << compiler << ", which does not exist";
    }

    // Runs the script on one file and parses its dump. Standard error is joined to the output
    // because complaintsOf() and clean() look for the compiler's messages there. The paths stand
    // in single quotes for the shell, so neither may contain one.
    Compilation compile(const std::string& file, bool dos) const {
        const CommandResult run =
            runShellCommand("'" + compiler + "' --dump " + (dos ? "--dos " : "") + "'" + file + "' 2>&1");
        Compilation result{run.exitCode, run.output, {}};
        // Built once, as compiling a regex is slow. A quoted text may hold no single quote itself:
        // a line with one would not match and its entry would be missing from the dump, so the
        // tests' tags, descriptions and paths must do without it. The seen-by address is matched
        // but not captured.
        static const std::regex line(
            "^(area|division|division-end) '([^']*)' level=([0-9]+) tag='([^']*)' path='([^']*)' style=(\\S*) "
            "desc='([^']*)' acs='([^']*)' origin=(\\S+) seenby=\\S+$");
        std::istringstream lines(run.output);
        for (std::string text; std::getline(lines, text);) {
            std::smatch m;
            if (!std::regex_match(text, m, line))
                continue;
            // The captures 1 to 9 stand in the order of the members of Compiled. Those that are
            // quoted in the dump go through unquoted(); kind, level, style and origin are not
            // quoted there.
            result.dump.push_back({m[1], unquoted(m[2]), std::stoi(m[3]), unquoted(m[4]), unquoted(m[5]), m[6],
                                   unquoted(m[7]), unquoted(m[8]), m[9]});
        }
        return result;
    }

    // Writes `areas` as the control text says, to `name` in the test's
    // directory; returns its path.
    std::string write(const std::string& controlText, const std::vector<AreaRecord>& areas,
                      const std::string& name) const {
        // For callers that do not look at the warnings: they are collected here and dropped.
        RecordingProgress progress;
        return write(controlText, areas, name, progress);
    }
    std::string write(const std::string& controlText, const std::vector<AreaRecord>& areas, const std::string& name,
                      RecordingProgress& progress) const {
        const std::string path = dir / name;
        // The output path goes after the control text, so the lines of that text keep the numbers
        // the warnings are checked against. The text has to end with a line break, or the
        // statement would be joined to its last line.
        const ControlSettings settings = readControlText(controlText + "msgareactl " + path + "\n", progress);
        SelectedAreas selected;
        // Records count AKAs from 1, this array from 0: originAka 1 gives 2:240/1.0 and originAka
        // 2 gives 21:4/100.0. A test that wants an empty address uses a number not set here, such
        // as 7.
        selected.tosserConfig.akas[0] = {2, 240, 1, 0};
        selected.tosserConfig.akas[1] = {21, 4, 100, 0};
        // The blocks as the selection chooses them.
        AreaRules rules(settings);
        for (std::size_t i = 0; i < areas.size(); ++i) {
            std::uint32_t block = Area::noBlock;
            // Called for the block it puts into `block`, which picks the area's template. Its
            // result is dropped on purpose: each record handed in is written, so that tests can
            // match output and records by index.
            static_cast<void>(rules.keep(areas[i], nullptr, block));
            selected.add(areas[i], static_cast<std::int32_t>(i), block);
        }
        selected.recordCount = static_cast<std::int64_t>(areas.size());
        // Adds the writer's warnings to the progress that the control file's reading was given, so
        // a test finds both kinds in one list.
        progress.tell(writeAreaFile(settings, selected, progress).warnings.messages);
        return path;
    }
};

// One statement to a line, with macros for the values that vary by area. Pub is written out, so it
// appears in the style of each area: a record with the bits 0xA0 compiles to "Pub|Net".
const char* const areaTemplate =
    "MsgArea @MAXTAG\n"
    "        ACS     @ACSKEY\n"
    "        Desc    @AREADESC\n"
    "        Style   @STORAGETYPE @AREATYPE Pub\n"
    "        Tag     @AREATAG\n"
    "        Path    @AREAPATH\n"
    "        Origin  @MATRIX @SEENBY\n"
    "End MsgArea\n";

// Runs the built program itself on the example data, twice with nothing changed but the line ends
// and the output's name. Each file must compile clean in its own mode, and the two must describe
// the same areas.
TEST_F(AreaCompilerTest, ExampleCompilesInBothLineEndModes) {
    testing::placeProgram(dir / "build");
    testing::copyExampleTosser(dir / "imail");
    const std::string control = readWholeFile(sourceDir + "/examples/ARECON.CTL");
    const auto convert = [&](const std::string& lineEnds, const std::string& output) {
        // The line break in front keeps the added statements apart from the example's last line,
        // should that one have no line end.
        writeWholeFile(dir / "build/ARECON.CTL", control + "\nlineends " + lineEnds + "\nmsgareactl " + output + "\n");
        // The program runs in the test directory, so the relative output name and IMAIL=imail both
        // resolve there. Its input is empty and its own output is dropped; the exit code is what
        // gets checked.
        const CommandResult run =
            runShellCommand("cd '" + dir.path() + "' && IMAIL=imail build/arecon </dev/null >/dev/null 2>&1");
        EXPECT_EQ(run.exitCode, 0) << lineEnds;
        return dir / output;
    };
    const std::string crlf = convert("crlf", "crlf.ctl");
    const std::string lf = convert("lf", "lf.ctl");

    const Compilation dos = compile(crlf, true);
    EXPECT_TRUE(dos.clean()) << dos.output;
    const Compilation unix = compile(lf, false);
    EXPECT_TRUE(unix.clean()) << unix.output;
    const std::string written = readWholeFile(lf);
    std::size_t areasWritten = 0;
    // The line break and the blank around the keyword count openings at the start of a line and
    // leave "End MsgArea" out. Stepping `at` on by one moves the search past the hit just found;
    // without it the loop would not end.
    for (std::size_t at = 0; (at = written.find("\nMsgArea ", at)) != std::string::npos; ++at)
        ++areasWritten;
    // Without this, an output with no areas would agree with a dump that has none, and the count
    // below would pass for nothing.
    ASSERT_GT(areasWritten, 0u);
    EXPECT_EQ(std::count_if(dos.dump.begin(), dos.dump.end(), [](const Compiled& c) { return c.kind == "area"; }),
              static_cast<std::ptrdiff_t>(areasWritten))
        << dos.output;
    // Compares divisions and areas alike, in order and field by field, where the count above
    // looked at areas alone.
    EXPECT_EQ(unix.dump, dos.dump);
    // The DOS build's reading also takes the LF file as it is.
    EXPECT_EQ(compile(lf, true).dump, dos.dump);

    // The Unix build reading CR LF: "successful", but not the same areas.
    const Compilation wrong = compile(crlf, false);
    // The dumps are compared rather than clean(), because the compiler may report success for this
    // mismatch.
    EXPECT_NE(wrong.dump, dos.dump) << wrong.output;
}

// A few thousand areas over every storage type, area type and group, with
// and without divisions, compiled and read back area by area.
TEST_F(AreaCompilerTest, ManyAreasCompileToWhatTheTemplatesSay) {
    // Sets up five groups: three with a division and a conversion, where "." for group 3 stands
    // for no prefix, one with a key alone, and group 5 with nothing. The table below repeats these
    // settings as expected results, so a change to one needs the same change in the other.
    const std::string control =
        "groupconversion 1 F 2 X 3 .\n"
        "counterlength 3\n"
        "acskey 1 Normal 2 Normal/X 3 Sysop 4 Demoted\n"
        "groupprefix 1 MsgDivisionBegin fido Normal . FidoNet EchoMail\n"
        "groupsuffix 1 MsgDivisionEnd\n"
        "groupprefix 2 MsgDivisionBegin fsx Normal/X . fsxNet EchoMail\n"
        "groupsuffix 2 MsgDivisionEnd\n"
        "groupprefix 3 MsgDivisionBegin local Sysop . Local areas\n"
        "groupsuffix 3 MsgDivisionEnd\n"
        "[matcharea default]\n" +
        std::string(areaTemplate) + "[endmatch]\n";
    // What the control text above has to make of one group, written out by hand rather than read
    // back from the settings, so that an error in reading them shows.
    struct Group {
        std::uint8_t number;
        std::string division;  // empty: none
        std::string prefix;
        std::string acs;
        std::string divisionText;
    };
    // Groups 4 and 5 have no conversion: they share one counter.
    const Group groups[] = {{1, "fido", "F", "Normal", "FidoNet EchoMail"},
                            {2, "fsx", "X", "Normal/X", "fsxNet EchoMail"},
                            {3, "local", "", "Sysop", "Local areas"},
                            {4, "", "", "Demoted", ""},
                            {5, "", "", "", ""}};
    const std::uint8_t storages[] = {0x01, 0x02};  // *.MSG, Squish
    // The type bits and the style they must compile to, together with the template's own Pub. Two
    // of the four values, 0x00 and 0x80, both mean Echo.
    struct Kind {
        std::uint8_t bits;
        const char* style;
    };
    const Kind kinds[] = {{0x90, "Pub"}, {0xA0, "Pub|Net"}, {0x00, "Pub|Echo"}, {0x80, "Pub|Echo"}};

    // Groups 4 and 5 together count from 0 to 1399, so their names pass 999 and show that
    // counterlength 3 is a least width: after "999" comes "1000".
    constexpr int perGroup = 700;
    std::vector<AreaRecord> areas;
    std::vector<std::string> texts;  // the records only view their texts
    // The records point into these strings, and a growing vector would move them, leaving views of
    // short strings dangling. Room for three texts per area, 3 * 700 * 5 = 10500, keeps them in
    // place; a fourth text per area would need a larger factor.
    texts.reserve(3 * perGroup * std::size(groups));
    std::vector<Compiled> expected;
    int shared = 0;
    for (const Group& group : groups) {
        // The division's own entry comes before its areas. Its "." path and key are from the
        // prefix line; tag and address are empty.
        if (!group.division.empty())
            expected.push_back(
                {"division", group.division, 0, "", ".", "Pub", group.divisionText, group.acs, "0:0/0.0"});
        for (int i = 0; i < perGroup; ++i) {
            // Eight areas in a row go through each pair of storage and kind. For i = 5 the storage
            // is 0x02 and the kind is number 2, bits 0x00: a Squish area with the style
            // "Pub|Echo".
            const std::uint8_t typeByte = static_cast<std::uint8_t>(storages[i % 2] | kinds[(i / 2) % 4].bits);
            const std::string number = std::to_string(group.number) + "_" + std::to_string(i);
            const std::string& tag = texts.emplace_back("AREA." + number);
            const std::string& description = texts.emplace_back("Area " + number + " of the test");
            // The *.MSG areas get a DOS path, whose backslashes the dump doubles, and the Squish
            // areas one with slashes, so both forms go through the writer, the compiler and
            // unquoted().
            const std::string& path =
                texts.emplace_back((typeByte & 0x0F) == 0x01 ? "C:\\MAX\\MSG\\M" + number : "/srv/max/sq" + number);
            AreaRecord record;
            record.tag = tag;
            record.description = description;
            record.path = path;
            record.group = group.number;
            record.originAka = static_cast<std::uint8_t>(1 + i % 2);
            record.seenByAka = 1;
            record.typeByte = typeByte;
            record.areaFlags = 0x01;
            areas.push_back(record);

            // Group 3 has no prefix either, but its division gives it a counter of its own. Groups
            // 4 and 5 go on with `shared`, so the first area of group 5 is number 700.
            const int counted = group.prefix.empty() && group.division.empty() ? shared++ : i;
            char counter[16];
            std::snprintf(counter, sizeof counter, "%03d", counted);
            // Gives "fido.F000" in group 1, "local.000" in group 3 and "700" for the first area of
            // group 5.
            const std::string name = (group.division.empty() ? "" : group.division + ".") + group.prefix + counter;
            expected.push_back({"area", name, group.division.empty() ? 0 : 1, tag, path, kinds[(i / 2) % 4].style,
                                description, group.acs, i % 2 ? "21:4/100.0" : "2:240/1.0"});
        }
        // The end of a division is dumped as an entry too, and without it here the entries after
        // it would be compared one place off.
        if (!group.division.empty())
            expected.push_back({"division-end", "", 0, "", "", "Pub", "", "", "0:0/0.0"});
    }

    const std::string crlf = write(control, areas, "crlf.ctl");
    const std::string lf = write("lineends lf\n" + control, areas, "lf.ctl");
    const Compilation dos = compile(crlf, true);
    EXPECT_TRUE(dos.clean()) << dos.output.substr(0, 2000);
    const Compilation unix = compile(lf, false);
    EXPECT_TRUE(unix.clean()) << unix.output.substr(0, 2000);
    // The loop below indexes both lists, so their lengths must agree first. It stops at the first
    // entry that differs: one area too few would otherwise report thousands of failures.
    ASSERT_EQ(unix.dump.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(unix.dump[i], expected[i]) << "entry " << i;
    EXPECT_EQ(dos.dump, unix.dump);
}

// The first area of a counter without prefix or counterlength once had no
// name at all, and the 65,537th area of a group took the first one's name.
TEST_F(AreaCompilerTest, CounterNamesAreNeverEmptyAndNeverRepeat) {
    // Neither a prefix nor a counterlength is set for these two, so their names are the bare
    // counter, which starts at 0.
    std::vector<AreaRecord> areas(2);
    const std::string tags[] = {"FIRST", "SECOND"};
    for (std::size_t i = 0; i < areas.size(); ++i) {
        areas[i].tag = tags[i];
        areas[i].path = tags[i];
        areas[i].typeByte = 0x02;
        areas[i].areaFlags = 0x01;
    }
    const Compilation unprefixed =
        compile(write("lineends lf\n[matcharea default]\n" + std::string(areaTemplate) + "[endmatch]\n", areas,
                      "unprefixed.ctl"),
                false);
    EXPECT_TRUE(unprefixed.clean()) << unprefixed.output;
    ASSERT_EQ(unprefixed.dump.size(), 2u) << unprefixed.output;
    EXPECT_EQ(unprefixed.dump[0].name, "0");
    EXPECT_EQ(unprefixed.dump[1].name, "1");

    ControlSettings settings;
    settings.groupConversion.set(1, "F");
    TagCounters counters;
    // Puts the counter where 65,535 areas would have left it. Numbers start at 0, so the next area
    // is the 65,536th and is called F65535, and the one after it must become F65536 instead of
    // going back to F0.
    counters.perGroup[1] = 65535;
    std::string text;
    std::string name;
    // Each call of maxTagValue takes the next number of group 1, so the loop's two rounds give two
    // names in a row. The area file is put together by hand, as the writer would need all the
    // areas before these.
    for (const char* tag : {"LAST16", "PAST16"})
        text += "MsgArea " + std::string(maxTagValue(settings, counters, 1, name)) + "\n  Tag " + tag + "\n  Path " +
                tag + "\nEnd MsgArea\n";
    writeWholeFile(dir / "past.ctl", text);
    const Compilation past = compile(dir / "past.ctl", false);
    EXPECT_TRUE(past.clean()) << past.output;
    ASSERT_EQ(past.dump.size(), 2u) << past.output;
    EXPECT_EQ(past.dump[0].name, "F65535");
    EXPECT_EQ(past.dump[1].name, "F65536");
}

// Each warning of the writer stands for something the compiler complains of
// or loses; the same output without the fault compiles clean and whole.
TEST_F(AreaCompilerTest, EachWarningIsARealComplaintOrLoss) {
    // One fault, made either by the template, the description or the address, with the warning it
    // must bring and a check that the compiler really complains or loses something.
    struct Case {
        const char* name;
        std::string templateText;  // for the area FAULT
        std::string description;   // of FAULT
        std::uint8_t originAka;
        std::string warning;  // the start of the writer's message
        std::function<void(const Compilation&)> shows;
    };
    // A template without fault. The area GOOD uses it in each case, and so does FAULT when the
    // fault lies in its data.
    const std::string plain =
        "MsgArea @MAXTAG\n  Tag @AREATAG\n  Path @AREAPATH\n  Desc @AREADESC\n"
        "  Origin @MATRIX @SEENBY\nEnd MsgArea\n";
    const Case cases[] = {
        {"LongLine", plain, std::string(120, 'd'), 1, "Warning: 1 line over 119",
         [](const Compilation& c) {
             // The line "  Desc " and 120 letters is 127 characters long. The compiler takes 119
             // at a time, so the last 8 are read as a line of their own, which begins with no
             // known statement.
             EXPECT_EQ(c.exitCode, 1);
             EXPECT_NE(c.output.find("Unknown statement"), std::string::npos) << c.output;
         }},
        {"DottedName", "MsgArea FIDO.@AREATAG\n  Path @AREAPATH\nEnd MsgArea\n", "d", 1,
         "Warning: 1 area name with '.'",
         [](const Compilation& c) {
             EXPECT_EQ(c.exitCode, 1);
             EXPECT_NE(c.output.find("Invalid character ('.')"), std::string::npos) << c.output;
         }},
        {"EmptyName", "MsgArea\n  Tag @AREATAG\n  Path @AREAPATH\nEnd MsgArea\n", "d", 1, "Warning: 1 empty area name",
         [](const Compilation& c) {
             // No complaint is asked for here: the area is compiled, but without a name it could
             // be reached by.
             ASSERT_EQ(c.dump.size(), 2u) << c.output;
             EXPECT_EQ(c.dump[1].name, "");
         }},
        {"RepeatedName", "MsgArea 0\n  Tag @AREATAG\n  Path @AREAPATH\nEnd MsgArea\n", "d", 1,
         "Warning: 1 area name used before",
         [](const Compilation& c) {
             // GOOD comes first and gets 0 from the counter; the template of FAULT writes 0 as its
             // literal name, so the two collide.
             ASSERT_EQ(c.dump.size(), 2u) << c.output;
             EXPECT_EQ(c.dump[0].name, c.dump[1].name);
         }},
        {"CutDescription", plain, "Tips; tricks 100%", 1, "Warning: 1 description with ';' or '%'",
         [](const Compilation& c) {
             // The compiler ends the text at the ';', so "Tips; tricks 100%" is cut to "Tips".
             ASSERT_EQ(c.dump.size(), 2u) << c.output;
             EXPECT_EQ(c.dump[1].description, "Tips");
         }},
        {"EmptyAddress", plain, "d", 7, "Warning: 1 empty origin or seen-by",
         [](const Compilation& c) {
             // write() sets no address for AKA 7, so the origin is written empty and compiles to
             // zeros.
             ASSERT_EQ(c.dump.size(), 2u) << c.output;
             EXPECT_EQ(c.dump[1].origin, "0:0/0.0");
         }},
    };
    // Both records serve all the cases. GOOD stays as it is, while the description and origin of
    // FAULT are set at the start of each round and put back in its second half.
    std::vector<AreaRecord> areas(2);
    const std::string tags[] = {"GOOD", "FAULT"};
    for (std::size_t i = 0; i < areas.size(); ++i) {
        areas[i].tag = tags[i];
        areas[i].path = tags[i];
        areas[i].typeByte = 0x02;
        areas[i].areaFlags = 0x01;
        areas[i].originAka = 1;
        areas[i].seenByAka = 1;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        areas[1].description = c.description;
        areas[1].originAka = c.originAka;
        // The block for FAULT stands beside the default one, so the case's template touches that
        // area alone and GOOD shows that the rest of the file is intact.
        const std::string control = "lineends lf\n[matcharea FAULT]\n" + c.templateText +
                                    "[endmatch]\n[matcharea default]\n" + plain + "[endmatch]\n";
        RecordingProgress progress;
        const std::string path = write(control, areas, std::string(c.name) + ".ctl", progress);
        // Exactly one warning: a fault that also set off another would blur which of them the
        // compiler's answer belongs to.
        ASSERT_EQ(progress.messages.size(), 1u);
        // rfind with position 0 finds a match at the very start or none, so this asks whether the
        // message begins with the expected words.
        EXPECT_EQ(progress.messages[0].rfind(c.warning, 0), 0u) << progress.messages[0];
        EXPECT_NE(progress.details[0].find("first in FAULT"), std::string::npos) << progress.details[0];
        c.shows(compile(path, false));

        // Without the fault: no warning, no complaint, nothing lost.
        areas[1].description = "d";
        // With the description and the origin back to plain values and the block for FAULT left
        // out, whichever of the three made the fault is gone.
        areas[1].originAka = 1;
        RecordingProgress clean;
        const Compilation mended = compile(write("lineends lf\n[matcharea default]\n" + plain + "[endmatch]\n", areas,
                                                 std::string(c.name) + ".clean.ctl", clean),
                                           false);
        EXPECT_TRUE(clean.messages.empty());
        EXPECT_TRUE(mended.clean()) << mended.output;
        ASSERT_EQ(mended.dump.size(), 2u);
        EXPECT_NE(mended.dump[0].name, mended.dump[1].name);
        EXPECT_EQ(mended.dump[1].description, "d");
    }
}

// The line of a template warning, from its panel text "... (line N)"; 0
// for the output's warnings, which name no line.
unsigned warnedLine(const std::string& message) {
    const std::size_t at = message.rfind("(line ");
    return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(message.substr(at + 6)));
}

// The compiler's line of a complaint ("... in line N of ..." or "... on
// line N!"); 0 when it names none.
unsigned complaintLine(const std::string& complaint) {
    // Both wordings lead to the same capture. The first match counts if a complaint should hold
    // more than one.
    static const std::regex line("(?:in|on) line ([0-9]+)");
    std::smatch m;
    return std::regex_search(complaint, m, line) ? static_cast<unsigned>(std::stoul(m[1])) : 0;
}

// Picks the complaints out of all that was printed, by the words they contain, and keeps their
// order, which the random test needs to place complaints that name no line.
std::vector<std::string> complaintsOf(const Compilation& c) {
    std::vector<std::string> complaints;
    std::istringstream lines(c.output);
    for (std::string text; std::getline(lines, text);)
        if (text.find("Error") != std::string::npos || text.find("Warning") != std::string::npos ||
            text.find("Unknown statement") != std::string::npos)
            complaints.push_back(text);
    return complaints;
}

// Each mistake of a template, told at its line of the control file, is
// one the compiler complains of at that line of the output, or loses;
// mended, the same template compiles clean and whole with no warning.
TEST_F(AreaCompilerTest, EachTemplateMistakeIsWarnedAtItsLineAndIsWhatTheCompilerRefuses) {
    using Warned = std::pair<unsigned, std::string>;     // control-file line, detail
    using Complaint = std::pair<std::string, unsigned>;  // part of the text, output line (0: named by its text)
    struct Case {
        const char* name;
        std::string groupPrefix;   // for group 1, with the suffix MsgDivisionEnd; empty: neither
        std::string templateText;  // the default block; its first line is line 4 of the control file
        std::vector<Warned> warned;
        std::vector<Complaint> complaints;
        std::function<void(const Compiled&)> lost;  // what the area lost, when nothing is complained of
        std::string mended;                         // the template mended, or the prefix when the case has one
    };
    // The output: four lines of header, then the template from line 4 of
    // the control file on, or the prefix and an empty line before it.
    const auto inOutput = [](unsigned controlLine) { return 5 + (controlLine - 4); };
    const std::string head = "MsgArea @MAXTAG\n  Path @AREAPATH\n";  // lines 4 and 5
    const std::string end = "End MsgArea\n";
    const std::string every = " in every area";
    const std::string eachTime = " each time the group's text is written";
    const Case cases[] = {
        {"StlyeStatement",
         "",
         head + "  Stlye Pub\n" + end,
         {{6, "'Stlye' inside a message area: dropped" + every}},
         {{"`Stlye'", inOutput(6)}},
         nullptr,
         head + "  Style Pub\n" + end},
        {"TgaStatement",
         "",
         head + "  Desc d\n  Tga @AREATAG\n" + end,
         {{7, "'Tga' inside a message area: dropped" + every}},
         {{"`Tga'", inOutput(7)}},
         [](const Compiled& c) { EXPECT_EQ(c.tag, ""); },
         head + "  Desc d\n  Tag @AREATAG\n" + end},
        {"DsecStatement",
         "",
         head + "  Dsec @AREADESC\n" + end,
         {{6, "'Dsec' inside a message area: dropped" + every}},
         {{"`Dsec'", inOutput(6)}},
         [](const Compiled& c) { EXPECT_EQ(c.description, ""); },
         head + "  Desc @AREADESC\n" + end},
        {"RnumStatement",
         "",
         head + "  Rnum Max 9\n" + end,
         {{6, "'Rnum' inside a message area: dropped" + every}},
         {{"`Rnum'", inOutput(6)}},
         nullptr,
         head + "  Renum Max 9\n" + end},
        {"StyleWord",
         "",
         head + "  Style @STORAGETYPE Pubb\n" + end,
         {{6, "'Pubb': dropped" + every + ", the rest of the line kept"}},
         {{"`Pubb'", inOutput(6)}},
         nullptr,
         head + "  Style @STORAGETYPE Pub\n" + end},
        {"RenumForm",
         "",
         head + "  Renum Maxx 5\n" + end,
         {{6, "'Maxx', neither Max nor Days: the line is dropped" + every}},
         {{"`5'", inOutput(6)}},
         nullptr,
         head + "  Renum Max 5\n" + end},
        {"MacroAtTheStart",
         "",
         head + "  @AREATYPE Pub\n" + end,
         {{6, "'Echo' inside a message area: dropped" + every}},
         {{"`Echo'", inOutput(6)}},
         nullptr,
         head + "  Style @AREATYPE Pub\n" + end},
        // Only the first @AREADESC is filled: the description the BBS keeps,
        // the later one, is the literal text.
        {"RepeatedMacro",
         "",
         head + "  Desc @AREADESC\n  Description @AREADESC (@AREATAG)\n" + end,
         {{7, "@AREADESC is filled at its first use only: this one is written as it stands," + every}},
         {},
         [](const Compiled& c) { EXPECT_EQ(c.description, "@AREADESC (FAULT)"); },
         head + "  Desc @AREADESC (@AREATAG)\n" + end},
        // The misspelt begin is dropped, so the suffix ends no division.
        {"DivisionTypo",
         "MsgDivisonBegin fido Normal . FidoNet",
         head + end,
         {{1, "'MsgDivisonBegin' outside a message area: dropped" + eachTime},
          {8, "the group's prefix opens none for this MsgDivisionEnd: the line is refused" + eachTime}},
         {{"`MsgDivisonBegin'", 5}, {"MsgDivisionEnd on line", 0}},
         nullptr,
         "MsgDivisionBegin fido Normal . FidoNet"},
        {"DottedDivision",
         "MsgDivisionBegin fi.do Normal . FidoNet",
         head + end,
         {{1, "'fi.do': the line is refused" + eachTime}},
         // The compiler names the line after a refused division name.
         {{"Invalid character ('.')", 6}},
         nullptr,
         "MsgDivisionBegin fido Normal . FidoNet"},
    };
    // The one record that all the cases convert. It is in group 1, which the prefix and suffix are
    // set for. Its type byte has no bits for the kind, so @AREATYPE writes Echo, the word that
    // MacroAtTheStart expects to see refused.
    AreaRecord area;
    area.tag = "FAULT";
    area.description = "d";
    area.path = "FAULT";
    area.group = 1;
    area.typeByte = 0x02;
    area.areaFlags = 0x01;
    area.originAka = 1;
    area.seenByAka = 1;
    const auto control = [&](const std::string& prefix, const std::string& templateText) {
        // Line 1: the prefix or a comment; 2: lineends; 3: the block opens;
        // the suffix after it.
        return (prefix.empty() ? "; no prefix" : "groupprefix 1 " + prefix) + "\nlineends lf\n[matcharea default]\n" +
               templateText + "[endmatch]\n" + (prefix.empty() ? "" : "groupsuffix 1 MsgDivisionEnd\n");
    };
    // The outputs of all cases in one file, and of all mended ones in
    // another, so that the compiler starts twice; each case's complaints
    // are known by their lines.
    std::string faulty;
    std::string mendedText;
    // For each case, how many lines of the joined file come before its output. Subtracting it from
    // the compiler's line gives the line within the case.
    std::vector<unsigned> firstLines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProgress progress;
        const std::string path =
            write(control(c.groupPrefix, c.templateText), {area}, std::string(c.name) + ".ctl", progress);
        std::vector<Warned> warned;
        // Messages and details run in parallel: entry i of both is the same warning. The message
        // gives the line, the detail must name the same one in front, and what is left after that
        // prefix is compared with the case.
        for (std::size_t i = 0; i < progress.messages.size(); ++i) {
            const std::string prefix = "ARECON.CTL:" + std::to_string(warnedLine(progress.messages[i])) + ": ";
            EXPECT_EQ(progress.details[i].rfind(prefix, 0), 0u) << progress.details[i];
            warned.emplace_back(warnedLine(progress.messages[i]), progress.details[i].substr(prefix.size()));
        }
        EXPECT_EQ(warned, c.warned);
        firstLines.push_back(static_cast<unsigned>(std::count(faulty.begin(), faulty.end(), '\n')));
        faulty += readWholeFile(path);

        RecordingProgress mendedProgress;
        // The fault is either in the prefix or in the template, so `mended` replaces the one and
        // the other stays as it was.
        const std::string mendedPath =
            c.groupPrefix.empty()
                ? write(control("", c.mended), {area}, std::string(c.name) + ".mended.ctl", mendedProgress)
                : write(control(c.mended, c.templateText), {area}, std::string(c.name) + ".mended.ctl", mendedProgress);
        EXPECT_TRUE(mendedProgress.messages.empty()) << ::testing::PrintToString(mendedProgress.details);
        mendedText += readWholeFile(mendedPath);
    }
    // An end mark above any line number: it stops the search below at the last case, so that
    // firstLines[k + 1] exists for each k it reaches.
    firstLines.push_back(~0u);

    writeWholeFile(dir / "faulty.ctl", faulty);
    const Compilation compiled = compile(dir / "faulty.ctl", false);
    std::vector<std::vector<Complaint>> complained(std::size(cases));
    for (const std::string& complaint : complaintsOf(compiled)) {
        const unsigned line = complaintLine(complaint);
        std::size_t k = 0;
        // A line equal to the next case's entry is still the last line of this one, since the
        // entries count the lines before a case; hence the strict comparison.
        while (firstLines[k + 1] < line)
            ++k;
        complained[k].emplace_back(complaint, line - firstLines[k]);
    }
    std::vector<Compiled> areas;
    // Divisions are left out, so that what remains is one area per case and areas[k] belongs to
    // cases[k]. The ASSERT after the loop makes sure of it before anything is indexed.
    for (const Compiled& entry : compiled.dump)
        if (entry.kind == "area")
            areas.push_back(entry);
    ASSERT_EQ(areas.size(), std::size(cases)) << compiled.output;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        // Unexpected complaints fail here as much as missing ones, and equal sizes make the
        // indexing below valid.
        ASSERT_EQ(complained[k].size(), c.complaints.size()) << compiled.output;
        for (std::size_t i = 0; i < c.complaints.size(); ++i) {
            EXPECT_NE(complained[k][i].first.find(c.complaints[i].first), std::string::npos) << complained[k][i].first;
            if (c.complaints[i].second != 0) {
                EXPECT_EQ(complained[k][i].second, c.complaints[i].second) << complained[k][i].first;
            }
        }
        // Set only where the mistake loses a field the dump can show; elsewhere the complaint
        // itself is the proof.
        if (c.lost)
            c.lost(areas[k]);
    }

    writeWholeFile(dir / "mended.ctl", mendedText);
    const Compilation mended = compile(dir / "mended.ctl", false);
    EXPECT_TRUE(mended.clean()) << mended.output;
    // Counts the areas instead of comparing names: each case's output was written with a counter
    // of its own, so names recur in the joined file.
    EXPECT_EQ(std::count_if(mended.dump.begin(), mended.dump.end(), [](const Compiled& d) { return d.kind == "area"; }),
              static_cast<std::ptrdiff_t>(std::size(cases)));
}

TEST_F(AreaCompilerTest, TheExampleAndBenchmarkTemplatesGiveNoWarning) {
    std::string bench = readWholeFile(sourceDir + "/bench/run");
    // Loads bench/run as a Python module, through an explicit loader because its name has no .py,
    // and prints the control file it would generate. The cd makes the relative path in the command
    // hold.
    const CommandResult generated = runShellCommand(
        "cd '" + sourceDir +
        "' && python3 -c \"from importlib.machinery import SourceFileLoader as L; "
        "import sys; sys.stdout.write(L('bench', 'bench/run').load_module().control_file('out.ctl'))\"");
    // On a failure the output would be Python's error text, which must not go on to be read as a
    // control file.
    ASSERT_EQ(generated.exitCode, 0) << generated.output;
    for (const std::string& text : {readWholeFile(sourceDir + "/examples/ARECON.CTL"), generated.output}) {
        RecordingProgress progress;
        const ControlSettings settings = readControlText(text, progress);
        EXPECT_TRUE(progress.messages.empty()) << ::testing::PrintToString(progress.details);
        // Shows that a template was really read: a text without any would give no warning either.
        EXPECT_TRUE(settings.defaultTemplate.has_value());
    }
}

// ---------------------------------------------------------------- random worlds

// One converted world: what its areas were meant to become, and where in
// the control file each line of their templates stands.
struct World {
    // What one block of the control file is meant to do, noted before a mistake is put in. A block
    // that was left out keeps its place in the list with `lines` 0.
    struct Template {
        // The line of "MsgArea", one after the line that opens the block.
        unsigned firstLine = 0;  // in the control file
        // From "MsgArea" to "End MsgArea", both included.
        std::size_t lines = 0;
        bool nameIsTag = false;  // MsgArea @AREATAG, else @MAXTAG
        bool hasTag = false;
        bool hasPath = false;
        int desc = 0;  // the last description statement: 0 none, 1 @AREADESC, 2 @AREADESC (@AREATAG)
        // Control-file lines of the statements meant to set each field.
        std::vector<unsigned> tagLines, pathLines, descLines;
    };
    std::vector<Template> templates;
    // The records only view these strings. A World may be moved, as the vector then hands over its
    // buffer and the strings stay where they are, but a copy's records would still point into the
    // original.
    std::vector<std::string> texts;  // the areas' tags, descriptions and paths
    std::vector<AreaRecord> areas;
    // An index into `templates`: 0 the pattern block, 1 the group's, 2 the default.
    std::vector<std::size_t> chosen;  // per area, its template
    std::vector<std::string> messages;
    std::string output;
};

// Makes one typing mistake: two neighbours swapped, a letter dropped or a letter doubled. "Tag" at
// position 0 becomes "aTg", "ag" or "TTag". A swap that would change nothing falls through to
// dropping, and dropping from a single letter to doubling, so the result differs from the word
// given. The word must not be empty.
std::string mutated(std::mt19937& random, std::string word) {
    const std::size_t at = random() % word.size();
    switch (random() % 3) {
    case 0:
        if (at + 1 < word.size() && word[at] != word[at + 1]) {
            std::swap(word[at], word[at + 1]);
            break;
        }
        [[fallthrough]];
    case 1:
        if (word.size() > 1) {
            word.erase(at, 1);
            break;
        }
        [[fallthrough]];
    default: word.insert(at, 1, word[at]);
    }
    return word;
}

// Areas with hostile tags and descriptions; templates of the usual
// statements, a word misspelt in one in five, some macros repeated, some
// long padding. The @AREADESC values hold no '@', so that no value fills a
// later macro.
World randomWorld(std::mt19937& random, int number, std::string& control) {
    World world;
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    const auto pick = [&](std::initializer_list<const char*> words) {
        return std::string(*(words.begin() + random() % words.size()));
    };
    // @USER makes a Style line of group 0's areas, a comment of group 1's
    // and, where a template begins a line with it, an unknown statement
    // of group 2's.
    control = "lineends lf\ncounterlength 3\nacskey 0 Normal 1 Sysop\nuser 0 Style 1 ;\n";
    unsigned line = 5;
    const char* const blocks[] = {"[matcharea A*]", "[matchgroup 1]", "[matcharea default]"};
    for (const char* block : blocks) {
        // The first two blocks are left out half the time, the default one never, so each area has
        // a template to fall back on. The empty entry keeps the indices of the later blocks right.
        if (block != blocks[2] && chance(50)) {
            world.templates.push_back({});  // never chosen
            continue;
        }
        World::Template t;
        t.nameIsTag = chance(25);
        std::vector<std::string> statements;
        // At least one blank, so the keyword can be split off at the first one. Now and then 40 to
        // 99 blanks, which helps push lines over the 119 characters the compiler takes at once.
        const auto pad = [&] { return std::string(chance(4) ? 40 + random() % 60 : 1 + random() % 8, ' '); };
        const auto statement = [&](const std::string& keyword, const std::string& rest) {
            statements.push_back(keyword + pad() + rest);
        };
        if (chance(70))
            statement("ACS", "@ACSKEY");
        if (chance(80))
            statement("Desc", "@AREADESC");
        // May stand beside Desc. Whichever comes later then uses @AREADESC a second time, where it
        // is not filled.
        if (chance(25))
            statement("Description", "@AREADESC (@AREATAG)");
        if (chance(80))
            statement("Tag", "@AREATAG");
        statement("Path", "@AREAPATH");
        if (chance(80)) {
            std::string style = "@STORAGETYPE @AREATYPE";
            for (int i = static_cast<int>(random() % 4); i > 0; --i)
                style += " " + pick({"Pvt", "Pub", "Public", "HiBit", "Net", "Echo", "Conf", "Loc", "ReadOnly", "Anon",
                                     "NoNameKludge", "RealName", "Alias", "Hidden", "NoMailCheck"});
            statement("Style", style);
        }
        if (chance(60))
            statement("Origin", "@MATRIX @SEENBY");
        if (chance(50))
            statement("Renum", pick({"Max", "Days"}) + " " + std::to_string(random() % 200));
        if (chance(30))
            statement("Owner", "Sys");
        if (chance(15))
            statement("@USER", "Hidden");
        // Puts the statements in any order, so that either description may be the last and any of
        // them may be the one with the mistake.
        std::shuffle(statements.begin(), statements.end(), random);
        std::string text = t.nameIsTag ? "MsgArea @AREATAG\n" : "MsgArea @MAXTAG\n";
        // The number of statements, one past the last index, stands for no mistake, since the loop
        // never gets there.
        const std::size_t misspelt = chance(25) ? random() % statements.size() : statements.size();
        for (std::size_t k = 0; k < statements.size(); ++k) {
            std::string& s = statements[k];
            // What the line is meant to do, before a mistake is made in it.
            const std::string keyword = s.substr(0, s.find(' '));
            const unsigned at = line + 2 + static_cast<unsigned>(k);
            if (keyword == "Tag")
                t.hasTag = true, t.tagLines.push_back(at);
            if (keyword == "Path")
                t.hasPath = true, t.pathLines.push_back(at);
            // Statements come in the order they are written, so a later description overwrites
            // `desc`, while descLines keeps the lines of both.
            if (keyword == "Desc")
                t.desc = 1, t.descLines.push_back(at);
            if (keyword == "Description")
                t.desc = 2, t.descLines.push_back(at);
            if (k == misspelt) {
                std::vector<std::string> words;
                std::istringstream split(s);
                for (std::string w; split >> w;)
                    words.push_back(w);
                // The keyword, or a word the BBS reads after it.
                std::size_t target = 0;
                // In a Style line any word after the keyword may be hit, in a Renum line just Max
                // or Days: a changed number would still be a number and no mistake.
                if ((keyword == "Style" || keyword == "Renum") && chance(70) && words.size() > 1)
                    target = keyword == "Renum" ? 1 : 1 + random() % (words.size() - 1);
                // A macro that was picked stays as it is, so some templates chosen for a mistake
                // end up without one.
                if (words[target].front() != '@') {
                    const std::size_t at = s.find(words[target], target == 0 ? 0 : keyword.size());
                    s.replace(at, words[target].size(), mutated(random, words[target]));
                }
            }
            text += "  " + s + "\n";
        }
        text += "End MsgArea\n";
        control += std::string(block) + "\n" + text + "[endmatch]\n";
        t.firstLine = line + 1;
        t.lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        line += static_cast<unsigned>(t.lines) + 2;
        world.templates.push_back(t);
    }

    const int count = 3 + static_cast<int>(random() % 6);
    // As the records view these strings, the vector must not grow while they are made; three texts
    // per area is what the loop adds.
    world.texts.reserve(3 * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // "A" and "AMIGA" fall under the pattern A*, the others do not. The pieces added may bring
        // in dots, which are refused once the tag is used as a name, and a tail of 30 letters
        // makes lines long.
        std::string tag = pick({"A", "FIDO", "AMIGA", "R24", "LOCAL", "Z"});
        for (int k = static_cast<int>(random() % 5); k > 0; --k)
            tag += chance(10) ? "." : pick({"_", "-", "!", "GEN", "x", "9", "SYSOP", "$", "#"});
        if (chance(5))
            tag += std::string(30, 'L');
        std::string desc;
        // No piece holds an '@' or a single quote: the first could fill a macro, the second would
        // break the pattern compile() reads the dump with. The description may also stay empty.
        for (int k = static_cast<int>(random() % 6); k > 0; --k)
            desc += (desc.empty() ? "" : " ") +
                    (chance(5) ? pick({"tips;", "100%", "a;b", "%s"})
                               : pick({"General", "chat", "of", "the", "x.y", "FidoNet", "(old)", "a-b", "Q&A", "#1"}));
        if (chance(5))
            desc += std::string(90, 'w');
        const std::string& tagText = world.texts.emplace_back(tag);
        const std::string& descText = world.texts.emplace_back(desc.substr(0, 120));
        const std::string& pathText =
            world.texts.emplace_back("/srv/w" + std::to_string(number) + "/p" + std::to_string(i));
        AreaRecord record;
        record.tag = tagText;
        record.description = descText;
        record.path = pathText;
        // Group 1 has the middle block and a key, group 0 a key alone, and group 2 neither.
        record.group = static_cast<std::uint8_t>(random() % 3);
        record.typeByte = static_cast<std::uint8_t>((chance(50) ? 0x01 : 0x02) | (chance(50) ? 0x90 : 0xA0));
        record.areaFlags = 0x01;
        record.originAka = static_cast<std::uint8_t>(1 + random() % 2);
        record.seenByAka = 1;
        world.areas.push_back(record);
        // The writer's choice: the pattern block, the group's, the default.
        const std::size_t chosen = world.templates[0].lines != 0 && tagText.front() == 'A' ? 0
                                   : world.templates[1].lines != 0 && record.group == 1    ? 1
                                                                                           : 2;
        // The test finds an area's control-file lines through this index, so the choice must
        // follow the one made in write(). A tag starting with A in group 1 takes block 0 if it
        // exists, else block 1 if that exists, else the default.
        world.chosen.push_back(chosen);
    }
    return world;
}

bool hasMessage(const World& world, std::string_view part) {
    return std::any_of(world.messages.begin(), world.messages.end(),
                       [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

// A warning of the template's own at this line of the control file.
bool templateWarningAt(const World& world, unsigned line, std::initializer_list<std::string_view> kinds) {
    for (const std::string& m : world.messages)
        if (warnedLine(m) == line)
            for (const std::string_view kind : kinds)
                if (m.find(kind) != std::string::npos)
                    return true;
    return false;
}

// Every complaint of the compiler and every area that compiled other than
// it was meant to is explained by a warning of the matching kind, and a
// world without a warning compiles with no complaint and whole. The worlds
// are compiled a batch at a time, each in a division of its own.
TEST_F(AreaCompilerTest, RandomWorldsLoseNothingTheyWereNotWarnedOf) {
    constexpr int worldCount = 96;
    constexpr int perBatch = 16;
    // A fixed seed, so that a failing world comes back in the next run. One more or one less call
    // of random() changes all the worlds after it.
    std::mt19937 random(24);
    int warnedWorlds = 0, cleanWorlds = 0, complaintsSeen = 0, differencesSeen = 0, areasSeen = 0;
    std::map<std::string, int> kinds;  // warnings by kind
    for (int batch = 0; batch < worldCount / perBatch; ++batch) {
        std::vector<World> worlds;
        std::string combined;
        // For each line of the compiler's count: the world and its output line.
        std::vector<std::pair<int, unsigned>> compilerLines{{-1, 0}};
        // Adds a text to the batch and records, for each line the compiler will count, the world
        // and the line in that world's output. Entry 0 is a filler, as the compiler counts from 1.
        // Lines of no world get -1.
        const auto add = [&](const std::string& text, int world) {
            unsigned outputLine = 0;
            bool inside = false;
            std::istringstream lines(text);
            for (std::string l; std::getline(lines, l);) {
                ++outputLine;
                std::istringstream words(l);
                std::string first;
                words >> first;
                if (first == "MsgArea")
                    inside = true;
                // Inside an area the compiler reads 119 characters at a time.
                const std::size_t pieces = inside ? l.size() / 119 + 1 : 1;
                // A line of 127 characters inside an area gets 127 / 119 + 1 = 2 entries with the
                // same output line. Without the second, all complaints after it would be looked up
                // one line off.
                for (std::size_t p = 0; p < pieces; ++p)
                    compilerLines.emplace_back(world, outputLine);
                if (first == "End")
                    inside = false;
            }
            combined += text;
        };
        for (int w = 0; w < perBatch; ++w) {
            const int number = batch * perBatch + w;
            std::string control;
            World world = randomWorld(random, number, control);
            RecordingProgress progress;
            const std::string path = write(control, world.areas, "world" + std::to_string(number) + ".ctl", progress);
            world.messages = progress.messages;
            world.output = readWholeFile(path);
            // The division's name carries the world's number, by which the dump's areas are sorted
            // back to their worlds. It also keeps equal counter names of different worlds apart.
            add("MsgDivisionBegin w" + std::to_string(number) + " Normal . World\n", -1);
            add(world.output, w);
            add("MsgDivisionEnd\n", -1);
            worlds.push_back(std::move(world));
        }
        writeWholeFile(dir / "batch.ctl", combined);
        const Compilation compiled = compile(dir / "batch.ctl", false);

        std::vector<std::vector<std::string>> complaints(worlds.size());
        // The compiler complains in the order it reads: a complaint without
        // a line (an area it could not create, having no path) belongs to
        // the area just read, of the world of the complaint before it.
        int lastWorld = -1;
        for (const std::string& complaint : complaintsOf(compiled)) {
            const unsigned line = complaintLine(complaint);
            ASSERT_LT(line, compilerLines.size()) << complaint;
            // A refused name is told at the line after it.
            const bool late = complaint.find("Invalid character") != std::string::npos;
            const auto [w, outputLine] = line == 0 ? std::pair{lastWorld, 0u} : compilerLines[line - (late ? 1 : 0)];
            // A complaint about the division lines the test added itself, or one without a line
            // before any other, has no world to be charged to and ends the test.
            ASSERT_GE(w, 0) << complaint << "\n" << compiled.output;
            lastWorld = w;
            // The output line is hung on at the end behind an '@' and read back from there when
            // the complaints are judged.
            complaints[static_cast<std::size_t>(w)].push_back(complaint + " @" + std::to_string(outputLine));
        }
        // The compiled areas in order, world by world.
        std::vector<std::vector<Compiled>> compiledAreas(worlds.size());
        int division = -1;
        for (const Compiled& entry : compiled.dump) {
            // In the second batch the division "w17" is 17 - 16 = 1, the index of its world in
            // `worlds`.
            if (entry.kind == "division" && entry.name.rfind("w", 0) == 0)
                division = std::stoi(entry.name.substr(1)) - batch * perBatch;
            if (entry.kind == "area" && division >= 0)
                compiledAreas[static_cast<std::size_t>(division)].push_back(entry);
        }

        for (std::size_t w = 0; w < worlds.size(); ++w) {
            const World& world = worlds[w];
            SCOPED_TRACE("world " + std::to_string(batch * perBatch + static_cast<int>(w)) + "\n" +
                         ::testing::PrintToString(world.messages) + "\n" + world.output);
            // The rest of a line that is too long is read as a statement of its own, and may be
            // refused or change any field. No template line is warned of then, so this one warning
            // has to explain it all.
            const bool longLines = hasMessage(world, " over 119 characters");
            complaintsSeen += static_cast<int>(complaints[w].size());
            if (world.messages.empty())
                ++cleanWorlds;
            else
                ++warnedWorlds;
            for (const std::string& m : world.messages) {
                // "Warning: <kind> (line N)" or "Warning: <count> <kind>"
                std::size_t from = m.find(' ') + 1;
                if (std::isdigit(static_cast<unsigned char>(m[from])))
                    from = m.find(' ', from) + 1;
                // "Warning: 2 area names with '.'" is counted under "area names with '.'", the
                // number being skipped. Without a " (line" in the message the length comes out
                // larger than what is left, and substr takes the text to its end.
                ++kinds[m.substr(from, m.find(" (line") - from)];
            }
            // The output line of each template line, area by area.
            std::vector<std::size_t> areaStart;
            {
                std::size_t at = 5;
                for (std::size_t a = 0; a < world.areas.size(); ++a) {
                    areaStart.push_back(at);
                    at += world.templates[world.chosen[a]].lines + 1;
                }
            }
            for (const std::string& complaint : complaints[w]) {
                const unsigned outputLine =
                    static_cast<unsigned>(std::stoul(complaint.substr(complaint.rfind('@') + 1)));
                if (complaint.find("Invalid character ('.')") != std::string::npos) {
                    EXPECT_TRUE(hasMessage(world, " with '.'")) << complaint;
                    continue;
                }
                // An area cannot be created without a path, and each template has a Path
                // statement, so the cause must be one whose keyword was misspelt.
                if (complaint.find("Error creating area") != std::string::npos) {
                    EXPECT_TRUE(hasMessage(world, "statement unknown")) << complaint;
                    continue;
                }
                // Any other wording is a complaint this test has no explanation for, and stops it.
                ASSERT_NE(complaint.find("Unknown statement"), std::string::npos) << complaint;
                if (longLines)
                    continue;
                // Finds the last area that starts at or before the complaint's line.
                std::size_t a = 0;
                while (a + 1 < areaStart.size() && areaStart[a + 1] <= outputLine)
                    ++a;
                ASSERT_GE(outputLine, areaStart[a]) << complaint;
                const World::Template& t = world.templates[world.chosen[a]];
                const unsigned controlLine = t.firstLine + static_cast<unsigned>(outputLine - areaStart[a]);
                EXPECT_TRUE(templateWarningAt(
                    world, controlLine,
                    {"statement unknown", "unknown Style word", "unknown Renum form", "value read as a statement"}))
                    << complaint << " (control line " << controlLine << ")";
            }

            // An area is dumped even when a statement in it was refused, so the two lists can be
            // walked side by side.
            ASSERT_EQ(compiledAreas[w].size(), world.areas.size()) << compiled.output;
            for (std::size_t a = 0; a < world.areas.size(); ++a) {
                ++areasSeen;
                const AreaRecord& area = world.areas[a];
                const World::Template& t = world.templates[world.chosen[a]];
                const Compiled& got = compiledAreas[w][a];
                char counter[24];
                // No group has a conversion, so the world's areas share one counter. An area named
                // by its tag uses up a number as well, which is why the index serves as the
                // number.
                std::snprintf(counter, sizeof counter, "%03u", static_cast<unsigned>(a));
                const std::string name = "w" + std::to_string(batch * perBatch + static_cast<int>(w)) + "." +
                                         (t.nameIsTag ? std::string(area.tag) : std::string(counter));
                const std::string tag = t.hasTag ? std::string(area.tag) : "";
                const std::string path = t.hasPath ? std::string(area.path) : "";
                // The BBS reads a statement's text from its first character
                // after the blanks.
                std::string desc = t.desc == 0   ? ""
                                   : t.desc == 1 ? std::string(area.description)
                                                 : std::string(area.description) + " (" + std::string(area.tag) + ")";
                // With an empty description and the tag "A" the text is " (A)", which the compiler
                // gives back as "(A)". A text of nothing but blanks becomes empty.
                desc.erase(
                    0, desc.find_first_not_of(' ') == std::string::npos ? desc.size() : desc.find_first_not_of(' '));
                // A field may be lost through any of the lines meant to set it, so a warning at
                // one of them is enough.
                const auto warnedAt = [&](const std::vector<unsigned>& lines) {
                    return longLines || std::any_of(lines.begin(), lines.end(), [&](unsigned line) {
                               return templateWarningAt(world, line,
                                                        {"statement unknown", "macro used but not filled"});
                           });
                };
                // Judges one field. Equal values pass whatever was warned of, as a warned mistake
                // need not touch this area's field; a difference must have its explanation.
                const auto differs = [&](const char* field, const std::string& meant, const std::string& compiledAs,
                                         bool explained) {
                    if (meant == compiledAs)
                        return;
                    ++differencesSeen;
                    EXPECT_TRUE(explained)
                        << field << " of area " << a << ": meant '" << meant << "', compiled '" << compiledAs << "'";
                };
                differs("name", name, got.name,
                        hasMessage(world, " with '.'") || hasMessage(world, " empty area name") ||
                            hasMessage(world, " used before"));
                differs("tag", tag, got.tag, warnedAt(t.tagLines));
                differs("path", path, got.path, warnedAt(t.pathLines));
                differs("description", desc, got.description,
                        warnedAt(t.descLines) || hasMessage(world, " with ';' or '%'"));
            }
            // The other direction: the writer's silence has to mean that the compiler is silent
            // too.
            if (world.messages.empty()) {
                EXPECT_TRUE(complaints[w].empty());
            }
        }
    }
    // These three keep the test from passing on nothing: the worlds must include some with
    // warnings, some without, and some the compiler really complained of.
    EXPECT_GT(warnedWorlds, 0);
    EXPECT_GT(cleanWorlds, 0);
    EXPECT_GT(complaintsSeen, 0);
    std::printf("random worlds: %d (%d with warnings, %d without), %d areas, %d complaints, %d differences\n",
                worldCount, warnedWorlds, cleanWorlds, areasSeen, complaintsSeen, differencesSeen);
    for (const auto& [kind, count] : kinds)
        std::printf("  %4d %s\n", count, kind.c_str());
}
}  // namespace
}  // namespace arecon
