#include "screen/console/terminal_description.h"

// term.h defines macros with everyday names (lines, columns, ...): it is
// kept to this one file.
#include <term.h>
#include <unistd.h>

namespace arecon {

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

}  // namespace arecon
