#include "screen/console/terminal_console.h"

#include "screen/console/cp437.h"
#include "util/io.h"
#include "util/signal_cleanup.h"

#include <algorithm>
#include <cerrno>

namespace arecon {

namespace {

// Unchanged cells between two changed ones are sent again when that is
// shorter than a new cursor position.
constexpr int gapToBridge = 6;

constexpr std::string_view autoWrapOff = "\x1b[?7l";
constexpr std::string_view autoWrapOn = "\x1b[?7h";
constexpr std::string_view cursorHide = "\x1b[?25l";
constexpr std::string_view cursorShow = "\x1b[?25h";
constexpr std::string_view coloursReset = "\x1b[0m";
constexpr std::string_view eraseToEndOfLine = "\x1b[K";
constexpr std::string_view eraseScreen = "\x1b[1;1H\x1b[2J";
constexpr std::uint8_t noticeAttribute = 0x0F;

// The PC numbers its colours blue, green, red from the low bit up; ANSI
// numbers them red, green, blue.
int ansiColour(int pcColour) {
    return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
}

bool isBlank(std::uint8_t character) {
    return character == ' ' || character == 0;
}

}  // namespace

std::string sgrForAttribute(std::uint8_t attribute) {
    if (attribute == 0x07)
        return std::string(coloursReset);
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x0F;
    // A high background bit selects the bright background colours (as on
    // adapters switched from blinking to sixteen background colours).
    const int fgCode = (foreground & 8 ? 90 : 30) + ansiColour(foreground & 7);
    const int bgCode = (background & 8 ? 100 : 40) + ansiColour(background & 7);
    return "\x1b[" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m";
}

TerminalConsole::TerminalConsole(TerminalOptions options)
    : options_(std::move(options)),
      grid_(options_.size),
      physical_(options_.size),
      paused_(options_.size.columns < options_.minimumSize.columns || options_.size.rows < options_.minimumSize.rows),
      shown_(static_cast<std::size_t>(options_.size.columns) * options_.size.rows) {
    if (!options_.clock)
        options_.clock = [] { return std::chrono::steady_clock::now(); };
    if (!options_.output) {
        const int fd = options_.fd;
        // A terminal that went away takes the drawing with it; the run goes on.
        options_.output = [fd](std::string_view bytes) { static_cast<void>(writeAll(fd, bytes)); };
    }
    // The first flush waits one interval, so the cleared screen and the
    // panel drawn right after it go out together.
    lastFlush_ = options_.clock();
    if (options_.takeTerminalModes && ::tcgetattr(options_.fd, &savedModes_) == 0) {
        runModes_ = savedModes_;
        // Typed keys would otherwise land in the panel: Ctrl-C as "^C",
        // any other key as itself. What is typed stays in the input queue
        // for the shell; only its echo is held back.
        runModes_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOCTL);
        modesTaken_ = true;
        if (options_.handleSignals)
            registerTerminalModes(options_.fd, savedModes_);
        takeModes();
    }
    registerSignalBytes();
}

TerminalConsole::~TerminalConsole() {
    if (!restored_)
        restoreDisplay();
}

ScreenSize TerminalConsole::startDrawing() {
    return grid_.startDrawing();
}

void TerminalConsole::setCursorVisible(bool visible) {
    grid_.setCursorVisible(visible);
    flushIfDue();
}

void TerminalConsole::clearRegion(int left, int top, int right, int bottom) {
    grid_.clearRegion(left, top, right, bottom);
    flushIfDue();
}

void TerminalConsole::setAttribute(std::uint8_t attribute) {
    grid_.setAttribute(attribute);
}

void TerminalConsole::writeText(std::string_view text, int row, int column) {
    grid_.writeText(text, row, column);
    flushIfDue();
}

void TerminalConsole::setCursorPosition(int row, int column) {
    grid_.setCursorPosition(row, column);
    cursorPlaced_ = true;
    cursorMoved_ = true;
    flushIfDue();
}

void TerminalConsole::restoreDisplay() {
    if (restored_)
        return;
    restored_ = true;
    std::string out = changes();
    if (options_.colour)
        out += coloursReset;
    out += autoWrapOn;
    if (cursorPlaced_ && !paused_)
        appendCursorTo(out, grid_.cursorRow(), grid_.cursorColumn());
    // What follows the run starts on a line of its own, not at the end of
    // the line asking for more room.
    if (paused_)
        out += "\r\n";
    out += cursorShow;
    // In the background the terminal is another job's; the suspend that
    // put the run there gave it back already.
    const bool foreground = inForeground();
    if (foreground)
        send(out);
    if (modesApplied_ && foreground)
        ::tcsetattr(options_.fd, TCSADRAIN, &savedModes_);
    modesApplied_ = false;
    if (options_.handleSignals) {
        clearTerminalRestore();
        clearTerminalModes();
    }
}

void TerminalConsole::setInterruptNoticeAfterReplace(std::string_view text) {
    noticeAfterReplaceText_ = text;
    registerSignalBytes();
}

void TerminalConsole::setInterruptNotice(std::string_view text, int row, int column) {
    noticeText_ = text;
    noticeRow_ = row;
    noticeColumn_ = column;
    registerSignalBytes();
}

// A run in the background would be stopped (SIGTTOU) for changing the
// terminal's modes; it leaves them to the job in the foreground. A terminal
// that is not this process's own has no foreground to ask.
bool TerminalConsole::inForeground() const {
    const pid_t foreground = ::tcgetpgrp(options_.fd);
    return foreground == -1 || foreground == ::getpgrp();
}

void TerminalConsole::takeModes() {
    if (!modesTaken_ || !inForeground())
        return;
    modesApplied_ = ::tcsetattr(options_.fd, TCSADRAIN, &runModes_) == 0;
}

void TerminalConsole::registerSignalBytes() {
    if (!options_.handleSignals || restored_)
        return;
    registerTerminalRestore(options_.fd, signalRestoreSequence());
    const int row = noticeRow_;
    const int column = noticeColumn_ + shift_;
    const auto noticeOf = [&](std::string_view text) {
        std::string notice;
        if (paused_ || text.empty() || row < 0 || row >= physical_.rows || column < 0)
            return notice;
        appendCursorTo(notice, row, column);
        if (options_.colour)
            notice += sgrForAttribute(noticeAttribute);
        const auto room = static_cast<std::size_t>(std::max(physical_.columns - 1 - column, 0));
        for (const char c : text.substr(0, room))
            appendGlyph(notice, static_cast<std::uint8_t>(c), options_.utf8);
        return notice;
    };
    registerInterruptNotice(noticeOf(noticeText_), noticeOf(noticeAfterReplaceText_));
}

bool TerminalConsole::takeEvents() {
    if (!options_.events)
        return false;
    const TerminalEvents events = options_.events();
    if (!events.resized && !events.resumed)
        return false;
    if (events.resumed) {
        // The suspend gave the terminal back: modes, wrap, cursor, colours.
        takeModes();
        started_ = false;
        cursorVisibleShown_ = true;
    }
    ScreenSize size = options_.probeSize ? options_.probeSize() : physical_;
    // A terminal that cannot tell its size is taken to have kept it.
    if (size.columns == 0 || size.rows == 0)
        size = physical_;
    fitTo(size);
    return true;
}

void TerminalConsole::fitTo(ScreenSize size) {
    physical_ = size;
    shown_.assign(static_cast<std::size_t>(size.columns) * size.rows, ShownCell{});
    sgrKnown_ = false;
    cursorMoved_ = true;
    paused_ = size.columns < options_.minimumSize.columns || size.rows < options_.minimumSize.rows;
    shift_ = centringShift(grid_, size.columns);
    registerSignalBytes();
    if (paused_) {
        std::string out;
        if (options_.colour)
            out += coloursReset;
        out += eraseScreen;
        if (size.columns > 1)
            out += tooSmallText.substr(0, static_cast<std::size_t>(size.columns - 1));
        send(out);
    }
}

Cell TerminalConsole::physicalCell(int row, int column) const {
    const int drawnColumn = column - shift_;
    if (row < grid_.size().rows && drawnColumn >= 0 && drawnColumn < grid_.size().columns)
        return grid_.cell(row, drawnColumn);
    return Cell{};
}

void TerminalConsole::flush() {
    if (restored_)
        return;
    takeEvents();
    lastFlush_ = options_.clock();
    // A run continued in the background draws nothing: the terminal is the
    // shell's; the resume that brings it to the foreground repaints all.
    if (paused_ || !inForeground())
        return;
    std::string out = changes();
    if (grid_.cursorVisible() && !cursorVisibleShown_) {
        out += cursorShow;
        cursorVisibleShown_ = true;
    }
    send(out);
}

void TerminalConsole::flushIfDue() {
    if (restored_)
        return;
    if (takeEvents() || options_.clock() - lastFlush_ >= options_.flushInterval)
        flush();
}

std::string TerminalConsole::changes() {
    std::string out;
    if (paused_)
        return out;
    if (!scrolled_) {
        // What stood on the screen goes up into the scrollback instead of
        // being overwritten; the line feeds at the last row scroll it.
        out += "\x1b[" + std::to_string(std::max<int>(physical_.rows, 1)) + ";1H";
        out.append(physical_.rows, '\n');
        scrolled_ = true;
    }
    if (!started_) {
        // Nothing is ever meant to wrap or scroll; with auto-wrap off even
        // a glyph the terminal draws twice as wide cannot make it happen.
        out += autoWrapOff;
        started_ = true;
    }
    if (!grid_.cursorVisible() && cursorVisibleShown_) {
        out += cursorHide;
        cursorVisibleShown_ = false;
    }

    const int columns = physical_.columns;
    const int rows = physical_.rows;
    bool wroteCells = false;
    for (int row = 0; row < rows; ++row) {
        // The last cell of the last row is never printed on: on many
        // terminals that scrolls the whole screen.
        const int lastColumn = row == rows - 1 ? columns - 2 : columns - 1;
        int runEnd = -2;
        for (int column = 0; column <= lastColumn;) {
            if (!differs(row, column)) {
                ++column;
                continue;
            }
            int last = column;
            for (int next = column + 1; next <= lastColumn; ++next) {
                if (differs(row, next))
                    last = next;
                else if (next - last > gapToBridge)
                    break;
            }
            appendRun(out, row, column, last);
            wroteCells = true;
            runEnd = last;
            column = last + 1;
        }
        if (row == rows - 1 && columns > 0 && differs(row, columns - 1)) {
            if (appendBottomRightCell(out, runEnd == columns - 2))
                wroteCells = true;
        }
    }
    if (cursorPlaced_ && (wroteCells || cursorMoved_) && !restored_)
        appendCursorTo(out, grid_.cursorRow(), grid_.cursorColumn());
    cursorMoved_ = false;
    return out;
}

bool TerminalConsole::differs(int row, int column) const {
    const ShownCell& shown = shown_[static_cast<std::size_t>(row) * physical_.columns + column];
    return !shown.known || !(shown.cell == physicalCell(row, column));
}

void TerminalConsole::appendCursorTo(std::string& out, int row, int column) const {
    row = std::clamp(row, 0, std::max(physical_.rows - 1, 0));
    column = std::clamp(column, 0, std::max(physical_.columns - 1, 0));
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

void TerminalConsole::appendAttribute(std::string& out, std::uint8_t attribute) {
    if (!options_.colour)
        return;
    if (sgrKnown_ && sgrAttribute_ == attribute)
        return;
    out += sgrForAttribute(attribute);
    sgrKnown_ = true;
    sgrAttribute_ = attribute;
}

void TerminalConsole::appendRun(std::string& out, int row, int first, int last) {
    appendCursorTo(out, row, first);
    for (int column = first; column <= last; ++column) {
        const Cell cell = physicalCell(row, column);
        appendAttribute(out, cell.attribute);
        appendGlyph(out, cell.character, options_.utf8);
        shown_[static_cast<std::size_t>(row) * physical_.columns + column] = {cell, true};
    }
}

bool TerminalConsole::appendBottomRightCell(std::string& out, bool cursorAlreadyThere) {
    const int row = physical_.rows - 1;
    const int column = physical_.columns - 1;
    const Cell cell = physicalCell(row, column);
    // Only a blank can be put there without printing: erasing to the end
    // of the line fills it in the current background colour.
    if (!isBlank(cell.character))
        return false;
    if (!cursorAlreadyThere)
        appendCursorTo(out, row, column);
    appendAttribute(out, cell.attribute);
    out += eraseToEndOfLine;
    shown_[static_cast<std::size_t>(row) * physical_.columns + column] = {cell, true};
    return true;
}

// What a signal handler writes: it cannot know where the panel wanted the
// cursor, so the cursor goes to the start of the last row, below the panel.
std::string TerminalConsole::signalRestoreSequence() const {
    std::string out;
    if (options_.colour)
        out += coloursReset;
    out += autoWrapOn;
    out += "\x1b[" + std::to_string(std::max<int>(physical_.rows, 1)) + ";1H";
    out += cursorShow;
    return out;
}

void TerminalConsole::send(std::string_view bytes) {
    if (!bytes.empty())
        options_.output(bytes);
}

}  // namespace arecon
