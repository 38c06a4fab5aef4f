// The console of the OS/2 build: every operation is one call of the
// system's video subsystem on the default handle.
#pragma once

#include "ports/os2/vio_services.h"
#include "screen/console/text_console.h"

#include <cstdint>

namespace arecon {

// The cursor's start and end scan lines as the system had them.
struct CursorShape {
    std::uint16_t startLine = 0;
    std::uint16_t endLine = 0;
};

class VioConsole : public TextConsole {
public:
    explicit VioConsole(VioServices& services) : vio_(services) {}

    ScreenSize startDrawing() override;
    void setCursorVisible(bool visible) override;
    void clearRegion(int left, int top, int right, int bottom) override;
    void setAttribute(std::uint8_t attribute) override { currentAttribute_ = attribute; }
    void writeText(std::string_view text, int row, int column) override;
    void setCursorPosition(int row, int column) override;
    // The system puts the display back itself when the process ends.
    void restoreDisplay() override {}

    CursorShape savedCursorShape() const { return savedCursorShape_; }
    std::uint8_t currentAttribute() const { return currentAttribute_; }

private:
    VioServices& vio_;
    CursorShape savedCursorShape_;
    std::uint16_t screenColumns_ = 0;
    std::uint16_t screenRows_ = 0;
    std::uint8_t currentAttribute_ = 7;
};

}  // namespace arecon
