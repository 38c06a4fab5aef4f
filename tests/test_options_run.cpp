// The built program driven by its command line the way a sysop or cron
// runs it: standard output and standard error are files, never a terminal.
#include "app/command_line.h"
#include "support/directory_entries.h"
#include "support/program_layout.h"
#include "support/program_run.h"
#include "support/same_text.h"
#include "support/temp_dir.h"
#include "tosser_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace arecon {
namespace {

using testing::CommandResult;
using testing::entriesOf;
using testing::readWholeFile;
using testing::runShellCommand;
using testing::sameText;
using testing::TempDir;
using testing::writeWholeFile;

namespace fs = std::filesystem;

constexpr std::string_view previousOutput = "; the output of the last run\r\n";
// CR LF as the BBS's DOS and OS/2 builds read it, said so that the run
// does not warn of it.
const std::string areaTemplate =
    "\n[matcharea default]\nMsgArea @AREATAG\n  Path @AREAPATH\nEnd MsgArea\n[endmatch]\nlineends crlf\n";

// Tags without dots: a dot in an area name draws a warning of its own.
std::vector<fixture::AreaSpec> dotlessAreas() {
    // The expected texts below rest on this list: summary() counts three areas unless told
    // otherwise, and the dry runs list the tags in this order.
    return {
        {"FIDO_SYSOP", "Sysops", 1, 1, 1, 0x02, "/msg/sysop", 0x01},
        {"LOCAL_CHAT", "Chat", 2, 1, 1, 0x02, "/msg/chat", 0x01},
        {"NETMAIL", "Net mail", 1, 1, 1, 0x02, "/msg/net", 0x01},
    };
}

// bin/ holds the program and its control file, imail/ the tosser's files,
// out/ the output of an earlier run.
struct OptionsRun : ::testing::Test {
    // Declared before `output` and `found`, whose initializers build their paths from it; members
    // are initialized in the order of declaration.
    TempDir dir;
    std::string output = dir / "out/msgarea.ctl";
    std::string err;

    // out/ is created before the earlier output is written into it. After this a plain run("")
    // succeeds, and a test changes only the piece it is about.
    void SetUp() override {
        // Inside this namespace `testing::` means arecon::testing, the support helpers;
        // GoogleTest's own names are therefore written `::testing::`.
        testing::placeProgram(dir / "bin");
        writeTosser(dotlessAreas());
        fs::create_directory(dir / "out");
        writeWholeFile(output, std::string(previousOutput));
        // Names the output by its full path, the same text that the expected messages below
        // repeat.
        writeWholeFile(dir / "bin/ARECON.CTL", "msgareactl " + output + areaTemplate);
    }

    // Called again by tests that change the areas between two runs. The `testing::` is needed
    // because the plain name would find this one-argument member.
    void writeTosser(const std::vector<fixture::AreaSpec>& areas) { testing::writeTosser(dir / "imail", areas); }

    // `program` is a shell word run in the test directory; standard error
    // lands in `err`.
    CommandResult run(const std::string& arguments, const std::string& program = "bin/arecon") {
        // The cd lets relative paths such as "mine.ctl" or "bin/arecon" resolve in the test
        // directory. IMAIL=imail is set for this one command, and as it is a shell prefix,
        // `program` may begin with a further one such as PATH=... The stderr file lies beside
        // out/, not in it, so it never shows in the listings of out/.
        const CommandResult result = runShellCommand("cd '" + dir.path() + "' && IMAIL=imail " + program + " " +
                                                     arguments + " 2>'" + (dir / "stderr") + "' </dev/null");
        // Read once the command has ended. The shell's 2> empties the file at each run, so no
        // message of an earlier run is carried over.
        err = readWholeFile(dir / "stderr");
        return result;
    }

    // A run that looked for its control file names the one it read.
    std::string found = "; control file " + (dir / "bin/ARECON.CTL");
    // The whole standard output of a successful conversion, line end included. summary(output, 2)
    // gives "2 areas written to <dir>/out/msgarea.ctl; control file <dir>/bin/ARECON.CTL".
    // `lookedFor` is false when -c named the control file, as the program then leaves out the last
    // part.
    std::string summary(const std::string& path, int areas = 3, bool lookedFor = true) const {
        return std::to_string(areas) + " areas written to " + path + (lookedFor ? found : "") + "\n";
    }
    // Holds only while `output` still has previousOutput in it; a test that has converted before
    // must write those bytes again first.
    void expectOutputUntouched() {
        EXPECT_TRUE(sameText(readWholeFile(output), previousOutput));
        // The listing catches what the comparison of bytes can't: a temporary file left beside the
        // output.
        EXPECT_EQ(entriesOf(dir / "out"), std::vector<std::string>{"msgarea.ctl"});
    }
};

TEST_F(OptionsRun, AnOrdinaryRunConvertsAndPrintsExactlyOneLine) {
    const CommandResult result = run("");
    EXPECT_EQ(result.exitCode, 0) << err;
    // Comparing the whole of standard output, not searching in it, is what proves that there is
    // one line and no more.
    EXPECT_EQ(result.output, summary(output));
    EXPECT_EQ(err, "");
    // The template was written with bare line feeds, so finding CR LF here shows that the program
    // sets the line ends itself.
    EXPECT_NE(readWholeFile(output).find("MsgArea LOCAL_CHAT\r\n"), std::string::npos);
}

// A second run that makes the same bytes leaves the file as it was, so a
// script can run the BBS's compiler only after a change; a changed output
// is still replaced.
TEST_F(OptionsRun, UnchangedOutputIsKeptAndSaidSo) {
    ASSERT_EQ(run("").exitCode, 0) << err;
    const std::string first = readWholeFile(output);
    // A fixed time far in the past, for access and modification. Without it, a rewrite within the
    // same second as the first run would leave tv_sec equal and go unnoticed.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, output.c_str(), times, 0), 0);
    // Taken after the time is set, so that it holds the old time and the inode to compare with.
    struct stat before {};
    ASSERT_EQ(::stat(output.c_str(), &before), 0);

    const CommandResult again = run("");
    EXPECT_EQ(again.exitCode, 0) << err;
    EXPECT_EQ(again.output, "3 areas, unchanged: " + output + found + "\n");
    EXPECT_EQ(err, "");
    struct stat after {};
    ASSERT_EQ(::stat(output.c_str(), &after), 0);
    // The inode and the time catch different mistakes: a new file renamed over the old one changes
    // the inode, while writing the same bytes into the old file changes its time.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(entriesOf(dir / "out"), std::vector<std::string>{"msgarea.ctl"});
    EXPECT_EQ(readWholeFile(output), first);
    // The message about an unchanged output is silenced by -q just as the ordinary summary is.
    EXPECT_EQ(run("-q").output, "");

    // Leaves out NETMAIL, the third area, so the next conversion makes other bytes and has to
    // replace the file.
    writeTosser({dotlessAreas()[0], dotlessAreas()[1]});
    const CommandResult changed = run("");
    EXPECT_EQ(changed.exitCode, 0) << err;
    EXPECT_EQ(changed.output, summary(output, 2));
    ASSERT_EQ(::stat(output.c_str(), &after), 0);
    // A different inode shows that the changed output arrived as a new file under the old name,
    // not as bytes written into the old file.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(readWholeFile(output).find("NETMAIL"), std::string::npos);
    EXPECT_EQ(entriesOf(dir / "out"), std::vector<std::string>{"msgarea.ctl"});
}

TEST_F(OptionsRun, QuietRunConvertsAndPrintsNothing) {
    for (const char* quiet : {"-q", "--quiet"}) {
        // Each spelling starts from the old bytes. Otherwise the second would find its output
        // already made, and the check for LOCAL_CHAT would pass on the first one's work.
        writeWholeFile(output, std::string(previousOutput));
        const CommandResult result = run(quiet);
        EXPECT_EQ(result.exitCode, 0) << quiet << err;
        EXPECT_EQ(result.output, "") << quiet;
        EXPECT_EQ(err, "") << quiet;
        EXPECT_NE(readWholeFile(output).find("MsgArea LOCAL_CHAT\r\n"), std::string::npos) << quiet;
    }
}

TEST_F(OptionsRun, QuietRunStillReportsItsError) {
    // With the default control file gone as well, the file named by -c is the only one the command
    // line could mean, and it does not exist.
    fs::remove(dir / "bin/ARECON.CTL");
    const CommandResult result = run("-q -c missing.ctl");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "");
    // rfind with position 0 asks whether `err` starts with this text. Only the start and the end
    // are compared: the relative name must be told as a full path, but the directories between are
    // left open.
    EXPECT_EQ(err.rfind("arecon: Could not open ARECON.CTL: /", 0), 0u) << err;
    EXPECT_TRUE(err.ends_with("/missing.ctl: No such file or directory\n")) << err;
    expectOutputUntouched();
}

TEST_F(OptionsRun, WarningsAreOneEscapedLineEachOnStderrAndTheRunGoesOn) {
    const std::string control = dir / "bin/ARECON.CTL";
    writeWholeFile(control, "; settings\n\x1b[2Jclear screen\nmsgareactl " + output + areaTemplate);
    fixture::writeFile(dir / "imail/IMAIL.AR", readWholeFile(dir / "imail/IMAIL.AR") + std::string(100, 'x'));
    const CommandResult result = run("");
    EXPECT_EQ(result.exitCode, 0) << err;
    EXPECT_EQ(result.output, summary(output));
    EXPECT_EQ(err, "arecon: Warning: unknown command in ARECON.CTL (line 2): " + control +
                       ": '\\x1b[2Jclear'\n"
                       "arecon: Warning: IMAIL.AR ends in a partial record: " +
                       (dir / "imail/IMAIL.AR") + ": its last 100 bytes are ignored\n");
}

TEST_F(OptionsRun, NoAreaConvertedIsWarnedOfAndTheHeaderStillWritten) {
    writeWholeFile(dir / "bin/ARECON.CTL", "msgareactl " + output + "\nexcludearea *" + areaTemplate);
    const CommandResult result = run("");
    EXPECT_EQ(result.exitCode, 0) << err;
    EXPECT_EQ(result.output, "0 areas written to " + output + found + "\n");
    EXPECT_EQ(err,
              "arecon: Warning: no area converted: all 3 areas of IMAIL.AR were left out; the output has only "
              "its header\n");
    EXPECT_EQ(readWholeFile(output).rfind("; Maximus Message Area Setup\r\n", 0), 0u);
}

// A cut IMAIL.CF is read with a warning and the run goes on; an empty one
// stops the run before the output is touched.
TEST_F(OptionsRun, ShortTosserConfigIsWarnedOfAndAnEmptyOneStopsTheRun) {
    const std::string config = dir / "imail/IMAIL.CF";
    fixture::writeFile(config, readWholeFile(config).substr(0, 1000));
    const CommandResult shortRun = run("");
    EXPECT_EQ(shortRun.exitCode, 0) << err;
    EXPECT_EQ(shortRun.output, summary(output));
    EXPECT_EQ(err, "arecon: Warning: IMAIL.CF lacks 11632 bytes: " + config +
                       ": it holds 1000 of 12632; the rest are read as zeros\n");

    writeWholeFile(output, std::string(previousOutput));
    fixture::writeFile(config, std::string());
    const CommandResult emptyRun = run("");
    EXPECT_EQ(emptyRun.exitCode, 3);
    EXPECT_EQ(emptyRun.output, "");
    EXPECT_EQ(err, "arecon: Error: IMAIL.CF is empty: " + config + "\n");
    expectOutputUntouched();
}

// One command line and everything it should leave behind. The output file needs no field, since it
// must be untouched in each case.
struct NoRun {
    // Becomes the last part of the test's name, so it has to be unique among the cases and made of
    // letters and digits.
    const char* name;
    std::string arguments;
    int exitCode;
    std::string out;  // the start of standard output
    std::string err;
};

// OptionsRun is already a ::testing::Test, so only the parameter interface is added;
// ::testing::TestWithParam would bring in a second Test base.
class OptionsThatDoNotRun : public OptionsRun, public ::testing::WithParamInterface<NoRun> {};

// Everything is in place for a conversion that would replace the output;
// these command lines must not start it.
TEST_P(OptionsThatDoNotRun, LeaveTheOutputAndItsDirectoryAsTheyWere) {
    const CommandResult result = run(GetParam().arguments);
    EXPECT_EQ(result.exitCode, GetParam().exitCode);
    // The help names the configuration directory of the program that
    // prints it: the one beside its own directory.
    std::string out = GetParam().out;
    const std::string ours = configurationDirectory() + "/arecon.ctl";
    if (const std::size_t at = out.find(ours); at != std::string::npos)
        out.replace(at, ours.size(), dir / "etc/arecon.ctl");
    EXPECT_EQ(result.output.substr(0, out.size()), out) << result.output;
    if (GetParam().out.empty()) {
        EXPECT_EQ(result.output, "");
    }
    EXPECT_EQ(err, GetParam().err);
    expectOutputUntouched();
}

// A std::string so that the bare literals in the cases can be joined to it with +.
const std::string tryHelp = "Try 'arecon --help' for more information.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsThatDoNotRun,
    ::testing::Values(
        NoRun{"Help", "--help", 0, helpText(), ""}, NoRun{"H", "-h", 0, helpText(), ""},
        NoRun{"Version", "--version", 0, versionText(), ""}, NoRun{"V", "-V", 0, versionText(), ""},
        NoRun{"UnknownShort", "-x", 2, "", "arecon: unknown option '-x'\n" + tryHelp},
        NoRun{"UnknownLong", "--dryrun", 2, "", "arecon: unknown option '--dryrun'\n" + tryHelp},
        NoRun{"MissingArgument", "-n -c", 2, "", "arecon: option '-c' requires an argument\n" + tryHelp},
        NoRun{"ArgumentNotTaken", "--quiet=yes", 2, "", "arecon: option '--quiet' takes no argument\n" + tryHelp},
        NoRun{"LongOnlyArgumentNotTaken", "--allow-empty=yes", 2, "",
              "arecon: option '--allow-empty' takes no argument\n" + tryHelp},
        NoRun{"AllowEmptyHasNoShortForm", "-e", 2, "", "arecon: unknown option '-e'\n" + tryHelp},
        NoRun{"Operand", "bin/ARECON.CTL", 2, "",
              "arecon: unexpected operand 'bin/ARECON.CTL' (the control file is given with -c)\n" + tryHelp},
        NoRun{"HelpBesideAMistake", "--help --bogus", 2, "", "arecon: unknown option '--bogus'\n" + tryHelp},
        NoRun{"ControlBytesEscaped", "\"$(printf 'a\\033[2Jb')\"", 2, "",
              "arecon: unexpected operand 'a\\x1b[2Jb' (the control file is given with -c)\n" + tryHelp}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsRun, ConfigOptionWinsOverTheFileBesideTheProgram) {
    const std::string mine = dir / "out/mine.ctl";
    // Names another output than the file beside the program does, so the file that gets written
    // tells which control file was read.
    writeWholeFile(dir / "mine.ctl", "msgareactl out/mine.ctl" + areaTemplate);
    for (const char* option : {"-c mine.ctl", "--config=mine.ctl", "--config mine.ctl"}) {
        // Were the file left from the spelling before, the run would find the same bytes and
        // report them as unchanged instead of written.
        fs::remove(mine);
        const CommandResult result = run(option);
        EXPECT_EQ(result.exitCode, 0) << option << err;
        EXPECT_EQ(result.output, summary(mine, 3, false)) << option;
        // The control file in bin/ is still in place and names this output; the old bytes show
        // that it was not used.
        EXPECT_TRUE(sameText(readWholeFile(output), previousOutput)) << option;
        EXPECT_NE(readWholeFile(mine).find("MsgArea NETMAIL\r\n"), std::string::npos) << option;
    }
}

TEST_F(OptionsRun, ThroughASymlinkOrPathTheControlFileIsTheOneBesideTheRealProgram) {
    // A decoy beside the link and in the working directory: neither counts.
    fs::create_directory(dir / "links");
    // Both decoys name decoy.ctl by a relative path, so the test looks for it in the working
    // directory and beside the link.
    writeWholeFile(dir / "links/ARECON.CTL", "msgareactl decoy.ctl" + areaTemplate);
    writeWholeFile(dir / "ARECON.CTL", "msgareactl decoy.ctl" + areaTemplate);
    fs::create_symlink(dir / "bin/arecon", dir / "links/arecon");
    // A relative link target counts from the directory of the link, so ../bin/arecon leads from
    // links/ to the real program.
    fs::create_symlink("../bin/arecon", dir / "links/relative");
    // Six ways to the same program: by relative and full path, through a link with a full and with
    // a relative target, and by PATH search that finds the link or the program itself. The last
    // two put their PATH= before the command name, and "$PATH" keeps the usual directories behind
    // it.
    for (const std::string& program :
         {std::string("bin/arecon"), dir / "bin/arecon", std::string("links/arecon"), std::string("links/relative"),
          "PATH='" + (dir / "links") + "':\"$PATH\" arecon", "PATH='" + (dir / "bin") + "':\"$PATH\" arecon"}) {
        // Forces each way of starting to write the file anew, so the summary can't turn into the
        // message for unchanged output.
        fs::remove(output);
        const CommandResult result = run("", program);
        EXPECT_EQ(result.exitCode, 0) << program << err;
        EXPECT_EQ(result.output, summary(output)) << program;
        EXPECT_FALSE(fs::exists(dir / "decoy.ctl")) << program;
        EXPECT_FALSE(fs::exists(dir / "links/decoy.ctl")) << program;
    }
}

TEST_F(OptionsRun, DryRunListsAddedRemovedAndChangedAreasAndReplacesNothing) {
    ASSERT_EQ(run("-q").exitCode, 0) << err;
    const std::string converted = readWholeFile(output);
    writeTosser({
        {"FIDO_SYSOP", "Sysops", 1, 1, 1, 0x02, "/msg/sysop2", 0x01},  // another path
        {"NETMAIL", "Net mail", 1, 1, 1, 0x02, "/msg/net", 0x01},      // as it was
        {"NEW_AREA", "New", 1, 1, 1, 0x02, "/msg/new", 0x01},
        {"ALSO_NEW", "New", 1, 1, 1, 0x02, "/msg/new2", 0x01},
    });
    for (const char* option : {"-n", "--dry-run"}) {
        const CommandResult result = run(option);
        EXPECT_EQ(result.exitCode, 0) << option << err;
        EXPECT_EQ(result.output, "dry run, " + output + " not replaced: would add 2, remove 1, change 1 areas" + found +
                                     "\n"
                                     "  added: NEW_AREA\n"
                                     "  added: ALSO_NEW\n"
                                     "  removed: LOCAL_CHAT\n"
                                     "  changed: FIDO_SYSOP\n")
            << option;
        EXPECT_EQ(err, "") << option;
        EXPECT_TRUE(sameText(readWholeFile(output), converted)) << option;
        EXPECT_EQ(entriesOf(dir / "out"), std::vector<std::string>{"msgarea.ctl"}) << option;
    }
}

// A dry run is how a control file is checked before it goes live: it goes
// on past every illegal command, tells each problem with its line in the
// file's order, then the output's, and still fails. A run stops at the
// first illegal command.
TEST_F(OptionsRun, DryRunListsEveryProblemOfTheControlFileInFileOrder) {
    const std::string control = dir / "bin/ARECON.CTL";
    writeWholeFile(control,
                   "msgareactl " + output +     // 1
                       "\nsortby nothing\n"     // 2: illegal
                       "frobnicate now\n"       // 3: unknown
                       "counterlength 9\n"      // 4: illegal
                       "counterlength 3x\n"     // 5: a number read in part
                       "acskey 1\n"             // 6: illegal
                       "zap zap\n"              // 7: unknown
                       "[matcharea default]\n"  // 8
                       "MsgArea @AREATAG.x\n"   // 9: a dot in every name, which the output tells
                       "  Stlye Pub\n"          // 10: no statement of the BBS
                       "  Path @AREAPATH\n"
                       "End MsgArea\n"
                       "[endmatch]\n");
    const std::string file = fs::canonical(control).string();
    const CommandResult dry = run("--dry-run");
    EXPECT_EQ(dry.exitCode, 3) << err;
    EXPECT_EQ(dry.output, "dry run, " + output + " not replaced: would add 3, remove 0, change 0 areas" + found +
                              "\n  added: FIDO_SYSOP.x\n  added: LOCAL_CHAT.x\n  added: NETMAIL.x\n");
    EXPECT_EQ(err, "arecon: Illegal command in ARECON.CTL (line 2): " + file +
                       ": sortby: 'nothing' is not tag, group or grouptag\n"
                       "arecon: Warning: unknown command in ARECON.CTL (line 3): " +
                       file +
                       ": 'frobnicate'\n"
                       "arecon: Illegal command in ARECON.CTL (line 4): " +
                       file +
                       ": counterlength: '9' is not a number from 1 to 6\n"
                       "arecon: Warning: number read in part (line 5): " +
                       file +
                       ": counterlength '3x' taken as 3\n"
                       "arecon: Illegal command in ARECON.CTL (line 6): " +
                       file +
                       ": acskey: group number 1 has nothing after it\n"
                       "arecon: Warning: unknown command in ARECON.CTL (line 7): " +
                       file +
                       ": 'zap'\n"
                       "arecon: Warning: statement unknown to the BBS (line 10): " +
                       file +
                       ": 'Stlye' inside a message area: dropped in every area\n"
                       "arecon: Warning: 3 area names with '.': refused by the BBS, first in FIDO_SYSOP\n"
                       "arecon: Warning: CR LF line ends written: " +
                       file +
                       " has no lineends line; the BBS's Unix build keeps each CR as text (lineends lf for it, "
                       "lineends crlf for its "
                       "DOS and OS/2 builds)\n"
                       "arecon: FIDO_SYSOP: area name with '.', refused by the BBS (FIDO_SYSOP.x)\n"
                       "arecon: LOCAL_CHAT: area name with '.', refused by the BBS (LOCAL_CHAT.x)\n"
                       "arecon: NETMAIL: area name with '.', refused by the BBS (NETMAIL.x)\n"
                       "arecon: 3 illegal commands in ARECON.CTL: a run stops at the first (line 2)\n");
    expectOutputUntouched();

    const CommandResult stopped = run("");
    EXPECT_EQ(stopped.exitCode, 3);
    EXPECT_EQ(stopped.output, "");
    EXPECT_EQ(err, "arecon: Illegal command in ARECON.CTL (line 2): " + file +
                       ": sortby: 'nothing' is not tag, group or grouptag\n");
    expectOutputUntouched();
}

TEST_F(OptionsRun, DryRunWithoutAnOutputFileCountsEveryAreaAsAdded) {
    // With no file to compare with, the dry run treats the old output as having no areas and does
    // not fail.
    fs::remove(output);
    const CommandResult result = run("-n");
    EXPECT_EQ(result.exitCode, 0) << err;
    EXPECT_EQ(result.output, "dry run, " + output + " not replaced: would add 3, remove 0, change 0 areas" + found +
                                 "\n  added: FIDO_SYSOP\n  added: LOCAL_CHAT\n  added: NETMAIL\n");
    // The dry run must not create the output either, nor leave a temporary file.
    EXPECT_TRUE(entriesOf(dir / "out").empty());
}

// Switching the line ends changes every line of the file, though no area.
TEST_F(OptionsRun, DryRunTellsAChangeOfLineEnds) {
    ASSERT_EQ(run("-q").exitCode, 0) << err;
    const std::string control = dir / "bin/ARECON.CTL";
    writeWholeFile(control, "msgareactl " + output + areaTemplate + "lineends lf\n");
    ASSERT_EQ(run("-q").exitCode, 0) << err;
    writeWholeFile(control, "msgareactl " + output + "\nlineends crlf" + areaTemplate);
    const CommandResult result = run("-n");
    EXPECT_EQ(result.exitCode, 0) << err;
    EXPECT_EQ(result.output, "dry run, " + output +
                                 " not replaced: would add 0, remove 0, change 0 areas, and change the line ends "
                                 "to CR LF" +
                                 found + "\n");
}

// An empty IMAIL.AR (the tosser caught rewriting it, a full disk) must not
// cost the BBS every area: a run that converted none stops before it
// replaces an output file that holds areas, the old file kept and no
// temporary left; --allow-empty lets it through. A dry run says the same.
TEST_F(OptionsRun, NoAreaConvertedKeepsAnOutputThatHoldsAreas) {
    struct Case {
        const char* name;
        std::string arguments;
        bool emptyAreaFile;  // else every area excluded
        int exitCode;
        bool replaced;
    };
    const Case cases[] = {
        {"EmptyAreaFile", "", true, 3, false},
        {"EmptyAreaFileQuiet", "-q", true, 3, false},
        {"EveryAreaExcluded", "", false, 3, false},
        {"DryRun", "-n", true, 3, false},
        {"Allowed", "--allow-empty", true, 0, true},
        {"AllowedEveryAreaExcluded", "--allow-empty", false, 0, true},
        {"DryRunAllowed", "-n --allow-empty", true, 0, false},
    };
    const std::string control = dir / "bin/ARECON.CTL";
    const std::string refusal = "arecon: Error: no area converted; the output file is kept: " + output +
                                ": it holds 3 areas; --allow-empty replaces it with none\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeTosser(dotlessAreas());
        writeWholeFile(control, "msgareactl " + output + areaTemplate);
        ASSERT_EQ(run("-q").exitCode, 0) << err;
        const std::string good = readWholeFile(output);
        if (c.emptyAreaFile)
            writeTosser({});
        else
            writeWholeFile(control, "msgareactl " + output + "\nexcludearea *" + areaTemplate);
        const CommandResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << err;
        EXPECT_EQ(entriesOf(dir / "out"), std::vector<std::string>{"msgarea.ctl"});
        const std::string now = readWholeFile(output);
        if (c.replaced) {
            EXPECT_EQ(now.find("MsgArea"), std::string::npos) << now;
            EXPECT_EQ(err.find("--allow-empty"), std::string::npos) << err;
        } else {
            EXPECT_TRUE(sameText(now, good));
        }
        if (c.exitCode == 3) {
            EXPECT_TRUE(err.ends_with(refusal)) << err;
        }
    }
    // An output that holds no area yet is no loss: it is replaced.
    writeWholeFile(output, std::string(previousOutput));
    writeTosser({});
    const CommandResult first = run("");
    EXPECT_EQ(first.exitCode, 0) << err;
    EXPECT_EQ(readWholeFile(output).rfind("; Maximus Message Area Setup\r\n", 0), 0u);
}

// Cron mails whatever a run prints. With -q a run that leaves the output
// as it was prints nothing at all, warnings included, in the bare
// environment cron gives; the run that wrote the output printed them.
TEST_F(OptionsRun, QuietRunOnUnchangedInputPrintsNothingTheSecondTime) {
    const std::string control = dir / "bin/ARECON.CTL";
    // An unknown command, and an area name the BBS refuses.
    writeWholeFile(control, "frobnicate now\nmsgareactl " + output +
                                "\n[matcharea default]\nMsgArea @AREATAG.x\n  Path @AREAPATH\nEnd MsgArea\n"
                                "[endmatch]\n");
    const std::string cron = "env -i IMAIL=imail bin/arecon";
    const CommandResult first = run("-q", cron);
    EXPECT_EQ(first.exitCode, 0) << err;
    EXPECT_EQ(first.output, "");
    EXPECT_NE(err.find("arecon: Warning: unknown command in ARECON.CTL (line 1)"), std::string::npos) << err;
    EXPECT_NE(err.find("area names with '.'"), std::string::npos) << err;
    const std::string warnings = err;

    struct Case {
        const char* name;
        std::string arguments;
        bool printsWarnings;
    };
    const Case cases[] = {
        {"QuietUnchanged", "-q", false},
        {"QuietUnchangedLong", "--quiet", false},
        {"NotQuiet", "", true},
        // A dry run is run to be read.
        {"QuietDryRun", "-q -n", true},
    };
    for (const Case& c : cases) {
        const CommandResult again = run(c.arguments, cron);
        EXPECT_EQ(again.exitCode, 0) << c.name << err;
        if (c.printsWarnings) {
            EXPECT_EQ(err, warnings) << c.name;
        } else {
            EXPECT_EQ(again.output + err, "") << c.name;
        }
    }
    // A changed output is written, and its warnings told; an error is told
    // with every warning before it.
    writeTosser({dotlessAreas()[0]});
    const CommandResult changed = run("-q", cron);
    EXPECT_EQ(changed.exitCode, 0) << err;
    EXPECT_EQ(changed.output, "");
    EXPECT_NE(err.find("arecon: Warning: unknown command in ARECON.CTL (line 1)"), std::string::npos) << err;
    fs::remove(dir / "imail/IMAIL.CF");
    const CommandResult failed = run("-q", cron);
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(failed.output, "");
    EXPECT_EQ(err.rfind("arecon: Warning: unknown command in ARECON.CTL (line 1)", 0), 0u) << err;
    EXPECT_NE(err.find("arecon: Error: could not open IMAIL.CF"), std::string::npos) << err;
}

// Patterns are held in upper case and compared with tags as stored, so a
// pattern written for a lower-case tag never takes it; every run says so,
// naming the pattern, its line and the first such tag.
TEST_F(OptionsRun, APatternThatMatchesOnlyInAnotherCaseIsWarnedOfInEveryRun) {
    struct Case {
        const char* name;
        std::string commands;  // before the default block, from line 2 on
        std::string warning;   // the line, then what follows "<control>: "; empty: none
    };
    const std::string asStored = ", but patterns are held in upper case and tags are compared as stored";
    const Case cases[] = {
        {"Exclusion", "excludearea local_chat\n", "2: excludearea 'LOCAL_CHAT' would match 'local_chat'" + asStored},
        {"ExclusionWildcard", "excludearea NET* fido_*\n",
         "2: excludearea 'FIDO_*' would match 'fido_sysop'" + asStored},
        {"Block", "sortby tag\n[matcharea Local_Chat]\nMsgArea @AREATAG\n[endmatch]\n",
         "3: [matcharea 'LOCAL_CHAT' would match 'local_chat'" + asStored},
        // A pattern that matches a tag as stored, or none in any case, is
        // no mistake of case.
        {"MatchesAsStored", "excludearea NETMAIL\n", ""},
        {"MatchesNothing", "excludearea NOPE*\n[matcharea ECHO]\nMsgArea @AREATAG\n[endmatch]\n", ""},
        {"BlockMatchingAnAreaAnEarlierBlockTook",
         "[matcharea NET*]\nMsgArea @AREATAG\n[endmatch]\n[matcharea NETMAIL]\nMsgArea @AREATAG\n[endmatch]\n", ""},
    };
    writeTosser({
        {"fido_sysop", "Sysops", 1, 1, 1, 0x02, "/msg/sysop", 0x01},
        {"local_chat", "Chat", 2, 1, 1, 0x02, "/msg/chat", 0x01},
        {"NETMAIL", "Net mail", 1, 1, 1, 0x02, "/msg/net", 0x01},
    });
    const std::string control = dir / "bin/ARECON.CTL";
    const std::string file = fs::canonical(dir / "bin").string() + "/ARECON.CTL";
    for (const Case& c : cases) {
        writeWholeFile(control, "msgareactl " + output + "\n" + c.commands + areaTemplate.substr(1));
        for (const char* arguments : {"", "-n", "-q"}) {
            SCOPED_TRACE(std::string(c.name) + " " + arguments);
            writeWholeFile(output, std::string(previousOutput));
            const CommandResult result = run(arguments);
            EXPECT_EQ(result.exitCode, 0) << err;
            if (c.warning.empty()) {
                EXPECT_EQ(err.find("another case"), std::string::npos) << err;
                continue;
            }
            const std::size_t colon = c.warning.find(':');
            const std::string line = c.warning.substr(0, colon);
            EXPECT_NE(err.find("arecon: Warning: pattern in another case (line " + line + "): " + file + ":" +
                               c.warning.substr(colon + 1) + "\n"),
                      std::string::npos)
                << err;
        }
    }
}

// An area without a tag is named by its record wherever a message names
// an area.
TEST_F(OptionsRun, AnEmptyTagIsNamedByItsRecordInEveryMessage) {
    writeTosser({
        {"FIDO_SYSOP", "Sysops", 1, 1, 1, 0x02, "/msg/sysop", 0x01},
        {"", "Nameless", 1, 1, 1, 0x02, "/msg/nameless", 0x01},
        {"", "Nameless too", 1, 1, 1, 0x02, "/msg/nameless2", 0x01},
    });
    const CommandResult result = run("");
    EXPECT_EQ(result.exitCode, 0) << err;
    EXPECT_NE(err.find("first in (empty tag, record 1)"), std::string::npos) << err;
    EXPECT_NE(err.find("arecon: (empty tag, record 1): "), std::string::npos) << err;
    EXPECT_NE(err.find("arecon: (empty tag, record 2): "), std::string::npos) << err;
    EXPECT_EQ(err.find("first in \n"), std::string::npos) << err;
    EXPECT_EQ(err.find("arecon: : "), std::string::npos) << err;
}

// The configuration directory of an installation lies beside its program's
// directory: found there wherever the installation was put, and named so
// by the help.
TEST_F(OptionsRun, TheConfigurationDirectoryIsFoundBesideTheProgramsDirectory) {
    fs::remove(dir / "bin/ARECON.CTL");
    fs::create_directory(dir / "etc");
    writeWholeFile(dir / "etc/arecon.ctl", "msgareactl " + output + areaTemplate);
    const CommandResult result = run("");
    EXPECT_EQ(result.exitCode, 0) << err;
    EXPECT_EQ(result.output, "3 areas written to " + output + "; control file " + (dir / "etc/arecon.ctl") + "\n");
    EXPECT_NE(run("--help").output.find("\n" + (dir / "etc/arecon.ctl") + ".\n"), std::string::npos);
    fs::remove(dir / "etc/arecon.ctl");
    const CommandResult missing = run("");
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(err, "arecon: Could not open ARECON.CTL: tried " + (dir / "bin/ARECON.CTL") + ", " +
                       (dir / "etc/arecon.ctl") + ": No such file or directory\n");
}

// A run that a signal ends dies of that signal again (its cleanup done),
// which the shell and cron tell as 128+N: the help says so beside the
// program's own exit codes.
TEST_F(OptionsRun, TheHelpTellsEveryExitStatusARunCanEndWith) {
    const CommandResult help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("Exit status: 0 success, 2 command-line error, 3 conversion error, 128+N ended\n"
                               "by signal N.\n"),
              std::string::npos)
        << help.output;
}

// The BBS's Unix build beside a DOS or OS/2 tosser: pathmap lines give the
// tosser's paths the BBS's names, and what a file for that build still
// holds in DOS form is told once, with the first area and the count.
TEST_F(OptionsRun, PathMapsGiveTheBbsItsPathsAndDosPathsLeftAreWarnedOf) {
    writeTosser({
        {"FIDO_SYSOP", "Sysops", 1, 1, 1, 0x02, "C:\\MAX\\MSG\\Sysop", 0x01},
        {"LOCAL_CHAT", "Chat", 2, 1, 1, 0x02, "c:\\max\\Chat\\Room", 0x01},
        {"NETMAIL", "Net mail", 1, 1, 1, 0x02, "D:\\NET\\MAIL", 0x01},
    });
    const std::string dosWarning =
        "arecon: Warning: %s in DOS form: a drive letter or a backslash, which the BBS's "
        "Unix build takes as part of the name (a pathmap line maps the tosser's "
        "directories to the BBS's), %s\n";
    // A single one is where it is, not the first.
    const auto warned = [&dosWarning](const std::string& count, const std::string& first) {
        std::string line = dosWarning;
        line.replace(line.find("%s"), 2, count);
        line.replace(line.find("%s"), 2, (count.starts_with("1 ") ? "in " : "first in ") + first);
        return line;
    };
    struct Case {
        const char* lines;
        const char* paths;  // of FIDO_SYSOP, LOCAL_CHAT and NETMAIL, one a line
        std::string err;
    };
    const Case cases[] = {
        {"lineends lf\n", "C:\\MAX\\MSG\\Sysop\nc:\\max\\Chat\\Room\nD:\\NET\\MAIL\n",
         warned("3 paths", "FIDO_SYSOP (C:\\\\MAX\\\\MSG\\\\Sysop)")},
        // The start is matched in any case and replaced as written; the
        // rest keeps its case.
        {"lineends lf\npathmap C:\\MAX\\ /srv/Max/\n", "/srv/Max/MSG/Sysop\n/srv/Max/Chat/Room\nD:\\NET\\MAIL\n",
         warned("1 path", "NETMAIL (D:\\\\NET\\\\MAIL)")},
        {"lineends lf\npathmap c:\\max\\ /srv/Max/ lower\npathmap D:\\ /d/\n",
         "/srv/Max/msg/sysop\n/srv/Max/chat/room\n/d/NET/MAIL\n", ""},
        // The longest start wins, whichever line comes first.
        {"lineends lf\npathmap C:\\ /c/\npathmap C:\\MAX\\MSG\\ /var/msg/\npathmap D: /d\n",
         "/var/msg/Sysop\n/c/max/Chat/Room\n/d/NET/MAIL\n", ""},
        // The BBS's DOS and OS/2 builds read DOS paths.
        {"lineends crlf\n", "C:\\MAX\\MSG\\Sysop\nc:\\max\\Chat\\Room\nD:\\NET\\MAIL\n", ""},
    };
    for (const Case& c : cases) {
        writeWholeFile(dir / "bin/ARECON.CTL", "msgareactl " + output + "\n" + c.lines +
                                                   "[matcharea default]\nMsgArea @AREATAG\n  Path @AREAPATH\n"
                                                   "  Desc kept C:\\MAX\\TEXT\nEnd MsgArea\n[endmatch]\n");
        const CommandResult result = run("");
        EXPECT_EQ(result.exitCode, 0) << c.lines << err;
        EXPECT_EQ(err, c.err) << c.lines;
        std::string written = readWholeFile(output);
        written.erase(std::remove(written.begin(), written.end(), '\r'), written.end());
        std::string paths;
        for (std::size_t at = written.find("  Path "); at != std::string::npos; at = written.find("  Path ", at + 1))
            paths += written.substr(at + 7, written.find('\n', at) + 1 - (at + 7));
        EXPECT_EQ(paths, c.paths) << c.lines;
        // Only @AREAPATH is mapped: the template's own text stays.
        EXPECT_NE(written.find("  Desc kept C:\\MAX\\TEXT\n"), std::string::npos) << c.lines;
    }
}

// @SEENBY is net/node, which the BBS completes with its main address's
// zone; an area of another zone gets a warning, and @FULLSEENBY gives the
// address whole.
TEST_F(OptionsRun, SeenByAddressesOfAnotherZoneAreWarnedOfAndFullSeenByIsWhole) {
    fixture::writeTosserDirectory(dir / "imail", fixture::encodeTosserConfig(5, 0, {{2, 240, 1, 0}, {21, 4, 100, 0}}),
                                  {{"FIDO_SYSOP", "Sysops", 1, 1, 1, 0x02, "/msg/sysop", 0x01},
                                   {"FSX_BBS", "BBS", 2, 2, 2, 0x02, "/msg/fsxbbs", 0x01},
                                   {"FSX_GEN", "Chat", 2, 2, 2, 0x02, "/msg/fsxgen", 0x01}});
    struct Case {
        const char* origin;
        const char* written;  // the Origin lines of the three areas
        std::string err;
    };
    const Case cases[] = {
        {"@MATRIX @SEENBY", "2:240/1.0 240/1\n21:4/100.0 4/100\n21:4/100.0 4/100\n",
         "arecon: Warning: 2 seen-by addresses of another zone: @SEENBY gives net/node only, which the BBS completes "
         "with zone 2 (@FULLSEENBY gives all of it), first in FSX_BBS (21:4/100.0)\n"},
        {"@MATRIX @FULLSEENBY", "2:240/1.0 2:240/1.0\n21:4/100.0 21:4/100.0\n21:4/100.0 21:4/100.0\n", ""},
        // A zone written before it is the one the BBS takes.
        {"@MATRIX 21:@SEENBY", "2:240/1.0 21:240/1\n21:4/100.0 21:4/100\n21:4/100.0 21:4/100\n",
         "arecon: Warning: 1 seen-by address of another zone: @SEENBY gives net/node only, which the BBS completes "
         "with zone 21 (@FULLSEENBY gives all of it), in FIDO_SYSOP (2:240/1.0)\n"},
        {"@MATRIX 2:240/1", "2:240/1.0 2:240/1\n21:4/100.0 2:240/1\n21:4/100.0 2:240/1\n", ""},
    };
    for (const Case& c : cases) {
        writeWholeFile(dir / "bin/ARECON.CTL", "msgareactl " + output +
                                                   "\nlineends lf\n[matcharea default]\nMsgArea @AREATAG\n  Origin " +
                                                   c.origin + "\nEnd MsgArea\n[endmatch]\n");
        const CommandResult result = run("");
        EXPECT_EQ(result.exitCode, 0) << c.origin << err;
        EXPECT_EQ(err, c.err) << c.origin;
        const std::string written = readWholeFile(output);
        std::string origins;
        for (std::size_t at = written.find("  Origin "); at != std::string::npos;
             at = written.find("  Origin ", at + 1))
            origins += written.substr(at + 9, written.find('\n', at) + 1 - (at + 9));
        EXPECT_EQ(origins, c.written) << c.origin;
    }
}

// The Linux build writes for the BBS's Unix build, which reads LF lines: a
// control file that never chose CR LF is told what it got.
TEST_F(OptionsRun, WithoutALineEndsLineCrLfIsWrittenAndWarnedOf) {
    struct Case {
        const char* line;
        const char* areaLine;
        std::string err;
    };
    const std::string control = dir / "bin/ARECON.CTL";
    const Case cases[] = {
        {"", "MsgArea LOCAL_CHAT\r\n",
         "arecon: Warning: CR LF line ends written: " + control +
             " has no lineends line; the BBS's Unix build keeps each CR as text (lineends lf for it, lineends crlf "
             "for its DOS and OS/2 builds)\n"},
        {"lineends crlf\n", "MsgArea LOCAL_CHAT\r\n", ""},
        {"lineends lf\n", "\nMsgArea LOCAL_CHAT\n", ""},
    };
    for (const Case& c : cases) {
        writeWholeFile(control, c.line + ("msgareactl " + output) +
                                    "\n[matcharea default]\nMsgArea @AREATAG\nEnd MsgArea\n[endmatch]\n");
        for (const char* options : {"", "-n"}) {
            const CommandResult result = run(options);
            EXPECT_EQ(result.exitCode, 0) << c.line << options << err;
            EXPECT_EQ(err, c.err) << "with '" << c.line << "' " << options;
        }
        EXPECT_NE(readWholeFile(output).find(c.areaLine), std::string::npos) << c.line;
    }
}

}  // namespace
}  // namespace arecon
