// The control-file reader on arbitrary bytes, read as a run reads them and
// as a dry run does, going on past illegal commands. Besides the
// sanitizers' checks, every settings object that the reader hands back
// must hold what the language allows, and every failure must be one that
// bytes alone can cause, naming a line that exists: anything else is a
// parsing fault that would only show later, in the output or on the panel.
#include "convert/progress.h"
#include "ctl/control_file.h"
#include "ctl/messages.h"
#include "screen/status_screen.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using arecon::ControlSettings;
using arecon::Failure;
using arecon::SortMode;
using arecon::Template;

void require(bool condition, const char* what) {
    if (condition)
        return;
    std::fprintf(stderr, "control-file invariant broken: %s\n", what);
    std::abort();
}

constexpr std::size_t blockTextLimit = 15360;
constexpr std::size_t messageLineLimit = 255;

bool hasLowerCaseLetter(std::string_view text) {
    for (const char c : text)
        if (c >= 'a' && c <= 'z')
            return true;
    return false;
}

bool isWord(std::string_view text) {
    return !text.empty() && text.find(' ') == std::string_view::npos;
}

// A template's plan fills it as the substitutions do: with values that
// name nothing, its static text is the text with the macros it replaces
// taken out, its line feeds the output's line breaks, and the line feed
// after it.
void checkTemplate(const Template& t, arecon::LineEnds lineEnds, const char* what) {
    require(t.text.size() <= blockTextLimit, what);
    if (!t.planned)
        return;
    require(t.plan.lineEnds == lineEnds, "template planned for other line ends");
    arecon::MacroValues empty;
    std::string filled;
    arecon::walkPlan(
        t.plan, empty, [&](const arecon::TemplatePlan::Step&, std::string_view text) { filled.append(text); },
        [&](std::string_view value) { filled.append(value); });
    std::string expected;
    for (const char c : arecon::substituteMacros(t.text, empty) + "\n") {
        if (c == '\n')
            expected += arecon::lineBreakOf(lineEnds);
        else
            expected += c;
    }
    require(filled == expected, "template plan differs from the substitutions");
}

void checkSettings(const ControlSettings& settings) {
    require(settings.sortMode == SortMode::tag || settings.sortMode == SortMode::group ||
                settings.sortMode == SortMode::groupTag || settings.sortMode == SortMode::none,
            "sort mode out of range");
    require(settings.counterLength >= 0 && settings.counterLength <= 6, "counter length out of range");
    require(settings.defaultTemplate.has_value(), "read without a default block");
    checkTemplate(*settings.defaultTemplate, settings.lineEnds, "default block too long");

    for (const arecon::Pattern& pattern : settings.excludedAreas) {
        require(isWord(pattern.text), "excluded pattern is not one word");
        require(!hasLowerCaseLetter(pattern.text), "excluded pattern not in upper case");
    }
    for (const arecon::AreaTemplate& areaTemplate : settings.areaTemplates) {
        require(!hasLowerCaseLetter(areaTemplate.pattern.text), "template pattern not in upper case");
        checkTemplate(areaTemplate.body, settings.lineEnds, "pattern block too long");
    }
    for (std::size_t group = 0; group < 256; ++group) {
        if (settings.groupTemplate[group])
            checkTemplate(*settings.groupTemplate[group], settings.lineEnds, "group block too long");
        if (settings.acsKey[group])
            require(isWord(*settings.acsKey[group]), "acs key is not one word");
        if (settings.userText[group])
            require(isWord(*settings.userText[group]), "user text is not one word");
        if (settings.groupConversion[group])
            require(settings.groupConversion[group]->find(' ') == std::string::npos, "tag prefix holds a blank");
    }
}

// The line a failure names, as its text gives it; -1 when it names none.
long lineOf(std::string_view text) {
    const std::string_view marker = "(line ";
    const std::size_t at = text.rfind(marker);
    if (at == std::string_view::npos)
        return -1;
    long line = 0;
    std::size_t digit = at + marker.size();
    for (; digit < text.size() && text[digit] >= '0' && text[digit] <= '9'; ++digit)
        line = line * 10 + (text[digit] - '0');
    require(digit + 1 == text.size() && text[digit] == ')', "line number not closing the message");
    return line;
}

void checkFailure(const Failure& failure, std::size_t lineCount) {
    require(failure.text.size() <= messageLineLimit, "failure longer than the message line");
    switch (failure.id) {
    case arecon::msgIllegalCommand:
    case arecon::msgMissingEndMatch:
    case arecon::msgBufferOverflow: {
        const long line = lineOf(failure.text);
        require(line >= 0, "failure without its line");
        const auto number = static_cast<unsigned>(line);
        const std::string message = failure.id == arecon::msgIllegalCommand    ? arecon::illegalCommandText(number)
                                    : failure.id == arecon::msgMissingEndMatch ? arecon::missingEndMatchText(number)
                                                                               : arecon::bufferOverflowText(number);
        require(failure.text == message, "failure text not its message");
        // Each of these names a command line that was read, so one
        // that exists; only a count past 65535 wraps back to 0.
        require((line >= 1 && static_cast<std::size_t>(line) <= lineCount) || lineCount > 65535,
                "line number outside the lines given");
        break;
    }
    case arecon::msgNoDefaultBlock:
        require(failure.text == arecon::noDefaultBlockText(), "failure text not its message");
        break;
    default: require(false, "failure that bytes alone cannot cause");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t lineCount = 1;
    for (const char c : bytes)
        if (c == '\n')
            ++lineCount;
    // Physical lines longer than one read arrive as several lines.
    lineCount += size / 255;

    // Warnings only: the reader itself never reports its failure. Told to
    // go on past illegal commands, it tells each of them too.
    struct WarningCheck : arecon::Progress {
        std::size_t lineCount;
        bool goingOn = false;
        unsigned illegalTold = 0;
        explicit WarningCheck(std::size_t lines) : lineCount(lines) {}
        void action(std::string_view) override {}
        void startCount() override {}
        void areasDone(std::int64_t, std::int64_t, const arecon::AreaShown&) override {}
        void message(std::string_view text, std::string_view) override {
            // Read on the panel whole, whatever the line and the words.
            require(text.size() <= arecon::fieldRoom, "warning longer than the panel's message field");
            const bool illegal = goingOn && text.starts_with("Illegal command in ARECON.CTL (line ");
            if (illegal)
                ++illegalTold;
            // An unknown command, a value taken in part or a template line
            // the BBS would not take: each names its line.
            require(illegal || (text.starts_with("Warning: ") && text.find(" (line ") != std::string_view::npos),
                    "message that is no warning");
            const long line = lineOf(text);
            require(line >= 1 || lineCount > 65535, "warning without its line");
            require(static_cast<std::size_t>(line) <= lineCount || lineCount > 65535,
                    "warning line beyond the lines given");
        }
    } progress(lineCount);

    try {
        checkSettings(arecon::readControlText(bytes, progress));
    } catch (const Failure& failure) {
        checkFailure(failure, lineCount);
    }

    // As a dry run reads: past every illegal command, each told and
    // counted, with what the commands set around them; only what leaves
    // nothing to read on still ends the read.
    progress.goingOn = true;
    try {
        const ControlSettings settings = arecon::readControlText(bytes, progress, "ARECON.CTL", true);
        checkSettings(settings);
        require(settings.illegalCommands == progress.illegalTold, "illegal commands counted otherwise than told");
        require((settings.illegalCommands == 0) == (settings.firstIllegalLine == 0) || lineCount > 65535,
                "first illegal line without an illegal command");
    } catch (const Failure& failure) {
        require(failure.id != arecon::msgIllegalCommand, "illegal command ended a read told to go on");
        checkFailure(failure, lineCount);
    }
    return 0;
}
