// The terminal back-end: the exact bytes of small operations, and whole
// runs read back through a strict little terminal that refuses anything
// the back-end must never send.
#include "convert/program_notice.h"
#include "screen/console/cp437.h"
#include "screen/console/terminal_console.h"
#include "screen/status_screen.h"
#include "support/panel_session.h"
#include "support/process_state.h"
#include "util/signal_cleanup.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace arecon {
namespace {

using testing::signalName;
using Clock = std::chrono::steady_clock;

// Understands exactly the sequences the back-end may send: cursor position,
// colours, erase to end of line and of the screen, cursor and auto-wrap on
// and off, and line feeds on the last row (which scroll). Anything else, a
// raw control byte, a line feed above the last row, a print that would wrap or a print on the last cell of
// the screen, is recorded as an error.
class StrictTerminal {
public:
    StrictTerminal(int columns, int rows)
        : columns_(columns),
          rows_(rows),
          glyphs_(static_cast<std::size_t>(columns * rows), "?"),
          attributes_(static_cast<std::size_t>(columns * rows), 0xEE) {}

    void feed(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const unsigned char byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1B) {
                i = sequence(bytes, i);
            } else if (byte == '\n') {
                lineFeed();
                ++i;
            } else if (byte < 0x20 || byte == 0x7F) {
                error("raw control byte " + std::to_string(byte));
                ++i;
            } else {
                std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
                print(std::string(bytes.substr(i, length)));
                i += length;
            }
        }
    }

    const std::string& glyph(int row, int column) const { return glyphs_[index(row, column)]; }
    std::uint8_t attribute(int row, int column) const { return attributes_[index(row, column)]; }
    // The glyphs of `count` cells of a row from `first` on (all by default).
    std::string rowText(int row, int first = 0, int count = -1) const {
        const int end = count < 0 ? columns_ : first + count;
        std::string text;
        for (int column = first; column < end; ++column)
            text += glyph(row, column);
        return text;
    }
    const std::vector<std::string>& errors() const { return errors_; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    bool cursorVisible() const { return cursorVisible_; }
    bool autoWrap() const { return autoWrap_; }
    int colourChanges() const { return colourChanges_; }
    // Lines scrolled off the top, oldest first.
    const std::vector<std::string>& scrolledOff() const { return scrolledOff_; }

private:
    void lineFeed() {
        if (row_ != rows_ - 1) {
            error("line feed above the last row");
            return;
        }
        scrolledOff_.push_back(rowText(0));
        glyphs_.erase(glyphs_.begin(), glyphs_.begin() + columns_);
        glyphs_.insert(glyphs_.end(), static_cast<std::size_t>(columns_), " ");
        attributes_.erase(attributes_.begin(), attributes_.begin() + columns_);
        attributes_.insert(attributes_.end(), static_cast<std::size_t>(columns_), 7);
    }

    std::size_t index(int row, int column) const { return static_cast<std::size_t>(row * columns_ + column); }
    void error(std::string text) { errors_.push_back(std::move(text)); }

    static int pcColour(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }
    std::uint8_t currentAttribute() const {
        const int fg = foreground_ < 0 ? 7 : foreground_;
        const int bg = background_ < 0 ? 0 : background_;
        return static_cast<std::uint8_t>(fg | bg << 4);
    }

    void print(const std::string& glyph) {
        if (column_ >= columns_) {
            error("print past the end of row " + std::to_string(row_));
            return;
        }
        if (row_ == rows_ - 1 && column_ == columns_ - 1)
            error("print on the last cell of the screen");
        glyphs_[index(row_, column_)] = glyph;
        attributes_[index(row_, column_)] = currentAttribute();
        ++column_;
    }

    std::size_t sequence(std::string_view bytes, std::size_t start) {
        if (start + 1 >= bytes.size() || bytes[start + 1] != '[') {
            error("escape without '['");
            return start + 1;
        }
        std::size_t i = start + 2;
        std::string parameters;
        while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';' || bytes[i] == '?'))
            parameters.push_back(bytes[i++]);
        if (i >= bytes.size()) {
            error("unfinished sequence");
            return i;
        }
        const char final = bytes[i];
        if (final == 'H') {
            const auto semicolon = parameters.find(';');
            row_ = std::stoi(parameters.substr(0, semicolon)) - 1;
            column_ = std::stoi(parameters.substr(semicolon + 1)) - 1;
            if (row_ < 0 || row_ >= rows_ || column_ < 0 || column_ >= columns_)
                error("cursor off the screen");
        } else if (final == 'm') {
            ++colourChanges_;
            std::size_t from = 0;
            while (from <= parameters.size()) {
                const auto to = std::min(parameters.find(';', from), parameters.size());
                const int value = to > from ? std::stoi(parameters.substr(from, to - from)) : 0;
                if (value == 0)
                    foreground_ = background_ = -1;
                else if (value >= 30 && value <= 37)
                    foreground_ = pcColour(value - 30);
                else if (value >= 90 && value <= 97)
                    foreground_ = 8 | pcColour(value - 90);
                else if (value >= 40 && value <= 47)
                    background_ = pcColour(value - 40);
                else if (value >= 100 && value <= 107)
                    background_ = 8 | pcColour(value - 100);
                else
                    error("unknown colour " + std::to_string(value));
                from = to + 1;
            }
        } else if (final == 'J' && parameters == "2") {
            std::fill(glyphs_.begin(), glyphs_.end(), " ");
            std::fill(attributes_.begin(), attributes_.end(), currentAttribute());
        } else if (final == 'K' && parameters.empty()) {
            for (int column = column_; column < columns_; ++column) {
                glyphs_[index(row_, column)] = " ";
                attributes_[index(row_, column)] = currentAttribute();
            }
        } else if (final == 'l' || final == 'h') {
            if (parameters == "?25")
                cursorVisible_ = final == 'h';
            else if (parameters == "?7")
                autoWrap_ = final == 'h';
            else
                error("unknown mode " + parameters);
        } else {
            error(std::string("unknown sequence ending in ") + final);
        }
        return i + 1;
    }

    int columns_;
    int rows_;
    std::vector<std::string> glyphs_;
    std::vector<std::uint8_t> attributes_;
    std::vector<std::string> errors_;
    int row_ = 0;
    int column_ = 0;
    int foreground_ = -1;
    int background_ = -1;
    bool cursorVisible_ = true;
    bool autoWrap_ = true;
    int colourChanges_ = 0;
    std::vector<std::string> scrolledOff_;
};

// Everything the back-end sends, one entry per write.
struct Sink {
    std::vector<std::string> writes;
    std::string all() const {
        std::string bytes;
        for (const std::string& w : writes)
            bytes += w;
        return bytes;
    }
    std::string take() {
        std::string bytes = all();
        writes.clear();
        return bytes;
    }
};

// A clock that moves on by `step` each time it is read.
FlushClock steppingClock(std::chrono::microseconds step) {
    auto now = std::make_shared<Clock::time_point>();
    return [now, step] {
        *now += step;
        return *now;
    };
}

TerminalOptions optionsFor(Sink& sink, ScreenSize size, FlushClock clock = steppingClock({})) {
    TerminalOptions options;
    options.size = size;
    options.output = [&sink](std::string_view bytes) { sink.writes.emplace_back(bytes); };
    options.clock = std::move(clock);
    return options;
}

void expectSameScreen(const StrictTerminal& terminal, const CellGrid& grid, bool utf8 = true, bool colour = true) {
    ASSERT_TRUE(terminal.errors().empty()) << terminal.errors().front();
    arecon::testing::expectSameCells(grid, [&](int row, int column) {
        const Cell wanted = grid.cell(row, column);
        const std::string glyph =
            utf8 ? std::string(cp437Utf8(wanted.character)) : std::string(1, cp437Ascii(wanted.character));
        // Report the grid's byte when the terminal shows its glyph.
        const std::uint8_t character = terminal.glyph(row, column) == glyph ? wanted.character : '?';
        const std::uint8_t attribute = colour ? terminal.attribute(row, column) : wanted.attribute;
        return Cell{character, attribute};
    });
}

TEST(SgrForAttribute, SwapsRedAndBlueAndKeepsAttributeSevenAsTheDefault) {
    const std::map<int, std::string> cases = {
        {0x02, "\x1b[32;40m"}, {0x03, "\x1b[36;40m"}, {0x07, "\x1b[0m"},     {0x0B, "\x1b[96;40m"},
        {0x0F, "\x1b[97;40m"}, {0x01, "\x1b[34;40m"}, {0x04, "\x1b[31;40m"}, {0x1F, "\x1b[97;44m"},
        {0x4E, "\x1b[93;41m"}, {0x70, "\x1b[30;47m"}, {0x08, "\x1b[90;40m"}, {0xC7, "\x1b[37;101m"},
    };
    for (const auto& [attribute, sgr] : cases)
        EXPECT_EQ(sgrForAttribute(static_cast<std::uint8_t>(attribute)), sgr) << attribute;
}

struct SmallScreen : ::testing::Test {
    Sink sink;
    std::unique_ptr<TerminalConsole> console;
    void open(bool colour = true, bool utf8 = true) {
        TerminalOptions options = optionsFor(sink, {10, 3});
        options.colour = colour;
        options.utf8 = utf8;
        console = std::make_unique<TerminalConsole>(std::move(options));
        console->startDrawing();
        console->setCursorVisible(false);
        console->clearRegion(0, 0, 10, 3);
        console->flush();
    }
};

// Before the panel, what stood on the screen is scrolled up into the
// terminal's scrollback by as many line feeds at the last row as it has rows.
TEST_F(SmallScreen, FirstFlushScrollsTheScreenAwayThenClearsEveryCellButPrintsNothingOnTheLastOne) {
    open();
    EXPECT_EQ(sink.take(),
              "\x1b[3;1H\n\n\n"
              "\x1b[?7l\x1b[?25l"
              "\x1b[1;1H\x1b[0m          "
              "\x1b[2;1H          "
              "\x1b[3;1H         \x1b[K");
}

TEST_F(SmallScreen, SendsOnlyChangedRunsAndColoursWhereTheyChange) {
    open();
    sink.take();
    console->setAttribute(0x03);
    console->writeText("ab", 1, 4);
    console->flush();
    EXPECT_EQ(sink.take(), "\x1b[2;5H\x1b[36;40mab");

    // Two changes three cells apart go out as one run over the unchanged cells.
    console->setAttribute(0x0F);
    console->writeText("x", 1, 4);
    console->setAttribute(0x03);
    console->writeText("y", 1, 8);
    console->flush();
    EXPECT_EQ(sink.take(), "\x1b[2;5H\x1b[97;40mx\x1b[36;40mb\x1b[0m  \x1b[36;40my");

    // Far apart, they are two runs, each with its own position.
    console->writeText("p", 0, 0);
    console->writeText("q", 0, 9);
    console->flush();
    EXPECT_EQ(sink.take(), "\x1b[1;1Hp\x1b[1;10Hq");

    // Writing what is already there sends nothing at all.
    console->writeText("q", 0, 9);
    console->flush();
    EXPECT_TRUE(sink.writes.empty());
}

TEST_F(SmallScreen, RestoreResetsColoursShowsTheCursorWhereItWasPlacedAndThenStaysQuiet) {
    open();
    sink.take();
    console->setAttribute(0x0B);
    console->writeText("t", 0, 3);
    console->setCursorVisible(true);
    console->setCursorPosition(2, 0);
    console->restoreDisplay();
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(sink.take(), "\x1b[1;4H\x1b[96;40mt\x1b[0m\x1b[?7h\x1b[3;1H\x1b[?25h");

    console->writeText("late", 1, 0);
    console->flush();
    console->restoreDisplay();
    EXPECT_TRUE(sink.writes.empty());
}

TEST_F(SmallScreen, TheLastCellIsNeverPrintedOn) {
    open();
    sink.take();
    console->writeText("abc", 2, 8);  // 'b' lands on the last cell, 'c' is dropped
    console->flush();
    EXPECT_EQ(sink.take(), "\x1b[3;9Ha");
    EXPECT_EQ(console->grid().cell(2, 9).character, 'b');
    // A blank there is drawn by erasing, not printing.
    console->setAttribute(0x1F);
    console->clearRegion(9, 2, 9, 2);
    console->flush();
    EXPECT_EQ(sink.take(), "\x1b[3;10H\x1b[97;44m\x1b[K");
}

TEST_F(SmallScreen, ControlBytesInATextShowAsTheirGlyphs) {
    open();
    StrictTerminal terminal(10, 3);
    terminal.feed(sink.take());
    console->writeText("\x1b[31m\x01\x7f\x07\x0a", 0, 0);
    console->writeText("\x0d\x08\x09\x9b\x00", 1, 0);
    console->flush();
    const std::string bytes = sink.all();
    terminal.feed(bytes);
    EXPECT_TRUE(terminal.errors().empty()) << terminal.errors().front();
    EXPECT_EQ(terminal.rowText(0), "←[31m☺⌂•◙ ");
    EXPECT_EQ(terminal.rowText(1), "♪◘○¢      ");
    // The only escape bytes are the back-end's own cursor positions.
    std::size_t escapes = 0;
    for (char c : bytes)
        escapes += c == '\x1b';
    EXPECT_EQ(escapes, 2u);
    EXPECT_EQ(terminal.attribute(0, 2), 7);
}

TEST_F(SmallScreen, WithoutUtf8EveryByteBecomesPrintableAscii) {
    open(true, false);
    console->writeText("\x1b\x01\x7f\xc9\xcd\xb1\xb2\x82\x00", 0, 0);
    console->flush();
    const std::string bytes = sink.take();
    for (char c : bytes)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
    StrictTerminal terminal(10, 3);
    terminal.feed(bytes);
    EXPECT_TRUE(terminal.errors().empty()) << terminal.errors().front();
    EXPECT_EQ(terminal.rowText(0), "<o^+-.#e  ");
}

TEST_F(SmallScreen, NoColourSendsNoColourCodes) {
    open(false);
    console->setAttribute(0x0B);
    console->writeText("title", 0, 0);
    console->setCursorVisible(true);
    console->setCursorPosition(2, 0);
    console->restoreDisplay();
    const std::string bytes = sink.all();
    EXPECT_EQ(bytes.find('m'), std::string::npos) << bytes;
    StrictTerminal terminal(10, 3);
    terminal.feed(bytes);
    EXPECT_TRUE(terminal.errors().empty()) << terminal.errors().front();
    EXPECT_EQ(terminal.colourChanges(), 0);
    EXPECT_EQ(terminal.rowText(0), "title     ");
}

TEST_F(SmallScreen, FlushesWrittenToAFileDescriptorArriveWhole) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TerminalOptions options;
    options.size = {10, 3};
    options.fd = fds[1];
    options.clock = steppingClock({});
    {
        TerminalConsole piped(std::move(options));
        piped.setAttribute(0x02);
        piped.writeText("ok", 0, 0);
        piped.setCursorPosition(1, 0);
    }  // the destructor gives the display back
    ::close(fds[1]);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    EXPECT_EQ(bytes,
              "\x1b[3;1H\n\n\n\x1b[?7l\x1b[1;1H\x1b[32;40mok\x1b[0m        \x1b[2;1H          \x1b[3;1H         \x1b[K"
              "\x1b[0m\x1b[?7h\x1b[2;1H\x1b[?25h");
}

// The whole panel, through the back-end and back out of the strict terminal,
// equals the panel on the grid: with a flush after every operation and with
// a single flush at the end.
class PanelThroughTerminal : public ::testing::TestWithParam<int> {};

TEST_P(PanelThroughTerminal, ShowsExactlyWhatTheGridHolds) {
    Sink sink;
    TerminalOptions options = optionsFor(sink, {80, 25});
    options.flushInterval = std::chrono::milliseconds(GetParam());
    options.clock = steppingClock(std::chrono::milliseconds(1));
    TerminalConsole console(std::move(options));
    arecon::testing::drawPanelSession(console);

    CellGrid reference({80, 25});
    arecon::testing::drawPanelSession(reference);
    StrictTerminal terminal(80, 25);
    terminal.feed(sink.all());
    expectSameScreen(terminal, reference);
    EXPECT_TRUE(terminal.cursorVisible());
    EXPECT_TRUE(terminal.autoWrap());
    EXPECT_EQ(terminal.cursorRow(), 20);
    EXPECT_EQ(terminal.cursorColumn(), 0);
    EXPECT_EQ(terminal.rowText(2, 0, 10), "    ╔═════");
    if (GetParam() == 0) {
        EXPECT_GT(sink.writes.size(), 20u);
    }
    if (GetParam() > 1000) {
        EXPECT_EQ(sink.writes.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(FlushIntervals, PanelThroughTerminal, ::testing::Values(0, 33, 100000));

TEST(TerminalConsoleLongRun, AHundredThousandAreasCostAFewHundredSmallWrites) {
    Sink sink;
    // Each read of the clock is 10 microseconds of the run.
    TerminalConsole console(optionsFor(sink, {80, 25}, steppingClock(std::chrono::microseconds(10))));
    StatusScreen screen;
    setupPanel(screen, console, programTitle, programCopyright);
    showAction(screen, "Reading IMAIL.AR");
    constexpr std::int32_t total = 100000;
    for (std::int32_t done = 0; done < total; ++done) {
        const std::string tag = "AREA." + std::to_string(done);
        updateArea(screen, total, done, {tag, "Squish", static_cast<std::uint8_t>(done % 256)});
    }
    showAction(screen, "Done!");
    restoreCursor(screen);

    std::size_t bytes = 0;
    for (const std::string& w : sink.writes)
        bytes += w.size();
    // About 4 seconds of run time at 30 flushes a second.
    EXPECT_GE(sink.writes.size(), 30u) << "the panel must move during the run";
    EXPECT_LE(sink.writes.size(), 200u);
    EXPECT_LE(bytes, 60000u);

    StrictTerminal terminal(80, 25);
    terminal.feed(sink.all());
    expectSameScreen(terminal, console.grid());
    EXPECT_EQ(terminal.rowText(10, 18, 11), "AREA.99999 ");
}

std::string regexQuoted(std::string_view text) {
    std::string quoted;
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted;
}

// What the ending signals write to give the terminal back.
const std::string terminalRestore = "\x1b[0m\x1b[?7h\x1b[25;1H\x1b[?25h";

// Runs `raiseThere` with a console on standard error that handles the
// ending signals, as a run's does; it is to end the process by a signal.
[[noreturn]] void onTheTerminal(const std::function<void(TerminalConsole&)>& raiseThere) {
    const InterruptCleanup cleanup;
    Sink sink;
    TerminalOptions options = optionsFor(sink, {80, 25});
    options.fd = STDERR_FILENO;
    options.handleSignals = true;
    TerminalConsole console(std::move(options));
    raiseThere(console);
    std::abort();
}

// A signal that ends the process writes the restore bytes first and still
// ends the process by that signal.
class TerminalSignals : public ::testing::TestWithParam<int> {};

TEST_P(TerminalSignals, RestoreTheTerminalAndEndByTheSignal) {
    const int signalNumber = GetParam();
    EXPECT_EXIT(onTheTerminal([&](TerminalConsole& console) {
                    console.setCursorVisible(false);
                    ::raise(signalNumber);
                }),
                ::testing::KilledBySignal(signalNumber), "^" + regexQuoted(terminalRestore) + "$");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignals, ::testing::ValuesIn(endingSignals()));

// Ends the process by `signalNumber` with the panel on the screen, before
// or after the new output took the old one's place.
[[noreturn]] void raiseOverThePanel(int signalNumber, bool outputInPlace) {
    onTheTerminal([&](TerminalConsole& console) {
        StatusScreen screen;
        setupPanel(screen, console, programTitle, programCopyright);
        showAction(screen, "Writing CTL file");
        if (outputInPlace)
            noteOutputInPlace();
        ::raise(signalNumber);
    });
}

// With the panel on the screen, an interruption first puts its notice on
// the message line, where the panel draws its messages; the other ending
// signals only give the terminal back.
class PanelSignals : public ::testing::TestWithParam<int> {};

TEST_P(PanelSignals, InterruptionsSayTheOutputIsKeptBeforeTheRestore) {
    const int signalNumber = GetParam();
    const bool interrupted = signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP;
    const std::string notice = "\x1b[16;19H\x1b[97;40m" + std::string(interruptedText) + std::string(10, ' ');
    EXPECT_EXIT(raiseOverThePanel(signalNumber, false), ::testing::KilledBySignal(signalNumber),
                "^" + regexQuoted((interrupted ? notice : "") + terminalRestore) + "$");
}

INSTANTIATE_TEST_SUITE_P(Signals, PanelSignals, ::testing::ValuesIn(endingSignals()),
                         [](const ::testing::TestParamInfo<int>& info) { return signalName(info.param); });

// After the rename the new output is in place, and the notice says so.
TEST(PanelSignalsAfterReplace, AnInterruptionSaysTheNewOutputIsInPlace) {
    const std::string notice =
        "\x1b[16;19H\x1b[97;40m" + std::string(interruptedAfterReplaceText) + std::string(11, ' ');
    EXPECT_EXIT(raiseOverThePanel(SIGTERM, true), ::testing::KilledBySignal(SIGTERM),
                "^" + regexQuoted(notice + terminalRestore) + "$");
}

// A terminal the test can resize and suspend: the events and the size the
// console asks for.
struct MovableTerminal {
    TerminalEvents pending;
    ScreenSize size{80, 25};
    void apply(TerminalOptions& options) {
        options.events = [this] {
            const TerminalEvents events = pending;
            pending = {};
            return events;
        };
        options.probeSize = [this] { return size; };
        options.minimumSize = {71, 21};
    }
};

TerminalOptions movableOptions(Sink& sink, MovableTerminal& movable) {
    TerminalOptions options = optionsFor(sink, {80, 25});
    movable.apply(options);
    return options;
}

// The same steps on the console and on a reference grid of the final size.
void drawRunStart(StatusScreen& screen, TextConsole& console) {
    setupPanel(screen, console, programTitle, programCopyright);
    showAction(screen, "Reading IMAIL.AR");
    showMessageLine(screen, "First message");
    for (int done = 0; done < 4; ++done)
        updateArea(screen, 10, done, {"FIDONET.GENERAL", "Squish", 7});
}
void drawRunRest(StatusScreen& screen) {
    updateArea(screen, 10, 9, {"LAST.AREA", "Squish", 9});
    showAction(screen, "Done!");
}

// A run's first steps drawn and sent on an 80 x 25 terminal that the test
// can resize and suspend.
struct ResizableRun {
    Sink sink;
    MovableTerminal movable;
    TerminalConsole console{movableOptions(sink, movable)};
    StatusScreen screen;

    ResizableRun() {
        drawRunStart(screen, console);
        console.flush();
        sink.take();
    }
};

// The grid drawn at 80 x 25, its content moved sideways so that the frame
// starts where the panel's left edge is for `size`: the panel centred as a
// whole, each piece where it stands within the frame.
CellGrid centredFor(const CellGrid& drawn, ScreenSize size) {
    StatusScreen at80;
    at80.screenColumns = drawn.size().columns;
    StatusScreen atSize;
    atSize.screenColumns = size.columns;
    const int shift = panelLeft(atSize) - panelLeft(at80);
    CellGrid moved(size);
    for (int row = 0; row < std::min<int>(size.rows, drawn.size().rows); ++row)
        for (int column = 0; column < drawn.size().columns; ++column) {
            const int to = column + shift;
            if (to < 0 || to >= size.columns)
                continue;
            const Cell cell = drawn.cell(row, column);
            moved.setAttribute(cell.attribute);
            moved.writeText(std::string(1, static_cast<char>(cell.character)), row, to);
        }
    return moved;
}

struct ResizeCase {
    ScreenSize to;
    bool resized;
    bool resumed;
};

// After a window change or a resume the whole screen is sent again from
// the shadow grid, the panel centred for the new size; a fresh terminal fed
// only what came after the event shows every cell of the reference grid.
TEST(TerminalResize, RepaintsEveryCellCentredForTheNewSize) {
    for (const ResizeCase c :
         {ResizeCase{{120, 30}, true, false}, ResizeCase{{76, 22}, true, false}, ResizeCase{{71, 21}, true, false},
          ResizeCase{{81, 25}, true, false}, ResizeCase{{132, 43}, true, false}, ResizeCase{{80, 25}, false, true},
          ResizeCase{{100, 40}, true, true}}) {
        const std::string name =
            std::to_string(c.to.columns) + "x" + std::to_string(c.to.rows) + (c.resumed ? " resumed" : "");
        ResizableRun run;
        auto& [sink, movable, console, screen] = run;

        movable.size = c.to;
        movable.pending = {c.resized, c.resumed};
        drawRunRest(screen);
        console.flush();
        CellGrid drawn({80, 25});
        StatusScreen referenceScreen;
        drawRunStart(referenceScreen, drawn);
        drawRunRest(referenceScreen);
        const CellGrid reference = centredFor(drawn, c.to);

        StrictTerminal terminal(c.to.columns, c.to.rows);
        const std::string repaint = sink.take();
        terminal.feed(repaint);
        SCOPED_TRACE(name);
        expectSameScreen(terminal, reference);
        EXPECT_EQ(repaint.find('\n'), std::string::npos) << "scrolled away again";
        if (c.resumed) {
            EXPECT_EQ(repaint.rfind("\x1b[?7l\x1b[?25l", 0), 0u) << "wrap and cursor taken again first";
        }

        restoreCursor(screen);
        terminal.feed(sink.take());
        EXPECT_TRUE(terminal.cursorVisible());
        EXPECT_TRUE(terminal.autoWrap());
        EXPECT_EQ(terminal.cursorRow(), 20);
        EXPECT_EQ(terminal.cursorColumn(), 0);
    }
}

// Too small for the panel: one line asks for more room and the drawing
// waits; back at a size that fits, the whole panel comes back.
TEST(TerminalResize, ATooSmallWindowShowsOneLineUntilThePanelFitsAgain) {
    for (const ScreenSize small : {ScreenSize{60, 20}, ScreenSize{70, 30}, ScreenSize{100, 20}}) {
        const std::string name = std::to_string(small.columns) + "x" + std::to_string(small.rows);
        ResizableRun run;
        auto& [sink, movable, console, screen] = run;

        movable.size = small;
        movable.pending.resized = true;
        updateArea(screen, 10, 5, {"WHILE.SMALL", "Squish", 5});
        console.flush();
        StrictTerminal tooSmall(small.columns, small.rows);
        tooSmall.feed(sink.take());
        SCOPED_TRACE(name);
        ASSERT_TRUE(tooSmall.errors().empty()) << tooSmall.errors().front();
        EXPECT_EQ(tooSmall.rowText(0, 0, static_cast<int>(tooSmallText.size())), tooSmallText);
        for (int row = 1; row < small.rows; ++row)
            EXPECT_EQ(tooSmall.rowText(row), std::string(small.columns, ' '));

        drawRunRest(screen);
        console.flush();
        EXPECT_TRUE(sink.writes.empty()) << "drawn while too small";

        movable.size = {90, 25};
        movable.pending.resized = true;
        console.flush();
        CellGrid drawn({80, 25});
        StatusScreen referenceScreen;
        drawRunStart(referenceScreen, drawn);
        updateArea(referenceScreen, 10, 5, {"WHILE.SMALL", "Squish", 5});
        drawRunRest(referenceScreen);
        StrictTerminal terminal(90, 25);
        terminal.feed(sink.take());
        expectSameScreen(terminal, centredFor(drawn, {90, 25}));
    }
}

// A window that fits again after the last frame, before the run gives the
// terminal back: the restore draws the panel at the window's size, not the
// line that asked for room.
TEST(TerminalResize, AWindowThatFitsAgainJustBeforeTheEndGetsTheLastFrame) {
    ResizableRun run;
    auto& [sink, movable, console, screen] = run;
    movable.size = {60, 20};
    movable.pending.resized = true;
    console.flush();
    sink.take();

    drawRunRest(screen);
    movable.size = {90, 25};
    movable.pending.resized = true;
    restoreCursor(screen);
    CellGrid drawn({80, 25});
    StatusScreen referenceScreen;
    drawRunStart(referenceScreen, drawn);
    drawRunRest(referenceScreen);
    StrictTerminal terminal(90, 25);
    terminal.feed(sink.take());
    expectSameScreen(terminal, centredFor(drawn, {90, 25}));
    EXPECT_TRUE(terminal.cursorVisible());
    EXPECT_EQ(terminal.cursorRow(), 20);
    EXPECT_EQ(terminal.cursorColumn(), 0);
}

// On a real terminal (a pseudo-terminal here) no typed key is echoed while
// the panel is drawn, and the modes found are given back exactly.
bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST(TerminalModes, TypedKeysAreNotEchoedWhileThePanelIsDrawnAndTheModesComeBackExactly) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Settings of the user's own, which the run must neither lose nor reset
    // to a default.
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    before.c_lflag |= ECHO | ECHOCTL | ECHONL;
    before.c_lflag &= ~static_cast<tcflag_t>(ECHOK);
    before.c_cc[VERASE] = 0x08;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    const auto modes = [slave] {
        termios now{};
        ::tcgetattr(slave, &now);
        return now;
    };
    const auto echoes = [&] { return (modes().c_lflag & (ECHO | ECHONL | ECHOCTL)) != 0; };
    {
        Sink sink;
        TerminalOptions options = optionsFor(sink, {80, 25});
        options.fd = slave;
        options.takeTerminalModes = true;
        TerminalConsole console(std::move(options));
        EXPECT_FALSE(echoes());
        // Only the echo changes.
        termios expected = before;
        expected.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOCTL);
        EXPECT_TRUE(sameModes(modes(), expected));
        console.restoreDisplay();
        EXPECT_TRUE(sameModes(modes(), before));
    }
    {
        Sink sink;
        TerminalOptions options = optionsFor(sink, {80, 25});
        options.fd = slave;
        options.takeTerminalModes = true;
        MovableTerminal movable;
        movable.apply(options);
        TerminalConsole console(std::move(options));
        // A suspend's handler put the modes back; the resume takes them again.
        ASSERT_EQ(::tcsetattr(slave, TCSANOW, &before), 0);
        movable.pending.resumed = true;
        console.flush();
        EXPECT_FALSE(echoes());
    }  // the destructor gives the display back
    EXPECT_TRUE(sameModes(modes(), before));
    ::close(master);
    ::close(slave);
}

TEST(TerminalSignalsAfterRestore, WriteNothingOnceTheDisplayIsGivenBack) {
    EXPECT_EXIT(onTheTerminal([](TerminalConsole& console) {
                    console.restoreDisplay();
                    ::raise(SIGTERM);
                }),
                ::testing::KilledBySignal(SIGTERM), "^$");
}

}  // namespace
}  // namespace arecon
