// The console on a real terminal. Drawing goes to a shadow grid of cells;
// the terminal is sent only the cells that changed since the last flush,
// at most about 30 times a second and once more at the end, so a long run
// costs the terminal a few hundred small updates.
#pragma once

#include "screen/console/cell_grid.h"
#include "screen/console/console_choice.h"
#include "screen/console/text_console.h"
#include "util/signal_cleanup.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

using FlushClock = std::function<std::chrono::steady_clock::time_point()>;

struct TerminalOptions {
    ScreenSize size{80, 25};
    bool utf8 = true;    // glyphs as UTF-8, else ASCII stand-ins
    bool colour = true;  // false: no colour codes at all (NO_COLOR)
    int fd = STDOUT_FILENO;
    // Receives each flush's bytes in one piece; by default they are
    // written to `fd`.
    std::function<void(std::string_view)> output;
    // Time source of the flush limit; steady_clock by default.
    FlushClock clock;
    std::chrono::milliseconds flushInterval{33};
    // Register what a signal handler must give back to the terminal.
    bool handleSignals = false;
    // Switch off the echo of typed keys (ECHO, ECHONL, ECHOCTL) on `fd` for
    // the run; the modes found are put back exactly at its end.
    bool takeTerminalModes = false;
    // Where suspends and window changes are learnt, between two drawing
    // operations; none when empty.
    std::function<TerminalEvents()> events;
    // The terminal's size now, asked after a window change or a resume.
    std::function<ScreenSize()> probeSize;
    // Below this size the panel is not drawn; a line asks for more room.
    ScreenSize minimumSize{0, 0};
};

// The escape sequence that selects a PC attribute's colours. Attribute 7
// (light grey on black, the colour of the cleared screen) is the terminal's
// own default colours, so the screen around the panel and the shell after
// the run keep the user's colour scheme; every other attribute names its
// foreground and its background explicitly.
std::string sgrForAttribute(std::uint8_t attribute);

class TerminalConsole : public TextConsole {
public:
    explicit TerminalConsole(TerminalOptions options);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    ScreenSize startDrawing() override;
    void setCursorVisible(bool visible) override;
    void clearRegion(int left, int top, int right, int bottom) override;
    void setAttribute(std::uint8_t attribute) override;
    void writeText(std::string_view text, int row, int column) override;
    void setCursorPosition(int row, int column) override;
    void restoreDisplay() override;
    void setInterruptNotice(std::string_view text, int row, int column) override;
    void setInterruptNoticeAfterReplace(std::string_view text) override;

    // Sends whatever differs from the terminal now, regardless of the clock.
    void flush();
    const CellGrid& grid() const { return grid_; }

private:
    struct ShownCell {
        Cell cell;
        bool known = false;
    };

    void flushIfDue();
    // Acts on a resume or a window change; true when the terminal must be
    // brought up to date at once.
    bool takeEvents();
    void fitTo(ScreenSize size);
    void takeModes();
    bool inForeground() const;
    void registerSignalBytes();
    // The cell the terminal should show at a row and column of its own:
    // the grid's, moved sideways to stay centred, or a blank.
    Cell physicalCell(int row, int column) const;
    // The bytes that bring the terminal to the grid's state.
    std::string changes();
    bool differs(int row, int column) const;
    void appendCursorTo(std::string& out, int row, int column) const;
    void appendAttribute(std::string& out, std::uint8_t attribute);
    void appendRun(std::string& out, int row, int first, int last);
    bool appendBottomRightCell(std::string& out, bool cursorAlreadyThere);
    std::string signalRestoreSequence() const;
    void send(std::string_view bytes);

    TerminalOptions options_;
    CellGrid grid_;
    ScreenSize physical_;
    int shift_ = 0;  // columns the grid is moved right by on the terminal
    bool paused_ = false;
    std::vector<ShownCell> shown_;
    bool scrolled_ = false;
    bool started_ = false;
    bool modesTaken_ = false;
    bool modesApplied_ = false;  // the run's modes are set on the terminal now
    termios savedModes_{};
    termios runModes_{};
    std::string noticeText_;
    std::string noticeAfterReplaceText_;
    int noticeRow_ = 0;
    int noticeColumn_ = 0;
    bool restored_ = false;
    bool sgrKnown_ = false;
    std::uint8_t sgrAttribute_ = 7;
    bool cursorVisibleShown_ = true;  // as the terminal had it at start
    bool cursorPlaced_ = false;
    bool cursorMoved_ = false;
    std::chrono::steady_clock::time_point lastFlush_{};
};

}  // namespace arecon
