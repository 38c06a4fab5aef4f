#include "arecon/driver.h"

#include "arecon/area_sort.h"
#include "arecon/control_file.h"
#include "arecon/messages.h"
#include "arecon/selection.h"
#include "arecon/writer.h"
#include "screen/console/console_choice.h"
#include "screen/console/terminal_restore.h"
#include "screen/status_screen.h"
#include "tosser/file_lookup.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

void reportControlResult(StatusScreen& screen, const CtlOutcome& outcome) {
    switch (outcome.result) {
        case CtlResult::ctlOk: return;
        case CtlResult::ctlOpenFailed: fatalError(screen, msgCtlOpenFailed, std::strerror(outcome.systemError));
        case CtlResult::ctlIllegalCommand: fatalError(screen, msgIllegalCommand, unsigned{outcome.lineNumber});
        case CtlResult::ctlNoMemory: fatalError(screen, msgNoMemory);
        case CtlResult::ctlMissingEndMatch: fatalError(screen, msgMissingEndMatch, unsigned{outcome.lineNumber});
        case CtlResult::ctlBufferOverflow: fatalError(screen, msgBufferOverflow, unsigned{outcome.lineNumber});
        case CtlResult::ctlNoDefaultBlock: fatalError(screen, msgNoDefaultBlock);
    }
    fatalError(screen, msgIllegalCommand, unsigned{outcome.lineNumber});
}

}  // namespace

std::string controlPath(const std::string& argv0) {
    std::string directory;
    const auto slash = argv0.rfind('/');
    if (slash != std::string::npos)
        directory = argv0.substr(0, slash + 1);
    else
        directory = executableDirectory();
    return findFileAnyCase(directory + "ARECON.CTL");
}

int runArecon(const RunOptions& options) {
    ConsoleSession session;
    TextConsole* console = options.console;
    if (!console) {
        // A run of its own process: an interrupt must not leave a temporary
        // output file behind.
        installInterruptCleanup();
        session = openConsole();
        console = session.console.get();
    }
    StatusScreen screen;
    if (session.echoMessagesToStderr) {
        screen.messageEcho = [](std::string_view text) {
            std::string line(text);
            line.push_back('\n');
            [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
        };
    }
    try {
        setupPanel(screen, *console, panelTitle, panelCopyright);
        const std::string path = controlPath(options.argv0);
        showAction(screen, "Reading config...");
        ControlSettings settings;
        const CtlOutcome outcome = readControlFile(path, settings, [&screen](std::string_view warning) {
            showMessageLine(screen, warning);
        });
        reportControlResult(screen, outcome);

        Selection selection = selectAreas(settings, screen);
        sortAreas(selection.areaList, settings.sortMode, screen);
        writeControlFile(settings, selection, screen);
        showAction(screen, "Done!");
        listFree(selection.areaList);
        listFree(settings.excludedAreas);
        restoreCursor(screen);
        return 0;
    } catch (const FatalExit&) {
        return 3;
    } catch (const std::bad_alloc&) {
        // Memory that runs out anywhere ends the run like the other errors.
        try {
            showMessage(screen, msgNoMemory);
        } catch (...) {
        }
        restoreCursor(screen);
        return 3;
    }
}

}  // namespace arecon
