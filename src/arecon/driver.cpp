#include "arecon/driver.h"

#include "arecon/area_sort.h"
#include "arecon/control_file.h"
#include "arecon/identity.h"
#include "arecon/messages.h"
#include "arecon/selection.h"
#include "arecon/writer.h"
#include "screen/console/console_choice.h"
#include "screen/status_panel.h"
#include "screen/status_screen.h"
#include "util/io.h"
#include "util/path.h"
#include "util/signal_cleanup.h"

#include <unistd.h>

#include <optional>
#include <string_view>
#include <vector>

namespace arecon {

namespace {

// The directory of the running executable when argv0 does not name one
// (the program was found through PATH): the kernel knows where it is.
std::string executableDirectory() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    return directoryOf(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

void writeToStderr(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    static_cast<void>(writeAll(STDERR_FILENO, line));
}

// listDetails: the output's warnings are listed one by one on standard
// error, where the panel's messages are echoed too.
void convert(const RunOptions& options, Progress& progress, bool listDetails) {
    const std::string path = controlPath(options.argv0);
    progress.action("Reading config...");
    const ControlSettings settings = readControlFile(path, progress);
    SelectedAreas selected = selectAreas(settings, progress);
    sortAreas(selected.areas, settings.sortMode, progress);
    const std::vector<std::string> details = writeControlFile(settings, selected, progress);
    if (listDetails)
        for (const std::string& line : details) writeToStderr(line);
    progress.action("Done!");
}

}  // namespace

std::string controlPath(const std::string& argv0) {
    const std::string directory =
        argv0.find('/') != std::string::npos ? directoryOf(argv0) : executableDirectory();
    return findFileAnyCase(joinPath(directory, "ARECON.CTL"));
}

int runArecon(const RunOptions& options) {
    // A run of its own process: a signal must not leave a temporary output
    // file or a broken terminal behind.
    std::optional<SignalCleanup> cleanup;
    ConsoleSession session;
    TextConsole* console = options.console;
    if (!console) {
        cleanup.emplace();
        session = openConsole();
        console = session.console.get();
    }
    StatusScreen screen;
    if (session.echoMessagesToStderr) {
        screen.messageEcho = writeToStderr;
    }
    StatusPanel panel(screen);
    int exitCode = 0;
    try {
        setupPanel(screen, *console, programTitle, programCopyright);
        convert(options, panel, session.echoMessagesToStderr);
    } catch (const Failure& failure) {
        panel.message(failure.text);
        exitCode = 3;
    } catch (const std::bad_alloc&) {
        // Memory that runs out anywhere ends the run like the other errors.
        try {
            panel.message(formatMessage(msgNoMemory));
        } catch (...) {
        }
        exitCode = 3;
    }
    panel.drawPending();
    restoreCursor(screen);
    return exitCode;
}

}  // namespace arecon
