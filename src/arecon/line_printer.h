// How a run reports in lines of text: every message the user must read as
// one line ("arecon: " text, then ": " and the detail), no control byte
// raw. Off a screen this is the whole report; on one, the panel shows the
// messages while it runs and their lines follow once it is gone.
#pragma once

#include "util/progress.h"

#include <functional>
#include <string>
#include <string_view>

namespace arecon {

// A line for standard error or the log: bytes below 0x20 and 0x7F as
// escapes, so that no data byte reaches a terminal raw.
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
