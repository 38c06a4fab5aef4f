// The probe and the back-ends of a POSIX terminal, and what its terminal
// description (terminfo) says.
#include "screen/console/console_choice.h"
#include "screen/console/terminal_console.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>
// term.h defines macros with everyday names (lines, columns, ...): it is
// kept to this one file, after every other header.
#include <term.h>

namespace arecon {

namespace {

// What the system's terminal descriptions (terminfo) say about a TERM.
struct TerminalDescription {
    bool found = false;
    int colours = 0;  // 0 when the description names none
};

TerminalDescription describeTerminal(const std::string& term) {
    TerminalDescription description;
    if (term.empty())
        return description;
    int status = 0;
    // With a status pointer, a missing description is reported, not printed.
    TERMINAL* const previous = cur_term;
    if (setupterm(term.c_str(), STDOUT_FILENO, &status) != 0 || status != 1) {
        set_curterm(previous);
        return description;
    }
    description.found = true;
    const int colours = tigetnum("colors");
    description.colours = colours > 0 ? colours : 0;
    // Only the answers are kept; the description itself is let go.
    TERMINAL* const loaded = set_curterm(previous);
    del_curterm(loaded);
    return description;
}

}  // namespace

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
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0)
            facts.size = {window.ws_col, window.ws_row};
    }
    return facts;
}

std::unique_ptr<TextConsole> openConsole() {
    const ConsoleCapabilities caps = decideConsole(probeTerminal());
    if (caps.kind != ConsoleKind::terminal)
        return nullptr;
    TerminalOptions options;
    options.size = caps.size;
    options.utf8 = caps.utf8;
    options.colour = caps.colour;
    options.handleSignals = true;
    options.takeTerminalModes = true;
    options.events = takeTerminalEvents;
    options.probeSize = [] {
        winsize window{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0)
            return ScreenSize{0, 0};
        return ScreenSize{window.ws_col, window.ws_row};
    };
    options.minimumSize = panelMinimumSize;
    return std::make_unique<TerminalConsole>(std::move(options));
}

}  // namespace arecon
