// The words and places of the POSIX build.
#include "arecon/command_line.h"

#ifndef ARECON_SYSCONFDIR
// Used only when the build defines no directory of its own; a definition must be a quoted string,
// since it is returned as text.
#define ARECON_SYSCONFDIR "/usr/local/etc"
#endif

namespace arecon {

// The driver searches here second, after the program's directory, and only when RunOptions gives
// no other configuration directory.
std::string configurationDirectory() { return ARECON_SYSCONFDIR; }

// No operand asks for help in this build, so the argument is left unnamed.
bool isHelpOperand(std::string_view) { return false; }

// The directory is joined in at run time, so the default gives "/usr/local/etc/arecon.ctl." in the
// text. Exit status 3 is what runArecon returns on an error; change the two together.
std::string helpText() {
    return "Usage: arecon [OPTION]...\n"
           "Convert the area list of an Imail 1.70 tosser into a Maximus 3.0 message-area\n"
           "control file, as the control file ARECON.CTL describes. IMAIL.CF and IMAIL.AR\n"
           "(any case) are read from the directory that the IMAIL environment variable\n"
           "names, which every run needs (IMAIL=/path/to/imail).\n"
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

}  // namespace arecon
