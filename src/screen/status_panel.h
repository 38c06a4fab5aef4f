// The panel as the passes see it. A large system reports hundreds of
// thousands of areas a second, far more than anyone can read: the area in
// hand is drawn when the bar grows and otherwise at most every few
// milliseconds, and the last one reported is always drawn before anything
// else is shown, so the panel ends exactly as if every area had been drawn.
#pragma once

#include "arecon/progress.h"
#include "screen/status_screen.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

namespace arecon {

class StatusPanel final : public Progress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds areaInterval{10};

    explicit StatusPanel(StatusScreen& screen, Clock clock = {});

    void action(std::string_view text) override;
    void resetProgress() override;
    void areaDone(std::int64_t done, std::int64_t total, const AreaShown& area) override;
    void message(std::string_view text) override;
    // Draws the last area reported, if it is not shown yet.
    void drawPending();

private:
    void draw(std::int64_t done, std::int64_t total, const AreaShown& area);

    StatusScreen& screen_;
    Clock clock_;
    std::chrono::steady_clock::time_point lastDrawn_{};
    int lastFilled_ = -1;
    bool pending_ = false;
    std::int64_t pendingDone_ = 0;
    std::int64_t pendingTotal_ = 0;
    // The panel shows at most 255 characters of a text.
    std::array<char, 255> pendingTag_;
    std::size_t pendingTagLength_ = 0;
    std::uint8_t pendingType_ = 0;
    std::uint8_t pendingGroup_ = 0;
};

}  // namespace arecon
