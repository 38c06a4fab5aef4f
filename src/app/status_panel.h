// The panel as the passes see it. Whatever it is told is drawn at once: the
// passes tell it of their areas a block at a time, and the terminal's
// back-end sends the screen only a few times a second, so a system of
// hundreds of thousands of areas costs a few hundred drawings.
#pragma once

#include "convert/progress.h"
#include "screen/status_screen.h"

#include <cstdint>
#include <string_view>

namespace arecon {

class StatusPanel final : public Progress {
public:
    explicit StatusPanel(StatusScreen& screen) : screen_(screen) {}

    void action(std::string_view text) override;
    void startCount() override;
    void areasDone(std::int64_t done, std::int64_t total, const AreaShown& last) override;
    // The message line shows the text; the detail has no room there.
    void message(std::string_view text, std::string_view detail) override;
    // The run is done: the bar ends full whatever the last pass counted,
    // and a last pass that had no area to show leaves no area shown, not
    // one an earlier pass had in hand.
    void finish();

private:
    StatusScreen& screen_;
    bool areaShownSinceCount_ = false;
};

}  // namespace arecon
