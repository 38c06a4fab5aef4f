// The next generation's areas.toml, written by the built program from the
// same templates that give MSGAREA.CTL: what each statement becomes, what
// the new BBS would do silently and is told, the sysop's own file, and the
// dry run's comparison of the tables.
#include "support/directory_entries.h"
#include "support/program_layout.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "tosser_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace arecon {
namespace {

using testing::readWholeFile;
using testing::runShellCommand;
using testing::TempDir;
using testing::writeWholeFile;

namespace fs = std::filesystem;

// Every key of an area in the BBS's order, as the tables below spell them.
struct Keys {
    std::string name, description, acs = "Normal", menu, division, tag, path = "/msg/a", owner, origin, attachPath,
                                   barricade;
    std::string style = "\"Squish\"";
    long renumMax = 0, renumDays = 0;
};

std::string table(const Keys& k) {
    return "\n[[area]]\nname = " + k.name + "\ndescription = " + k.description + "\nacs = " + k.acs +
           "\nmenu = " + k.menu + "\ndivision = " + k.division + "\ntag = " + k.tag + "\npath = " + k.path +
           "\nowner = " + k.owner + "\norigin = " + k.origin + "\nattach_path = " + k.attachPath +
           "\nbarricade = " + k.barricade + "\nstyle = [" + k.style + "]\nrenum_max = " + std::to_string(k.renumMax) +
           "\nrenum_days = " + std::to_string(k.renumDays) + "\n";
}

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

// One area with every key quoted but the ones a case sets.
Keys area(std::string name) {
    Keys k;
    k.name = inQuotes(name);
    for (std::string* text :
         {&k.description, &k.menu, &k.division, &k.tag, &k.owner, &k.origin, &k.attachPath, &k.barricade})
        *text = "\"\"";
    k.acs = inQuotes(k.acs);
    k.path = inQuotes(k.path);
    return k;
}

// A tosser of two addresses: 2:240/1 first, 21:4/100 second.
struct NgRun : ::testing::Test {
    TempDir dir;
    std::string output = dir / "areas.toml";
    std::string control = dir / "ARECON.CTL";

    void writeTosser(const std::vector<fixture::AreaSpec>& areas) {
        fixture::writeTosserDirectory(dir / "imail",
                                      fixture::encodeTosserConfig(5, 0, {{2, 240, 1, 0}, {21, 4, 100, 0}}), areas);
    }
    void SetUp() override {
        fs::create_directory(dir / "imail");
        writeTosser({{"ECHO", "An echo", 1, 1, 1, 0x02, "/msg/echo", 0x01}});
    }

    testing::ProgramRun run(const std::string& text, std::vector<std::string> options = {}) {
        writeWholeFile(control, text);
        options.push_back("-c");
        options.push_back(control);
        testing::ProgramOptions run;
        run.arguments = std::move(options);
        run.imail = dir / "imail";
        return testing::runProgram(ARECON_BINARY, run);
    }
    // The control file of `commands` and a default block of `templateText`.
    testing::ProgramRun convert(const std::string& commands, const std::string& templateText,
                                std::vector<std::string> options = {}) {
        return run("msgareactl " + output + "\nformat toml\n" + commands + "[matcharea default]\n" + templateText +
                       "[endmatch]\n",
                   std::move(options));
    }
    // The output after its header of three comments and the blank line.
    std::string tables() const {
        const std::string text = readWholeFile(output);
        const std::size_t end = text.find("\n\n");
        return end == std::string::npos ? text : text.substr(end + 1);
    }
};

TEST_F(NgRun, TheHeaderIsThreeCommentsAndLinesEndInLineFeeds) {
    const auto result = convert("", "MsgArea @AREATAG\n Path @AREAPATH\nEnd MsgArea\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string text = readWholeFile(output);
    EXPECT_TRUE(text.starts_with("# Maximus Message Area Setup\n# "));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find(';'), std::string::npos);
    Keys echo = area("ECHO");
    echo.path = inQuotes("/msg/echo");
    echo.acs = "\"\"";
    EXPECT_EQ(tables(), table(echo));

    // CR LF when the control file asks for them, and `format ctl` is the
    // BBS's old file, the same bytes as without a format line.
    ASSERT_EQ(convert("lineends crlf\n", "MsgArea @AREATAG\nEnd MsgArea\n").exitCode, 0);
    const std::string crlf = readWholeFile(output);
    EXPECT_NE(crlf.find("\r\n[[area]]\r\nname = \"ECHO\"\r\n"), std::string::npos);
    EXPECT_EQ(crlf.find("\n\n"), std::string::npos);
    const std::string ctlTemplate = "[matcharea default]\nMsgArea @AREATAG\n Path @AREAPATH\nEnd MsgArea\n[endmatch]\n";
    ASSERT_EQ(run("msgareactl " + output + "\n" + ctlTemplate).exitCode, 0);
    const std::string plain = readWholeFile(output);
    ASSERT_EQ(run("msgareactl " + output + "\nformat ctl\n" + ctlTemplate).exitCode, 0);
    EXPECT_EQ(readWholeFile(output), plain);
    EXPECT_TRUE(plain.starts_with("; Maximus Message Area Setup\r\n"));
}

struct TranslationCase {
    const char* name;
    std::string commands;      // before the default block
    std::string templateText;  // the default block
    std::vector<fixture::AreaSpec> areas;
    std::string expected;               // after the header
    std::vector<std::string> warnings;  // each in standard error
};

TEST_F(NgRun, EachStatementBecomesTheKeyTheBbsReads) {
    const fixture::AreaSpec echo{"ECHO", "An echo", 1, 1, 1, 0x02, "/msg/echo", 0x01};
    Keys every = area("ECHO");
    every.description = inQuotes("An echo");
    every.menu = inQuotes("MYMSG");
    every.tag = inQuotes("ECHO");
    every.path = inQuotes("/msg/echo");
    every.owner = inQuotes("sys");
    every.origin = inQuotes("My BBS; open 24h");
    every.attachPath = inQuotes("/bbs/attach");
    every.barricade = inQuotes("/bbs/barr.txt");
    every.style = R"("Squish", "Echo", "Pub", "HiBit")";
    every.renumMax = 100;
    every.renumDays = 30;
    Keys tabs = area("X");
    tabs.renumMax = 5;
    tabs.renumDays = 7;
    tabs.description = inQuotes("two\\twords");
    Keys last = area("X");
    last.acs = inQuotes("Sysop");
    last.renumMax = 2;
    last.style = R"("*.MSG", "Net")";
    const auto styled = [](const char* style) {
        Keys k = area("X");
        k.style = style;
        return k;
    };
    const auto renum = [](long max, long days) {
        Keys k = area("X");
        k.renumMax = max;
        k.renumDays = days;
        return k;
    };
    Keys escaped = area("X");
    escaped.description = inQuotes(R"(He said \"hi\" \\ C:\\MAX\\MSG \\n)");
    escaped.path = inQuotes(R"(C:\\MAX\\MSG\\ECHO)");
    escaped.origin = inQuotes("caf\xE9 \xB0\xB1 a\\tb \x01 end");
    Keys quotedValue = area("X");
    quotedValue.description = inQuotes(R"(a \"quote\" and a \\ backslash)");
    quotedValue.tag = inQuotes("T\\\"AG");
    Keys outside = area("LOCAL");
    Keys inOuter = area("OUTER1");
    inOuter.division = inQuotes("outer");
    Keys inInner = area("INNER1");
    inInner.division = inQuotes("outer.inner");
    Keys backInOuter = area("OUTER2");
    backInOuter.division = inQuotes("outer");
    Keys overridden = area("X");
    Keys inD1 = area("OUTER1");
    inD1.division = inQuotes("d");
    Keys inD2 = area("OUTER2");
    inD2.division = inQuotes("d");
    const std::string allStatements =
        "MsgArea @AREATAG\n"
        "  ACS Normal\n"
        "  Desc @AREADESC\n"
        "  Style @STORAGETYPE @AREATYPE Pub HiBit\n"
        "  Tag @AREATAG\n"
        "  Path @AREAPATH\n"
        "  Owner sys\n"
        "  Origin @MATRIX @SEENBY My BBS; open 24h\n"
        "  MenuName MESSAGE MYMSG\n"
        "  Barricade MESSAGE /bbs/barr.txt\n"
        "  AttachPath /bbs/attach\n"
        "  Renum Max 100\n"
        "  Renum Days 30\n"
        "  App ignored\n"
        "  Override MESSAGE Msg_Reply Sysop\n"
        "End MsgArea\n";
    const std::string plain = " ACS Normal\n Path /msg/a\n";
    const TranslationCase cases[] = {
        {"EveryStatement",
         "",
         allStatements,
         {echo},
         table(every),
         {"(line 12): " + (dir / "ARECON.CTL") +
              ": 'MenuName': areas.toml has no place for the menu it replaces (MESSAGE), which is left out",
          "(line 13): " + (dir / "ARECON.CTL") +
              ": 'Barricade': areas.toml has no place for the menu it guards (MESSAGE), which is left out",
          "(line 18): " + (dir / "ARECON.CTL") +
              ": 'Override': areas.toml has no place for a menu option's override (MESSAGE Msg_Reply Sysop), "
              "which is left out"}},
        {"TabsAfterStatementWords",
         "",
         "MsgArea\tX\n\tACS\tNormal\n\tDesc\ttwo\twords\n\tPath\t/msg/a\n\tRenum\tMax\t5\n\tRenum \t Days  "
         "\t7\nEnd\tMsgArea\n",
         {echo},
         table(tabs),
         {}},
        {"TheLastOfTwoEqualStatementsCounts",
         "",
         "MsgArea X\n ACS Normal\n ACS Sysop\n Style Echo Pub\n Style *.MSG Net\n Path /msg/a\n Renum Max 1\n"
         " Renum Max 2\nEnd MsgArea\n",
         {echo},
         table(last),
         {}},
        {"SquishUnlessTheStyleSaysOtherwise",
         "",
         "MsgArea X\n Style Echo Pub\n" + plain + "End MsgArea\n",
         {echo},
         table(styled(R"("Squish", "Echo", "Pub")")),
         {}},
        {"NoStyleLineIsSquish", "", "MsgArea X\n" + plain + "End MsgArea\n", {echo}, table(styled(R"("Squish")")), {}},
        {"StorageWordsAsWritten",
         "",
         "MsgArea X\n Style sdm Loc Pvt\n" + plain + "End MsgArea\n",
         {echo},
         table(styled(R"("sdm", "Loc", "Pvt")")),
         {}},
        {"RenumWithAnyBlanksAndInAnyCase",
         "",
         "MsgArea X\n" + plain + " Renum   max    7\n Renum\tDAYS\t9\nEnd MsgArea\n",
         {echo},
         table(renum(7, 9)),
         {}},
        {"RenumOfAnotherFormOrWithoutANumber",
         "",
         "MsgArea X\n" + plain + " Renum Weeks 5\n Renum Max\n Renum Days 12x\nEnd MsgArea\n",
         {echo},
         table(renum(0, 12)),
         {}},
        {"RenumWithASign",
         "",
         "MsgArea X\n" + plain + " Renum Max +8\n Renum Days -2\nEnd MsgArea\n",
         {echo},
         table(renum(8, -2)),
         {}},
        {"QuotesBackslashesHighAndControlBytes",
         "",
         "MsgArea X\n ACS Normal\n Desc @AREADESC\n Path @AREAPATH\n"
         " Origin 2:240/1 240/1 caf\xE9 \xB0\xB1 a\tb \x01 end\nEnd MsgArea\n",
         {{"ECHO", R"(He said "hi" \ C:\MAX\MSG \n)", 1, 1, 1, 0x02, R"(C:\MAX\MSG\ECHO)", 0x01}},
         table(escaped),
         {}},
        {"AQuoteInATagAndADescription",
         "",
         "MsgArea X\n ACS Normal\n Desc @AREADESC\n Tag @AREATAG\n Path /msg/a\nEnd\n",
         {{"T\"AG", R"(a "quote" and a \ backslash)", 1, 1, 1, 0x02, "/p", 0x01}},
         table(quotedValue),
         {}},
        {"DivisionsTwoDeepAndAnAreaOutsideThem",
         "sortby group\ngroupprefix 1 MsgDivisionBegin outer Normal . Outer areas\n"
         "groupprefix 2 MsgDivisionBegin inner Sysop inner.bbs Inner areas\ngroupsuffix 2 MsgDivisionEnd\n",
         "MsgArea @AREADESC\n" + plain + "End MsgArea\n",
         {{"L", "LOCAL", 0, 1, 1, 0x02, "/p", 0x01},
          {"O1", "OUTER1", 1, 1, 1, 0x02, "/p", 0x01},
          {"I1", "INNER1", 2, 1, 1, 0x02, "/p", 0x01},
          {"O2", "OUTER2", 3, 1, 1, 0x02, "/p", 0x01}},
         table(outside) +
             "\n[[division]]\nname = \"outer\"\nkey = \"outer\"\ndescription = \"Outer areas\"\nacs = \"Normal\"\n"
             "display_file = \"\"\nlevel = 0\n" +
             table(inOuter) +
             "\n[[division]]\nname = \"inner\"\nkey = \"outer.inner\"\ndescription = \"Inner areas\"\nacs = \"Sysop\"\n"
             "display_file = \"inner.bbs\"\nlevel = 1\n" +
             table(inInner) + table(backInOuter),
         {}},
        {"ADivisionBegunAgainHasOneTable",
         "groupprefix 1 MsgDivisionBegin d Normal . D\ngroupsuffix 1 MsgDivisionEnd\n",
         "MsgArea @AREADESC\n" + plain + "End MsgArea\n",
         {{"A", "OUTER1", 1, 1, 1, 0x02, "/p", 0x01},
          {"B", "LOCAL", 0, 1, 1, 0x02, "/p", 0x01},
          {"C", "OUTER2", 1, 1, 1, 0x02, "/p", 0x01}},
         "\n[[division]]\nname = \"d\"\nkey = \"d\"\ndescription = \"D\"\nacs = \"Normal\"\ndisplay_file = \"\"\n"
         "level = 0\n" +
             table(inD1) + table(outside) + table(inD2),
         {}},
        {"OverrideAlone",
         "",
         "MsgArea X\n" + plain + " Override MESSAGE Msg_Enter Sysop\nEnd MsgArea\n",
         {echo},
         table(overridden),
         {"'Override': areas.toml has no place for a menu option's override"}},
    };
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeTosser(c.areas);
        const auto result = convert(c.commands, c.templateText);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(tables(), c.expected);
        for (const std::string& warning : c.warnings)
            EXPECT_NE(result.err.find(warning), std::string::npos) << result.err;
        if (c.warnings.empty()) {
            EXPECT_EQ(result.err.find("areas.toml has no place"), std::string::npos) << result.err;
        }
    }
}

struct LimitCase {
    const char* name;
    std::string templateText;
    std::vector<fixture::AreaSpec> areas;
    std::vector<std::string> warnings;  // each in standard error
    std::vector<std::string> absent;    // none of them
};

// What the new BBS does silently is told; what only the old compiler
// minded is not.
TEST_F(NgRun, WhatTheNewBbsWouldDoSilentlyIsTold) {
    const auto echo = [](std::string tag, std::string path = "/msg/a", std::string description = "d",
                         std::uint8_t origin = 1) {
        return fixture::AreaSpec{std::move(tag), std::move(description), 1,   origin, origin,
                                 0x02,           std::move(path),        0x01};
    };
    const std::string longPath = "/" + std::string(119, 'p');
    const std::string longName = std::string(120, 'N');
    const std::string longText = std::string(480, 't');
    const std::string area = "MsgArea @AREATAG\n Path @AREAPATH\nEnd MsgArea\n";
    const LimitCase cases[] = {
        {"NoPath",
         "MsgArea @AREATAG\nEnd MsgArea\n",
         {echo("A")},
         {"Warning: 1 area without a path: each given the BBS's system path itself, in A"},
         {}},
        {"RelativePath",
         area,
         {echo("A"), echo("B", "msg/b"), echo("C", "msg/c")},
         {"Warning: 2 relative paths: joined to the BBS's system path; where the two pass 119 characters the BBS "
          "builds no message areas at all, first in B",
          "C: relative path, joined to the BBS's system path (msg/c)"},
         {}},
        {"PathOver119",
         "MsgArea @AREATAG\n Path " + longPath + "\nEnd MsgArea\n",
         {echo("A")},
         {"Warning: 1 path over 119 characters: an absolute one is cut, a relative one stops the BBS's whole area "
          "build, in A (120 characters)"},
         {"line over 119"}},
        {"APathOf119IsNoFault",
         "MsgArea @AREATAG\n Path " + longPath.substr(0, 119) + "\nEnd MsgArea\n",
         {echo("A")},
         {},
         {}},
        {"FullNameOver119",
         "MsgDivisionBegin d Normal . D\nMsgArea " + longName.substr(2) +
             "\n Path /p\nEnd\n"
             "MsgDivisionEnd\n",
         {echo("A")},
         {"Warning: 1 full name over 119 characters: cut by the BBS, in A (120 characters)"},
         {}},
        {"TextsOver960",
         "MsgArea @AREATAG\n Path /p\n Desc " + longText + "\n Origin . . " + longText + "\nEnd\n",
         {echo("A")},
         {"Warning: 1 area with texts over 960 bytes: the BBS then builds no message areas at all, in A (972 bytes)"},
         {"line over 119"}},
        {"TextsOf960AreNoFault",
         "MsgArea @AREATAG\n Path /p\n Desc " + longText + "\n Origin . . " + longText.substr(12) + "\nEnd\n",
         {echo("A")},
         {},
         {"over 960"}},
        {"NamesEqualInAnyCase",
         area,
         {echo("ECHO"), echo("echo"), echo("Other")},
         {"Warning: 1 area name used before: in echo"},
         {}},
        {"EmptyName", "MsgArea @USER\n Path /p\nEnd\n", {echo("A")}, {"Warning: 1 empty area name"}, {}},
        {"WhatOnlyTheOldCompilerMinded",
         "MsgArea @AREATAG\n Path /p\n Desc @AREADESC; 100% " + longText + "\nEnd\n",
         {echo("FIDO.SYSOP")},
         {},
         {"line over 119", "';' or '%'", "'.'"}},
        {"AddressesOfTheirOwnOnce",
         "MsgArea @AREATAG\n Path /p\n Origin @MATRIX @SEENBY\nEnd\n",
         {echo("MAIN"), echo("FSX1", "/p", "d", 2), echo("FSX2", "/p", "d", 2)},
         {"Warning: 2 areas with addresses of their own: areas.toml has no place for them: the BBS takes every "
          "area's addresses from its matrix settings, first in FSX1",
          "FSX1: addresses areas.toml has no place for (21:4/100.0 4/100)"},
         {"MAIN:", "of another zone", "empty origin"}},
        {"TheFirstAddressWrittenOtherwiseIsNoOwnAddress",
         "MsgArea @AREATAG\n Path /p\n Origin 2:240/1 240/1\nEnd\nMsgArea X@AREATAG\n Path /p\n Origin . .\nEnd\n",
         {echo("MAIN")},
         {},
         {"addresses of"}},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeTosser(c.areas);
        const auto result = convert("", c.templateText);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        for (const std::string& warning : c.warnings)
            EXPECT_NE(result.err.find(warning), std::string::npos) << result.err;
        for (const std::string& text : c.absent)
            EXPECT_EQ(result.err.find(text), std::string::npos) << result.err;
        if (c.warnings.empty()) {
            EXPECT_EQ(result.err.find("Warning"), std::string::npos) << result.err;
        }
    }
}

// The sysop's own areas, which the new BBS can only have in the one file:
// written after the header as they are, in both formats; read as every
// input is, and never the output's own file.
TEST_F(NgRun, TheIncludedFileIsWrittenAsItIsAfterTheHeader) {
    const std::string own = "# my own areas\r\n[[area]]\nname = \"COMMENTS\" # to the sysop\n";
    writeWholeFile(dir / "own.toml", own);
    ASSERT_EQ(convert("includefile " + (dir / "own.toml") + "\n", "MsgArea @AREATAG\n Path /p\nEnd\n").exitCode, 0);
    const std::string text = readWholeFile(output);
    const std::size_t header = text.find("\n\n");
    ASSERT_NE(header, std::string::npos);
    EXPECT_EQ(text.substr(header + 2, own.size()), own);
    EXPECT_EQ(text.substr(header + 2 + own.size(), 19), "\n[[area]]\nname = \"E");

    writeWholeFile(dir / "own.ctl", "MsgArea OWN\n  Path /own\nEnd MsgArea");
    ASSERT_EQ(run("msgareactl " + output + "\nincludefile " + (dir / "own.ctl") +
                  "\nlineends lf\n[matcharea default]\nMsgArea @AREATAG\n[endmatch]\n")
                  .exitCode,
              0);
    EXPECT_NE(readWholeFile(output).find("\n\nMsgArea OWN\n  Path /own\nEnd MsgArea\nMsgArea ECHO\n"),
              std::string::npos);

    struct Case {
        const char* name;
        std::string path;
        std::string reason;
    };
    fs::create_directory(dir / "adir");
    ::mkfifo((dir / "fifo").c_str(), 0600);
    const Case refused[] = {
        {"Missing", dir / "none.toml", "No such file or directory"},
        {"Directory", dir / "adir", "Is a directory"},
        {"Pipe", dir / "fifo", "not a regular file"},
    };
    const std::string before = readWholeFile(output);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const auto result = convert("\n\nincludefile " + c.path + "\n", "MsgArea @AREATAG\nEnd\n");
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_NE(result.err.find("Could not open includefile"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(control + ":5: includefile: " + c.path + ": " + c.reason), std::string::npos)
            << result.err;
        EXPECT_EQ(readWholeFile(output), before);
    }
    // The output named as the included file is an input, and not replaced.
    const auto itself = convert("includefile " + output + "\n", "MsgArea @AREATAG\nEnd\n");
    EXPECT_EQ(itself.exitCode, 3);
    EXPECT_NE(itself.err.find("includefile"), std::string::npos) << itself.err;
    EXPECT_EQ(readWholeFile(output), before);
}

// The dry run reads the current areas.toml by its tables: one the BBS's
// own writer made of the same areas, keys in another order and spaced
// otherwise, is no change.
TEST_F(NgRun, TheDryRunComparesTheTablesByFullName) {
    const std::string templateText = "MsgArea @AREATAG\n Desc @AREADESC\n Path @AREAPATH\nEnd\n";
    const std::string commands = "groupprefix 2 MsgDivisionBegin div Normal . Division\ngroupsuffix 2 MsgDivisionEnd\n";
    writeTosser({{"SAME", "Same", 1, 1, 1, 0x02, "/msg/same", 0x01},
                 {"GONE", "Gone", 1, 1, 1, 0x02, "/msg/gone", 0x01},
                 {"MOVED", "Moved", 1, 1, 1, 0x02, "/msg/moved", 0x01},
                 {"EDITED", "Old text", 1, 1, 1, 0x02, "/msg/edited", 0x01}});
    ASSERT_EQ(convert(commands, templateText).exitCode, 0);
    writeTosser({{"SAME", "Same", 1, 1, 1, 0x02, "/msg/same", 0x01},
                 {"MOVED", "Moved", 2, 1, 1, 0x02, "/msg/moved", 0x01},
                 {"EDITED", "New text", 1, 1, 1, 0x02, "/msg/edited", 0x01},
                 {"NEW", "New", 1, 1, 1, 0x02, "/msg/new", 0x01}});
    const std::string current = readWholeFile(output);
    const auto result = convert(commands, templateText, {"-n"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "dry run, " + output +
                              " not replaced: would add 2, remove 2, change 1 areas\n"
                              "  added: div.MOVED\n"
                              "  added: NEW\n"
                              "  removed: GONE\n"
                              "  removed: MOVED\n"
                              "  changed: EDITED\n");
    EXPECT_EQ(readWholeFile(output), current);

    // The same areas as another writer puts them.
    writeTosser({{"SAME", "Same", 1, 1, 1, 0x02, "/msg/same", 0x01}});
    writeWholeFile(output,
                   "[[area]]\r\n  path = \"/msg/same\"   # kept\r\nname=\"SA\\ME\"\r\ndescription = \"Same\"\r\n"
                   "acs = \"\"\nmenu = \"\"\ndivision = \"\"\ntag = \"\"\nowner = \"\"\norigin = \"\"\n"
                   "attach_path = \"\"\nbarricade = \"\"\nstyle = [ \"Squish\" ]\nrenum_max = 0\nrenum_days = 0\n"
                   "[[division]]\nname = \"x\"\n");
    const auto same = convert("", templateText, {"-n"});
    EXPECT_EQ(same.out, "dry run, " + output +
                            " not replaced: would add 0, remove 0, change 0 areas, and change the line ends to LF\n")
        << same.err;
    writeWholeFile(output, "[[area]]\nname = \"SAME\"\nstyle = [\"Squish\", \"Echo\"]\n");
    EXPECT_EQ(convert("", templateText, {"-n"}).out,
              "dry run, " + output + " not replaced: would add 0, remove 0, change 1 areas\n  changed: SAME\n");
}

// The example for the next generation, run as its comment says: from the
// top of the tree, with its own file of the sysop's areas.
TEST(NgExample, ConvertsToTheExpectedAreasToml) {
    TempDir dir;
    testing::placeProgram(dir / "build");
    fs::create_directories(dir / "examples/ng");
    testing::copyExampleTosser(dir / "examples/imail");
    for (const char* name : {"ARECON.CTL", "own-areas.toml"})
        fs::copy_file(testing::exampleDirectory + "/ng/" + name, dir / ("examples/ng/" + std::string(name)));
    const std::string command =
        "cd '" + dir.path() + "' && IMAIL=examples/imail build/arecon -c examples/ng/ARECON.CTL 2>&1 </dev/null";
    const auto result = runShellCommand(command);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "8 areas written to " + (dir / "build/areas.toml") + "\n");
    const std::string expected = readWholeFile(testing::exampleDirectory + "/ng/areas.toml.expected");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(readWholeFile(dir / "build/areas.toml"), expected);
    EXPECT_EQ(runShellCommand(command).output, "8 areas, unchanged: " + (dir / "build/areas.toml") + "\n");
}

// Random areas and templates converted in both formats: every [[area]] of
// the TOML file, parsed by Python's strict TOML parser, carries the values
// the MSGAREA.CTL of the same run gives its area, and no table or key is
// given twice (tests/ng_toml_check.py).
TEST_F(NgRun, RandomWorldsGiveEachTableTheValuesOfItsArea) {
    const std::string checker = std::string(ARECON_SOURCE_DIR) + "/tests/ng_toml_check.py";
    if (!testing::commandAvailable("python3"))
        GTEST_SKIP() << "no python3";
    std::mt19937 random(39);
    const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    const auto pick = [&](std::initializer_list<const char*> words) {
        return std::string(*(words.begin() + random() % words.size()));
    };
    const auto blanks = [&] { return pick({" ", "\t", "  ", " \t ", "\t\t"}); };
    int tablesSeen = 0;
    for (int world = 0; world < 40; ++world) {
        SCOPED_TRACE("world " + std::to_string(world));
        std::vector<fixture::AreaSpec> areas;
        for (int i = 2 + static_cast<int>(random() % 8); i > 0; --i) {
            fixture::AreaSpec record;
            record.tag = pick({"A", "FIDO", "R24", "LOCAL"});
            for (int k = static_cast<int>(random() % 4); k > 0; --k)
                record.tag += pick({"_", ".", "\"", "\\", "\xE9", "9", "GEN", ";", "%", "x", "'"});
            for (int k = static_cast<int>(random() % 5); k > 0; --k)
                record.description += pick({"He ", "\"said\" ", "C:\\MAX ", "50% ", "a;b ", "\xB0\xB1 ", "caf\xE9 ",
                                            "  ", "# ", "\\\" ", "[x] ", "= "});
            record.group = static_cast<std::uint8_t>(random() % 4);
            record.typeByte = static_cast<std::uint8_t>(pick({"\x02", "\x01", "\x92", "\xA1", "\x91"})[0]);
            record.path = pick({"/msg/a", "C:\\MAX\\MSG\\B", "", "rel/c", "/m\"q"});
            areas.push_back(record);
        }
        writeTosser(areas);
        std::string commands = "sortby group\nacskey 0 Normal 1 Sysop/1 2 A\\B\nuser 0 5 1 x9 2 \\7\n";
        if (chance(70))
            commands += "groupprefix 1 MsgDivisionBegin d1 Normal . First division\n";
        if (chance(50))
            commands += "groupsuffix 1 MsgDivisionEnd\n";
        if (chance(70))
            commands += "groupprefix 2 MsgDivisionBegin d2 Sysop two.bbs Second \"division\"\n";
        if (chance(70))
            commands += "groupsuffix 2 MsgDivisionEnd\n";
        if (chance(40))
            commands += "groupsuffix 3 MsgDivisionEnd\n";
        std::vector<std::string> statements;
        const auto statement = [&](const std::string& keyword, const std::string& rest) {
            statements.push_back(keyword + blanks() + rest);
        };
        if (chance(80))
            statement("ACS", "@ACSKEY");
        if (chance(20))
            statement("ACS", pick({"Sysop", "Normal/X"}));
        if (chance(80))
            statement(pick({"Desc", "Description", "DESC"}), "@AREADESC");
        if (chance(80))
            statement("Tag", "@AREATAG");
        if (chance(90))
            statement("Path", "@AREAPATH");
        if (chance(80)) {
            std::string style = pick({"@STORAGETYPE @AREATYPE", "@AREATYPE", "Squish", "*.MSG", ""});
            for (int k = static_cast<int>(random() % 4); k > 0; --k)
                style += blanks() + pick({"Pvt", "Pub", "HiBit", "Echo", "Loc", "ReadOnly", "Hidden", "sdm"});
            statement("Style", style);
        }
        if (chance(60))
            statement("Origin", "@MATRIX" + blanks() + "@SEENBY" + pick({"", " My \"BBS\"", "\tx;y%z"}));
        for (int k = static_cast<int>(random() % 3); k > 0; --k)
            statement("Renum", pick({"Max", "Days", "max", "DAYS"}) + blanks() +
                                   pick({"100", "@USER", "7x", "", "-3", std::to_string(random() % 1000).c_str()}));
        if (chance(30))
            statement("Owner", "Sys");
        if (chance(30))
            statement("MenuName", "MESSAGE" + blanks() + "M@AREATAG");
        if (chance(30))
            statement("Barricade", "MESSAGE /b/@AREATAG");
        if (chance(30))
            statement("AttachPath", "/att/@AREATAG ; where files go");
        if (chance(20))
            statement("Override", "MESSAGE Msg_Reply Sysop");
        std::shuffle(statements.begin(), statements.end(), random);
        std::string templateText = pick({"MsgArea @AREATAG\n", "MsgArea\t@MAXTAG\n", "  MsgArea  X@AREATAG\n"});
        for (const std::string& line : statements)
            templateText += pick({"  ", "\t", ""}) + line + "\n";
        templateText += pick({"End MsgArea\n", "End\n", "end\tmsgarea\n"});
        const std::string both = commands + "[matcharea default]\n" + templateText + "[endmatch]\n";
        ASSERT_EQ(run("msgareactl " + (dir / "MSGAREA.CTL") + "\nlineends lf\n" + both).exitCode, 0);
        ASSERT_EQ(run("msgareactl " + output + "\nformat toml\n" + both).exitCode, 0);
        const auto checked =
            runShellCommand("python3 '" + checker + "' '" + (dir / "MSGAREA.CTL") + "' '" + output + "' 2>&1");
        if (checked.exitCode == 2)
            GTEST_SKIP() << "python3 has no tomllib";
        EXPECT_EQ(checked.exitCode, 0) << checked.output << "\n" << both << "\n" << readWholeFile(output);
        const std::string text = readWholeFile(output);
        for (std::size_t at = text.find("[[area]]"); at != std::string::npos; at = text.find("[[area]]", at + 1))
            ++tablesSeen;
        if (HasFailure())
            return;
    }
    EXPECT_GT(tablesSeen, 80);
}

}  // namespace
}  // namespace arecon
