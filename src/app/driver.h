// One whole conversion, callable in-process.
#pragma once

#include "app/exit_code.h"
#include "screen/console/text_console.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

struct RunOptions {
    // Where ARECON.CTL is looked for; empty: the directory of the running
    // executable, symbolic links resolved.
    std::string programDirectory;
    // The screen the panel is drawn on; null: chosen from the environment,
    // and none off a terminal, where the run reports in lines only.
    TextConsole* console = nullptr;
    std::optional<std::string> controlPath;  // -c: no search at all
    // Empty: the installation's, as a program in programDirectory finds it.
    std::string configurationDirectory;
    bool dryRun = false;
    bool quiet = false;
    // Whether an output file that holds areas may be replaced by one that
    // holds none.
    bool allowEmpty = false;
    // Receive whole lines, newline included; null: standard output and
    // standard error.
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
};

// ExitCode::complete after a complete run, ExitCode::error after any error.
ExitCode runArecon(const RunOptions& options);

// The places where the control file is looked for, in order, and the first
// one that exists (or the last one when none does).
struct ControlLookup {
    std::string path;
    std::vector<std::string> tried;
    bool found = false;
};

ControlLookup findControlFile(const std::optional<std::string>& given, const std::string& programDirectory,
                              const std::string& configurationDirectory);

}  // namespace arecon
