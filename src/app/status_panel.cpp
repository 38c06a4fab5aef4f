#include "app/status_panel.h"

#include "ctl/messages.h"

#include <string>

namespace arecon {

static_assert(messageRoom == fieldRoom, "a message must fit the panel's message field");

void StatusPanel::action(std::string_view text) {
    showAction(screen_, text);
}

void StatusPanel::startCount() {
    resetProgress(screen_);
    areaShownSinceCount_ = false;
}

void StatusPanel::areasDone(std::int64_t done, std::int64_t total, const AreaShown& last) {
    // The last area handled is the one in hand.
    updateArea(screen_, total, done - 1, {last.tag, last.type, last.group});
    areaShownSinceCount_ = true;
}

void StatusPanel::finish() {
    if (areaShownSinceCount_)
        return;
    // The last of one area, shown as none: the whole bar, blank fields.
    updateArea(screen_, 1, 0, {});
    clearAreaFields(screen_);
}

// A text longer than the field is cut with a mark that it goes on: the
// whole of it is on standard error when the panel is gone.
void StatusPanel::message(std::string_view text, std::string_view /*detail*/) {
    if (text.size() <= fieldRoom) {
        showMessageLine(screen_, text);
        return;
    }
    showMessageLine(screen_, std::string(text.substr(0, fieldRoom - 3)) + "...");
}

}  // namespace arecon
