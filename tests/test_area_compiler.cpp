// The BBS's own area compiler judges the output. Its check script is named
// by ARECON_AREA_COMPILER; without it these tests are skipped, as a machine
// without the compiler cannot judge.
#include "arecon/control_file.h"
#include "arecon/selection.h"
#include "arecon/writer.h"
#include "support/recording_progress.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "tosser/area_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

const std::string sourceDir = ARECON_SOURCE_DIR;

// One area or division as the compiler's --dump shows it.
struct Compiled {
    std::string kind;
    std::string name;
    int level = 0;
    std::string tag;
    std::string path;
    std::string style;
    std::string description;
    std::string acs;
    std::string origin;

    bool operator==(const Compiled&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Compiled& c) {
    return os << c.kind << " '" << c.name << "' level=" << c.level << " tag='" << c.tag << "' path='" << c.path
              << "' style=" << c.style << " desc='" << c.description << "' acs='" << c.acs
              << "' origin=" << c.origin;
}

// The dump quotes its texts as Python does: a backslash is doubled.
std::string unquoted(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        result += text[i];
    }
    return result;
}

struct Compilation {
    int exitCode = -1;
    std::string output;
    std::vector<Compiled> dump;

    // The compiler's complaints, or its summary when there is none.
    bool clean() const { return exitCode == 0 && output.find(", 0 complaints") != std::string::npos; }
};

struct AreaCompilerTest : ::testing::Test {
    TempDir dir;
    std::string compiler;

    void SetUp() override {
        const char* named = std::getenv("ARECON_AREA_COMPILER");
        if (!named || !*named)
            GTEST_SKIP() << "ARECON_AREA_COMPILER does not name the BBS's area compiler check script; "
                            ".ci/run sets it when ../shared/area-compiler/check exists";
        compiler = named;
        ASSERT_TRUE(fs::exists(compiler)) << "ARECON_AREA_COMPILER names " << compiler << ", which does not exist";
    }

    Compilation compile(const std::string& file, bool dos) const {
        const CommandResult run =
            runShellCommand("'" + compiler + "' --dump " + (dos ? "--dos " : "") + "'" + file + "' 2>&1");
        Compilation result{run.exitCode, run.output, {}};
        static const std::regex line(
            "^(area|division|division-end) '([^']*)' level=([0-9]+) tag='([^']*)' path='([^']*)' style=(\\S*) "
            "desc='([^']*)' acs='([^']*)' origin=(\\S+) seenby=\\S+$");
        std::istringstream lines(run.output);
        for (std::string text; std::getline(lines, text);) {
            std::smatch m;
            if (!std::regex_match(text, m, line)) continue;
            result.dump.push_back({m[1], unquoted(m[2]), std::stoi(m[3]), unquoted(m[4]), unquoted(m[5]), m[6],
                                   unquoted(m[7]), unquoted(m[8]), m[9]});
        }
        return result;
    }

    // Writes `areas` as the control text says, to `name` in the test's
    // directory; returns its path.
    std::string write(const std::string& controlText, const std::vector<AreaRecord>& areas,
                      const std::string& name) const {
        RecordingProgress progress;
        return write(controlText, areas, name, progress);
    }
    std::string write(const std::string& controlText, const std::vector<AreaRecord>& areas, const std::string& name,
                      RecordingProgress& progress) const {
        const std::string path = dir / name;
        const ControlSettings settings = readControlText(controlText + "msgareactl " + path + "\n", progress);
        SelectedAreas selected;
        selected.config.akas[0] = {2, 240, 1, 0};
        selected.config.akas[1] = {21, 4, 100, 0};
        // The blocks as the selection chooses them.
        AreaRules rules(settings);
        for (std::size_t i = 0; i < areas.size(); ++i) {
            std::uint32_t block = Area::noBlock;
            static_cast<void>(rules.keep(areas[i], nullptr, block));
            selected.add(areas[i], static_cast<std::int32_t>(i), block);
        }
        selected.recordCount = static_cast<std::int64_t>(areas.size());
        writeControlFile(settings, selected, progress);
        return path;
    }
};

const char* const areaTemplate =
    "MsgArea @MAXTAG\n"
    "        ACS     @ACSKEY\n"
    "        Desc    @AREADESC\n"
    "        Style   @STORAGETYPE @AREATYPE Pub\n"
    "        Tag     @AREATAG\n"
    "        Path    @AREAPATH\n"
    "        Origin  @MATRIX @SEENBY\n"
    "End MsgArea\n";

TEST_F(AreaCompilerTest, ExampleCompilesInBothLineEndModes) {
    fs::create_directories(dir / "build");
    fs::copy_file(ARECON_BINARY, dir / "build/arecon");
    fs::copy(sourceDir + "/examples/imail", dir / "imail", fs::copy_options::recursive);
    const std::string control = readWholeFile(sourceDir + "/examples/ARECON.CTL");
    const auto convert = [&](const std::string& lineEnds, const std::string& output) {
        writeWholeFile(dir / "build/ARECON.CTL", control + "\nlineends " + lineEnds + "\nmsgareactl " + output + "\n");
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
    for (std::size_t at = 0; (at = written.find("\nMsgArea ", at)) != std::string::npos; ++at) ++areasWritten;
    ASSERT_GT(areasWritten, 0u);
    EXPECT_EQ(std::count_if(dos.dump.begin(), dos.dump.end(), [](const Compiled& c) { return c.kind == "area"; }),
              static_cast<std::ptrdiff_t>(areasWritten))
        << dos.output;
    EXPECT_EQ(unix.dump, dos.dump);
    // The DOS build's reading also takes the LF file as it is.
    EXPECT_EQ(compile(lf, true).dump, dos.dump);

    // The Unix build reading CR LF: "successful", but not the same areas.
    const Compilation wrong = compile(crlf, false);
    EXPECT_NE(wrong.dump, dos.dump) << wrong.output;
}

// A few thousand areas over every storage type, area type and group, with
// and without divisions, compiled and read back area by area.
TEST_F(AreaCompilerTest, ManyAreasCompileToWhatTheTemplatesSay) {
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
    struct Kind {
        std::uint8_t bits;
        const char* style;
    };
    const Kind kinds[] = {{0x90, "Pub"}, {0xA0, "Pub|Net"}, {0x00, "Pub|Echo"}, {0x80, "Pub|Echo"}};

    constexpr int perGroup = 700;
    std::vector<AreaRecord> areas;
    std::vector<std::string> texts;  // the records only view their texts
    texts.reserve(3 * perGroup * std::size(groups));
    std::vector<Compiled> expected;
    int shared = 0;
    for (const Group& group : groups) {
        if (!group.division.empty())
            expected.push_back(
                {"division", group.division, 0, "", ".", "Pub", group.divisionText, group.acs, "0:0/0.0"});
        for (int i = 0; i < perGroup; ++i) {
            const std::uint8_t typeByte = static_cast<std::uint8_t>(storages[i % 2] | kinds[(i / 2) % 4].bits);
            const std::string number = std::to_string(group.number) + "_" + std::to_string(i);
            const std::string& tag = texts.emplace_back("AREA." + number);
            const std::string& description = texts.emplace_back("Area " + number + " of the test");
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

            const int counted = group.prefix.empty() && group.division.empty() ? shared++ : i;
            char counter[16];
            std::snprintf(counter, sizeof counter, "%03d", counted);
            const std::string name = (group.division.empty() ? "" : group.division + ".") + group.prefix + counter;
            expected.push_back({"area", name, group.division.empty() ? 0 : 1, tag, path, kinds[(i / 2) % 4].style,
                                description, group.acs, i % 2 ? "21:4/100.0" : "2:240/1.0"});
        }
        if (!group.division.empty()) expected.push_back({"division-end", "", 0, "", "", "Pub", "", "", "0:0/0.0"});
    }

    const std::string crlf = write(control, areas, "crlf.ctl");
    const std::string lf = write("lineends lf\n" + control, areas, "lf.ctl");
    const Compilation dos = compile(crlf, true);
    EXPECT_TRUE(dos.clean()) << dos.output.substr(0, 2000);
    const Compilation unix = compile(lf, false);
    EXPECT_TRUE(unix.clean()) << unix.output.substr(0, 2000);
    ASSERT_EQ(unix.dump.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(unix.dump[i], expected[i]) << "entry " << i;
    EXPECT_EQ(dos.dump, unix.dump);
}

// The first area of a counter without prefix or counterlength once had no
// name at all, and the 65,537th area of a group took the first one's name.
TEST_F(AreaCompilerTest, CounterNamesAreNeverEmptyAndNeverRepeat) {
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
    counters.perGroup[1] = 65535;
    std::string text;
    std::string name;
    for (const char* tag : {"LAST16", "PAST16"})
        text += "MsgArea " + std::string(maxTagValue(settings, counters, 1, name)) + "\n  Tag " + tag + "\n  Path " + tag +
                "\nEnd MsgArea\n";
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
    struct Case {
        const char* name;
        std::string templateText;  // for the area FAULT
        std::string description;   // of FAULT
        std::uint8_t originAka;
        std::string warning;  // the start of the writer's message
        std::function<void(const Compilation&)> shows;
    };
    const std::string plain = "MsgArea @MAXTAG\n  Tag @AREATAG\n  Path @AREAPATH\n  Desc @AREADESC\n"
                              "  Origin @MATRIX @SEENBY\nEnd MsgArea\n";
    const Case cases[] = {
        {"LongLine", plain, std::string(120, 'd'), 1, "Warning: 1 lines over 119",
         [](const Compilation& c) {
             EXPECT_EQ(c.exitCode, 1);
             EXPECT_NE(c.output.find("Unknown statement"), std::string::npos) << c.output;
         }},
        {"DottedName", "MsgArea FIDO.@AREATAG\n  Path @AREAPATH\nEnd MsgArea\n", "d", 1,
         "Warning: 1 area names with '.'",
         [](const Compilation& c) {
             EXPECT_EQ(c.exitCode, 1);
             EXPECT_NE(c.output.find("Invalid character ('.')"), std::string::npos) << c.output;
         }},
        {"EmptyName", "MsgArea\n  Tag @AREATAG\n  Path @AREAPATH\nEnd MsgArea\n", "d", 1,
         "Warning: 1 empty area names",
         [](const Compilation& c) {
             ASSERT_EQ(c.dump.size(), 2u) << c.output;
             EXPECT_EQ(c.dump[1].name, "");
         }},
        {"RepeatedName", "MsgArea 0\n  Tag @AREATAG\n  Path @AREAPATH\nEnd MsgArea\n", "d", 1,
         "Warning: 1 area names used before",
         [](const Compilation& c) {
             ASSERT_EQ(c.dump.size(), 2u) << c.output;
             EXPECT_EQ(c.dump[0].name, c.dump[1].name);
         }},
        {"CutDescription", plain, "Tips; tricks 100%", 1, "Warning: 1 descriptions with ';' or '%'",
         [](const Compilation& c) {
             ASSERT_EQ(c.dump.size(), 2u) << c.output;
             EXPECT_EQ(c.dump[1].description, "Tips");
         }},
        {"EmptyAddress", plain, "d", 7, "Warning: 1 empty origin or seen-by",
         [](const Compilation& c) {
             ASSERT_EQ(c.dump.size(), 2u) << c.output;
             EXPECT_EQ(c.dump[1].origin, "0:0/0.0");
         }},
    };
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
        const std::string control = "lineends lf\n[matcharea FAULT]\n" + c.templateText +
                                    "[endmatch]\n[matcharea default]\n" + plain + "[endmatch]\n";
        RecordingProgress progress;
        const std::string path = write(control, areas, std::string(c.name) + ".ctl", progress);
        ASSERT_EQ(progress.messages.size(), 1u);
        EXPECT_EQ(progress.messages[0].rfind(c.warning, 0), 0u) << progress.messages[0];
        EXPECT_NE(progress.messages[0].find("first in FAULT"), std::string::npos) << progress.messages[0];
        c.shows(compile(path, false));

        // Without the fault: no warning, no complaint, nothing lost.
        areas[1].description = "d";
        areas[1].originAka = 1;
        RecordingProgress clean;
        const Compilation mended = compile(write("lineends lf\n[matcharea default]\n" + plain + "[endmatch]\n",
                                                 areas, std::string(c.name) + ".clean.ctl", clean),
                                           false);
        EXPECT_TRUE(clean.messages.empty());
        EXPECT_TRUE(mended.clean()) << mended.output;
        ASSERT_EQ(mended.dump.size(), 2u);
        EXPECT_NE(mended.dump[0].name, mended.dump[1].name);
        EXPECT_EQ(mended.dump[1].description, "d");
    }
}

}  // namespace
}  // namespace arecon
