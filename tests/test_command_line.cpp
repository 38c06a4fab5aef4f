/*
 * Checks the command-line parser and the texts the program prints about itself. Two parameterised
 * suites share one pattern: a table row gives the arguments after the program name, the test body
 * puts "arecon" in front, calls parseCommandLine once and compares fields of the CommandLine it
 * returns. Rows of the first suite must parse with an empty problem, rows of the second must end
 * in usageError with the exact wording. Plain tests then cover repeated calls in one process and
 * the help, version and usage-error texts.
 */
#include "app/command_line.h"
#include "convert/messages_run.h"
#include "ctl/messages.h"
#include "util/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arecon {
namespace {

// The flags come last, in the order dryRun, quiet, allowEmpty, so a row ending in "true, false" is
// a dry run that is not quiet. allowEmpty has a default, which lets rows that do not concern it
// stop after quiet.
struct Accepted {
    std::vector<std::string> args;
    CommandAction action;
    std::optional<std::string> controlPath;
    bool dryRun;
    bool quiet;
    bool allowEmpty = false;
};

class CommandLineAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(CommandLineAccepted, GivesTheActionAndSettings) {
    // The parser expects the program name in front, as in argv; without it the first real argument
    // would be taken for the name and skipped.
    std::vector<std::string> args{"arecon"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CommandLine parsed = parseCommandLine(args);
    EXPECT_EQ(parsed.action, GetParam().action) << parsed.problem;
    EXPECT_EQ(parsed.controlPath, GetParam().controlPath);
    EXPECT_EQ(parsed.dryRun, GetParam().dryRun);
    EXPECT_EQ(parsed.quiet, GetParam().quiet);
    EXPECT_EQ(parsed.allowEmpty, GetParam().allowEmpty);
    EXPECT_EQ(parsed.problem, "");
}

// Some rows pin a rule. "--conf=a -c b" gives "b", so an abbreviated long name is taken and the
// last control file wins. "-q -c -n" gives the path "-n" and no dry run, because -c takes the next
// word whatever it looks like. "--help -V" stays with help. Another long option beginning with
// "conf" or "allow" would leave the abbreviations ambiguous and break their rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineAccepted,
    ::testing::Values(Accepted{{}, CommandAction::run, std::nullopt, false, false},
                      Accepted{{"-c", "my.ctl"}, CommandAction::run, "my.ctl", false, false},
                      Accepted{{"-cmy.ctl"}, CommandAction::run, "my.ctl", false, false},
                      Accepted{{"--config=my.ctl"}, CommandAction::run, "my.ctl", false, false},
                      Accepted{{"--config", "my.ctl"}, CommandAction::run, "my.ctl", false, false},
                      Accepted{{"--conf=a", "-c", "b"}, CommandAction::run, "b", false, false},
                      Accepted{{"-n"}, CommandAction::run, std::nullopt, true, false},
                      Accepted{{"--dry-run", "--quiet"}, CommandAction::run, std::nullopt, true, true},
                      Accepted{{"-nq"}, CommandAction::run, std::nullopt, true, true},
                      Accepted{{"-q", "-c", "-n"}, CommandAction::run, "-n", false, true},
                      Accepted{{"-h"}, CommandAction::help, std::nullopt, false, false},
                      Accepted{{"--help", "-V"}, CommandAction::help, std::nullopt, false, false},
                      Accepted{{"-V"}, CommandAction::version, std::nullopt, false, false},
                      Accepted{{"--version"}, CommandAction::version, std::nullopt, false, false},
                      Accepted{{"-c", "x.ctl", "--"}, CommandAction::run, "x.ctl", false, false},
                      Accepted{{"--allow-empty"}, CommandAction::run, std::nullopt, false, false, true},
                      Accepted{{"-q", "--allow-empty", "-n"}, CommandAction::run, std::nullopt, true, true, true},
                      Accepted{{"--allow"}, CommandAction::run, std::nullopt, false, false, true}));

struct Refused {
    std::vector<std::string> args;
    std::string problem;
};

class CommandLineRefused : public ::testing::TestWithParam<Refused> {};

// The settings of a failed parse are not looked at, only the action and the wording.
TEST_P(CommandLineRefused, NamesTheProblem) {
    std::vector<std::string> args{"arecon"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CommandLine parsed = parseCommandLine(args);
    EXPECT_EQ(parsed.action, CommandAction::usageError);
    EXPECT_EQ(parsed.problem, GetParam().problem);
}

// The wording names the piece at fault: "-qx" complains of '-x', since q was a good letter, and
// "--dry-run=yes" names '--dry-run' without its value, while the unknown "--frob=1" is quoted
// whole. After "--" even "-n" counts as an operand, and operands are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRefused,
    ::testing::Values(Refused{{"-x"}, "unknown option '-x'"}, Refused{{"-qx"}, "unknown option '-x'"},
                      Refused{{"--frobnicate"}, "unknown option '--frobnicate'"},
                      Refused{{"--frob=1"}, "unknown option '--frob=1'"},
                      Refused{{"-c"}, "option '-c' requires an argument"},
                      Refused{{"--config"}, "option '--config' requires an argument"},
                      Refused{{"--dry-run=yes"}, "option '--dry-run' takes no argument"},
                      Refused{{"--allow-empty=1"}, "option '--allow-empty' takes no argument"},
                      Refused{{"my.ctl"}, "unexpected operand 'my.ctl' (the control file is given with -c)"},
                      Refused{{"-q", "my.ctl"}, "unexpected operand 'my.ctl' (the control file is given with -c)"},
                      Refused{{"--", "-n"}, "unexpected operand '-n' (the control file is given with -c)"},
                      // A mistake refuses the run even beside --help.
                      Refused{{"--help", "-x"}, "unknown option '-x'"}));

TEST(CommandLine, ParsesAfreshOnEveryCall) {
    // A refused parse comes first, then a dry run, then a bare call, all in one process, so a scan
    // position or a flag kept from an earlier call would show in a later line.
    EXPECT_EQ(parseCommandLine({"arecon", "-x"}).action, CommandAction::usageError);
    EXPECT_EQ(parseCommandLine({"arecon", "-n"}).dryRun, true);
    EXPECT_EQ(parseCommandLine({"arecon"}).dryRun, false);
}

TEST(CommandLine, HelpNamesEveryOptionThePlacesOfTheFilesAndTheExitCodes) {
    const std::string help = helpText();
    for (const char* expected :
         {"-c, --config=FILE", "-n, --dry-run", "-q, --quiet", "--allow-empty", "-h, --help", "-V, --version",
          "ARECON.CTL", "Exit status: 0", " 2 ", " 3 ", "IMAIL environment variable", "IMAIL.CF", "IMAIL.AR"})
        EXPECT_NE(help.find(expected), std::string::npos) << expected;
    // This path depends on where the program keeps its configuration, so the expected text is
    // built at run time instead of being spelled out in the list above.
    EXPECT_NE(help.find(joinPath(configurationDirectory(), "arecon.ctl")), std::string::npos);
}

TEST(CommandLine, VersionNamesTheProgramItsCopyrightAndItsLicence) {
    EXPECT_EQ(versionText(),
              "[ARECON 1.01  Imail 1.70 -> Maximus 3.0 Converter]\n"
              "Copyright (c) 2026 The ARECON developers. Free software.\n"
              "License: GNU General Public License, version 2 or later (GPL-2.0-or-later).\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
}

TEST(CommandLine, UsageErrorIsTheProblemAndAPointerToHelp) {
    EXPECT_EQ(usageErrorText("unknown option '-x'"),
              "arecon: unknown option '-x'\nTry 'arecon --help' for more information.\n");
}

}  // namespace
}  // namespace arecon
