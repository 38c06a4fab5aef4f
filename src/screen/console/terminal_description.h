// What the system's terminal descriptions (terminfo) say about a TERM.
#pragma once

#include <string>

namespace arecon {

struct TerminalDescription {
    bool found = false;
    int colours = 0;  // 0 when the description names none
};

TerminalDescription describeTerminal(const std::string& term);

}  // namespace arecon
