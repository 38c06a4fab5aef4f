// Which console back-end a run draws on, decided once from the facts of
// its environment.
#pragma once

#include "screen/console/text_console.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace arecon {

// The panel's frame is 71 columns wide and its last line is row 20; a
// smaller screen could show only pieces of it.
inline constexpr ScreenSize panelMinimumSize{71, 21};
// The line a window too small for the panel shows instead of it.
inline constexpr std::string_view tooSmallText = "Please make the window at least 71x21";

struct TerminalFacts {
    bool stdoutIsTerminal = false;
    // Standard output is a console screen buffer (Windows) whose cells are
    // written directly.
    bool consoleBuffer = false;
    std::optional<std::string> term;  // TERM, absent when unset
    bool described = false;           // the system has a description of TERM
    int colours = 0;                  // colours the description names
    bool noColor = false;             // NO_COLOR set and not empty
    bool utf8 = false;                // the locale's character set is UTF-8
    ScreenSize size{0, 0};            // 0 x 0 when the terminal cannot be asked
};

// noScreen: nothing is drawn; the run reports in lines of text.
enum class ConsoleKind { terminal, consoleBuffer, noScreen };

struct ConsoleCapabilities {
    ConsoleKind kind = ConsoleKind::noScreen;
    bool utf8 = false;
    bool colour = false;
    ScreenSize size{80, 25};
};

ConsoleCapabilities decideConsole(const TerminalFacts& facts);
// Reads the facts of this process: standard output, TERM and its
// description, NO_COLOR, the locale (LC_CTYPE only), the window size.
// Each platform's build has its own.
TerminalFacts probeTerminal();
// Whether a character set's name (a locale's codeset) is UTF-8 in any of
// its spellings.
bool namesUtf8(std::string_view codeset);

// The back-end the facts of this process choose, or null when there is no
// screen to draw on (a pipe, a file, a dumb terminal, a window too small);
// each platform's build has its own.
std::unique_ptr<TextConsole> openConsole();

}  // namespace arecon
