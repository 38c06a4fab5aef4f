#include "arecon/driver.h"

#include "arecon/command_line.h"
#include "arecon/control_file.h"
#include "arecon/conversion.h"
#include "arecon/dry_run.h"
#include "arecon/messages.h"
#include "arecon/program_title.h"
#include "arecon/selection.h"
#include "screen/console/cell_grid.h"
#include "screen/console/console_choice.h"
#include "screen/status_panel.h"
#include "screen/status_screen.h"
#include "util/interrupt_cleanup.h"
#include "util/io.h"
#include "util/path.h"
#include "util/phase_times.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace arecon {

namespace {

// What a run tells the user beyond the panel.
struct RunReport {
    std::string summary;  // one line, without its newline
    std::vector<std::string> details;  // the output's warnings, listed one by one
    int exitCode = 0;
    std::string failure;  // why a run that went through failed
};

void convert(const RunOptions& options, Progress& progress, RunReport& report) {
    markPhase("start");
    progress.action(action::readingControlFile);
    const ControlLookup lookup = findControlFile(
        options.controlPath,
        options.programDirectory.empty() ? executableDirectory() : options.programDirectory,
        options.configurationDirectory.empty() ? configurationDirectory() : options.configurationDirectory);
    if (!lookup.found) failControlFileNotFound(lookup.tried);
    // A dry run goes on past illegal commands, so that one run shows every
    // mistake of the file; it still ends as a failed run.
    const ControlSettings settings = readControlFile(lookup.path, progress, options.dryRun);
    markPhase("control file");
    if (options.dryRun) {
        std::string text;
        report.details = convertAreas(settings, nullptr, progress, &text).details;
        const std::string path = absolutePath(*settings.outputPath);
        report.summary = describeChanges(compareAreas(readCurrentOutput(path), text), path);
        if (settings.illegalCommands > 0) {
            report.exitCode = 3;
            report.failure = illegalCommandsFound(settings.illegalCommands, settings.firstIllegalLine);
        }
    } else {
        ConvertedAreas converted = convertAreas(settings, nullptr, progress);
        report.details = std::move(converted.details);
        report.summary = areasWritten(converted.count, absolutePath(*settings.outputPath));
    }
    // A control file that was looked for may not be the one the sysop
    // meant: another installation's, found where theirs was missing.
    if (!options.controlPath) report.summary += controlFileUsed(absolutePath(lookup.path));
    progress.action(action::done);
}

void writeTo(int fd, std::string_view text) { static_cast<void>(writeAll(fd, text)); }

// The line a message gets beyond the panel: the panel's text whole, then
// the detail, no control byte raw.
std::string reportLine(std::string_view text, std::string_view detail) {
    std::string line = "arecon: " + escapeControlBytes(text);
    if (!detail.empty()) line += ": " + escapeControlBytes(detail);
    return line;
}

// The panel, and each message also told as a line of its own.
class ReportingProgress : public Progress {
public:
    ReportingProgress(StatusPanel& panel, std::function<void(std::string)> tell)
        : panel_(panel), tell_(std::move(tell)) {}
    void action(std::string_view text) override { panel_.action(text); }
    void resetProgress() override { panel_.resetProgress(); }
    void areaDone(std::int64_t done, std::int64_t total, const AreaShown& area) override {
        panel_.areaDone(done, total, area);
    }
    void message(std::string_view text) override { warning(text, {}); }
    void warning(std::string_view text, std::string_view detail) override {
        panel_.message(text);
        tell_(reportLine(text, detail));
    }

private:
    StatusPanel& panel_;
    std::function<void(std::string)> tell_;
};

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

std::string escapeControlBytes(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\t') {
            escaped += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            escaped += "\\x";
            escaped.push_back(hex[byte >> 4]);
            escaped.push_back(hex[byte & 15]);
        } else if (byte == '\\' && std::filesystem::path::preferred_separator != '\\') {
            // Doubled, so that no escape can be mistaken for text; on
            // Windows it separates the parts of every path and stays single.
            escaped += "\\\\";
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

int runArecon(const RunOptions& options) {
    const auto out = options.out ? options.out : [](std::string_view text) { writeTo(STDOUT_FILENO, text); };
    const auto err = options.err ? options.err : [](std::string_view text) { writeTo(STDERR_FILENO, text); };
    // A run of its own process: a signal must not leave a temporary output
    // file or a broken terminal behind.
    std::optional<InterruptCleanup> cleanup;
    ConsoleSession session;
    // Off a terminal nothing is drawn: the panel is kept but never shown,
    // and its messages are told line by line on standard error.
    CellGrid unseen{ScreenSize{80, 25}};
    TextConsole* console = options.console;
    bool onTerminal = false;
    if (!console) {
        cleanup.emplace();
        session = openConsole();
        onTerminal = !session.echoMessagesToStderr;
        console = onTerminal ? session.console.get() : &unseen;
    }
    StatusScreen screen;
    // On a terminal the lines wait below the panel until the run ends.
    std::vector<std::string> heldLines;
    const auto tell = [&](std::string line) {
        line.push_back('\n');
        if (onTerminal)
            heldLines.push_back(std::move(line));
        else
            err(line);
    };
    StatusPanel panel(screen);
    ReportingProgress progress(panel, tell);
    RunReport report;
    int exitCode = 0;
    try {
        setupPanel(screen, *console, programTitle, programCopyright);
        convert(options, progress, report);
    } catch (const Failure& failure) {
        // The panel shows the message whole, the line gives the system's
        // reason once, after the detail.
        try {
            panel.message(failure.text);
            tell(reportLine(failure.head, failure.detail));
        } catch (...) {
        }
        exitCode = 3;
    } catch (const std::bad_alloc&) {
        // Memory that runs out anywhere ends the run like the other errors.
        try {
            progress.message(noMemoryText());
        } catch (...) {
        }
        exitCode = 3;
    }
    for (const std::string& detail : report.details) {
        const std::size_t text = detail.find_first_not_of(' ');
        tell(reportLine(text == std::string::npos ? detail : detail.substr(text), {}));
    }
    if (exitCode == 0 && report.exitCode != 0) {
        progress.message(report.failure);
        exitCode = report.exitCode;
    }
    panel.drawPending();
    restoreCursor(screen);
    for (const std::string& line : heldLines) err(line);
    // A dry run tells what it would change even when it found illegal
    // commands.
    if (!report.summary.empty() && !options.quiet) out(escapeControlBytes(report.summary) + "\n");
    if (const std::string phases = phaseReport(); !phases.empty()) err("arecon: " + phases + "\n");
    return exitCode;
}

}  // namespace arecon
