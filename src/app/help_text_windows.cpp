// The words and places of the Windows build: folders, not directories;
// the machine's shared application data, not a Unix configuration
// directory; and the /? that every Windows command answers, with the -?
// that many take as well.
#include "app/command_line.h"
#include "util/path.h"
#include "util/process_text.h"

namespace arecon {

std::string configurationDirectory(const std::string& /*programDirectory*/) {
    // Set by the system for every process; its usual value stands in where
    // a service was started without it.
    const std::optional<std::string> programData = environmentValue("ProgramData");
    return joinPath(programData && !programData->empty() ? *programData : std::string("C:\\ProgramData"), "ARECON");
}

bool isHelpOperand(std::string_view operand) {
    return operand == "/?" || operand == "-?";
}

std::string helpText() {
    return "Usage: arecon [OPTION]...\n"
           "Convert the area list of an IMAIL 1.70 tosser into a Maximus 3.0 message-area\n"
           "control file, as the control file ARECON.CTL describes. IMAIL.CF and IMAIL.AR\n"
           "are read from the folder that the IMAIL environment variable names\n"
           "(set IMAIL=C:\\IMAIL).\n"
           "\n"
           "  -c, --config=FILE  read the control file FILE\n"
           "  -n, --dry-run      convert completely but replace nothing; report the areas\n"
           "                     the run would add, remove and change in the output file,\n"
           "                     and every problem of the control file, going on past\n"
           "                     illegal commands\n"
           "  -q, --quiet        print nothing on success, and nothing at all when the\n"
           "                     output file was left unchanged\n"
           "      --allow-empty  replace an output file that holds areas even when no\n"
           "                     area was converted (a run stops there otherwise)\n"
           "  -h, --help, /?, -? print this help and exit\n"
           "  -V, --version      print the version and exit\n"
           "\n"
           "Without -c the control file is ARECON.CTL in the folder of arecon.exe, else\n" +
           joinPath(configurationDirectory(), "arecon.ctl") +
           ".\n"
           "\n"
           "Exit status: 0 success, 2 command-line error, 3 conversion error.\n";
}

}  // namespace arecon
