#include "screen/console/console_choice.h"

#include "screen/console/plain_console.h"
#include "screen/console/terminal_console.h"
#include "screen/console/terminal_description.h"
#include "util/ascii.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string_view>

namespace arecon {

namespace {

// The panel's frame is 71 columns wide and its last line is row 20; a
// smaller terminal could show only pieces of it.
constexpr std::uint16_t panelMinColumns = 71;
constexpr std::uint16_t panelMinRows = 21;

bool namesUtf8(std::string_view codeset) {
    std::string folded;
    for (char c : codeset)
        if (c != '-' && c != '_') folded.push_back(asciiUpper(c));
    return folded == "UTF8";
}

}  // namespace

ConsoleCapabilities decideConsole(const TerminalFacts& facts) {
    ConsoleCapabilities caps;
    caps.utf8 = facts.utf8;
    // A TERM the system cannot describe may not understand the panel's
    // sequences at all.
    const bool usableTerm = facts.term && !facts.term->empty() && *facts.term != "dumb" && facts.described;
    const bool sizeKnown = facts.size.columns > 0 && facts.size.rows > 0;
    const ScreenSize size = sizeKnown ? facts.size : ScreenSize{80, 25};
    const bool panelFits = size.columns >= panelMinColumns && size.rows >= panelMinRows;
    if (facts.stdoutIsTerminal && usableTerm && panelFits) {
        caps.kind = ConsoleKind::terminal;
        caps.colour = !facts.noColor && facts.colours >= 8;
        caps.size = size;
    } else {
        // Every other run draws on an 80 x 25 grid and shows it as text at
        // the end.
        caps.kind = ConsoleKind::cellGrid;
        caps.colour = false;
        caps.size = {80, 25};
    }
    return caps;
}

TerminalFacts probeTerminal() {
    TerminalFacts facts;
    facts.stdoutIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    if (const char* term = std::getenv("TERM")) {
        facts.term = term;
        const TerminalDescription description = describeTerminal(term);
        facts.described = description.found;
        facts.colours = description.colours;
    }
    const char* noColor = std::getenv("NO_COLOR");
    facts.noColor = noColor && *noColor;

    // Only the character set is taken from the user's locale, and only
    // long enough to read its name: the messages keep the untranslated
    // system error texts, and the rest of the program keeps the C locale's
    // byte-wise character classes.
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_CTYPE, "")) {
        const char* codeset = nl_langinfo(CODESET);
        facts.utf8 = codeset && namesUtf8(codeset);
    }
    std::setlocale(LC_CTYPE, saved.c_str());

    if (facts.stdoutIsTerminal) {
        winsize window{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0) facts.size = {window.ws_col, window.ws_row};
    }
    return facts;
}

ConsoleSession openConsole() {
    const ConsoleCapabilities caps = decideConsole(probeTerminal());
    ConsoleSession session;
    if (caps.kind == ConsoleKind::terminal) {
        TerminalOptions options;
        options.size = caps.size;
        options.utf8 = caps.utf8;
        options.colour = caps.colour;
        options.handleSignals = true;
        options.takeTerminalModes = true;
        options.events = takeTerminalEvents;
        options.probeSize = [] {
            winsize window{};
            if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0) return ScreenSize{0, 0};
            return ScreenSize{window.ws_col, window.ws_row};
        };
        options.minimumSize = {panelMinColumns, panelMinRows};
        session.console = std::make_unique<TerminalConsole>(std::move(options));
    } else {
        PlainOptions options;
        options.utf8 = caps.utf8;
        session.console = std::make_unique<PlainConsole>(std::move(options), caps.size);
        session.echoMessagesToStderr = true;
    }
    return session;
}

}  // namespace arecon
