/*
 * Turns the program's arguments into one action and that action's outcome into the process's exit
 * status; help, version and usage errors are answered here, and only a run goes on to runArecon.
 */
#include "app/command_line.h"
#include "app/driver.h"
#include "app/exit_code.h"
#include "app/line_printer.h"
#include "convert/messages_run.h"
#include "ctl/messages.h"
#include "util/interrupt_cleanup.h"
#include "util/io.h"
#include "util/process_text.h"

#include <unistd.h>

namespace {

arecon::ExitCode runCommandLine(const arecon::CommandLine& commandLine) {
    using arecon::ExitCode;
    switch (commandLine.action) {
    case arecon::CommandAction::help:
        // A true result from writeAll counts as failure, so help that could not be written ends in
        // error, not complete.
        return arecon::writeAll(STDOUT_FILENO, arecon::helpText()) ? ExitCode::error : ExitCode::complete;
    case arecon::CommandAction::version:
        return arecon::writeAll(STDOUT_FILENO, arecon::versionText()) ? ExitCode::error : ExitCode::complete;
    case arecon::CommandAction::usageError:
        // The write's result is dropped on purpose: the command line is refused with the same exit
        // code whether or not the message got out.
        static_cast<void>(
            arecon::writeAll(STDERR_FILENO, arecon::usageErrorText(arecon::escapeControlBytes(commandLine.problem))));
        return ExitCode::commandLineRefused;
    case arecon::CommandAction::run: break;
    }
    arecon::keepRunningPastFileSizeLimit();
    arecon::RunOptions options;
    options.controlPath = commandLine.controlPath;
    options.dryRun = commandLine.dryRun;
    options.quiet = commandLine.quiet;
    options.allowEmpty = commandLine.allowEmpty;
    return arecon::runArecon(options);
}

}  // namespace

int main(int argc, char** argv) {
    return arecon::exitStatusOf(runCommandLine(arecon::parseCommandLine(arecon::programArguments(argc, argv))));
}
