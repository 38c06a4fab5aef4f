#include "app/driver.h"

#include "app/command_line.h"
#include "app/line_printer.h"
#include "app/status_panel.h"
#include "convert/conversion.h"
#include "convert/dry_run.h"
#include "convert/messages_run.h"
#include "convert/program_notice.h"
#include "convert/writer.h"
#include "ctl/control_file.h"
#include "ctl/messages.h"
#include "screen/console/console_choice.h"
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

// Reads the control file and converts, into `result` as the run goes: a
// failure still finds there what was found before it.
void convert(const RunOptions& options, Progress& progress, ConversionResult& result) {
    markPhase("start");
    progress.action(action::readingControlFile);
    const std::string programDirectory =
        options.programDirectory.empty() ? executableDirectory() : options.programDirectory;
    const ControlLookup lookup =
        findControlFile(options.controlPath, programDirectory,
                        options.configurationDirectory.empty() ? configurationDirectory(programDirectory)
                                                               : options.configurationDirectory);
    if (!lookup.found)
        failControlFileNotFound(lookup.tried);
    // A dry run goes on past illegal commands, so that one run shows every
    // mistake of the file; it still ends as a failed run.
    ControlSettings settings = readControlFile(lookup.path, progress, options.dryRun);
    // An output named as a control file that is searched for before this
    // one (ARECON.CTL beside the program, in any case) would be read
    // instead of it by every later run.
    if (options.controlPath)
        settings.controlNames.push_back({lookup.path, false});
    else
        for (std::size_t at = 0; at < lookup.tried.size(); ++at)
            settings.controlNames.push_back({lookup.tried[at], at == 0});
    markPhase("control file");
    // A dry run writes nothing and tells a refusal as its failure.
    std::string text;
    result = convertAreas(settings, nullptr, progress, options.dryRun ? &text : nullptr, !options.allowEmpty);
    for (const Message& warning : result.warnings.messages)
        progress.message(warning.text, warning.detail);
    if (options.dryRun)
        addDryRunReport(settings, text, options.allowEmpty, result);
    // A control file that was looked for may not be the one the sysop
    // meant: another installation's, found where theirs was missing.
    if (!options.controlPath)
        result.summary += controlFileUsed(absolutePath(lookup.path));
    progress.action(action::done);
}

void writeTo(int fd, std::string_view text) {
    static_cast<void>(writeAll(fd, text));
}

using LineSink = std::function<void(std::string_view)>;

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

// What a run has to print once the panel is done, and how it ended.
struct RunReport {
    ConversionResult result;
    ExitCode exitCode = ExitCode::complete;
};

// The passes and what ended them, told on the panel, if there is one, and
// as lines to `write`; the lines that list the output's warnings one by
// one follow them. A failure is shown whole on the panel; its line gives
// the system's reason once, after the detail.
RunReport convertAndReport(const RunOptions& options, StatusPanel* panel, const LineSink& write) {
    LinePrinter lines(write);
    std::optional<PanelWithLines> both;
    if (panel)
        both.emplace(*panel, lines);
    Progress& progress = both ? static_cast<Progress&>(*both) : lines;
    RunReport report;
    try {
        convert(options, progress, report.result);
        if (panel)
            panel->finish();
    } catch (const Failure& failure) {
        try {
            if (panel)
                panel->message(failure.text, failure.detail);
            lines.message(failure.head, failure.detail);
        } catch (...) {
        }
        report.exitCode = ExitCode::error;
    } catch (const std::bad_alloc&) {
        // Memory that runs out anywhere ends the run like the other errors.
        try {
            progress.message(noMemoryText(), {});
        } catch (...) {
        }
        report.exitCode = ExitCode::error;
    }
    for (const std::string& line : report.result.warnings.listed)
        write(reportLine(line, {}) + "\n");
    if (report.exitCode == ExitCode::complete && !report.result.failures.empty()) {
        for (const Message& failure : report.result.failures)
            progress.message(failure.text, failure.detail);
        report.exitCode = ExitCode::error;
    }
    return report;
}

// On a screen the panel shows the run, and the lines of its messages wait
// until the panel is done with the screen.
RunReport runOnScreen(const RunOptions& options, TextConsole& console, const LineSink& err) {
    std::vector<std::string> held;
    const LineSink hold = [&held](std::string_view line) { held.emplace_back(line); };
    StatusScreen screen;
    StatusPanel panel(screen);
    setupPanel(screen, console, programTitle, programCopyright);
    RunReport report = convertAndReport(options, &panel, hold);
    restoreCursor(screen);
    for (const std::string& line : held)
        err(line);
    return report;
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

ExitCode runArecon(const RunOptions& options) {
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
    RunReport report;
    if (console) {
        report = runOnScreen(options, *console, toErr);
    } else {
        if (cleanup)
            registerInterruptLine(reportLine(interruptedText, {}) + "\n",
                                  reportLine(interruptedAfterReplaceText, {}) + "\n");
        report = convertAndReport(options, nullptr, toErr);
        if (cleanup)
            registerInterruptLine({});
    }
    const ConversionResult& result = report.result;
    if (report.exitCode != ExitCode::complete || result.outcome != OutputOutcome::unchanged)
        for (const std::string& line : held)
            err(line);
    // A dry run tells what it would change even when it found illegal
    // commands. Where the area text itself went to standard output, the
    // summary goes to standard error: a reader of the stream gets the file
    // alone.
    if (!options.quiet) {
        const auto& to = result.outcome == OutputOutcome::standardOutput ? err : out;
        if (!result.summary.empty())
            to(escapeControlBytes(result.summary) + "\n");
        for (const std::string& line : result.changes)
            to(escapeControlBytes(line) + "\n");
    }
    if (const std::string phases = phaseReport(); !phases.empty())
        err("arecon: " + phases + "\n");
    return report.exitCode;
}

}  // namespace arecon
