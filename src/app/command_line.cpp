#include "app/command_line.h"

#include "convert/messages_run.h"
#include "convert/program_notice.h"
#include "ctl/messages.h"
#include "util/path.h"

#include <getopt.h>

#include <cstring>

namespace arecon {

namespace {

constexpr char shortOptions[] = ":c:nqhV";
// Long options without a short one get values no character has.
constexpr int allowEmptyOption = 0x100;

const option longOptions[] = {
    {"allow-empty", no_argument, nullptr, allowEmptyOption},
    {"config", required_argument, nullptr, 'c'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const char* longNameOf(int value) {
    for (const option& o : longOptions)
        if (o.name && o.val == value)
            return o.name;
    return nullptr;
}

// getopt_long's ':' for the option just read, spelled as given.
std::string missingArgument(const char* spelled) {
    const bool longOption = std::strncmp(spelled, "--", 2) == 0;
    // The BSD getopt_long of the Windows C library answers ':' also for a
    // value given to an option that takes none.
    if (longOption && std::strchr(spelled, '=') && longNameOf(optopt))
        return optionTakesNoArgument(longNameOf(optopt));
    return longOption ? optionRequiresArgument(longNameOf(optopt)) : optionRequiresArgument(static_cast<char>(optopt));
}

// getopt_long's '?' for the option just read, spelled as given.
std::string refusedOption(const char* spelled) {
    if (optopt != 0 && longNameOf(optopt))
        return optionTakesNoArgument(longNameOf(optopt));
    if (optopt != 0)
        return unknownOption(static_cast<char>(optopt));
    return unknownOption(std::string_view(spelled));
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    // getopt_long permutes and keeps pointers: it gets its own copies.
    std::vector<std::string> copies = args.empty() ? std::vector<std::string>{"arecon"} : args;
    // The system's own way of asking for help is an operand to getopt.
    for (std::size_t i = 1; i < copies.size(); ++i)
        if (isHelpOperand(copies[i]))
            copies[i] = "--help";
    std::vector<char*> argv;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    CommandLine result;
    bool help = false;
    bool version = false;
    // 0 makes glibc start afresh, so the function can be called again.
    optind = 0;
    opterr = 0;
    int c = 0;
    while ((c = getopt_long(argc, argv.data(), shortOptions, longOptions, nullptr)) != -1) {
        switch (c) {
        case 'c': result.controlPath = optarg; break;
        case 'n': result.dryRun = true; break;
        case 'q': result.quiet = true; break;
        case allowEmptyOption: result.allowEmpty = true; break;
        case 'h': help = true; break;
        case 'V': version = true; break;
        default:
            result.action = CommandAction::usageError;
            result.problem = c == ':' ? missingArgument(argv[static_cast<std::size_t>(optind - 1)])
                                      : refusedOption(argv[static_cast<std::size_t>(optind - 1)]);
            return result;
        }
    }
    if (optind < argc) {
        result.action = CommandAction::usageError;
        result.problem = unexpectedOperand(argv[static_cast<std::size_t>(optind)]);
        return result;
    }
    if (help)
        result.action = CommandAction::help;
    else if (version)
        result.action = CommandAction::version;
    return result;
}

std::string configurationDirectory() {
    return configurationDirectory(executableDirectory());
}

std::string versionText() {
    return std::string(programTitle) + "\n" + std::string(programCopyright) + "\n" + std::string(programLicence) + "\n";
}

}  // namespace arecon
