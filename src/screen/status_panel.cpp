#include "screen/status_panel.h"

namespace arecon {

StatusPanel::StatusPanel(StatusScreen& screen, Clock clock) : screen_(screen), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

void StatusPanel::action(std::string_view text) {
    drawPending();
    showAction(screen_, text);
}

void StatusPanel::resetProgress() {
    drawPending();
    arecon::resetProgress(screen_);
    lastFilled_ = -1;
}

void StatusPanel::message(std::string_view text) {
    drawPending();
    showMessageLine(screen_, text);
}

void StatusPanel::areaDone(std::int64_t done, std::int64_t total, const AreaShown& area) {
    const auto now = clock_();
    // The bar is drawn whenever it grows, so it never lags behind the run.
    if (barFilled(total, done) != lastFilled_ || now - lastDrawn_ >= areaInterval) {
        draw(done, total, area);
        lastDrawn_ = now;
        return;
    }
    pending_ = true;
    pendingDone_ = done;
    pendingTotal_ = total;
    pendingTagLength_ = area.tag.copy(pendingTag_.data(), pendingTag_.size());
    pendingType_ = area.typeByte;
    pendingGroup_ = area.group;
}

void StatusPanel::drawPending() {
    if (pending_)
        draw(pendingDone_, pendingTotal_, {{pendingTag_.data(), pendingTagLength_}, pendingType_, pendingGroup_});
}

void StatusPanel::draw(std::int64_t done, std::int64_t total, const AreaShown& area) {
    updateArea(screen_, total, done, area);
    lastFilled_ = barFilled(total, done);
    pending_ = false;
}

}  // namespace arecon
