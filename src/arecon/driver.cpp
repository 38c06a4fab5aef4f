#include "arecon/driver.h"

#include "arecon/command_line.h"
#include "arecon/control_file.h"
#include "arecon/conversion.h"
#include "arecon/dry_run.h"
#include "arecon/line_printer.h"
#include "arecon/messages.h"
#include "arecon/program_title.h"
#include "arecon/writer.h"
#include "screen/console/console_choice.h"
#include "screen/status_panel.h"
#include "screen/status_screen.h"
#include "util/interrupt_cleanup.h"
#include "util/io.h"
#include "util/path.h"
#include "util/phase_times.h"

#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace arecon {

namespace {

// What a run tells the user beyond the panel.
struct RunReport {
    std::string summary;  // one line, without its newline
    std::vector<std::string> listed;  // a dry run's areas, one a line after the summary
    // Where the area text itself went to standard output, the summary goes
    // to standard error: a reader of the stream gets the file alone.
    bool summaryOnError = false;
    std::vector<std::string> details;  // the output's warnings, listed one by one
    OutputOutcome outcome = OutputOutcome::replaced;
    // Why a run that went through failed: text and detail of each reason.
    std::vector<std::pair<std::string, std::string>> failures;
};

void convert(const RunOptions& options, Progress& progress, RunReport& report) {
    markPhase("start");
    progress.action(action::readingControlFile);
    const std::string programDirectory =
        options.programDirectory.empty() ? executableDirectory() : options.programDirectory;
    const ControlLookup lookup = findControlFile(options.controlPath, programDirectory,
                                                 options.configurationDirectory.empty()
                                                     ? configurationDirectory(programDirectory)
                                                     : options.configurationDirectory);
    if (!lookup.found) failControlFileNotFound(lookup.tried);
    // A dry run goes on past illegal commands, so that one run shows every
    // mistake of the file; it still ends as a failed run.
    const ControlSettings settings = readControlFile(lookup.path, progress, options.dryRun);
    markPhase("control file");
    if (options.dryRun) {
        std::string text;
        ConvertedAreas converted = convertAreas(settings, nullptr, progress, &text);
        report.details = std::move(converted.details);
        const std::string path = absolutePath(*settings.outputPath);
        const std::string current = readCurrentOutput(path);
        const AreaChanges changes = settings.format == OutputFormat::toml ? compareAreaTables(current, text)
                                                                          : compareAreas(current, text);
        report.summary = describeChanges(changes, path);
        report.listed = listChanges(changes);
        if (settings.illegalCommands > 0)
            report.failures.emplace_back(illegalCommandsFound(settings.illegalCommands),
                                         illegalCommandsFoundDetail(settings.firstIllegalLine));
        // What would stop the run stops the dry run too.
        if (!options.allowEmpty && converted.count == 0 && !changes.removed.empty()) {
            Failure refused = emptyOutputRefused(path, changes.removed.size());
            report.failures.emplace_back(std::move(refused.text), std::move(refused.detail));
        }
    } else {
        ConvertedAreas converted = convertAreas(settings, nullptr, progress, nullptr, !options.allowEmpty);
        report.details = std::move(converted.details);
        report.outcome = converted.outcome;
        const std::string path = absolutePath(*settings.outputPath);
        report.summary = converted.outcome == OutputOutcome::unchanged ? areasUnchanged(converted.count, path)
                                                                       : areasWritten(converted.count, path);
        report.summaryOnError = converted.outcome == OutputOutcome::standardOutput;
    }
    // A control file that was looked for may not be the one the sysop
    // meant: another installation's, found where theirs was missing.
    if (!options.controlPath) report.summary += controlFileUsed(absolutePath(lookup.path));
    progress.action(action::done);
}

void writeTo(int fd, std::string_view text) { static_cast<void>(writeAll(fd, text)); }

using LineSink = std::function<void(std::string_view)>;

// The passes and what ended them, told to `progress`; the lines of the
// output's warnings, listed one by one, go to `write` after them. A failure
// is shown whole on the panel, if there is one; its line gives the system's
// reason once, after the detail.
int convertAndReport(const RunOptions& options, Progress& progress, StatusPanel* panel, Progress& lines,
                     const LineSink& write, RunReport& summary) {
    RunReport report;
    int exitCode = 0;
    try {
        convert(options, progress, report);
        if (panel) panel->finish();
    } catch (const Failure& failure) {
        try {
            if (panel) panel->message(failure.text, failure.detail);
            lines.message(failure.head, failure.detail);
        } catch (...) {
        }
        exitCode = 3;
    } catch (const std::bad_alloc&) {
        // Memory that runs out anywhere ends the run like the other errors.
        try {
            progress.message(noMemoryText(), {});
        } catch (...) {
        }
        exitCode = 3;
    }
    for (const std::string& detail : report.details) {
        const std::size_t text = detail.find_first_not_of(' ');
        write(reportLine(text == std::string::npos ? detail : detail.substr(text), {}) + "\n");
    }
    if (exitCode == 0 && !report.failures.empty()) {
        for (const auto& [text, detail] : report.failures) progress.message(text, detail);
        exitCode = 3;
    }
    summary.summary = std::move(report.summary);
    summary.listed = std::move(report.listed);
    summary.summaryOnError = report.summaryOnError;
    summary.outcome = report.outcome;
    return exitCode;
}

// The panel, and the line of each message kept for after it.
class PanelWithLines final : public Progress {
public:
    PanelWithLines(Progress& panel, Progress& lines) : panel_(panel), lines_(lines) {}
    void action(std::string_view text) override { panel_.action(text); }
    void startCount() override { panel_.startCount(); }
    void areasDone(std::int64_t done, std::int64_t total, const AreaShown& last) override {
        panel_.areasDone(done, total, last);
    }
    void message(std::string_view text, std::string_view detail) override {
        panel_.message(text, detail);
        lines_.message(text, detail);
    }

private:
    Progress& panel_;
    Progress& lines_;
};

// On a screen the panel shows the run, and the lines of its messages wait
// until the panel is done with the screen.
int runOnScreen(const RunOptions& options, TextConsole& console, const LineSink& err, RunReport& summary) {
    std::vector<std::string> held;
    const LineSink hold = [&held](std::string_view line) { held.emplace_back(line); };
    StatusScreen screen;
    StatusPanel panel(screen);
    LinePrinter lines(hold);
    PanelWithLines progress(panel, lines);
    setupPanel(screen, console, programTitle, programCopyright);
    const int exitCode = convertAndReport(options, progress, &panel, lines, hold, summary);
    restoreCursor(screen);
    for (const std::string& line : held) err(line);
    return exitCode;
}

}  // namespace

ControlLookup findControlFile(const std::optional<std::string>& given, const std::string& programDirectory,
                              const std::string& configurationDirectory) {
    ControlLookup lookup;
    if (given) {
        // Named by the user: used as named, and its own error reported.
        lookup.path = *given;
        lookup.tried.push_back(*given);
        lookup.found = true;
        return lookup;
    }
    for (const std::string& candidate :
         {findFileAnyCase(joinPath(programDirectory, "ARECON.CTL")), joinPath(configurationDirectory, "arecon.ctl")}) {
        lookup.path = candidate;
        lookup.tried.push_back(candidate);
        if (entryExists(candidate)) {
            lookup.found = true;
            break;
        }
    }
    return lookup;
}

int runArecon(const RunOptions& options) {
    const auto out = options.out ? options.out : [](std::string_view text) { writeTo(STDOUT_FILENO, text); };
    const auto err = options.err ? options.err : [](std::string_view text) { writeTo(STDERR_FILENO, text); };
    // A run of its own process: a signal must not leave a temporary output
    // file or a broken terminal behind.
    std::optional<InterruptCleanup> cleanup;
    std::unique_ptr<TextConsole> opened;
    TextConsole* console = options.console;
    if (!console) {
        cleanup.emplace();
        noteOutputInPlace(false);
        opened = openConsole();
        console = opened.get();
    }
    // Cron mails whatever a run prints: with -q a run that left the output
    // as it was says nothing at all, its warnings held back as its summary
    // is. They are told when the output was written, since that is when
    // they are new to the BBS, and with every error. A dry run is run to
    // be read, and tells them always.
    const bool holdWarnings = options.quiet && !options.dryRun;
    std::vector<std::string> held;
    const LineSink toErr =
        holdWarnings ? LineSink([&held](std::string_view line) { held.emplace_back(line); }) : LineSink(err);
    RunReport summary;
    int exitCode = 0;
    if (console) {
        exitCode = runOnScreen(options, *console, toErr, summary);
    } else {
        if (cleanup)
            registerInterruptLine(reportLine(interruptedText, {}) + "\n",
                                  reportLine(interruptedAfterReplaceText, {}) + "\n");
        LinePrinter printer(toErr);
        exitCode = convertAndReport(options, printer, nullptr, printer, toErr, summary);
        if (cleanup) registerInterruptLine({});
    }
    if (exitCode != 0 || summary.outcome != OutputOutcome::unchanged)
        for (const std::string& line : held) err(line);
    // A dry run tells what it would change even when it found illegal
    // commands.
    if (!options.quiet) {
        const auto& to = summary.summaryOnError ? err : out;
        if (!summary.summary.empty()) to(escapeControlBytes(summary.summary) + "\n");
        for (const std::string& line : summary.listed) to(escapeControlBytes(line) + "\n");
    }
    if (const std::string phases = phaseReport(); !phases.empty()) err("arecon: " + phases + "\n");
    return exitCode;
}

}  // namespace arecon
