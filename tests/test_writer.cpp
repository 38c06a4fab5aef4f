#include "arecon/writer.h"

#include "arecon/messages.h"
#include "screen/console/cell_grid.h"
#include "support/temp_dir.h"
#include "tosser_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace arecon {
namespace {

using testing::readWholeFile;
using testing::TempDir;
using testing::writeWholeFile;

const std::string header =
    "; Maximus Message Area Setup\r\n"
    "; Created by ARECON 1.01 \r\n"
    "; Copyright (c) 2026 The ARECON developers. Free software.\r\n"
    "\r\n";

// The expected bytes written with plain line feeds, for readability.
std::string dos(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

fixture::AreaSpec areaOf(std::string tag, std::uint8_t group = 0) {
    fixture::AreaSpec area;
    area.tag = std::move(tag);
    area.group = group;
    area.description = "Description of " + area.tag;
    area.path = "C:\\MSG\\" + area.tag;
    return area;
}

struct WriterTest : ::testing::Test {
    TempDir dir;
    CellGrid grid{ScreenSize{80, 25}};
    StatusScreen screen;
    ControlSettings settings;
    std::vector<fixture::AreaSpec> areas;
    std::vector<fixture::AkaSpec> akas{{2, 240, 1, 0}, {21, 4, 100, 0}, {1, 229, 426, 5}, {65535, 65535, 65535, 65535}};
    std::vector<std::string> messages;

    void SetUp() override {
        setupPanel(screen, grid, panelTitle, panelCopyright);
        screen.messageEcho = [this](std::string_view text) { messages.emplace_back(text); };
        settings.defaultTemplate = "@AREATAG\n";
        settings.outputPath = dir / "msgarea.ctl";
    }

    fixture::AreaSpec& add(std::string tag, std::uint8_t group = 0) {
        areas.push_back(areaOf(std::move(tag), group));
        return areas.back();
    }

    std::vector<int> fileOrder() const {
        std::vector<int> order;
        for (int i = 0; i < static_cast<int>(areas.size()); ++i) order.push_back(i);
        return order;
    }

    // The list as the selection leaves it: the given record numbers in the
    // given order.
    Selection select(const std::vector<int>& order) {
        fixture::writeTosserDirectory(dir.path(), fixture::encodeTosserConfig(5, 0, akas), areas);
        Selection selection;
        const auto config = fixture::encodeTosserConfig(5, 0, akas);
        selection.config = std::make_unique<TosserConfig>();
        std::copy(config.begin(), config.end(), selection.config->raw.begin());
        selection.tosserPath = dir / "IMAIL.AR";
        for (const int number : order) {
            const auto& area = areas.at(static_cast<std::size_t>(number));
            char group[8];
            char record[16];
            std::snprintf(group, sizeof group, "%.3u", static_cast<unsigned>(area.group));
            std::snprintf(record, sizeof record, "%.4u", static_cast<unsigned>(number));
            EXPECT_TRUE(listAppend(selection.areaList, area.tag, group, record));
            ++selection.areaCount;
        }
        return selection;
    }

    std::string write(const std::vector<int>& order) {
        const Selection selection = select(order);
        writeControlFile(settings, selection, screen);
        return readWholeFile(*settings.outputPath);
    }
    std::string write() { return write(fileOrder()); }

    // Runs a pass that must end through fatalError; returns its message.
    std::string failingWrite(const Selection& selection) {
        EXPECT_THROW(writeControlFile(settings, selection, screen), FatalExit);
        return messages.empty() ? std::string{} : messages.back();
    }

    std::vector<std::string> directoryEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(WriterTest, EmptyListGivesTheHeaderAlone) {
    add("FIDONEWS");
    settings.groupPrefix[0] = "MsgDivisionBegin x Normal . X";
    settings.groupSuffix[0] = "MsgDivisionEnd";
    EXPECT_EQ(write({}), header);
    EXPECT_EQ(trimmed(screen.actionText), "Writing CTL file");
}

TEST_F(WriterTest, EveryLineFeedIsWrittenAsCarriageReturnAndLineFeed) {
    // Line feeds from the template, a group text, a record's field; a
    // carriage return of a field and every other byte stay as they are.
    auto& area = add("ECHO", 4);
    area.description = "two\nlines \xE9";
    area.path = "C:\\MSG\rX";
    settings.groupPrefix[4] = "Begin\nsecond";
    settings.groupSuffix[4] = "End";
    settings.defaultTemplate = "MsgArea @AREATAG\n  Desc @AREADESC\n  Path @AREAPATH\nEnd\n";
    EXPECT_EQ(write(), header +
                           "Begin\r\nsecond\r\n\r\n"
                           "MsgArea ECHO\r\n  Desc two\r\nlines \xE9\r\n  Path C:\\MSG\rX\r\nEnd\r\n\r\n"
                           "End\r\n\r\n");
}

TEST_F(WriterTest, TemplateIsTheFirstMatchingPatternThenTheGroupsThenTheDefault) {
    ASSERT_TRUE(listAppend(settings.areaTemplates, "FIDO*", "first pattern @AREATAG\n"));
    ASSERT_TRUE(listAppend(settings.areaTemplates, "*NEWS", "second pattern @AREATAG\n"));
    settings.groupTemplate[4] = "group 4 @AREATAG\n";
    settings.defaultTemplate = "default @AREATAG\n";
    add("FIDONEWS", 4);   // both patterns and the group: the first pattern
    add("LOCALNEWS", 4);  // the second pattern wins over the group
    add("CHAT", 4);       // the group's block
    add("CHAT", 3);       // nothing else: the default
    add("fidonews", 3);   // patterns compare bytes exactly
    EXPECT_EQ(write(), header + dos("first pattern FIDONEWS\n\n"
                                    "second pattern LOCALNEWS\n\n"
                                    "group 4 CHAT\n\n"
                                    "default CHAT\n\n"
                                    "default fidonews\n\n"));
}

struct GroupRunCase {
    const char* name;
    std::vector<std::uint8_t> groups;
    std::string expected;
};

void PrintTo(const GroupRunCase& c, std::ostream* os) { *os << c.name; }

class GroupRunTest : public WriterTest, public ::testing::WithParamInterface<GroupRunCase> {};

TEST_P(GroupRunTest, GroupTextsEncloseEveryRunOfOneGroup) {
    settings.groupPrefix[3] = "P3";
    settings.groupSuffix[3] = "S3";
    settings.groupPrefix[5] = "P5";
    settings.groupSuffix[5] = "S5";
    settings.groupSuffix[7] = "S7";  // a suffix without a prefix
    settings.groupPrefix[8] = "P8";  // a prefix without a suffix
    const char* tags[] = {"A", "B", "C", "D"};
    for (std::size_t i = 0; i < GetParam().groups.size(); ++i) add(tags[i], GetParam().groups[i]);
    EXPECT_EQ(write(), header + dos(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GroupRunTest,
    ::testing::Values(
        GroupRunCase{"Sorted335", {3, 3, 5}, "P3\n\nA\n\nB\n\nS3\n\nP5\n\nC\n\nS5\n\n"},
        GroupRunCase{"Unsorted353", {3, 5, 3}, "P3\n\nA\n\nS3\n\nP5\n\nB\n\nS5\n\nP3\n\nC\n\nS3\n\n"},
        GroupRunCase{"SuffixWithoutPrefix", {7, 8, 7}, "A\n\nS7\n\nP8\n\nB\n\nC\n\nS7\n\n"},
        GroupRunCase{"LastAreasSuffix", {8, 3}, "P8\n\nA\n\nP3\n\nB\n\nS3\n\n"},
        GroupRunCase{"GroupWithoutTexts", {0, 0}, "A\n\nB\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FillCase {
    const char* name;
    std::string templateText;
    std::string description;
    std::string path;
    std::string expected;  // the area's text, line feeds only
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class FillTest : public WriterTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillTest, MacrosAreFilledInOrderAtTheirFirstOccurrence) {
    auto& area = add("FOO", 2);
    area.description = GetParam().description;
    area.path = GetParam().path;
    settings.acsKey[2] = "Sysop";
    settings.defaultTemplate = GetParam().templateText;
    EXPECT_EQ(write(), header + dos(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Templates, FillTest,
    ::testing::Values(
        FillCase{"TagTwiceThenLiteral", "@AREATAG @AREATAG @AREATAG\n", "d", "p", "FOO FOO @AREATAG\n\n"},
        FillCase{"MacroInsideLongerWord", "Name x@AREATAGS_X\n", "d", "p", "Name xFOOS_X\n\n"},
        FillCase{"DescriptionHoldsTagMacro", "@AREADESC / @AREATAG\n", "see @AREATAG", "p", "see FOO / FOO\n\n"},
        FillCase{"PathHoldsLaterMacro", "@AREAPATH\n", "D", "C:\\@AREADESC", "C:\\D\n\n"},
        FillCase{"DescriptionHoldsEarlierMacro", "@AREADESC\n", "a @AREAPATH b", "P", "a @AREAPATH b\n\n"},
        FillCase{"LowerCaseNamesStay", "@areatag @Areapath @AREAPATH\n", "d", "C:\\P", "@areatag @Areapath C:\\P\n\n"},
        FillCase{"PercentSignsStay", "100% %s %d %n @AREATAG\n", "50% off", "p%", "100% %s %d %n FOO\n\n"},
        FillCase{"PercentInValues", "@AREADESC|@AREAPATH\n", "50% %s", "C:\\%d", "50% %s|C:\\%d\n\n"},
        FillCase{"AcsKeyAndAbsentUser", "[@ACSKEY][@USER]\n", "d", "p", "[Sysop][]\n\n"},
        FillCase{"EmptyTemplateGivesOneEmptyLine", "", "d", "p", "\n"},
        FillCase{"NoFinalLineFeed", "@AREATAG", "d", "p", "FOO\n"},
        FillCase{"NoMacros", "MsgArea X\nEnd MsgArea\n", "d", "p", "MsgArea X\nEnd MsgArea\n\n"},
        FillCase{"MacroTakenOnceStaysTheSecondTime", "@ACSKEY@ACSKEY @USER\n", "d", "p", "Sysop@ACSKEY \n\n"},
        FillCase{"StrayAtSigns", "a@b @@AREATAG @AREATA @USER@AREATAG\n", "d", "p", "a@b @FOO @AREATA FOO\n\n"},
        FillCase{"MacroMadeAcrossAValue", "@MAX@AREAPATH|\n", "d", "TAG", "|\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The counter's digits are "%.*d" printed into 16 bytes: against the C
// library itself, for every counterlength up to past that room.
TEST(MaxTagValue, DigitsAreThoseOfPrintfWithinSixteenBytes) {
    AreaRecord area;
    area.group = 4;
    for (int length = -2; length <= 20; ++length) {
        for (const std::uint16_t value : {0, 1, 7, 42, 999, 65535}) {
            ControlSettings settings;
            settings.counterLength = static_cast<std::int16_t>(length);
            settings.defaultTagCounter = value;
            char expected[16];
            std::snprintf(expected, sizeof expected, "%.*d", std::max(length, 0), int{value});
            EXPECT_EQ(maxTagValue(settings, area), expected) << "counterlength " << length << ", value " << value;
            EXPECT_EQ(settings.defaultTagCounter, static_cast<std::uint16_t>(value + 1));
        }
    }
}

TEST_F(WriterTest, CounterLengthThreeNumbersAGroupsAreasWhateverTheirTemplate) {
    settings.counterLength = 3;
    settings.groupConversion[1] = "ECHO";
    ASSERT_TRUE(listAppend(settings.areaTemplates, "B", "no name\n"));
    settings.defaultTemplate = "@MAXTAG\n";
    add("A", 1);
    add("B", 1);
    add("C", 1);
    EXPECT_EQ(write(), header + dos("ECHO000\n\nno name\n\nECHO002\n\n"));
}

TEST_F(WriterTest, WithoutCounterLengthTheFirstValueHasNoDigits) {
    settings.defaultTemplate = "[@MAXTAG]\n";
    add("A", 1);
    add("B", 2);
    add("C", 3);
    EXPECT_EQ(write(), header + dos("[]\n\n[1]\n\n[2]\n\n"));
}

TEST_F(WriterTest, GroupsWithAConversionCountOnTheirOwnTheOthersShareOneCounter) {
    settings.groupConversion[1] = "A";
    settings.groupConversion[2] = "";  // present and empty: a counter of its own
    settings.defaultTemplate = "@AREATAG=@MAXTAG\n";
    const std::uint8_t groups[] = {1, 3, 2, 4, 1, 2, 3};
    for (int i = 0; i < 7; ++i) add("T" + std::to_string(i), groups[i]);
    EXPECT_EQ(write(), header + dos("T0=A\n\nT1=\n\nT2=\n\nT3=1\n\nT4=A1\n\nT5=1\n\nT6=2\n\n"));
    EXPECT_EQ(settings.tagCounter[1], 2);
    EXPECT_EQ(settings.tagCounter[2], 2);
    EXPECT_EQ(settings.defaultTagCounter, 3);
}

TEST_F(WriterTest, AddressMacrosComeFromTheNumberedAkas) {
    settings.defaultTemplate = "@AREATAG @ORIGIN @MATRIX @SEENBY\n";
    struct Numbers {
        std::uint8_t origin, seenBy;
    };
    const Numbers numbers[] = {{1, 1}, {2, 2}, {3, 1}, {4, 4}, {0, 0}, {0, 2}};
    for (int i = 0; i < 6; ++i) {
        auto& area = add("A" + std::to_string(i));
        area.originAka = numbers[i].origin;
        area.seenByAka = numbers[i].seenBy;
    }
    // AKA 0 names no address: @ORIGIN keeps -1, @MATRIX and @SEENBY take
    // the primary address so that an Origin line still compiles.
    EXPECT_EQ(write(), header + dos("A0 0 2:240/1.0 240/1\n\n"
                                    "A1 1 21:4/100.0 4/100\n\n"
                                    "A2 2 1:229/426.5 240/1\n\n"
                                    "A3 3 65535:65535/65535.65535 65535/65535\n\n"
                                    "A4 -1 2:240/1.0 240/1\n\n"
                                    "A5 -1 2:240/1.0 4/100\n\n"));
}

TEST_F(WriterTest, StorageAndAreaTypesFromTheTypeByte) {
    settings.defaultTemplate = "@AREATAG @STORAGETYPE @AREATYPE\n";
    const std::uint8_t types[] = {0x91, 0xA2, 0x02, 0x01, 0x92, 0xA1, 0x82, 0xB1, 0x14};
    for (int i = 0; i < 9; ++i) add("T" + std::to_string(i)).typeByte = types[i];
    EXPECT_EQ(write(), header + dos("T0 *.MSG Local\n\n"
                                    "T1 Squish Net\n\n"
                                    "T2 Squish Echo\n\n"
                                    "T3 *.MSG Echo\n\n"
                                    "T4 Squish Local\n\n"
                                    "T5 *.MSG Net\n\n"
                                    "T6 Squish Echo\n\n"
                                    "T7 *.MSG Echo\n\n"
                                    "T8 Squish Echo\n\n"));
}

TEST_F(WriterTest, AcsKeyAndUserArePerGroup) {
    settings.acsKey[1] = "Normal";
    settings.acsKey[2] = "Normal/X";
    settings.userText[2] = "300";
    settings.defaultTemplate = "@AREATAG ACS=@ACSKEY USER=@USER\n";
    add("A", 1);
    add("B", 2);
    add("C", 3);
    EXPECT_EQ(write(), header + dos("A ACS=Normal USER=\n\nB ACS=Normal/X USER=300\n\nC ACS= USER=\n\n"));
}

TEST_F(WriterTest, FilledTextsOfAnySizeAreWrittenWhole) {
    const std::string before(20000, 'x');
    const std::string after(17408, 'y');
    settings.defaultTemplate = before + "@AREATAG" + after + "\n";
    settings.groupPrefix[0] = std::string(30000, 'p');
    add("BIG");
    EXPECT_EQ(write(), header + std::string(30000, 'p') + "\r\n\r\n" + before + "BIG" + after + "\r\n\r\n");
}

TEST_F(WriterTest, ManyAreasAreWrittenInListOrder) {
    // More output than one write chunk.
    settings.defaultTemplate = "MsgArea @AREATAG\n" + std::string(200, '-') + "\n";
    std::string expected = header;
    for (int i = 0; i < 3000; ++i) {
        add("AREA" + std::to_string(i));
        expected += "MsgArea AREA" + std::to_string(i) + "\r\n" + std::string(200, '-') + "\r\n\r\n";
    }
    EXPECT_EQ(write(), expected);
}

TEST_F(WriterTest, EachAreaIsReadAgainByItsRecordNumber) {
    add("A", 1);
    add("B", 2);
    add("C", 3);
    settings.defaultTemplate = "@AREATAG @AREADESC\n";
    Selection selection = select({2, 0});
    // The list's own tag is not what is written: the record is.
    selection.areaList.head->text1 = "STALE";
    writeControlFile(settings, selection, screen);
    EXPECT_EQ(readWholeFile(*settings.outputPath),
              header + dos("C Description of C\n\nA Description of A\n\n"));
    // The panel showed the last area written.
    EXPECT_EQ(grid.rowBytes(10).substr(static_cast<std::size_t>(valueColumn(screen)), 3), "A  ");
}

// Most of a record is room for its path; a path that runs on past the
// usual size, or fills the room with no zero at all, is still written whole.
TEST_F(WriterTest, LongPathsAreWrittenWhole) {
    const std::size_t room = areaRecordSize - 230;
    for (const std::size_t length : {std::size_t{0}, areaRecordHeadSize - 231, areaRecordHeadSize - 230,
                                     std::size_t{1000}, room - 1, room}) {
        areas.clear();
        add("A");
        add("B");
        settings.defaultTemplate = "@AREATAG @AREAPATH\n";
        const Selection selection = select({1, 0});
        std::string path;
        for (std::size_t i = 0; i < length; ++i) path.push_back(static_cast<char>('a' + i % 26));
        {
            // Record 1's path, then its zero if the room has space for one.
            std::fstream file(dir / "IMAIL.AR", std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(areaRecordSize + 230));
            file.write(path.data(), static_cast<std::streamsize>(path.size()));
            if (length < room) file.put('\0');
            ASSERT_TRUE(file.good());
        }
        writeControlFile(settings, selection, screen);
        EXPECT_EQ(readWholeFile(*settings.outputPath), header + dos("B " + path + "\n\nA C:\\MSG\\A\n\n"))
            << "path of " << length << " characters";
    }
}

TEST_F(WriterTest, RecordThatCannotBeReadEndsTheRunAndKeepsTheOldFile) {
    add("A");
    add("B");
    writeWholeFile(*settings.outputPath, "old contents");
    Selection selection = select({0, 1});
    selection.areaList.head->next->text3 = "0007";
    EXPECT_EQ(failingWrite(selection), "Error: could not read IMAIL.AR (record 7)");
    EXPECT_EQ(readWholeFile(*settings.outputPath), "old contents");
    EXPECT_EQ(directoryEntries(), (std::vector<std::string>{"IMAIL.AR", "IMAIL.CF", "msgarea.ctl"}));
}

TEST_F(WriterTest, MissingAreaFileEndsTheRunBeforeTheOutputIsTouched) {
    add("A");
    writeWholeFile(*settings.outputPath, "old contents");
    Selection selection = select({0});
    selection.tosserPath = dir / "nothing/IMAIL.AR";
    EXPECT_EQ(failingWrite(selection), "Error: could not open IMAIL.AR");
    EXPECT_EQ(readWholeFile(*settings.outputPath), "old contents");
}

TEST_F(WriterTest, AbsentOutputPathIsReported) {
    add("A");
    settings.outputPath.reset();
    EXPECT_EQ(failingWrite(select({0})), "Could not open outfile: no msgareactl line in ARECON.CTL");
}

TEST_F(WriterTest, OutputInAMissingDirectoryGivesTheSystemsText) {
    add("A");
    settings.outputPath = dir / "missing/msgarea.ctl";
    EXPECT_EQ(failingWrite(select({0})), "Could not open outfile: No such file or directory");
}

TEST_F(WriterTest, FailedWriteIsReportedWithTheFileAndTheReason) {
    add("A");
    settings.outputPath = "/dev/full";
    EXPECT_EQ(failingWrite(select({0})), "Could not write outfile /dev/full: No space left on device");
}

struct SubstituteCase {
    std::string text;
    std::string macro;
    std::string value;
    std::string expected;
};

TEST(SubstituteMacro, ReplacesTheFirstOccurrenceOnly) {
    const SubstituteCase cases[] = {
        {"", "@AREATAG", "X", ""},
        {"no macro here", "@AREATAG", "X", "no macro here"},
        {"@AREATAG", "@AREATAG", "FIDONEWS", "FIDONEWS"},
        {"a @AREATAG b @AREATAG c", "@AREATAG", "T", "a T b @AREATAG c"},
        {"@AREATAGS", "@AREATAG", "T", "TS"},
        {"@areatag", "@AREATAG", "T", "@areatag"},
        {"@AREATA", "@AREATAG", "T", "@AREATA"},
        {"x@MAXTAGy", "@MAXTAG", "", "xy"},
        {"100% @USER %s", "@USER", "%d%%", "100% %d%% %s"},
        {"line\n@AREAPATH\n", "@AREAPATH", "C:\\MSG\\", "line\nC:\\MSG\\\n"},
        {std::string(20000, 'a') + "@AREATAG", "@AREATAG", std::string(20000, 'b'),
         std::string(20000, 'a') + std::string(20000, 'b')},
        {std::string("a\0@AREATAG", 10), "@AREATAG", "T", std::string("a\0T", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(substituteMacro(c.text, c.macro, c.value), c.expected) << c.text.substr(0, 40) << " / " << c.macro;
}

TEST(SubstituteMacro, TakesItsOwnResultAsInput) {
    std::string text = "@AREATAG and @AREATAG and @AREATAG";
    text = substituteMacro(text, "@AREATAG", "A");
    text = substituteMacro(text, "@AREATAG", "B");
    EXPECT_EQ(text, "A and B and @AREATAG");
}

struct MaxTagCase {
    std::int16_t counterLength;
    std::optional<std::string> conversion;  // of group 1
    std::uint16_t startCounter;
    std::vector<std::string> expected;  // three calls for group 1
};

TEST(MaxTagValue, FormatsThePrefixAndTheCounter) {
    const MaxTagCase cases[] = {
        {0, std::nullopt, 0, {"", "1", "2"}},
        {1, std::nullopt, 0, {"0", "1", "2"}},
        {3, std::string("ECHO"), 0, {"ECHO000", "ECHO001", "ECHO002"}},
        {6, std::string("F"), 7, {"F000007", "F000008", "F000009"}},
        {0, std::string("F"), 0, {"F", "F1", "F2"}},
        {2, std::string(""), 99, {"99", "100", "101"}},
        // 16 bits: after 65535 the counter starts again at 0.
        {0, std::string("W"), 65534, {"W65534", "W65535", "W"}},
        {3, std::nullopt, 65535, {"65535", "000", "001"}},
        // A long prefix is kept whole.
        {3, std::string(60, 'P'), 0, {std::string(60, 'P') + "000", std::string(60, 'P') + "001",
                                      std::string(60, 'P') + "002"}},
    };
    for (const auto& c : cases) {
        ControlSettings settings;
        settings.counterLength = c.counterLength;
        settings.groupConversion[1] = c.conversion;
        if (c.conversion)
            settings.tagCounter[1] = c.startCounter;
        else
            settings.defaultTagCounter = c.startCounter;
        AreaRecord area;
        area.group = 1;
        for (const auto& expected : c.expected)
            EXPECT_EQ(maxTagValue(settings, area), expected)
                << "length " << c.counterLength << " start " << c.startCounter;
    }
}

TEST(MaxTagValue, AdvancesOnlyTheCounterItUses) {
    ControlSettings settings;
    settings.groupConversion[7] = "S";
    AreaRecord area;
    area.group = 7;
    EXPECT_EQ(maxTagValue(settings, area), "S");
    area.group = 8;
    EXPECT_EQ(maxTagValue(settings, area), "");
    EXPECT_EQ(maxTagValue(settings, area), "1");
    area.group = 7;
    EXPECT_EQ(maxTagValue(settings, area), "S1");
    EXPECT_EQ(settings.tagCounter[7], 2);
    EXPECT_EQ(settings.tagCounter[8], 0);
    EXPECT_EQ(settings.defaultTagCounter, 2);
}

}  // namespace
}  // namespace arecon
