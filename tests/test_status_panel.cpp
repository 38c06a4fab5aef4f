#include "screen/status_panel.h"

#include "arecon/program_title.h"
#include "screen/console/cell_grid.h"
#include "screen/status_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace arecon {
namespace {

using namespace std::chrono_literals;

// The clock stands still unless the test moves it.
struct ManualClock {
    std::chrono::steady_clock::time_point now{};
    StatusPanel::Clock function() {
        return [this] { return now; };
    }
};

struct Panel {
    CellGrid grid{{80, 25}};
    StatusScreen screen;
    Panel() { setupPanel(screen, grid, programTitle, programCopyright); }
};

std::string tagField(const CellGrid& grid) {
    std::string text = grid.rowBytes(10).substr(18, 74 - 18);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The same run drawn through the panel, whose clock never moves, and area
// by area: the screens end alike, the bar full.
TEST(StatusPanel, EndsAsIfEveryAreaHadBeenDrawn) {
    for (const std::int64_t total : {1, 7, 49, 50, 51, 1000, 12345}) {
        ManualClock clock;
        Panel throttled;
        StatusPanel panel(throttled.screen, clock.function());
        Panel direct;
        for (std::int64_t done = 0; done < total; ++done) {
            const std::string tag = "AREA." + std::to_string(done);
            const AreaShown area{tag, static_cast<std::uint8_t>(done % 16), static_cast<std::uint8_t>(done % 256)};
            panel.areaDone(done, total, area);
            updateArea(direct.screen, total, done, area);
        }
        panel.action("Done!");
        showAction(direct.screen, "Done!");
        for (int row = 0; row < 25; ++row)
            ASSERT_EQ(throttled.grid.rowBytes(row), direct.grid.rowBytes(row)) << "total " << total << " row " << row;
        EXPECT_EQ(throttled.grid.rowBytes(8).substr(18, 50), std::string(50, '\xB2')) << "total " << total;
    }
}

TEST(StatusPanel, AreaInHandIsDrawnWhenTheIntervalHasPassed) {
    ManualClock clock;
    Panel p;
    StatusPanel panel(p.screen, clock.function());
    // 1000 areas: twenty share each place of the bar.
    panel.areaDone(0, 1000, {"FIRST", 0x02, 1});
    EXPECT_EQ(tagField(p.grid), "FIRST");
    panel.areaDone(1, 1000, {"SECOND", 0x02, 1});
    EXPECT_EQ(tagField(p.grid), "FIRST") << "drawn before its time";
    clock.now += StatusPanel::areaInterval;
    panel.areaDone(2, 1000, {"THIRD", 0x02, 1});
    EXPECT_EQ(tagField(p.grid), "THIRD");
}

// Whatever comes next on the panel (an action, a message, a new pass, the
// end of the run) shows the last area first.
TEST(StatusPanel, LastAreaIsShownBeforeAnythingElse) {
    const std::function<void(StatusPanel&)> nextSteps[] = {
        [](StatusPanel& panel) { panel.action("Sorting areas..."); },
        [](StatusPanel& panel) { panel.message("Error: could not read IMAIL.AR (record 2)"); },
        [](StatusPanel& panel) { panel.resetProgress(); },
        [](StatusPanel& panel) { panel.drawPending(); },
    };
    for (const auto& next : nextSteps) {
        ManualClock clock;
        Panel p;
        StatusPanel panel(p.screen, clock.function());
        panel.areaDone(0, 1000, {"FIRST", 0x02, 1});
        panel.areaDone(1, 1000, {"LAST", 0x01, 7});
        next(panel);
        EXPECT_EQ(tagField(p.grid), "LAST");
        EXPECT_EQ(p.grid.rowBytes(12).substr(18, 3), "007");
    }
}

}  // namespace
}  // namespace arecon
