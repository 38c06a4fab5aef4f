// The probe and the back-ends of a Windows console.
#include "screen/console/console_choice.h"
#include "screen/console/windows_console.h"

#include <windows.h>

#include <cstdlib>

namespace arecon {

TerminalFacts probeTerminal() {
    TerminalFacts facts;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // Standard output redirected to a file or a pipe has no screen buffer.
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        facts.stdoutIsTerminal = true;
        facts.consoleBuffer = true;
        facts.size = {static_cast<std::uint16_t>(info.srWindow.Right - info.srWindow.Left + 1),
                      static_cast<std::uint16_t>(info.srWindow.Bottom - info.srWindow.Top + 1)};
    }
    // A TERM set for a terminal emulator is told, but no description of it
    // is looked for: this build writes cells, never escape sequences.
    if (const char* term = std::getenv("TERM"))
        facts.term = term;
    const char* noColor = std::getenv("NO_COLOR");
    facts.noColor = noColor && *noColor;
    // Text that leaves as bytes is UTF-8 only where the console was told
    // to take it so (chcp 65001).
    facts.utf8 = ::GetConsoleOutputCP() == CP_UTF8;
    return facts;
}

std::unique_ptr<TextConsole> openConsole() {
    const ConsoleCapabilities caps = decideConsole(probeTerminal());
    if (caps.kind != ConsoleKind::consoleBuffer)
        return nullptr;
    WindowsConsoleOptions options;
    options.output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    options.size = caps.size;
    options.colour = caps.colour;
    options.handleSignals = true;
    options.followWindow = true;
    options.minimumSize = panelMinimumSize;
    return std::make_unique<WindowsConsole>(options);
}

}  // namespace arecon
