// The framed status panel: title, progress bar, the area in hand, the
// current action and the last two messages. It draws only through the
// console contract and cannot tell which back-end is beneath it.
#pragma once

#include "screen/console/text_console.h"
#include "tosser/area_record.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace arecon {

struct StatusScreen {
    TextConsole* console = nullptr;
    std::uint16_t screenColumns = 80;
    std::uint16_t screenRows = 25;
    std::string actionText;
    std::string messageText;
    std::string previousMessageText;
    // When set, every text shown on the message line is also handed here
    // whole (runs without a terminal report it on standard error).
    std::function<void(std::string_view)> messageEcho;
};

inline constexpr std::string_view panelTitle = "[ARECON 1.01  Imail 1.70 -> Maximus 3.0 Converter]";
extern const std::string_view panelCopyright;

int panelLeft(const StatusScreen& screen);
int labelColumn(const StatusScreen& screen);
int valueColumn(const StatusScreen& screen);

void setupPanel(StatusScreen& screen, TextConsole& console, std::string_view title, std::string_view copyright);
void showAction(StatusScreen& screen, std::string_view text);
void showMessageLine(StatusScreen& screen, std::string_view text);
void updateArea(StatusScreen& screen, std::int32_t total, std::int32_t done, const AreaRecord& area);
void resetProgress(StatusScreen& screen);
void restoreCursor(StatusScreen& screen);

}  // namespace arecon
