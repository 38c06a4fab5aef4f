// The console of a run without a terminal (a pipe, a file, a cron job, a
// dumb terminal): nothing is drawn while the program runs; at the end the
// final panel goes to standard output once, as plain lines of text.
#pragma once

#include "screen/console/cell_grid.h"

#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

namespace arecon {

struct PlainOptions {
    bool utf8 = false;  // glyphs as UTF-8, else ASCII stand-ins
    int fd = STDOUT_FILENO;
    // Receives the whole picture in one piece; by default it is written to `fd`.
    std::function<void(std::string_view)> output;
};

// The grid as lines of text: one line per row, trailing blanks removed,
// the empty rows below the last written one left out. Row n of the screen
// is line n of the text.
std::string renderPlainText(const CellGrid& grid, bool utf8);

class PlainConsole : public CellGrid {
public:
    explicit PlainConsole(PlainOptions options, ScreenSize size = {80, 25});
    void restoreDisplay() override;

private:
    PlainOptions options_;
    bool written_ = false;
};

}  // namespace arecon
