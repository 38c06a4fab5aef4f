// How a run reports in lines of text: every message the user must read as
// one line ("arecon: " text, then ": " and the detail), no control byte
// raw. Off a screen this is the whole report; on one, the panel shows the
// messages while it runs and their lines follow once it is gone.
#pragma once

#include "convert/progress.h"

#include <functional>
#include <string>
#include <string_view>

namespace arecon {

// A line for standard error or the log, with no data byte reaching a
// terminal raw: bytes below 0x20, 0x7F and 0x80-0x9F outside a UTF-8
// character as \xhh (a tab as \t), and the UTF-8 characters that are C1
// controls or bidirectional formatting characters as \uhhhh. Other
// bytes, UTF-8 or not, pass as they are.
std::string escapeControlBytes(std::string_view text);

// The line of one message, without its newline.
std::string reportLine(std::string_view text, std::string_view detail);

// The run's progress off a screen: the actions and the areas go untold,
// each message is written as its line, newline included, the moment it
// comes.
class LinePrinter final : public Progress {
public:
    explicit LinePrinter(std::function<void(std::string_view)> write) : write_(std::move(write)) {}

    void action(std::string_view /*text*/) override {}
    void startCount() override {}
    void areasDone(std::int64_t /*done*/, std::int64_t /*total*/, const AreaShown& /*last*/) override {}
    void message(std::string_view text, std::string_view detail) override;

private:
    std::function<void(std::string_view)> write_;
};

}  // namespace arecon
