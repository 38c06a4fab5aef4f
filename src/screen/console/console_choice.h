// Which console back-end a run draws on, decided once from the facts of
// its environment.
#pragma once

#include "screen/console/text_console.h"

#include <memory>
#include <optional>
#include <string>

namespace arecon {

struct TerminalFacts {
    bool stdoutIsTerminal = false;
    std::optional<std::string> term;  // TERM, absent when unset
    bool described = false;           // the system has a description of TERM
    int colours = 0;                  // colours the description names
    bool noColor = false;             // NO_COLOR set and not empty
    bool utf8 = false;                // the locale's character set is UTF-8
    ScreenSize size{0, 0};            // 0 x 0 when the terminal cannot be asked
};

enum class ConsoleKind { terminal, cellGrid };

struct ConsoleCapabilities {
    ConsoleKind kind = ConsoleKind::cellGrid;
    bool utf8 = false;
    bool colour = false;
    ScreenSize size{80, 25};
};

ConsoleCapabilities decideConsole(const TerminalFacts& facts);
// Reads the facts of this process: standard output, TERM and its
// description, NO_COLOR, the locale (LC_CTYPE only), the window size.
TerminalFacts probeTerminal();

struct ConsoleSession {
    std::unique_ptr<TextConsole> console;
    // Runs without a terminal also report each message line on stderr.
    bool echoMessagesToStderr = false;
};

ConsoleSession openConsole();

}  // namespace arecon
