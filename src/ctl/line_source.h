// Control-file bytes read as a DOS text-mode stream: carriage returns
// vanish, Ctrl-Z ends the file, and a read stops after a line feed or when
// its buffer is full, so a long physical line arrives as several lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace arecon {

constexpr char textEndOfFile = 26;

struct LineSource {
    std::string_view bytes;
    std::size_t position = 0;
    bool ended = false;  // Ctrl-Z seen
    // Physical lines, counted from 1 whatever the pieces a line is read in:
    // the line the next byte belongs to, and the one the last read began on.
    unsigned nextLine = 1;
    unsigned lineOfRead = 0;
};

// Reads at most maxChars characters into line, ending after a line feed,
// which stays in it. False when nothing was left to read. As with a C
// string, the line ends at its first NUL byte.
[[nodiscard]] bool readLine(LineSource& source, std::string& line, std::size_t maxChars);

}  // namespace arecon
