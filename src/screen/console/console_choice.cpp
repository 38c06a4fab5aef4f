#include "screen/console/console_choice.h"

#include "util/ascii.h"

#include <string>

namespace arecon {

bool namesUtf8(std::string_view codeset) {
    std::string folded;
    for (char c : codeset)
        if (c != '-' && c != '_')
            folded.push_back(asciiUpper(c));
    return folded == "UTF8";
}

ConsoleCapabilities decideConsole(const TerminalFacts& facts) {
    ConsoleCapabilities caps;
    caps.utf8 = facts.utf8;
    // A TERM the system cannot describe may not understand the panel's
    // sequences at all.
    const bool usableTerm = facts.term && !facts.term->empty() && *facts.term != "dumb" && facts.described;
    const bool sizeKnown = facts.size.columns > 0 && facts.size.rows > 0;
    const ScreenSize size = sizeKnown ? facts.size : ScreenSize{80, 25};
    const bool panelFits = size.columns >= panelMinimumSize.columns && size.rows >= panelMinimumSize.rows;
    if (facts.stdoutIsTerminal && facts.consoleBuffer && panelFits) {
        // The console takes the PC's own attributes; no TERM is asked.
        caps.kind = ConsoleKind::consoleBuffer;
        caps.colour = !facts.noColor;
        caps.size = size;
    } else if (facts.stdoutIsTerminal && usableTerm && panelFits) {
        caps.kind = ConsoleKind::terminal;
        caps.colour = !facts.noColor && facts.colours >= 8;
        caps.size = size;
    } else {
        // Every other run draws nothing and reports in lines of text.
        caps.kind = ConsoleKind::noScreen;
        caps.colour = false;
        caps.size = {80, 25};
    }
    return caps;
}

}  // namespace arecon
