/*
 * Lays out a framed panel centred on the screen and repaints its fields one by one at fixed rows.
 * setupPanel must run first, because it stores the console pointer and the screen width from which
 * the other calls work out their columns. Texts are padded with blanks so that a shorter one
 * covers what stood there before. The bar turns a count into percent and fills one cell for every
 * two percent.
 */
#include "screen/status_screen.h"

#include <algorithm>
#include <array>

namespace arecon {

namespace {

constexpr int frameWidth = 71;
constexpr int barCells = 50;

constexpr std::uint8_t attrCopyright = 0x02;
constexpr std::uint8_t attrFrame = 0x03;
constexpr std::uint8_t attrPlain = 0x07;
constexpr std::uint8_t attrTitle = 0x0B;
constexpr std::uint8_t attrValue = 0x0F;

std::string frameLine(char left, char fill, char right) {
    std::string line(frameWidth, fill);
    line.front() = left;
    line.back() = right;
    return line;
}

// Whatever a field is given ends inside the frame: a longer text would run
// over the border, and past the screen's edge it would wrap and scroll the
// panel.
std::string padded(std::string_view text, std::size_t width) {
    // The cut is at fieldRoom whatever the width; width is only the least length of the result.
    std::string result(text.substr(0, fieldRoom));
    if (result.size() < width)
        result.append(width - result.size(), ' ');
    return result;
}

int centred(const StatusScreen& screen, std::string_view text) {
    // Signed arithmetic, since a text wider than the screen gives a negative column. A title of 30
    // characters on 80 columns starts at 25.
    return (static_cast<int>(screen.screenColumns) - static_cast<int>(text.size())) / 2;
}

}  // namespace

int panelLeft(const StatusScreen& screen) {
    return (static_cast<int>(screen.screenColumns) - frameWidth) / 2;
}
int labelColumn(const StatusScreen& screen) {
    return panelLeft(screen) + 4;
}
int valueColumn(const StatusScreen& screen) {
    // On 80 columns the frame starts at 4, labels at 8 and values at 18. The ten columns between
    // label and value are the length of "Progress: ", so the bar drawn with its label starts at
    // the value column too.
    return panelLeft(screen) + 14;
}

void setupPanel(StatusScreen& screen, TextConsole& console, std::string_view title, std::string_view copyright) {
    // Only the address is kept, so the console must outlive the panel's use of it.
    screen.console = &console;
    const ScreenSize size = console.startDrawing();
    screen.screenColumns = size.columns;
    screen.screenRows = size.rows;
    console.setCursorVisible(false);
    // Right and bottom are one past the last cell; clearRegion clips them to the screen.
    console.clearRegion(0, 0, size.columns, size.rows);

    const int left = panelLeft(screen);
    console.setAttribute(attrFrame);
    console.writeText(frameLine('\xC9', '\xCD', '\xBB'), 2, left);
    const std::string middle = frameLine('\xBA', ' ', '\xBA');
    for (int row = 3; row <= 17; ++row)
        console.writeText(middle, row, left);
    console.writeText(frameLine('\xC8', '\xCD', '\xBC'), 18, left);

    console.setAttribute(attrTitle);
    console.writeText(title, 4, centred(screen, title));
    console.setAttribute(attrCopyright);
    console.writeText(copyright, 5, centred(screen, copyright));

    console.setAttribute(attrPlain);
    const int labels = labelColumn(screen);
    console.writeText("Progress: " + std::string(barCells, '\xB1'), 8, labels);
    console.writeText("Areatag :", 10, labels);
    console.writeText("Type    :", 11, labels);
    console.writeText("Group   :", 12, labels);
    console.writeText("Action  :", 14, labels);
    console.writeText("Message :", 15, labels);
    // Placed on the message line and padded to the full field, so that it covers the message shown
    // there.
    console.setInterruptNotice(padded(interruptedText, fieldRoom), 15, valueColumn(screen));
    console.setInterruptNoticeAfterReplace(padded(interruptedAfterReplaceText, fieldRoom));
}

void showAction(StatusScreen& screen, std::string_view text) {
    screen.actionText = padded(text, fieldRoom);
    screen.console->setAttribute(attrValue);
    screen.console->writeText(screen.actionText, 14, valueColumn(screen));
}

void showMessageLine(StatusScreen& screen, std::string_view text) {
    // The old message must be moved out before the new one takes its place. At the first message
    // it is empty, and writing it leaves row 16 as it was.
    screen.previousMessageText = std::move(screen.messageText);
    screen.messageText = padded(text, fieldRoom);
    screen.console->setAttribute(attrValue);
    screen.console->writeText(screen.messageText, 15, valueColumn(screen));
    screen.console->writeText(screen.previousMessageText, 16, valueColumn(screen));
}

void updateArea(StatusScreen& screen, std::int64_t total, std::int64_t done, const PanelArea& area) {
    // "%.3u" of a byte: always three digits.
    const char group[3] = {static_cast<char>('0' + area.group / 100), static_cast<char>('0' + area.group / 10 % 10),
                           static_cast<char>('0' + area.group % 10)};
    TextConsole& console = *screen.console;
    const int column = valueColumn(screen);
    console.setAttribute(attrValue);
    console.writeText(padded(area.tag, 51), 10, column);
    console.writeText(padded(area.type, 11), 11, column);
    // The three digits have no terminating zero, so the length is given.
    console.writeText(std::string_view(group, sizeof group), 12, column);
    // Blocks are only ever added here: a smaller count leaves the longer bar standing until
    // resetProgress paints it empty.
    const int filled = barFilled(total, done);
    if (filled == 0)
        return;
    // The whole stretch from the start: a caller that skips areas (a pass
    // told a block at a time, a bar of fewer than 50 areas) leaves no holes.
    static constexpr std::array<char, barCells> blocks = [] {
        std::array<char, barCells> cells{};
        cells.fill('\xB2');
        return cells;
    }();
    console.writeText(std::string_view(blocks.data(), static_cast<std::size_t>(filled)), 8, column);
}

int barOffset(std::int64_t total, std::int64_t done) {
    // 64-bit product: done * 100 must not overflow for huge area files.
    const std::int64_t percent = done * 100 / (total > 0 ? total : 1);
    // 51 of 200 is 25 percent, offset 12. At 100 percent the remainder wraps to offset 0, which is
    // why barFilled deals with the end of a pass before asking.
    const int offset = static_cast<int>((percent % 100) / 2);
    // A negative count from a caller must not put the block on the label.
    return offset < 0 ? -1 : offset;
}

int barFilled(std::int64_t total, std::int64_t done) {
    if (done < 0)
        return 0;
    // done counts from 0, so the last area is total - 1. Of three areas, the first fills 1 cell,
    // the second (33 percent, offset 16) fills 17 and the third all 50. A total of 0 gives a full
    // bar as well.
    if (done >= total - 1)
        return barCells;
    return barOffset(total, done) + 1;
}

void resetProgress(StatusScreen& screen) {
    screen.console->setAttribute(attrPlain);
    screen.console->writeText(std::string(barCells, '\xB1'), 8, valueColumn(screen));
}

void clearAreaFields(StatusScreen& screen) {
    screen.console->setAttribute(attrValue);
    // Blanks have to be written out, because an empty text would draw nothing.
    for (const int row : {10, 11, 12})
        screen.console->writeText(padded({}, 51), row, valueColumn(screen));
}

void restoreCursor(StatusScreen& screen) {
    // Before setupPanel there is no console and nothing to give back.
    if (!screen.console)
        return;
    screen.console->setCursorVisible(true);
    screen.console->setCursorPosition(20, 0);
    // Must come last: a console that has been restored may ignore cursor calls, as the Windows one
    // does.
    screen.console->restoreDisplay();
}

}  // namespace arecon
