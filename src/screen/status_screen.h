// The framed status panel: title, progress bar, the area in hand, the
// current action and the last two messages. It draws only through the
// console contract and cannot tell which back-end is beneath it.
#pragma once

#include "screen/console/text_console.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace arecon {

// The area the panel's fields show: its tag, the name of its storage type
// and its group.
struct PanelArea {
    std::string_view tag;
    std::string_view type;
    std::uint8_t group = 0;
};

struct StatusScreen {
    TextConsole* console = nullptr;
    std::uint16_t screenColumns = 80;
    std::uint16_t screenRows = 25;
    std::string actionText;
    std::string messageText;
    std::string previousMessageText;
};

// The cells of a value field, from its column to one blank before the
// frame's right border; what is longer is cut there.
inline constexpr std::size_t fieldRoom = 55;

// What the message line says when a signal ends the run on a terminal.
inline constexpr std::string_view interruptedText = "Interrupted; the previous output file is kept";
// ... and when it comes after the new output replaced the old.
inline constexpr std::string_view interruptedAfterReplaceText = "Interrupted; the new output file is in place";

int panelLeft(const StatusScreen& screen);
int labelColumn(const StatusScreen& screen);
int valueColumn(const StatusScreen& screen);

void setupPanel(StatusScreen& screen, TextConsole& console, std::string_view title, std::string_view copyright);
void showAction(StatusScreen& screen, std::string_view text);
void showMessageLine(StatusScreen& screen, std::string_view text);
void updateArea(StatusScreen& screen, std::int64_t total, std::int64_t done, const PanelArea& area);
void resetProgress(StatusScreen& screen);
// The area's fields (tag, type, group) blank.
void clearAreaFields(StatusScreen& screen);
void restoreCursor(StatusScreen& screen);

// Where the bar's block for `done` of `total` goes, or -1 for none.
int barOffset(std::int64_t total, std::int64_t done);
// How many of the bar's cells are filled while area `done` of `total` is
// in hand: every cell up to its offset, and all of them from the pass's
// last area on, so no run ends with holes or a short bar.
int barFilled(std::int64_t total, std::int64_t done);

}  // namespace arecon
