// What the passes tell the person watching: the action in hand, each area
// as it is handled, and messages. The panel is one implementation, a
// recording fake in the tests another; no pass knows which it talks to.
#pragma once

#include <cstdint>
#include <string_view>

namespace arecon {

// The area in hand, as far as it is shown.
struct AreaShown {
    std::string_view tag;
    std::uint8_t typeByte = 0;  // storage type in the low nibble
    std::uint8_t group = 0;
};

class Progress {
public:
    virtual ~Progress() = default;
    virtual void action(std::string_view text) = 0;
    // A pass starts counting its areas from zero again.
    virtual void resetProgress() = 0;
    // `done` areas of `total` were handled before this one.
    virtual void areaDone(std::int64_t done, std::int64_t total, const AreaShown& area) = 0;
    // A message line: warnings while the run goes on, and the driver's
    // report of the failure that ended it.
    virtual void message(std::string_view text) = 0;
    // A warning, the run going on: the text as the panel shows it, and what
    // the panel has no room for (where, and why).
    virtual void warning(std::string_view text, std::string_view detail) {
        static_cast<void>(detail);
        message(text);
    }
};

}  // namespace arecon
