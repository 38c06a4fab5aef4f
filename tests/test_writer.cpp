#include "convert/areas.h"
#include "convert/conversion.h"
#include "convert/messages_run.h"
#include "convert/selection.h"
#include "convert/writer.h"
#include "ctl/control_file.h"
#include "ctl/messages.h"
#include "ctl/template_fill.h"
#include "support/recording_progress.h"
#include "support/same_text.h"
#include "support/standard_output.h"
#include "support/temp_dir.h"
#include "support/tosser_bytes.h"
#include "tosser/area_record.h"
#include "tosser_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {
namespace {

using testing::readWholeFile;
using testing::RecordingProgress;
using testing::sameText;
using testing::StandardOutputTo;
using testing::TempDir;
using testing::writeWholeFile;

// Holds its CR LF pairs already, so it is joined to dos() results and never passed through dos(),
// which would double the carriage returns.
const std::string header =
    "; Maximus Message Area Setup\r\n"
    "; Created by ARECON 1.01 \r\n"
    "; Copyright (c) 2026 The ARECON developers. Free software.\r\n"
    "\r\n";

// The expected bytes written with plain line feeds, for readability.
std::string dos(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

// An area as the tosser's record gives it, its texts held here: the record
// itself only views them.
using fixture::AreaSpec;

AreaSpec areaOf(std::string tag, std::uint8_t group = 0) {
    AreaSpec area;
    area.tag = std::move(tag);
    area.group = group;
    area.description = "Description of " + area.tag;
    area.path = "C:\\MSG\\" + area.tag;
    return area;
}

struct WriterTest : ::testing::Test {
    TempDir dir;
    RecordingProgress progress;
    ControlSettings settings;
    std::vector<AreaSpec> areas;
    // Entry 0 is AKA 1, entry 3 is AKA 4. The third has a point number, and the fourth takes the
    // largest 16-bit value in each part, to show that nothing is cut or turned negative.
    std::vector<AkaAddress> akas{{2, 240, 1, 0}, {21, 4, 100, 0}, {1, 229, 426, 5}, {65535, 65535, 65535, 65535}};

    void SetUp() override {
        // The shortest useful template: each area gives its tag and an empty line. Tests about
        // order or group texts rely on it.
        settings.defaultTemplate = makeTemplate("@AREATAG\n");
        settings.outputPath = dir / "msgarea.ctl";
    }

    // The settings a control file gives, writing to the test's directory.
    void control(const std::string& text) {
        // This replaces the settings whole, so anything set earlier by SetUp or the test is gone;
        // direct changes belong after the call. The msgareactl line is appended, so the given text
        // has to end in a line feed.
        settings = readControlText(text + "msgareactl " + (dir / "msgarea.ctl") + "\n", progress);
        // The check covers all messages recorded so far, not just those of this reading. A test
        // that calls control() again after a pass with warnings must clear progress.messages
        // first.
        EXPECT_EQ(progress.messages, std::vector<std::string>{});
    }

    AreaSpec& add(std::string tag, std::uint8_t group = 0) {
        areas.push_back(areaOf(std::move(tag), group));
        return areas.back();
    }

    std::vector<int> fileOrder() const {
        std::vector<int> order;
        for (int i = 0; i < static_cast<int>(areas.size()); ++i)
            order.push_back(i);
        return order;
    }

    // The areas as the selection leaves them: the given record numbers in
    // the given order.
    SelectedAreas select(const std::vector<int>& order) const {
        SelectedAreas selected;
        AreaRules rules(settings);
        std::copy(akas.begin(), akas.end(), selected.tosserConfig.akas.begin());
        for (const int number : order) {
            const AreaSpec& fields = areas.at(static_cast<std::size_t>(number));
            AreaRecord record;
            record.tag = fields.tag;
            record.description = fields.description;
            record.path = fields.path;
            record.group = fields.group;
            record.originAka = fields.originAka;
            record.seenByAka = fields.seenByAka;
            record.typeByte = fields.typeByte;
            record.areaFlags = fields.areaFlags;
            std::uint32_t block = Area::noBlock;
            static_cast<void>(rules.keep(record, nullptr, block));
            selected.add(record, number, block);
        }
        selected.recordCount = static_cast<std::int64_t>(areas.size());
        return selected;
    }

    // Writes the areas; the warnings found are told to `progress`, and the
    // lines that list them returned.
    std::vector<std::string> writeTold(const SelectedAreas& selected, std::string* text = nullptr) {
        AreaFileWritten written = writeAreaFile(settings, selected, progress, text);
        progress.tell(written.warnings.messages);
        return std::move(written.warnings.listed);
    }

    std::string write(const std::vector<int>& order) {
        writeTold(select(order));
        return readWholeFile(*settings.outputPath);
    }
    std::string write() { return write(fileOrder()); }

    // Runs a pass that must stop with a Failure; returns it.
    Failure failingWrite(const SelectedAreas& selected) {
        try {
            writeTold(selected);
        } catch (const Failure& failure) {
            return failure;
        }
        ADD_FAILURE() << "the pass ended without a Failure";
        return Failure(messageCount, "");
    }

    // The iterator gives entries in no fixed order, hence the sort. A temporary file left by a
    // pass would show up as an additional name.
    std::vector<std::string> directoryEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The area is in the file but not selected, so the texts of its group 0 must stay out as well. The
// pass still announces itself once and reports no area.
TEST_F(WriterTest, EmptyListGivesTheHeaderAlone) {
    add("FIDONEWS");
    settings.groupPrefix.set(0, "MsgDivisionBegin x Normal . X");
    settings.groupSuffix.set(0, "MsgDivisionEnd");
    EXPECT_EQ(write({}), header);
    // Ties the constant above to the header the program makes, which has plain line feeds. Other
    // tests then use either form.
    EXPECT_EQ(dos(outputHeader()), header);
    EXPECT_EQ(progress.actions, std::vector<std::string>{"Writing CTL file"});
    EXPECT_TRUE(progress.areas.empty());
}

TEST_F(WriterTest, EveryLineFeedIsWrittenAsCarriageReturnAndLineFeed) {
    // Line feeds from the template and a group text; a record's line feed
    // and carriage return are written as blanks, every other byte as it is.
    auto& area = add("ECHO", 4);
    area.description = "two\nlines \xE9";
    area.path = "C:\\MSG\rX";
    settings.groupPrefix.set(4, "Begin\nsecond");
    settings.groupSuffix.set(4, "End");
    settings.defaultTemplate = makeTemplate("MsgArea @AREATAG\n  Desc @AREADESC\n  Path @AREAPATH\nEnd\n");
    EXPECT_EQ(write(), header +
                           "Begin\r\nsecond\r\n\r\n"
                           "MsgArea ECHO\r\n  Desc two lines \xE9\r\n  Path C:\\MSG X\r\nEnd\r\n\r\n"
                           "End\r\n\r\n");
}

TEST_F(WriterTest, TemplateIsTheFirstMatchingPatternThenTheGroupsThenTheDefault) {
    // Each block's text keeps its final line feed and the writer adds one more, which gives the
    // empty line after each area in the expected text.
    control(
        "[matcharea FIDO*]\nfirst pattern @AREATAG\n[endmatch]\n"
        "[matcharea *NEWS]\nsecond pattern @AREATAG\n[endmatch]\n"
        "[matchgroup 4]\ngroup 4 @AREATAG\n[endmatch]\n"
        "[matcharea default]\ndefault @AREATAG\n[endmatch]\n");
    add("FIDONEWS", 4);   // both patterns and the group: the first pattern
    add("LOCALNEWS", 4);  // the second pattern wins over the group
    add("CHAT", 4);       // the group's block
    add("CHAT", 3);       // nothing else: the default
    // Patterns are turned to upper case when they are read and tags are not, so neither FIDO* nor
    // *NEWS matches this one. Group 3 has no block either, which leaves the default.
    add("fidonews", 3);   // a tag is compared as the record holds it
    EXPECT_EQ(write(), header + dos("first pattern FIDONEWS\n\n"
                                    "second pattern LOCALNEWS\n\n"
                                    "group 4 CHAT\n\n"
                                    "default CHAT\n\n"
                                    "default fidonews\n\n"));
}

// One area is added per entry of groups, in that order, with tags A to D. A case can therefore
// hold at most four groups.
struct GroupRunCase {
    const char* name;
    std::vector<std::uint8_t> groups;
    std::string expected;
};

void PrintTo(const GroupRunCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the parameter to the existing fixture, so that the plain tests and the parameterised ones
// share the same set-up and helpers.
class GroupRunTest : public WriterTest, public ::testing::WithParamInterface<GroupRunCase> {};

TEST_P(GroupRunTest, GroupTextsEncloseEveryRunOfOneGroup) {
    settings.groupPrefix.set(3, "P3");
    settings.groupSuffix.set(3, "S3");
    settings.groupPrefix.set(5, "P5");
    settings.groupSuffix.set(5, "S5");
    settings.groupSuffix.set(7, "S7");  // a suffix without a prefix
    settings.groupPrefix.set(8, "P8");  // a prefix without a suffix
    const char* tags[] = {"A", "B", "C", "D"};
    for (std::size_t i = 0; i < GetParam().groups.size(); ++i)
        add(tags[i], GetParam().groups[i]);
    EXPECT_EQ(write(), header + dos(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GroupRunTest,
    ::testing::Values(GroupRunCase{"Sorted335", {3, 3, 5}, "P3\n\nA\n\nB\n\nS3\n\nP5\n\nC\n\nS5\n\n"},
                      GroupRunCase{"Unsorted353", {3, 5, 3}, "P3\n\nA\n\nS3\n\nP5\n\nB\n\nS5\n\nP3\n\nC\n\nS3\n\n"},
                      GroupRunCase{"SuffixWithoutPrefix", {7, 8, 7}, "A\n\nS7\n\nP8\n\nB\n\nC\n\nS7\n\n"},
                      GroupRunCase{"LastAreasSuffix", {8, 3}, "P8\n\nA\n\nP3\n\nB\n\nS3\n\n"},
                      GroupRunCase{"GroupWithoutTexts", {0, 0}, "A\n\nB\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WrittenFillCase {
    const char* name;
    std::string templateText;
    std::string description;
    std::string path;
    std::string expected;  // the area's text, line feeds only
    // The values of the area's group.
    std::optional<std::string> conversion = std::nullopt;
    std::string acsKey = "Sysop";
    std::optional<std::string> user = std::nullopt;
};

void PrintTo(const WrittenFillCase& c, std::ostream* os) {
    *os << c.name;
}

class FillTest : public WriterTest, public ::testing::WithParamInterface<WrittenFillCase> {};

TEST_P(FillTest, MacrosAreFilledInOrderAtTheirFirstOccurrence) {
    auto& area = add("FOO", 2);
    area.description = GetParam().description;
    area.path = GetParam().path;
    settings.acsKey.set(2, GetParam().acsKey);
    if (GetParam().conversion)
        settings.groupConversion.set(2, *GetParam().conversion);
    if (GetParam().user)
        settings.userText.set(2, *GetParam().user);
    settings.defaultTemplate = makeTemplate(GetParam().templateText);
    EXPECT_EQ(write(), header + dos(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Templates, FillTest,
    ::testing::Values(
        WrittenFillCase{"TagTwiceThenLiteral", "@AREATAG @AREATAG @AREATAG\n", "d", "p", "FOO FOO @AREATAG\n\n"},
        WrittenFillCase{"MacroInsideLongerWord", "Name x@AREATAGS_X\n", "d", "p", "Name xFOOS_X\n\n"},
        WrittenFillCase{"DescriptionHoldsTagMacro", "@AREADESC / @AREATAG\n", "see @AREATAG", "p", "see FOO / FOO\n\n"},
        WrittenFillCase{"PathHoldsLaterMacro", "@AREAPATH\n", "D", "C:\\@AREADESC", "C:\\D\n\n"},
        WrittenFillCase{"DescriptionHoldsEarlierMacro", "@AREADESC\n", "a @AREAPATH b", "P", "a @AREAPATH b\n\n"},
        WrittenFillCase{"LowerCaseNamesStay", "@areatag @Areapath @AREAPATH\n", "d", "C:\\P",
                        "@areatag @Areapath C:\\P\n\n"},
        WrittenFillCase{"PercentSignsStay", "100% %s %d %n @AREATAG\n", "50% off", "p%", "100% %s %d %n FOO\n\n"},
        WrittenFillCase{"PercentInValues", "@AREADESC|@AREAPATH\n", "50% %s", "C:\\%d", "50% %s|C:\\%d\n\n"},
        WrittenFillCase{"AcsKeyAndAbsentUser", "[@ACSKEY][@USER]\n", "d", "p", "[Sysop][]\n\n"},
        WrittenFillCase{"EmptyTemplateGivesOneEmptyLine", "", "d", "p", "\n"},
        WrittenFillCase{"NoFinalLineFeed", "@AREATAG", "d", "p", "FOO\n"},
        WrittenFillCase{"NoMacros", "MsgArea X\nEnd MsgArea\n", "d", "p", "MsgArea X\nEnd MsgArea\n\n"},
        WrittenFillCase{"MacroTakenOnceStaysTheSecondTime", "@ACSKEY@ACSKEY @USER\n", "d", "p", "Sysop@ACSKEY \n\n"},
        WrittenFillCase{"StrayAtSigns", "a@b @@AREATAG @AREATA @USER@AREATAG\n", "d", "p", "a@b @FOO @AREATA FOO\n\n"},
        WrittenFillCase{"MacroMadeAcrossAValue", "@MAX@AREAPATH|\n", "d", "TAG", "0|\n\n"},
        // A group's values are the control file's, and may spell a macro
        // that a later substitution takes, or break a line, whose line feed
        // then becomes the output's line break.
        WrittenFillCase{"ConversionPrefixSpellsALaterMacro", "MsgArea @MAXTAG\n Desc @AREADESC\n", "Foo echo", "p",
                        "MsgArea XFoo echo\n Desc @AREADESC\n\n", "X@AREADESC"},
        WrittenFillCase{"AcsKeySpellsALaterMacro", "ACS @ACSKEY\nRenum @USER\n", "d", "p", "ACS 50\nRenum @USER\n\n",
                        std::nullopt, "@USER", "50"},
        WrittenFillCase{"AcsKeyHoldsALineFeed", "ACS @ACSKEY\n", "d", "p", "ACS Normal\nDesc x\n\n", std::nullopt,
                        "Normal\nDesc x"},
        WrittenFillCase{"UserHoldsALineFeed", "Renum @USER\n", "d", "p", "Renum 1\n2\n\n", std::nullopt, "Sysop",
                        "1\n2"},
        WrittenFillCase{"ConversionPrefixHoldsALineFeed", "MsgArea @MAXTAG|@AREATAG\n", "d", "p",
                        "MsgArea F\nX|FOO\n\n", "F\nX"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Filling a template: the plan against the definition, the
// substitutions made one after the other on the whole text.

using ValueTexts = std::array<std::string, macroCount>;  // indexed by Macro

std::string& at(ValueTexts& values, Macro macro) {
    return values[static_cast<std::size_t>(macro)];
}

// The definition written out again on its own: twelve substitutions, each
// of the first occurrence left.
std::string sequentialFill(std::string text, const ValueTexts& values) {
    const std::pair<std::string_view, Macro> order[] = {
        {"@AREAPATH", Macro::areaPath}, {"@MAXTAG", Macro::maxTag},   {"@AREADESC", Macro::areaDesc},
        {"@AREATAG", Macro::areaTag},   {"@AREATAG", Macro::areaTag}, {"@STORAGETYPE", Macro::storageType},
        {"@AREATYPE", Macro::areaType}, {"@ORIGIN", Macro::origin},   {"@MATRIX", Macro::matrix},
        {"@SEENBY", Macro::seenBy},     {"@ACSKEY", Macro::acsKey},   {"@USER", Macro::user},
    };
    for (const auto& [name, macro] : order) {
        const std::size_t found = text.find(name);
        if (found != std::string::npos)
            text.replace(found, name.size(), values[static_cast<std::size_t>(macro)]);
    }
    return text;
}

MacroValues viewsOf(const ValueTexts& values) {
    MacroValues views;
    for (const MacroName& entry : macroTable)
        views[entry.macro] = values[static_cast<std::size_t>(entry.macro)];
    return views;
}

// As the writer walks the plan, with the bytes kept as they come.
std::string planFilled(const TemplatePlan& plan, const MacroValues& values) {
    std::string filled;
    walkPlan(
        plan, values, [&](const TemplatePlan::Step&, std::string_view bytes) { filled += bytes; },
        [&](std::string_view value) { filled += value; });
    return filled;
}

// The plan is fixed before any value is known, so it holds only for values that cannot form or
// complete a macro name. One value that is not plain is enough to rule it out; empty values are
// allowed, as the EmptyValues case shows.
bool allPlain(const ValueTexts& values) {
    return std::all_of(values.begin(), values.end(), [](const std::string& value) { return plainValue(value); });
}

// Bytes made visible, for the message of a failed comparison.
std::string shown(std::string_view text) {
    // Line feeds and NUL bytes would break up or cut short the printed message, so they are
    // written as escapes between quotes. This also makes an empty value visible.
    std::string result = "\"";
    for (const char c : text) {
        if (c == '\n')
            result += "\\n";
        else if (c == '\0')
            result += "\\0";
        else
            result += c;
    }
    return result + "\"";
}

std::string describe(const std::string& text, const ValueTexts& values) {
    std::string result = "template " + shown(text) + ", values";
    for (const std::string& value : values)
        result += " " + shown(value);
    return result;
}

// Both ways the writer fills a template against the definition: the
// substitutions always, the plan, in both line-end modes, wherever it
// claims to hold. Returns whether the plan was used.
bool fillsAsDefined(const std::string& text, const ValueTexts& values) {
    const std::string expected = sequentialFill(text, values);
    const MacroValues views = viewsOf(values);
    EXPECT_EQ(substituteMacros(text, views), expected) << describe(text, values);
    const Template lf = makeTemplate(text, LineEnds::lf);
    const Template crlf = makeTemplate(text, LineEnds::crlf);
    EXPECT_EQ(lf.planned, crlf.planned);
    if (!lf.planned || !allPlain(values))
        return false;
    EXPECT_EQ(planFilled(lf.plan, views), expected + "\n") << describe(text, values);
    EXPECT_EQ(planFilled(crlf.plan, views), dos(expected + "\n")) << describe(text, values);
    return true;
}

// A case lists only the values it cares about. The planned flag is checked too, so a template that
// stops using the plan is noticed even when its text still comes out right.
struct FillCase {
    const char* name;
    std::string templateText;
    std::vector<std::pair<Macro, std::string>> values;  // the others as below
    std::string expected;
    bool planned;  // the plan fills it
};

ValueTexts valuesOf(const FillCase& c) {
    ValueTexts values = {"P", "M", "D", "T", "S", "Y", "O", "X", "B", "K", "U"};
    for (const auto& [macro, value] : c.values)
        at(values, macro) = value;
    return values;
}

TEST(FillTemplate, GivesWhatTheSubstitutionsOneAfterTheOtherGive) {
    const std::string longText(20000, 'a');
    const std::string everyName =
        "@AREAPATH @MAXTAG @AREADESC @AREATAG @AREATAG @STORAGETYPE @AREATYPE @ORIGIN "
        "@MATRIX @SEENBY @ACSKEY @USER";
    std::vector<std::pair<Macro, std::string>> ownNames;
    for (const MacroName& entry : macroTable)
        ownNames.emplace_back(entry.macro, entry.name);
    const FillCase cases[] = {
        {"EmptyTemplate", "", {}, "", true},
        {"NoMacros", "plain text\n", {}, "plain text\n", true},
        {"EveryMacroOnce", everyName, {}, "P M D T T S Y O X B K U", true},
        {"EveryMacroTwice", everyName + "\n" + everyName, {}, "P M D T T S Y O X B K U\n" + everyName, true},
        {"TagThreeTimes", "@AREATAG,@AREATAG,@AREATAG", {}, "T,T,@AREATAG", true},
        {"MacrosAtStartAndEnd", "@USER middle @AREAPATH", {}, "U middle P", true},
        {"AdjacentMacros", "@AREATAG@AREATAG@USER@USER", {}, "TTU@USER", true},
        {"OnlyAMacro", "@AREAPATH", {{Macro::areaPath, "C:\\MSG\\"}}, "C:\\MSG\\", true},
        {"LinesAroundValues", "a\n@AREATAG\n\n@USER b\nc", {}, "a\nT\n\nU b\nc", true},
        {"StrayAtSigns", "@ @@ a@b @@AREATAG @AREATA @", {}, "@ @@ a@b @T @AREATA @", false},
        {"LongerWordAroundTheName", "@AREATAGS x@AREATAGx", {}, "TS xTx", true},
        {"LowerCaseNamesStay", "@areatag @Areapath", {}, "@areatag @Areapath", false},
        {"PercentSigns", "100% %s @USER %d", {{Macro::user, "%d%%"}}, "100% %s %d%% %d", true},
        {"NulBytes", std::string("a\0@AREATAG\0", 11), {}, std::string("a\0T\0", 4), true},
        {"LongTextAndValue",
         longText + "@AREATAG" + longText,
         {{Macro::areaTag, std::string(20000, 'b')}},
         longText + std::string(20000, 'b') + longText,
         true},
        {"ValueHoldsALineFeed", "@AREADESC|@AREATAG", {{Macro::areaDesc, "a\nb"}}, "a\nb|T", false},
        {"ValueHoldsAtSigns", "@AREADESC|@AREATAG", {{Macro::areaDesc, "a@b@"}}, "a@b@|T", false},
        {"ValueHoldsALaterMacro",
         "@AREAPATH @AREADESC",
         {{Macro::areaPath, "C:\\@AREADESC"}},
         "C:\\D @AREADESC",
         false},
        {"ValueHoldsAnEarlierMacro", "@AREADESC", {{Macro::areaDesc, "x @AREAPATH"}}, "x @AREAPATH", false},
        {"ValueHoldsTheMacroItReplaces",
         "@AREATAG @AREATAG",
         {{Macro::areaTag, "@AREATAG"}},
         "@AREATAG @AREATAG",
         false},
        {"SecondTagFoundInTheFirstsValue",
         "@AREATAG @AREATAG",
         {{Macro::areaTag, "x@AREATAGy"}},
         "xx@AREATAGyy @AREATAG",
         false},
        {"ValueHoldsEveryName", "@USER", {{Macro::user, everyName}}, everyName, false},
        {"ValuesAreTheirOwnNames", everyName, ownNames, everyName, false},
        {"MacroFormedWhereAValueEnds", "@AREA@MAXTAG", {{Macro::maxTag, "TAG"}}, "T", false},
        {"MacroFormedWhereAValueBegins", "@MAX@AREAPATH|", {{Macro::areaPath, "TAG|"}}, "M||", false},
        {"MacroFormedAcrossAWholeValue", "@AR@AREAPATHTAG", {{Macro::areaPath, "EA"}}, "T", false},
        {"MacroFormedAcrossTwoValues",
         "@AREAPATH@MAXTAG",
         {{Macro::areaPath, "@ARE"}, {Macro::maxTag, "ATAG"}},
         "T",
         false},
        {"SignOfAValueStartsAMacro", "@AREADESCAREATAG", {{Macro::areaDesc, "@"}}, "T", false},
        {"SignOfTheTemplateBeforeAValue", "@@AREAPATH", {{Macro::areaPath, "MAXTAG"}}, "M", false},
        {"EmptyValueJoinsAMacro", "@AREA@MAXTAGTAG", {{Macro::maxTag, ""}}, "T", false},
        {"MacroFormedAfterItsTurnStays", "@AREA@USERTAG", {{Macro::user, ""}}, "@AREATAG", false},
        {"ValueMakesAnEarlierMacro", "@USER", {{Macro::user, "@AREAPATH"}}, "@AREAPATH", false},
        {"MacroFormedBeforeAnOccurrenceInTheTemplate",
         "@AREA@MAXTAG @AREATAG @AREATAG",
         {{Macro::maxTag, "TAG"}},
         "T T @AREATAG",
         false},
        {"EmptyValues",
         "[@AREAPATH][@USER]@AREATAG@AREATAG",
         {{Macro::areaPath, ""}, {Macro::areaTag, ""}, {Macro::user, ""}},
         "[][]",
         true},
        {"EmptyValueBetweenSigns", "@@AREAPATH@", {{Macro::areaPath, ""}}, "@@", false},
    };
    for (const FillCase& c : cases) {
        const ValueTexts values = valuesOf(c);
        EXPECT_EQ(sequentialFill(c.templateText, values), c.expected) << c.name << " (the reference)";
        EXPECT_EQ(fillsAsDefined(c.templateText, values), c.planned) << c.name;
    }
}

// Texts built from pieces of the macro names, so that names form, break
// and overlap at every place a value can meet the text around it; half of
// the values free of '@', so that the plan is held against the definition
// as often as the substitutions are.
constexpr std::string_view fragments[] = {"@",       "AREA",      "TAG",          "PATH",      "DESC",    "MAX",
                                          "TYPE",    "STORAGE",   "USER",         "x",         "\n",      "@AREATAG",
                                          "@MAXTAG", "@AREAPATH", "@AREADESC",    "@USER",     "@ACSKEY", "@ORIGIN",
                                          "@MATRIX", "@SEENBY",   "@STORAGETYPE", "@AREATYPE", "@AREA",   "@MAX"};
constexpr std::size_t lineFeedAt = 10;  // in fragments

TEST(FillTemplate, AgreesWithTheSubstitutionsOnRandomTexts) {
    constexpr std::size_t signFree = 11;  // the fragments before "@AREATAG" hold no '@' but the first
    std::mt19937 generator(20261216);
    const auto below = [&generator](std::size_t limit) { return static_cast<std::size_t>(generator() % limit); };
    const auto randomText = [&](std::size_t maxFragments, bool plain) {
        std::string text;
        for (std::size_t n = below(maxFragments + 1); n > 0; --n)
            text += plain ? fragments[1 + below(signFree - 2)] : fragments[below(std::size(fragments))];
        return text;
    };
    int planned = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomText(14, false);
        ValueTexts values;
        const bool plain = round % 2 == 0;
        for (std::string& value : values)
            value = randomText(3, plain);
        if (fillsAsDefined(text, values))
            ++planned;
        if (::testing::Test::HasFailure())
            break;
    }
    // Most texts hold a stray sign; enough of them do not.
    EXPECT_GT(planned, 500);
}

// The same texts through the writer itself, with the values an area and
// its group can carry: filled the way the writer chooses, the plan or the
// substitutions, then copied, checked and given the output's line ends as
// a run does. The tosser's words and addresses come from the record as it
// is; a record's line feed is written as a blank, so its texts hold none.
TEST_F(WriterTest, FillsRandomTemplatesAsTheSubstitutionsDo) {
    std::mt19937 generator(20270104);
    const auto below = [&generator](std::size_t limit) { return static_cast<std::size_t>(generator() % limit); };
    // Plain: without '@' and line feeds, as the plan needs its values.
    const auto randomText = [&](std::size_t maxFragments, bool plain, bool lineFeeds) {
        std::string text;
        for (std::size_t n = below(maxFragments + 1); n > 0; --n) {
            const std::size_t k = plain ? 1 + below(lineFeedAt - 1) : below(std::size(fragments));
            if (lineFeeds || k != lineFeedAt)
                text += fragments[k];
        }
        return text;
    };
    AreaSpec& area = add("T");
    int planned = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomText(14, false, true);
        const bool plain = round % 2 == 0;
        area.tag = randomText(3, plain, false);
        if (area.tag.empty())
            area.tag = "x";  // an empty tag is named by its record
        area.description = randomText(3, plain, false);
        area.path = randomText(3, plain, false);
        const std::string prefix = randomText(3, plain, true);
        const std::string acsKey = randomText(3, plain, true);
        const std::string user = randomText(3, plain, true);
        settings.groupConversion.set(0, prefix);
        settings.acsKey.set(0, acsKey);
        settings.userText.set(0, user);
        // The record's type byte (0x02) and AKAs (1) as they are written.
        const ValueTexts values = {area.path,
                                   prefix.empty() ? "0" : prefix,
                                   area.description,
                                   area.tag,
                                   "Squish",
                                   "Echo",
                                   "0",
                                   "2:240/1.0",
                                   "240/1",
                                   acsKey,
                                   user};
        const std::string expected = sequentialFill(text, values) + "\n";
        for (const LineEnds lineEnds : {LineEnds::lf, LineEnds::crlf}) {
            settings.lineEnds = lineEnds;
            settings.defaultTemplate = makeTemplate(text, lineEnds);
            std::string written;
            writeAreaFile(settings, select(fileOrder()), progress, &written);
            const std::string wanted = dos(outputHeader() + expected);
            EXPECT_EQ(written, lineEnds == LineEnds::lf ? outputHeader() + expected : wanted) << describe(text, values);
        }
        if (makeTemplate(text).planned && allPlain(values))
            ++planned;
        if (HasFailure())
            break;
    }
    // Most texts hold a stray sign; enough of them do not.
    EXPECT_GT(planned, 500);
}

// --- @MAXTAG.

// The counter's digits are "%.*d": against the C library itself, for no
// counterlength and every one the control file accepts. The one
// exception: where that prints nothing and there is no prefix, the name
// would be empty, and "0" is written instead.
TEST(MaxTagValue, DigitsAreThoseOfPrintf) {
    for (int length = 0; length <= 6; ++length) {
        // The last value is one below the largest 32-bit number, so that value + 1 in the check
        // further down does not wrap to 0.
        for (const std::uint32_t value : {0u, 1u, 7u, 42u, 999u, 65535u, 65536u, 99999u, 4294967294u}) {
            ControlSettings settings;
            settings.counterLength = static_cast<std::int16_t>(length);
            TagCounters counters;
            counters.shared = value;
            std::string text;
            char expected[16];
            // The length is a least number of digits: 7 with length 3 gives "007", and 65536 with
            // length 3 keeps its five digits. A value of 0 with precision 0 prints nothing, which
            // leaves expected[0] as the closing NUL and selects "0" below.
            std::snprintf(expected, sizeof expected, "%.*lu", std::max(length, 0), static_cast<unsigned long>(value));
            // Group 4 has no conversion in these settings, so the call takes the shared counter
            // that was just set.
            EXPECT_EQ(maxTagValue(settings, counters, 4, text), expected[0] ? std::string(expected) : std::string("0"))
                << "counterlength " << length << ", value " << value;
            EXPECT_EQ(counters.shared, value + 1);
        }
    }
}

// An absent conversion and an empty one are different cases: the first uses the shared counter,
// the second a counter of the group's own.
struct MaxTagCase {
    std::int16_t counterLength;
    std::optional<std::string> conversion;  // of group 1
    std::uint32_t startCounter;
    std::vector<std::string> expected;  // three calls for group 1
};

TEST(MaxTagValue, FormatsThePrefixAndTheCounter) {
    const MaxTagCase cases[] = {
        // No prefix and no digits: "0" rather than an empty name.
        {0, std::nullopt, 0, {"0", "1", "2"}},
        {0, std::string(""), 0, {"0", "1", "2"}},
        {1, std::nullopt, 0, {"0", "1", "2"}},
        {3, std::string("ECHO"), 0, {"ECHO000", "ECHO001", "ECHO002"}},
        {6, std::string("F"), 7, {"F000007", "F000008", "F000009"}},
        {0, std::string("F"), 0, {"F", "F1", "F2"}},
        {2, std::string(""), 99, {"99", "100", "101"}},
        // Past 65535 the counter counts on instead of starting again at 0.
        {0, std::string("W"), 65534, {"W65534", "W65535", "W65536"}},
        {3, std::nullopt, 65535, {"65535", "65536", "65537"}},
        {6, std::string("F"), 999999, {"F999999", "F1000000", "F1000001"}},
        // A long prefix is kept whole.
        {3,
         std::string(60, 'P'),
         0,
         {std::string(60, 'P') + "000", std::string(60, 'P') + "001", std::string(60, 'P') + "002"}},
    };
    for (const auto& c : cases) {
        ControlSettings settings;
        settings.counterLength = c.counterLength;
        if (c.conversion)
            settings.groupConversion.set(1, *c.conversion);
        TagCounters counters;
        std::string text;
        if (c.conversion)
            counters.perGroup[1] = c.startCounter;
        else
            counters.shared = c.startCounter;
        for (const auto& expected : c.expected)
            EXPECT_EQ(maxTagValue(settings, counters, 1, text), expected)
                << "length " << c.counterLength << " start " << c.startCounter;
    }
}

// The calls for groups 7 and 8 are interleaved to show that neither disturbs the other. Group 8
// has no conversion, so its two calls advance the shared counter to 2 and leave perGroup[8] at 0.
TEST(MaxTagValue, AdvancesOnlyTheCounterItUses) {
    ControlSettings settings;
    settings.groupConversion.set(7, "S");
    TagCounters counters;
    std::string text;
    EXPECT_EQ(maxTagValue(settings, counters, 7, text), "S");
    EXPECT_EQ(maxTagValue(settings, counters, 8, text), "0");
    EXPECT_EQ(maxTagValue(settings, counters, 8, text), "1");
    EXPECT_EQ(maxTagValue(settings, counters, 7, text), "S1");
    EXPECT_EQ(counters.perGroup[7], 2);
    EXPECT_EQ(counters.perGroup[8], 0);
    EXPECT_EQ(counters.shared, 2);
}

// B's template does not use @MAXTAG, yet B takes number 1 and C becomes ECHO002. The counter moves
// with each area, so changing one area's template does not rename the areas after it.
TEST_F(WriterTest, CounterLengthThreeNumbersAGroupsAreasWhateverTheirTemplate) {
    control(
        "counterlength 3\n"
        "groupconversion 1 ECHO\n"
        "[matcharea B]\nno name\n[endmatch]\n"
        "[matcharea default]\n@MAXTAG\n[endmatch]\n");
    add("A", 1);
    add("B", 1);
    add("C", 1);
    EXPECT_EQ(write(), header + dos("ECHO000\n\nno name\n\nECHO002\n\n"));
}

// Without counterlength the first value has no digits: a prefix stands
// alone, and with no prefix either the name is "0".
TEST_F(WriterTest, WithoutCounterLengthTheFirstValueHasNoDigits) {
    // Groups 1 to 3 have no conversion and count on together as 0, 1, 2. Group 4 starts its own
    // counter, so D gets the bare prefix and E gets "L1".
    settings.defaultTemplate = makeTemplate("[@MAXTAG]\n");
    settings.groupConversion.set(4, "L");
    add("A", 1);
    add("B", 2);
    add("C", 3);
    add("D", 4);
    add("E", 4);
    EXPECT_EQ(write(), header + dos("[0]\n\n[1]\n\n[2]\n\n[L]\n\n[L1]\n\n"));
}

// The 65,537th area of a group used to take the first one's name.
TEST_F(WriterTest, CountersGoOnPast65535) {
    settings.defaultTemplate = makeTemplate("@MAXTAG\n");
    settings.groupConversion.set(1, "F");
    std::string expected = header + "F\r\n\r\n";
    for (int i = 0; i < 65537; ++i)
        add("T", 1);
    for (int i = 1; i < 65537; ++i)
        expected += "F" + std::to_string(i) + "\r\n\r\n";
    EXPECT_TRUE(sameText(write(), expected));
}

TEST_F(WriterTest, GroupsWithAConversionCountOnTheirOwnTheOthersShareOneCounter) {
    settings.groupConversion.set(1, "A");
    settings.groupConversion.set(2, "");  // present and empty: a counter of its own
    settings.defaultTemplate = makeTemplate("@AREATAG=@MAXTAG\n");
    const std::uint8_t groups[] = {1, 3, 2, 4, 1, 2, 3};
    for (int i = 0; i < 7; ++i)
        add("T" + std::to_string(i), groups[i]);
    EXPECT_EQ(write(), header + dos("T0=A\n\nT1=0\n\nT2=0\n\nT3=1\n\nT4=A1\n\nT5=1\n\nT6=2\n\n"));
}

TEST_F(WriterTest, AddressMacrosComeFromTheNumberedAkas) {
    settings.defaultTemplate = makeTemplate("@AREATAG @ORIGIN @MATRIX @SEENBY @FULLSEENBY\n");
    struct Numbers {
        std::uint8_t origin, seenBy;
    };
    const Numbers numbers[] = {{1, 1}, {2, 2}, {3, 1}, {4, 4}, {0, 0}, {0, 2}};
    for (int i = 0; i < 6; ++i) {
        auto& area = add("A" + std::to_string(i));
        area.originAka = numbers[i].origin;
        area.seenByAka = numbers[i].seenBy;
    }
    // AKA 0 names no address: @ORIGIN keeps -1, @MATRIX, @SEENBY and
    // @FULLSEENBY take the primary address so that an Origin line still
    // compiles.
    EXPECT_EQ(write(), header + dos("A0 0 2:240/1.0 240/1 2:240/1.0\n\n"
                                    "A1 1 21:4/100.0 4/100 21:4/100.0\n\n"
                                    "A2 2 1:229/426.5 240/1 2:240/1.0\n\n"
                                    "A3 3 65535:65535/65535.65535 65535/65535 65535:65535/65535.65535\n\n"
                                    "A4 -1 2:240/1.0 240/1 2:240/1.0\n\n"
                                    "A5 -1 2:240/1.0 4/100 21:4/100.0\n\n"));
}

// The warnings of what the BBS beside this system makes of the values:
// paths in DOS form in a file for its Unix build, and seen-by addresses it
// completes with another zone; each told once, with the count and the
// first area.
TEST_F(WriterTest, DosPathsAndSeenByZonesAreJudgedOnTheFilledValues) {
    struct Case {
        const char* name;
        std::string control;
        std::vector<std::string> messages;
        std::vector<std::string> details;
    };
    const std::string pathBlock = "[matcharea default]\nMsgArea @AREATAG\n  Path @AREAPATH\nEnd MsgArea\n[endmatch]\n";
    const auto origin = [](const std::string& addresses) {
        return "[matcharea default]\nMsgArea @AREATAG\n  Origin " + addresses + "\nEnd MsgArea\n[endmatch]\n";
    };
    const std::string dosDetail =
        "a drive letter or a backslash, which the BBS's Unix build takes as part of the name (a pathmap line maps "
        "the tosser's directories to the BBS's), first in ";
    const std::string zoneDetail = "@SEENBY gives net/node only, which the BBS completes with zone ";
    const Case cases[] = {
        {"unmapped",
         "lineends lf\n" + pathBlock,
         {"Warning: 4 paths in DOS form"},
         {dosDetail + "DRIVE (C:\\MSG\\DRIVE)"}},
        {"mapped", "lineends lf\npathmap C:\\MSG\\ /msg/\npathmap msg\\ /m/\npathmap d: /d\n" + pathBlock, {}, {}},
        {"partly mapped",
         "lineends lf\npathmap C:\\ /c/\n" + pathBlock,
         {"Warning: 2 paths in DOS form"},
         {dosDetail + "SLASH (msg\\slash)"}},
        {"for the DOS build", "lineends crlf\n" + pathBlock, {}, {}},
        {"no path written", "lineends lf\n" + origin("@MATRIX @FULLSEENBY"), {}, {}},
        {"zone left to the BBS",
         "lineends lf\n" + origin("@MATRIX @SEENBY"),
         {"Warning: 2 seen-by addresses of another zone"},
         {zoneDetail + "2 (@FULLSEENBY gives all of it), first in SLASH (21:4/100.0)"}},
        {"zone written",
         "lineends lf\n" + origin("@MATRIX 21:@SEENBY"),
         {"Warning: 5 seen-by addresses of another zone"},
         {zoneDetail + "21 (@FULLSEENBY gives all of it), first in DRIVE (2:240/1.0)"}},
        // A block of its own for the areas of another zone.
        {"per template",
         "lineends lf\n[matcharea SL*]\nMsgArea @AREATAG\n  Origin @MATRIX @SEENBY\nEnd MsgArea\n[endmatch]\n"
         "[matchgroup 3]\nMsgArea @AREATAG\n  Origin @MATRIX @FULLSEENBY\nEnd MsgArea\n[endmatch]\n" +
             origin("@MATRIX @SEENBY"),
         {"Warning: 1 seen-by address of another zone"},
         {zoneDetail + "2 (@FULLSEENBY gives all of it), in SLASH (21:4/100.0)"}},
    };
    add("DRIVE").path = "C:\\MSG\\DRIVE";
    AreaSpec& slash = add("SLASH");
    slash.path = "msg\\slash";
    slash.seenByAka = 2;
    add("LETTER").path = "d:letter";
    add("UNIX", 3).path = "/msg/unix";
    add("PRIMARY").path = "C:\\MSG\\PRIMARY";
    areas.back().seenByAka = 0;
    AreaSpec& other = add("OTHER", 3);
    other.path = "/msg/other";
    other.seenByAka = 3;
    for (const Case& c : cases) {
        progress.messages.clear();
        progress.details.clear();
        control(c.control);
        static_cast<void>(write());
        EXPECT_EQ(progress.messages, c.messages) << c.name;
        EXPECT_EQ(progress.details, c.details) << c.name;
    }
}

// Without a first address in IMAIL.CF there is no zone to judge by: the
// empty address is told, a zone of another address is not.
TEST_F(WriterTest, SeenByZonesAreNotJudgedWithoutAFirstAddress) {
    akas[0] = {};
    control("lineends lf\n[matcharea default]\nMsgArea @AREATAG\n  Origin @MATRIX @SEENBY\nEnd MsgArea\n[endmatch]\n");
    add("OTHER").seenByAka = 2;
    add("WRITTEN").seenByAka = 3;
    static_cast<void>(write());
    EXPECT_EQ(progress.messages, std::vector<std::string>{"Warning: 2 empty origin or seen-by addresses"});

    // With the address back, the same areas are judged.
    akas[0] = {2, 240, 1, 0};
    progress.messages.clear();
    static_cast<void>(write());
    EXPECT_EQ(progress.messages, std::vector<std::string>{"Warning: 2 seen-by addresses of another zone"});
}

// Where a path begins with a map's start, in any case, the start is the
// map's target and every backslash of the rest a slash; the longest start
// wins.
TEST(MappedPath, TheLongestMatchingStartIsReplacedAndTheRestTurnedAround) {
    std::vector<PathMap> maps;
    addPathMap(maps, {"C:\\", "/c/", false});
    addPathMap(maps, {"c:\\max\\msg\\", "/Srv/Msg/", true});
    addPathMap(maps, {"C:\\MAX\\", "/srv/max/", false});
    addPathMap(maps, {"\\\\server\\share", "/mnt/share", false});
    struct Case {
        std::string_view path;
        std::string_view mapped;
    };
    const Case cases[] = {
        {"C:\\MAX\\MSG\\Local\\Chat", "/Srv/Msg/local/chat"},
        {"c:\\Max\\Files\\UP", "/srv/max/Files/UP"},
        {"C:\\IMAIL\\BAD", "/c/IMAIL/BAD"},
        {"C:\\MAX", "/c/MAX"},  // shorter than the longer starts
        {"\\\\SERVER\\SHARE\\A", "/mnt/share/A"},
        {"D:\\MAX\\MSG", "D:\\MAX\\MSG"},  // no map: as it was
        {"/srv/max/msg", "/srv/max/msg"},
        {"C:", "C:"},
        {"", ""},
    };
    std::string text = "left from the last";
    for (const Case& c : cases)
        EXPECT_EQ(mappedPath(maps, c.path, text), c.mapped) << c.path;
    EXPECT_EQ(mappedPath({}, "C:\\MAX", text), "C:\\MAX");
}

TEST_F(WriterTest, StorageAndAreaTypesFromTheTypeByte) {
    settings.defaultTemplate = makeTemplate("@AREATAG @STORAGETYPE @AREATYPE\n");
    const std::uint8_t types[] = {0x91, 0xA2, 0x02, 0x01, 0x92, 0xA1, 0x82, 0xB1, 0x14};
    for (int i = 0; i < 9; ++i)
        add("T" + std::to_string(i)).typeByte = types[i];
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

// One acskey line can set several groups, as number and value in turn. A group that is not named
// gets an empty text, not the macro's name, as C shows for both macros.
TEST_F(WriterTest, AcsKeyAndUserArePerGroup) {
    control(
        "acskey 1 Normal 2 Normal/X\n"
        "user 2 300\n"
        "[matcharea default]\n@AREATAG ACS=@ACSKEY USER=@USER\n[endmatch]\n");
    add("A", 1);
    add("B", 2);
    add("C", 3);
    EXPECT_EQ(write(), header + dos("A ACS=Normal USER=\n\nB ACS=Normal/X USER=300\n\nC ACS= USER=\n\n"));
}

// Every line break the output holds, from the header, a group's text, a
// template or an area's own value, is CR LF by default and a lone LF with
// "lineends lf"; nothing else differs between the two.
TEST_F(WriterTest, LineEndsDecideEveryLineBreakAndNothingElse) {
    const std::string controlText =
        "groupprefix 1 MsgDivisionBegin fido Normal . Fido\n"
        "groupsuffix 1 MsgDivisionEnd\n"
        "[matcharea default]\nMsgArea @AREATAG\n  Desc @AREADESC\nEnd MsgArea\n[endmatch]\n";
    const std::string plain =
        "MsgDivisionBegin fido Normal . Fido\n\n"
        "MsgArea A\n  Desc two lines\nEnd MsgArea\n\n"
        "MsgArea B\n  Desc cr  inside\nEnd MsgArea\n\n"
        "MsgDivisionEnd\n\n";
    struct Case {
        const char* line;
        std::string expected;
        // CR LF for want of a lineends line, which the BBS's Unix build
        // beside this one does not read.
        std::vector<std::string> warned;
    };
    const std::string plainHeader = outputHeader();
    const Case cases[] = {
        {"", header + dos(plain), {"Warning: CR LF line ends written"}},
        {"lineends crlf\n", header + dos(plain), {}},
        {"lineends lf\n", plainHeader + plain, {}},
        {"lineends lf\nlineends crlf\n", header + dos(plain), {}},
    };
    add("A", 1).description = "two\nlines";
    add("B", 1).description = "cr\r inside";
    for (const Case& c : cases) {
        progress.messages.clear();
        control(c.line + controlText);
        EXPECT_EQ(write(), c.expected) << "with '" << c.line << "'";
        std::vector<std::string> warned{"Warning: 2 tosser texts with control bytes"};
        warned.insert(warned.end(), c.warned.begin(), c.warned.end());
        EXPECT_EQ(progress.messages, warned) << "with '" << c.line << "'";
    }
    EXPECT_EQ(std::count(plainHeader.begin(), plainHeader.end(), '\r'), 0);
}

// The lines written are checked whole, wherever their pieces came from,
// and the faults are charged to the area being written; the output stays
// as the templates made it, in either line-end mode.
TEST_F(WriterTest, WarnsOfWhatTheCompilerWouldMangleAndWritesItUnchanged) {
    const std::string body =
        "groupprefix 2 ; " + std::string(122, '=') +
        "\n"
        "[matcharea default]\nMsgArea @AREATAG\n  Desc @AREADESC\n  Origin @MATRIX @SEENBY\nEnd MsgArea\n[endmatch]\n";
    add("GOOD");
    add("SEMI").description = "one; two";
    add("LONG").description = std::string(113, 'd');
    add("FIDO.X");
    add("good");
    add("NOADDR").originAka = 9;
    add("PREFIXED", 2).description = "";
    for (const char* lineEnds : {"lineends crlf\n", "lineends lf\n"}) {
        progress.messages.clear();
        progress.details.clear();
        control(lineEnds + body);
        const std::vector<std::string> details = writeTold(select(fileOrder()));
        std::string written = readWholeFile(*settings.outputPath);
        written.erase(std::remove(written.begin(), written.end(), '\r'), written.end());
        EXPECT_NE(written.find("  Desc " + std::string(113, 'd') + "\n"), std::string::npos);
        EXPECT_NE(written.find("MsgArea FIDO.X\n  Desc Description of FIDO.X\n"), std::string::npos);
        EXPECT_EQ(progress.messages, (std::vector<std::string>{
                                         "Warning: 2 lines over 119 characters",
                                         "Warning: 1 area name with '.'",
                                         "Warning: 1 area name used before",
                                         "Warning: 1 description with ';' or '%'",
                                         "Warning: 1 empty origin or seen-by address",
                                     }))
            << "with '" << lineEnds << "'";
        EXPECT_EQ(progress.details, (std::vector<std::string>{
                                        "split by the BBS, first in LONG",
                                        // A single one is named whole in its
                                        // warning, its value unless it is
                                        // the tag, and listed no more.
                                        "refused by the BBS, in FIDO.X",
                                        "in good",
                                        "cut there, in SEMI (one; two)",
                                        "in NOADDR (origin AKA 9)",
                                    }))
            << "with '" << lineEnds << "'";
        EXPECT_EQ(details, (std::vector<std::string>{
                               "LONG: line over 119 characters, split by the BBS (120 characters)",
                               "PREFIXED: line over 119 characters, split by the BBS (124 characters)",
                           }));
    }
}

// The plan checks only the lines a value went into, and of those only the
// ones whose static start may make a statement the check reads; whatever
// that start is, the faults found are those of every written line checked
// whole. The BBS's compiler reads a line by its first word wherever its
// pieces came from: a keyword split between the template and a value, a
// value that is the whole line, a name after a static start.
TEST_F(WriterTest, PlannedLinesAreJudgedAsTheWholeLinesWouldBe) {
    struct Case {
        const char* name;
        std::string templateText;
        std::string user;  // @USER of the area's group
        std::string tag, description;
        bool faulty = true;  // whether the output holds a fault at all
    };
    const std::string wide(118, 'w');
    const Case cases[] = {
        {"NameAfterAStaticStart", "MsgArea FIDO.@AREATAG\nEnd MsgArea\n", "", "GEN", "d"},
        {"DottedNameAsTheValue", "MsgArea @AREATAG\nEnd MsgArea\n", "", "FIDO.GEN", "d"},
        {"KeywordEndedByAValue", "Msg@USER X.Y\n  Desc@USER\n", "Area", "T", "d"},
        {"KeywordBegunByAValue", "@USERArea X.Y\n  @AREADESCc a;b\n", "Msg", "T", "Des"},
        {"ValueIsTheWholeLine", "MsgArea A\n@AREADESC\n\t@USER\nEnd\n", "Desc 1%", "T", "Desc x;y"},
        {"ValueAfterTheKeywordsBlanks", "MsgArea A\n  Description\t@AREADESC\n  DESC @USER\n", "50%", "T", "a;b"},
        {"TwoValuesInALine", "MsgArea A\n  Desc @AREATAG @AREADESC\n  Desc @AREADESC @AREATAG\n", "", "T", "%"},
        // The line's start decides, not the text between its values.
        {"TextBetweenValuesOfAName", "MsgArea @AREATAG.x@AREADESC\nEnd\n", "", "GEN", "d"},
        {"TextBetweenValuesOfADescription", "MsgArea A\n  Desc @AREATAG;@AREADESC\n", "", "T", "d"},
        {"ValueMakesTheLineLong", "MsgArea A\n  Tag @AREATAG\n  Path x@AREATAG\n", "", wide, "d"},
        {"StaticLineBeforeAValueLine", "; c\n  Desc a;b\n  Desc @AREADESC\n", "", "T", "c%d"},
        {"NoLineFeedAtTheEnd", "MsgArea A\n  Desc @AREADESC", "", "T", "x;"},
        {"WordsThatOnlyBeginLikeKeywords", "MsgAreas @AREATAG\n  Descr @AREADESC\n  Mode @USER\n", "a;b", "X.Y", "a;b",
         false},
        {"DivisionNameFromAValue", "MsgDivisionBegin @USER\nMsgArea A\nMsgDivisionEnd\nMsgArea A\n", "d", "T", "d"},
    };
    for (const char* lineEnds : {"", "lineends lf\n"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + lineEnds);
            areas.clear();
            progress.messages.clear();
            control(std::string(lineEnds) + "[matcharea default]\n[endmatch]\n");
            settings.defaultTemplate = makeTemplate(c.templateText, settings.lineEnds);
            ASSERT_TRUE(settings.defaultTemplate->planned);
            settings.userText.set(0, c.user);
            add(c.tag).description = c.description;
            add(c.tag + "2").description = c.description;
            std::string text;
            const std::vector<std::string> planned = writeTold(select(fileOrder()), &text);
            // Every line of the same text checked whole. Which area a
            // fault is charged to is not the question here: the tags go.
            OutputCheck whole(SIZE_MAX);
            whole.setArea(c.tag);
            std::size_t lineStart = 0;
            for (std::size_t feed = text.find('\n'); feed != std::string::npos; feed = text.find('\n', lineStart)) {
                std::string_view line(text.data() + lineStart, feed - lineStart);
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                whole.checkLine(line);
                lineStart = feed + 1;
            }
            const auto untagged = [&](std::vector<std::string> details) {
                for (std::string& detail : details) {
                    for (const std::string& tag : {c.tag + "2: ", c.tag + ": "})
                        if (detail.rfind(tag, 0) == 0)
                            detail.erase(0, tag.size());
                    // A value that is its area's tag is not repeated after it.
                    for (const std::string& tag : {c.tag + "2", c.tag})
                        if (detail.ends_with(" (" + tag + ")"))
                            detail.resize(detail.size() - tag.size() - 3);
                }
                return details;
            };
            EXPECT_EQ(untagged(planned), untagged(whole.report().listed));
            EXPECT_EQ(planned.empty(), !c.faulty);
        }
    }
}

// A statement that a value leaves with nothing after it is taken by the
// BBS without a word as an empty value: no access rule, no path, no echo
// tag, no limit. Each statement and macro is told once, with its count and
// first area, whichever way the template is filled.
TEST_F(WriterTest, StatementsThatAValueLeavesEmptyAreToldWithTheirMacro) {
    struct Case {
        const char* name;
        std::string line;  // inside the area's template
        std::string user;  // @USER of group 0; group 1's is "Max 9"
        std::string path;  // of the first area; the second's is "P"
        std::vector<std::string> messages, details;
    };
    const std::string loses =
        " is empty there, and the BBS takes the statement as an empty value without a word, "
        "first in ";
    const Case cases[] = {
        {"AccessKeyOfAGroupWithout",
         "ACS @ACSKEY",
         "",
         "P",
         {"Warning: 1 area with ACS left empty"},
         {"@ACSKEY" + loses + "A"}},
        {"RenumFormWithoutItsNumber",
         "Renum Max @USER",
         "",
         "P",
         {"Warning: 1 area with Renum left empty"},
         {"@USER" + loses + "A"}},
        {"RenumOfBlanks",
         "Renum @USER",
         " \t ",
         "P",
         {"Warning: 1 area with Renum left empty"},
         {"@USER" + loses + "A"}},
        {"PathOfAnAreaWithout",
         "Path @AREAPATH",
         "",
         "",
         {"Warning: 1 area with Path left empty"},
         {"@AREAPATH" + loses + "A"}},
        {"OwnerAndTheFirstMacroNamed",
         "Owner @AREAPATH@USER",
         "",
         "",
         {"Warning: 1 area with Owner left empty"},
         {"@AREAPATH" + loses + "A"}},
        {"OneOfTwoMacrosFilled", "Path @AREAPATH@USER", "x", "", {}, {}},
        {"TextBesideTheValue", "ACS Normal@ACSKEY", "", "", {}, {}},
        {"WrittenEmpty", "Renum Max", "", "", {}, {}},
        {"ADescriptionSaysWhatTheAreaSays", "Desc @USER", "", "", {}, {}},
        {"TagOfAnAreaThatHasOne", "Tag @AREATAG", "", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        areas.clear();
        progress.messages.clear();
        progress.details.clear();
        control("lineends crlf\nacskey 1 Normal\n[matcharea default]\nMsgArea @AREATAG\n  " + c.line +
                "\nEnd MsgArea\n[endmatch]\n");
        if (!c.user.empty())
            settings.userText.set(0, c.user);
        settings.userText.set(1, "Max 9");
        add("A").path = c.path;
        add("B", 1).path = "P";
        progress.messages.clear();
        progress.details.clear();
        static_cast<void>(write());
        EXPECT_EQ(progress.messages, c.messages);
        EXPECT_EQ(progress.details, c.details);
    }
}

// A tosser text's bytes below 32 and of 127 are written as blanks, each
// where it stood, so that no text of IMAIL.AR breaks a line of the output
// or reaches a terminal as a command; every other byte, those of 128 and
// above too, is written as stored. Each text that held one is told, with
// its area and its field, after the area before it, which stays as it was.
TEST_F(WriterTest, ControlBytesOfTheTossersTextsAreWrittenAsBlanksAndTold) {
    struct Case {
        const char* name;
        std::string tag;
        std::string description;
        std::string path;
        std::string written;              // the area's lines, line feeds only
        std::vector<std::string> fields;  // told, in this order
    };
    const Case cases[] = {
        {"LineFeedInDescription",
         "FOO",
         "one\nACS Sysop",
         "C:\\P",
         "MsgArea FOO\n Desc one ACS Sysop\n Path C:\\P\n",
         {"description"}},
        {"CarriageReturnInPath",
         "FOO",
         "d",
         "C:\\MSG\rMsgArea X",
         "MsgArea FOO\n Desc d\n Path C:\\MSG MsgArea X\n",
         {"path"}},
        {"EscapeAndBellInTag", "FOO\x1b]0;PWNED\x07", "d", "p", "MsgArea FOO ]0;PWNED \n Desc d\n Path p\n", {"tag"}},
        {"DelAnd1FPastTheFirstWord",
         "FOO",
         "0123456789\x7f"
         "A\x1f"
         "B",
         "p",
         "MsgArea FOO\n Desc 0123456789 A B\n Path p\n",
         {"description"}},
        {"DelAloneAmidALongDescription",
         "FOO",
         "01234567\x7f"
         "9ABCDEFGH",
         "p",
         "MsgArea FOO\n Desc 01234567 9ABCDEFGH\n Path p\n",
         {"description"}},
        {"TabAndZeroByte",
         "FOO",
         std::string("a\tb\0c", 5),
         "p",
         "MsgArea FOO\n Desc a b c\n Path p\n",
         {"description"}},
        {"EveryField", "T\x01", "\x1f", "P\n\n", "MsgArea T \n Desc  \n Path P  \n", {"tag", "description", "path"}},
        // The listed line begins at the tag's first letter.
        {"ControlByteFirstInTag",
         "\x01"
         "FOO",
         "d",
         "p",
         "MsgArea  FOO\n Desc d\n Path p\n",
         {"tag"}},
        {"HighBytesAndTheEdgesStay",
         "FOO\x80",
         "Caf\xe9 ~ \xff\xa0",
         " \x7e\xc4\x85",
         "MsgArea FOO\x80\n Desc Caf\xe9 ~ \xff\xa0\n Path  \x7e\xc4\x85\n",
         {}},
    };
    const std::string clean = "MsgArea CLEAN\n Desc Clean area\n Path /msg/clean\n";
    for (const std::string lineEnds : {"lineends crlf\n", "lineends lf\n"}) {
        for (const Case& c : cases) {
            areas.clear();
            progress.messages.clear();
            progress.details.clear();
            control(lineEnds +
                    "[matcharea default]\nMsgArea @AREATAG\n Desc @AREADESC\n"
                    " Path @AREAPATH\n[endmatch]\n");
            AreaSpec& before = add("CLEAN");
            before.description = "Clean area";
            before.path = "/msg/clean";
            AreaSpec& area = add(c.tag);
            area.description = c.description;
            area.path = c.path;
            const std::vector<std::string> details = writeTold(select(fileOrder()));
            const std::string expected = clean + "\n" + c.written + "\n";
            std::string lfHeader = header;
            std::erase(lfHeader, '\r');
            EXPECT_EQ(readWholeFile(*settings.outputPath),
                      lineEnds == "lineends lf\n" ? lfHeader + expected : header + dos(expected))
                << c.name << " with '" << lineEnds << "'";
            std::vector<std::string> listed;
            const std::string shownTag = c.written.substr(8, c.written.find('\n') - 8);
            // One such text is named by its warning; more are listed too.
            const std::string listedTag = shownTag.substr(shownTag.find_first_not_of(' '));
            if (c.fields.size() > 1)
                for (const std::string& field : c.fields)
                    listed.push_back(listedTag + ": tosser text with control bytes, written as blanks (" + field + ")");
            EXPECT_EQ(details, listed) << c.name << " with '" << lineEnds << "'";
            // The cases' DOS paths are told too for the BBS's Unix build;
            // that warning is not the question here.
            if (lineEnds == "lineends lf\n" && !progress.messages.empty() &&
                progress.messages.back().ends_with(" in DOS form")) {
                progress.messages.pop_back();
                progress.details.pop_back();
            }
            if (c.fields.empty()) {
                EXPECT_EQ(progress.messages, std::vector<std::string>{}) << c.name;
            } else {
                const std::size_t n = c.fields.size();
                EXPECT_EQ(progress.messages,
                          std::vector<std::string>{"Warning: " + std::to_string(n) +
                                                   (n == 1 ? " tosser text" : " tosser texts") + " with control bytes"})
                    << c.name;
                EXPECT_EQ(
                    progress.details,
                    std::vector<std::string>{n == 1 ? "written as blanks, in " + shownTag + " (" + c.fields[0] + ")"
                                                    : "written as blanks, first in " + shownTag})
                    << c.name;
            }
        }
    }
}

// Lines of a template that hold no value are judged once, yet told for
// every area as if each were checked where it was written: a name without
// a macro is one used before from the second area on, and a division
// opened by a template names the areas after it.
TEST_F(WriterTest, LinesWithoutValuesAreToldForEveryArea) {
    // A template the BBS takes statement by statement, whose static lines
    // are still faulty in every area.
    const std::string rule = ";" + std::string(124, '-');
    for (const char* lineEnds : {"lineends crlf\n", "lineends lf\n"}) {
        areas.clear();
        progress.messages.clear();
        progress.details.clear();
        control(std::string(lineEnds) + "[matcharea default]\n" + rule + "\nMsgArea FIXED\n  Desc @AREATAG; fixed\n" +
                "  Desc cut; here\nEnd MsgArea\nMsgDivisionBegin d\nMsgArea @AREATAG\nEnd MsgArea\nMsgDivisionEnd\n"
                "[endmatch]\n");
        add("A");
        add("B");
        add("A");
        const std::vector<std::string> details = writeTold(select(fileOrder()));
        EXPECT_EQ(progress.messages, (std::vector<std::string>{
                                         "Warning: 3 lines over 119 characters",
                                         "Warning: 3 area names used before",
                                         "Warning: 6 descriptions with ';' or '%'",
                                     }))
            << "with '" << lineEnds << "'";
        EXPECT_EQ(progress.details,
                  (std::vector<std::string>{"split by the BBS, first in A", "first in B", "cut there, first in A"}))
            << "with '" << lineEnds << "'";
        const std::vector<std::string> expected = {
            "A: line over 119 characters, split by the BBS (125 characters)",
            "B: line over 119 characters, split by the BBS (125 characters)",
            "A: line over 119 characters, split by the BBS (125 characters)",
            "B: area name used before (FIXED)",
            "A: area name used before (FIXED)",
            "A: area name used before",
            "A: description with ';' or '%', cut there (A; fixed)",
            "A: description with ';' or '%', cut there (cut; here)",
            "B: description with ';' or '%', cut there (B; fixed)",
            "B: description with ';' or '%', cut there (cut; here)",
            "A: description with ';' or '%', cut there (A; fixed)",
            "A: description with ';' or '%', cut there (cut; here)",
        };
        EXPECT_EQ(details, expected) << "with '" << lineEnds << "'";
    }
}

// An ordinary run lists 20 of each kind; a dry run, made to look, lists
// every one, and touches no file. (The patterns that took no area are the
// dry run's report: test_dry_run.cpp.)
TEST_F(WriterTest, DryRunListsEveryFault) {
    control("[matcharea default]\nMsgArea @AREATAG\n[endmatch]\n");
    for (int i = 0; i < 25; ++i)
        add("FIDO.A" + std::to_string(i));
    const SelectedAreas selected = select(fileOrder());

    const std::vector<std::string> ordinary = writeTold(selected);
    EXPECT_EQ(ordinary.size(), 21u);
    EXPECT_EQ(ordinary.back(), "... and 5 more");

    std::filesystem::remove(*settings.outputPath);
    std::string text;
    const std::vector<std::string> dry = writeTold(selected, &text);
    EXPECT_FALSE(std::filesystem::exists(*settings.outputPath));
    EXPECT_NE(text.find("MsgArea FIDO.A24"), std::string::npos);
    ASSERT_EQ(dry.size(), 25u);
    EXPECT_EQ(dry[24], "FIDO.A24: area name with '.', refused by the BBS");
}

TEST_F(WriterTest, FilledTextsOfAnySizeAreWrittenWhole) {
    // The filled line has 20000 + 3 + 17408 = 37411 characters, with the value in the middle, so a
    // piece lost on either side of it would show.
    const std::string before(20000, 'x');
    const std::string after(17408, 'y');
    settings.defaultTemplate = makeTemplate(before + "@AREATAG" + after + "\n");
    settings.groupPrefix.set(0, std::string(30000, 'p'));
    add("BIG");
    EXPECT_TRUE(sameText(write(), header + std::string(30000, 'p') + "\r\n\r\n" + before + "BIG" + after + "\r\n\r\n"));
}

// Many areas: more output than one write chunk, written on the main
// thread, or from 16,384 areas on by the writing thread while the next
// chunk is filled.
constexpr int areasWrittenByTheMainThread = 3000;
constexpr int areasWrittenByTheWritingThread = 20000;

TEST_F(WriterTest, ManyAreasAreWrittenInListOrder) {
    for (const int count : {areasWrittenByTheMainThread, areasWrittenByTheWritingThread}) {
        SCOPED_TRACE(count);
        areas.clear();
        progress = {};
        settings.defaultTemplate = makeTemplate("MsgArea @AREATAG\n" + std::string(200, '-') + "\n");
        std::string expected = header;
        for (int i = 0; i < count; ++i) {
            add("AREA" + std::to_string(i));
            expected += "MsgArea AREA" + std::to_string(i) + "\r\n" + std::string(200, '-') + "\r\n\r\n";
        }
        EXPECT_TRUE(sameText(write(), expected));
        // The pass is reported a block of 512 areas at a time, and at its
        // end, each time with the last area written.
        std::vector<std::int64_t> done;
        for (const testing::RecordedArea& report : progress.areas) {
            done.push_back(report.done);
            EXPECT_EQ(report.total, count);
            EXPECT_EQ(report.tag, "AREA" + std::to_string(report.done - 1));
        }
        std::vector<std::int64_t> expectedDone;
        for (int block = 512; block < count; block += 512)
            expectedDone.push_back(block);
        expectedDone.push_back(count);
        EXPECT_EQ(done, expectedDone);
    }
}

TEST_F(WriterTest, AreasAreWrittenAndShownInTheSelectionsOrder) {
    add("A", 1);
    add("B", 2).typeByte = 0x91;
    add("C", 3).typeByte = 0xA1;
    settings.defaultTemplate = makeTemplate("@AREATAG @AREADESC\n");
    // Record 2 comes before record 0 and record 1 is left out, so file order and selection order
    // cannot be confused.
    EXPECT_EQ(write({2, 0}), header + dos("C Description of C\n\nA Description of A\n\n"));
    EXPECT_EQ(progress.actions, std::vector<std::string>{"Writing CTL file"});
    EXPECT_EQ(progress.resets, 1);
    // Fewer areas than a block: one report, at the end, with the last area
    // written.
    ASSERT_EQ(progress.areas.size(), 1u);
    EXPECT_EQ(progress.areas[0].done, 2);
    // The total is the number of selected areas, not the three records the file holds.
    EXPECT_EQ(progress.areas[0].total, 2);
    EXPECT_EQ(progress.areas[0].tag, "A");
    EXPECT_EQ(progress.areas[0].type, "Squish");
    EXPECT_EQ(progress.areas[0].group, 1);
}

// Most of a record is room for its path; a path that fills it is written
// whole.
TEST_F(WriterTest, LongPathsAreWrittenWhole) {
    const std::size_t room = areaRecordSize - 230;
    for (const std::size_t length : {std::size_t{0}, std::size_t{1000}, room - 1, room}) {
        areas.clear();
        add("A");
        auto& area = add("B");
        area.path.clear();
        for (std::size_t i = 0; i < length; ++i)
            area.path.push_back(static_cast<char>('a' + i % 26));
        settings.defaultTemplate = makeTemplate("@AREATAG @AREAPATH\n");
        EXPECT_EQ(write({1, 0}), header + dos("B " + areas[1].path + "\n\nA C:\\MSG\\A\n\n"))
            << "path of " << length << " characters";
    }
}

TEST_F(WriterTest, RunEndedPartWayKeepsTheOldFileAndLeavesNoTemporary) {
    for (const int count : {areasWrittenByTheMainThread, areasWrittenByTheWritingThread}) {
        SCOPED_TRACE(count);
        areas.clear();
        settings.defaultTemplate = makeTemplate("MsgArea @AREATAG\n" + std::string(200, '-') + "\n");
        for (int i = 0; i < count; ++i)
            add("AREA" + std::to_string(i));
        writeWholeFile(*settings.outputPath, "old contents");
        // At the fifth block of 512 areas: late enough that more than one
        // chunk has gone to the new file, one of them perhaps still being
        // written.
        bool stopped = false;
        progress.onArea = [&stopped](const testing::RecordedArea& area) {
            if (area.done != 2560)
                return;
            stopped = true;
            throw std::runtime_error("stopped");
        };
        EXPECT_THROW(writeTold(select(fileOrder())), std::runtime_error);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(readWholeFile(*settings.outputPath), "old contents");
        EXPECT_EQ(directoryEntries(), std::vector<std::string>{"msgarea.ctl"});
    }
}

// Before the tosser's files are looked at: here there are none at all.
TEST_F(WriterTest, AbsentOutputPathIsReportedBeforeAnyPass) {
    settings.outputPath.reset();
    settings.path = dir / "ARECON.CTL";
    try {
        convertAreas(settings, std::make_unique<TosserBytes>(std::nullopt, std::nullopt), progress);
        ADD_FAILURE() << "the conversion ended without a Failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.id, msgOutfileOpenFailed);
        EXPECT_EQ(failure.text, "Could not open outfile: no msgareactl command");
        EXPECT_EQ(failure.detail, "no msgareactl command in " + (dir / "ARECON.CTL"));
        EXPECT_EQ(failure.head, "Could not open outfile");
    }
    EXPECT_TRUE(progress.actions.empty());
}

TEST_F(WriterTest, OutputInAMissingDirectoryGivesTheSystemsText) {
    add("A");
    settings.outputPath = dir / "missing/msgarea.ctl";
    // The directory is not created on the way; the system's own reason is passed on after the
    // fixed beginning of the message.
    const Failure failure = failingWrite(select({0}));
    EXPECT_EQ(failure.id, msgOutfileOpenFailed);
    EXPECT_EQ(failure.text, "Could not open outfile: No such file or directory");
}

// One area fails at the last write; many fail at the first chunk, which
// the writing thread takes over from 16,384 areas on.
TEST_F(WriterTest, FailedWriteIsReportedWithTheFileAndTheReason) {
    for (const int count : {1, areasWrittenByTheMainThread, areasWrittenByTheWritingThread}) {
        SCOPED_TRACE(count);
        areas.clear();
        for (int i = 0; i < count; ++i)
            add("AREA" + std::to_string(i));
        settings.outputPath = "/dev/stdout";
        Failure failure(messageCount, "");
        {
            const StandardOutputTo full("/dev/full");
            failure = failingWrite(select(fileOrder()));
        }
        EXPECT_EQ(failure.id, msgOutfileWriteFailed);
        EXPECT_EQ(failure.text, "Could not write outfile: No space left on device");
        EXPECT_EQ(failure.head, "Could not write outfile");
        EXPECT_EQ(failure.detail, "/dev/stdout: No space left on device");
    }
}

// The same device as above, but given by its own name. It is turned down when the output is
// opened, before anything is written, so the message id is the one for opening.
TEST_F(WriterTest, DeviceThatIsNoStandardStreamIsRefused) {
    add("A");
    settings.outputPath = "/dev/full";
    const Failure failure = failingWrite(select({0}));
    EXPECT_EQ(failure.id, msgOutfileOpenFailed);
    EXPECT_EQ(failure.text, "Could not open outfile: not a regular file");
    EXPECT_EQ(failure.detail, "/dev/full: not a regular file");
}

TEST_F(WriterTest, OutputThatIsAnInputIsRefusedByTheInputsName) {
    const std::string input = dir / "input";
    writeWholeFile(input, "an input");
    struct stat status {};
    ASSERT_EQ(::stat(input.c_str(), &status), 0);
    std::filesystem::create_symlink(input, dir / "through-a-link");
    settings.outputPath = dir / "through-a-link";
    const struct {
        const char* name;
        std::optional<FileIdentity> ControlSettings::*inSettings;
        std::optional<FileIdentity> SelectedAreas::*inSelection;
    } cases[] = {
        {"ARECON.CTL", &ControlSettings::controlFile, nullptr},
        {"IMAIL.CF", nullptr, &SelectedAreas::tosserConfigFile},
        {"IMAIL.AR", nullptr, &SelectedAreas::areaFile},
    };
    add("A");
    for (const auto& input : cases) {
        SCOPED_TRACE(input.name);
        SelectedAreas selected = select({0});
        settings.controlFile.reset();
        if (input.inSettings)
            settings.*input.inSettings = identityOf(status);
        if (input.inSelection)
            selected.*input.inSelection = identityOf(status);
        const Failure failure = failingWrite(selected);
        EXPECT_EQ(failure.text, "Could not open outfile: the same file as " + std::string(input.name));
        EXPECT_EQ(readWholeFile(dir / "input"), "an input");
    }
    EXPECT_EQ(directoryEntries(), (std::vector<std::string>{"input", "through-a-link"}));
}

}  // namespace
}  // namespace arecon
