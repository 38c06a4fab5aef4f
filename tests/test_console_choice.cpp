// Which console a run gets, decided from the facts of its environment.
#include "screen/console/console_choice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace arecon {
namespace {

// One row of the table: the facts go in, the capabilities must come out. The name becomes part of
// the test's name, so it must be unique and may hold only letters, digits and underscores.
struct ChoiceCase {
    const char* name;
    TerminalFacts facts;
    ConsoleCapabilities expected;
};

// A TERM is described with 256 colours unless a case says otherwise.
TerminalFacts facts(bool tty, std::optional<std::string> term, bool noColor, bool utf8, ScreenSize size,
                    bool described = true, int colours = 256) {
    TerminalFacts f;
    f.stdoutIsTerminal = tty;
    // No TERM means no description, whatever the argument says, and no description means no
    // colours: facts(true, std::nullopt, ...) gives described false and colours 0 despite the
    // defaults true and 256.
    f.described = term.has_value() && described;
    f.colours = f.described ? colours : 0;
    f.term = std::move(term);
    f.noColor = noColor;
    f.utf8 = utf8;
    f.size = size;
    return f;
}

ConsoleCapabilities caps(ConsoleKind kind, bool utf8, bool colour, ScreenSize size) {
    return {kind, utf8, colour, size};
}

// A Windows console: standard output is a screen buffer, no TERM needed.
TerminalFacts console(ScreenSize size, bool noColor = false, std::optional<std::string> term = std::nullopt) {
    // A console has neither UTF-8 nor a terminal description in these facts, so its colour cannot
    // come from a count of colours; consoleBuffer is what sets it apart.
    TerminalFacts f = facts(true, std::move(term), noColor, false, size, false, 0);
    f.consoleBuffer = true;
    return f;
}

constexpr auto terminal = ConsoleKind::terminal;
constexpr auto noScreen = ConsoleKind::noScreen;
constexpr auto buffer = ConsoleKind::consoleBuffer;

class DecideConsoleTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DecideConsoleTest, ChoosesBackEndCharactersColourAndSize) {
    const ChoiceCase& c = GetParam();
    // The facts are passed in rather than probed, so rows for a terminal can run where there is
    // none.
    const ConsoleCapabilities got = decideConsole(c.facts);
    EXPECT_EQ(got.kind, c.expected.kind);
    EXPECT_EQ(got.utf8, c.expected.utf8);
    EXPECT_EQ(got.colour, c.expected.colour);
    EXPECT_EQ(got.size.columns, c.expected.size.columns);
    EXPECT_EQ(got.size.rows, c.expected.size.rows);
}

// A size with one unknown half counts as wholly unknown: {120, 0} becomes {80, 25}, not {120, 25}.
// A known size that is too small, such as {60, 25}, turns the kind to noScreen, and the size is
// then {80, 25} again. The edge is pinned at {71, 21}: 70 columns or 20 rows are refused. Losing
// the screen or setting noColor takes the colour away but leaves utf8 as the facts gave it.
INSTANTIATE_TEST_SUITE_P(
    Environments, DecideConsoleTest,
    ::testing::Values(
        ChoiceCase{"ColourUtf8Terminal", facts(true, "xterm-256color", false, true, {80, 25}),
                   caps(terminal, true, true, {80, 25})},
        ChoiceCase{"LargeTerminalKeepsItsSize", facts(true, "screen", false, true, {132, 43}),
                   caps(terminal, true, true, {132, 43})},
        ChoiceCase{"DumbTerminal", facts(true, "dumb", false, true, {80, 25}), caps(noScreen, true, false, {80, 25})},
        ChoiceCase{"NoTerm", facts(true, std::nullopt, false, true, {80, 25}), caps(noScreen, true, false, {80, 25})},
        ChoiceCase{"EmptyTerm", facts(true, "", false, true, {80, 25}), caps(noScreen, true, false, {80, 25})},
        ChoiceCase{"NoColor", facts(true, "xterm", true, true, {80, 25}), caps(terminal, true, false, {80, 25})},
        ChoiceCase{"CLocaleTerminal", facts(true, "xterm", false, false, {80, 25}),
                   caps(terminal, false, true, {80, 25})},
        ChoiceCase{"NotATerminal", facts(false, "xterm", false, true, {0, 0}), caps(noScreen, true, false, {80, 25})},
        ChoiceCase{"PipeInACLocale", facts(false, std::nullopt, false, false, {0, 0}),
                   caps(noScreen, false, false, {80, 25})},
        ChoiceCase{"SizeUnknownMeans80By25", facts(true, "xterm", false, true, {0, 0}),
                   caps(terminal, true, true, {80, 25})},
        ChoiceCase{"HalfKnownSizeMeans80By25", facts(true, "xterm", false, true, {120, 0}),
                   caps(terminal, true, true, {80, 25})},
        // Too narrow or too short for the panel: the final panel as text instead.
        ChoiceCase{"SixtyColumns", facts(true, "xterm", false, true, {60, 25}), caps(noScreen, true, false, {80, 25})},
        ChoiceCase{"TwentyRows", facts(true, "xterm", false, true, {80, 20}), caps(noScreen, true, false, {80, 25})},
        ChoiceCase{"SmallestThatFits", facts(true, "xterm", false, false, {71, 21}),
                   caps(terminal, false, true, {71, 21})},
        // Colours only where the description names at least eight.
        ChoiceCase{"DescribedWithoutColours", facts(true, "vt100", false, true, {80, 24}, true, 0),
                   caps(terminal, true, false, {80, 24})},
        ChoiceCase{"DescribedWithTwoColours", facts(true, "odd", false, true, {80, 24}, true, 2),
                   caps(terminal, true, false, {80, 24})},
        ChoiceCase{"DescribedWithEightColours", facts(true, "linux", false, true, {80, 25}, true, 8),
                   caps(terminal, true, true, {80, 25})},
        ChoiceCase{"NoColorBeatsTheDescription", facts(true, "xterm-256color", true, true, {80, 25}, true, 256),
                   caps(terminal, true, false, {80, 25})},
        ChoiceCase{"TermWithoutDescription", facts(true, "no-such-terminal", false, true, {80, 25}, false, 0),
                   caps(noScreen, true, false, {80, 25})},
        // A console screen buffer takes the PC's attributes as they are.
        ChoiceCase{"ConsoleBuffer", console({80, 25}), caps(buffer, false, true, {80, 25})},
        ChoiceCase{"LargeConsoleKeepsItsSize", console({120, 50}), caps(buffer, false, true, {120, 50})},
        ChoiceCase{"ConsoleWithNoColor", console({80, 25}, true), caps(buffer, false, false, {80, 25})},
        ChoiceCase{"ConsoleWithATermSetIsStillTheConsole", console({80, 25}, false, "xterm"),
                   caps(buffer, false, true, {80, 25})},
        ChoiceCase{"ConsoleTooSmallForThePanel", console({70, 25}), caps(noScreen, false, false, {80, 25})},
        ChoiceCase{"ConsoleRedirected",
                   [] {
                       // The helper marks a console as a terminal; clearing that one fact leaves
                       // consoleBuffer set, so the row shows that redirected output gets no screen
                       // even then.
                       TerminalFacts f = console({0, 0});
                       f.stdoutIsTerminal = false;
                       return f;
                   }(),
                   caps(noScreen, false, false, {80, 25})}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// The environment this process runs in, as probeTerminal reads it.
struct EnvironmentFixture : ::testing::Test {
    // Changes a variable for the length of one test; a null value removes it. The old value is
    // recorded before the change and copied into a std::string, because the pointer from getenv
    // may no longer lead to the old text after setenv or unsetenv.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    void TearDown() override {
        // Undone backwards because a test may set one name twice. ProbeReadsTermAndNoColor sets
        // TERM to "vt220" and then removes it, which records the original first and "vt220"
        // second; restoring in the order of recording would leave TERM at "vt220".
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(EnvironmentFixture, ProbeReadsTermAndNoColor) {
    set("TERM", "vt220");
    set("NO_COLOR", "1");
    TerminalFacts f = probeTerminal();
    EXPECT_EQ(f.term, std::optional<std::string>("vt220"));
    EXPECT_TRUE(f.noColor);

    set("TERM", nullptr);
    set("NO_COLOR", "");  // set but empty asks for nothing
    // A second probe in the same process must see the new values, so nothing of the first may be
    // remembered.
    f = probeTerminal();
    EXPECT_FALSE(f.term.has_value());
    EXPECT_FALSE(f.noColor);
}

// The system's own descriptions: vt100 has no colours, xterm-256color has
// 256, and a made-up name has no description at all.
TEST_F(EnvironmentFixture, ProbeAsksTheTerminalDescriptions) {
    struct Case {
        const char* term;
        bool described;
        int colours;
    };
    // The test needs the entries vt100, xterm-256color and xterm in the machine's terminal
    // database, with these colour counts.
    for (const Case c : {Case{"vt100", true, 0}, Case{"xterm-256color", true, 256}, Case{"xterm", true, 8},
                         Case{"arecon-no-such-terminal", false, 0}}) {
        set("TERM", c.term);
        const TerminalFacts f = probeTerminal();
        EXPECT_EQ(f.described, c.described) << c.term;
        EXPECT_EQ(f.colours, c.colours) << c.term;
    }
}

// The variables differ in rank: LC_ALL beats LC_CTYPE, which beats LANG, so the first two are
// removed before LANG can decide. In the last step LANG still says "C", and LC_ALL alone turns the
// answer to UTF-8.
TEST_F(EnvironmentFixture, ProbeTakesTheCharacterSetFromTheLocaleAndLeavesTheLocaleAsItWas) {
    set("LC_ALL", nullptr);
    set("LC_CTYPE", nullptr);
    set("LANG", "C.UTF-8");
    EXPECT_TRUE(probeTerminal().utf8);
    set("LANG", "C");
    EXPECT_FALSE(probeTerminal().utf8);
    set("LC_ALL", "C.UTF-8");
    EXPECT_TRUE(probeTerminal().utf8);
    // A null argument only asks for the current locale. A program starts in "C", so another answer
    // here means that the probe switched the locale and did not put it back.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
}

TEST_F(EnvironmentFixture, OutputThatIsNotATerminalGetsNoConsole) {
    if (::isatty(STDOUT_FILENO))
        GTEST_SKIP() << "standard output is a terminal here";
    set("TERM", "xterm");
    const TerminalFacts f = probeTerminal();
    EXPECT_FALSE(f.stdoutIsTerminal);
    EXPECT_EQ(f.size.columns, 0);
    // TERM names a usual terminal here, so it is the output, not the name, that leaves the run
    // without a console.
    EXPECT_EQ(openConsole(), nullptr);
}

}  // namespace
}  // namespace arecon
