/*
 * Turns the argument list into a CommandLine and builds the help, version and usage-error texts as
 * strings. Nothing here prints or exits: the parser reports its outcome through the result's
 * action and, for a usage error, a one-line problem that usageErrorText can wrap. The option table
 * serves both the scan and the wording of those problems. The scan runs on getopt's global
 * variables, so two parses must not overlap in different threads.
 */
#include "arecon/command_line.h"

#include "arecon/identity.h"

#include <getopt.h>

#include <cstring>

#ifndef ARECON_SYSCONFDIR
#define ARECON_SYSCONFDIR "/usr/local/etc"
#endif

namespace arecon {

namespace {

// The leading colon makes getopt_long answer ':' for a missing value instead of '?', which lets
// the two errors be worded apart.
constexpr char shortOptions[] = ":c:nqhV";

// Each long option returns its short letter, so one case handles both spellings. The zero entry
// ends the table for getopt_long.
const option longOptions[] = {
    {"config", required_argument, nullptr, 'c'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Gives null for a letter without a long option. The name test skips the table's closing zero
// entry.
const char* longNameOf(int value) {
    for (const option& o : longOptions)
        if (o.name && o.val == value) return o.name;
    return nullptr;
}

}  // namespace

// The first element is taken as the program's name and is not scanned, so an empty list gets one
// put in.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
    // getopt_long permutes and keeps pointers: it gets its own copies.
    std::vector<std::string> copies = args.empty() ? std::vector<std::string>{"arecon"} : args;
    std::vector<char*> argv;
    // These pointers reach into the copies, which must not grow or change from here on.
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    CommandLine result;
    bool help = false;
    bool version = false;
    // 0 makes glibc start afresh, so the function can be called again.
    optind = 0;
    // Keeps getopt_long from printing its own messages; the wording goes into the result instead.
    opterr = 0;
    int c = 0;
    while ((c = getopt_long(argc, argv.data(), shortOptions, longOptions, nullptr)) != -1) {
        switch (c) {
        // A repeated option overwrites the earlier value, so the last one given counts.
        case 'c': result.configPath = optarg; break;
        case 'n': result.dryRun = true; break;
        case 'q': result.quiet = true; break;
        case 'h': help = true; break;
        case 'V': version = true; break;
        case ':': {
            // At a missing value optind has moved past the option's word, so the word before it
            // shows whether the long or the short form was typed.
            const char* spelled = argv[static_cast<std::size_t>(optind - 1)];
            result.action = CommandAction::usageError;
            const bool longOption = std::strncmp(spelled, "--", 2) == 0;
            // The BSD getopt_long of the Windows C library answers ':' also
            // for a value given to an option that takes none.
            if (longOption && std::strchr(spelled, '=') && longNameOf(optopt))
                result.problem = std::string("option '--") + longNameOf(optopt) + "' takes no argument";
            else
                result.problem = longOption
                                     ? std::string("option '--") + longNameOf(optopt) + "' requires an argument"
                                     : std::string("option '-") + static_cast<char>(optopt) + "' requires an argument";
            return result;
        }
        default: {
            result.action = CommandAction::usageError;
            // With glibc, "--quiet=x" leaves 'q' in optopt, "-x" leaves 'x', which has no long
            // name, and "--bogus" leaves 0, so only then is the whole word quoted.
            if (optopt != 0 && longNameOf(optopt))
                result.problem = std::string("option '--") + longNameOf(optopt) + "' takes no argument";
            else if (optopt != 0)
                result.problem = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
            else
                result.problem = std::string("unknown option '") + argv[static_cast<std::size_t>(optind - 1)] + "'";
            return result;
        }
        }
    }
    // Operands have been moved behind the options, so argv[optind] is the first of them.
    if (optind < argc) {
        result.action = CommandAction::usageError;
        result.problem = std::string("unexpected operand '") + argv[static_cast<std::size_t>(optind)] +
                         "' (the control file is given with -c)";
        return result;
    }
    // Decided only after the whole scan: "-h -x" is a usage error, and help wins over version when
    // both are given.
    if (help)
        result.action = CommandAction::help;
    else if (version)
        result.action = CommandAction::version;
    return result;
}

std::string configurationDirectory() { return ARECON_SYSCONFDIR; }

std::string helpText() {
    return "Usage: arecon [OPTION]...\n"
           "Convert the area list of an Imail 1.70 tosser into a Maximus 3.0 message-area\n"
           "control file, as the control file ARECON.CTL describes.\n"
           "\n"
           "  -c, --config=FILE  read the control file FILE\n"
           "  -n, --dry-run      convert completely but replace nothing; report the areas\n"
           "                     the run would add, remove and change in the output file,\n"
           "                     and every problem of the control file, going on past\n"
           "                     illegal commands\n"
           "  -q, --quiet        print nothing on success\n"
           "  -h, --help         print this help and exit\n"
           "  -V, --version      print the version and exit\n"
           "\n"
           "Without -c the control file is ARECON.CTL (any case) in the directory of the\n"
           "arecon executable itself (symbolic links resolved), else\n" +
           configurationDirectory() +
           "/arecon.ctl.\n"
           "\n"
           "Exit status: 0 success, 2 command-line error, 3 conversion error.\n";
}

std::string versionText() {
    return std::string(programTitle) + "\n" + std::string(programCopyright) + "\n";
}

std::string usageErrorText(const std::string& problem) {
    return "arecon: " + problem + "\nTry 'arecon --help' for more information.\n";
}

}  // namespace arecon
