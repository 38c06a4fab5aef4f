#include "screen/status_panel.h"

namespace arecon {

void StatusPanel::action(std::string_view text) { showAction(screen_, text); }

void StatusPanel::startCount() { resetProgress(screen_); }

void StatusPanel::areasDone(std::int64_t done, std::int64_t total, const AreaShown& last) {
    // The last area handled is the one in hand.
    updateArea(screen_, total, done - 1, last);
}

void StatusPanel::message(std::string_view text, std::string_view /*detail*/) { showMessageLine(screen_, text); }

}  // namespace arecon
