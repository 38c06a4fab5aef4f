// The words and places of the POSIX build.
#include "app/command_line.h"

#include <filesystem>

// The configuration directory as installed, and the way to it from the
// program's directory where it lies below the installation's prefix
// (empty where it does not: /etc for an installation in /usr).
#ifndef ARECON_SYSCONFDIR
#define ARECON_SYSCONFDIR "/usr/local/etc"
#endif
#ifndef ARECON_SYSCONFDIR_FROM_PROGRAM
#define ARECON_SYSCONFDIR_FROM_PROGRAM "../etc"
#endif

namespace arecon {

// An installation moved as a whole, or made with another prefix than the
// build was configured for (`cmake --install --prefix`), keeps its own
// configuration beside its program; the program's directory is the
// executable's with its links resolved, so ".." is its real parent.
std::string configurationDirectory(const std::string& programDirectory) {
    const std::string fromProgram = ARECON_SYSCONFDIR_FROM_PROGRAM;
    if (fromProgram.empty() || programDirectory.empty())
        return ARECON_SYSCONFDIR;
    std::string place = std::filesystem::path(programDirectory + "/" + fromProgram).lexically_normal().string();
    if (place.size() > 1 && place.back() == '/')
        place.pop_back();
    return place;
}

bool isHelpOperand(std::string_view) {
    return false;
}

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
           "  -q, --quiet        print nothing on success, and nothing at all when the\n"
           "                     output file was left unchanged\n"
           "      --allow-empty  replace an output file that holds areas even when no\n"
           "                     area was converted (a run stops there otherwise)\n"
           "  -h, --help         print this help and exit\n"
           "  -V, --version      print the version and exit\n"
           "\n"
           "Without -c the control file is ARECON.CTL (any case) in the directory of the\n"
           "arecon executable itself (symbolic links resolved), else the installation's\n" +
           configurationDirectory() +
           "/arecon.ctl.\n"
           "\n"
           "Exit status: 0 success, 2 command-line error, 3 conversion error, 128+N ended\n"
           "by signal N.\n";
}

}  // namespace arecon
