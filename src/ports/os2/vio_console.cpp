#include "ports/os2/vio_console.h"

#include <algorithm>

namespace arecon {

ScreenSize VioConsole::startDrawing() {
    VioModeRecord mode;
    (void)vio_.VioGetMode(mode, defaultVioHandle);
    screenColumns_ = mode.columns;
    screenRows_ = mode.rows;
    currentAttribute_ = 7;
    return ScreenSize{screenColumns_, screenRows_};
}

void VioConsole::setCursorVisible(bool visible) {
    // The shape is learnt from the system before the first change, so the
    // cursor comes back as the user had it; a start line of 0 means it has
    // not been learnt yet.
    if (savedCursorShape_.startLine == 0) {
        VioCursorRecord current;
        (void)vio_.VioGetCurType(current, defaultVioHandle);
        savedCursorShape_ = CursorShape{current.startLine, current.endLine};
    }
    const VioCursorRecord shape{savedCursorShape_.startLine, savedCursorShape_.endLine, 0,
                                visible ? vioCursorShown : vioCursorHidden};
    (void)vio_.VioSetCurType(shape, defaultVioHandle);
}

void VioConsole::clearRegion(int left, int top, int right, int bottom) {
    // Callers give the far edges as counts (one past the screen); the
    // system clips that last step. Negative edges would turn into huge
    // unsigned values, so they are brought to the screen's first cell.
    left = std::clamp(left, 0, static_cast<int>(screenColumns_));
    right = std::min(right, static_cast<int>(screenColumns_));
    top = std::clamp(top, 0, static_cast<int>(screenRows_));
    bottom = std::min(bottom, static_cast<int>(screenRows_));
    if (right < left || bottom < top)
        return;
    const std::uint8_t blank[2] = {' ', currentAttribute_};
    (void)vio_.VioScrollUp(static_cast<std::uint16_t>(top), static_cast<std::uint16_t>(left),
                           static_cast<std::uint16_t>(bottom), static_cast<std::uint16_t>(right), vioScrollWholeRegion,
                           blank, defaultVioHandle);
}

void VioConsole::writeText(std::string_view text, int row, int column) {
    if (text.empty() || row < 0 || column < 0 || row > 0xFFFF || column > 0xFFFF)
        return;
    // No screen holds 65535 cells, so a longer text loses only what the
    // system would drop anyway.
    const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF));
    (void)vio_.VioWrtCharStrAtt(text.data(), length, static_cast<std::uint16_t>(row),
                                static_cast<std::uint16_t>(column), currentAttribute_, defaultVioHandle);
}

void VioConsole::setCursorPosition(int row, int column) {
    if (row < 0 || column < 0 || row > 0xFFFF || column > 0xFFFF)
        return;
    (void)vio_.VioSetCurPos(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(column), defaultVioHandle);
}

}  // namespace arecon
