// The program's options, read the GNU way. Kept apart from the run so that
// a mistyped command line is refused before any file is touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

enum class CommandAction { run, help, version, usageError };

struct CommandLine {
    CommandAction action = CommandAction::run;
    std::optional<std::string> controlPath;  // -c: the control file to read
    bool dryRun = false;
    bool quiet = false;
    bool allowEmpty = false;  // --allow-empty: an output with areas may become one without
    std::string problem;      // what is wrong, when action is usageError
};

// args[0] is the program's name as started; nothing else is looked at.
[[nodiscard]] CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string helpText();
std::string versionText();

// Where the installation keeps its configuration (arecon.ctl), as the
// program in `programDirectory` finds it: an installation that keeps it
// below its own prefix finds it there wherever it was installed.
std::string configurationDirectory(const std::string& programDirectory);
// ... as the running program finds it.
std::string configurationDirectory();
// Whether an operand is this system's own request for help (Windows: /?).
bool isHelpOperand(std::string_view operand);

}  // namespace arecon
