// The commands of ARECON.CTL: one handler each, found through one table
// by the command word.
#include "ctl/control_reader.h"
#include "util/ascii.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace arecon {

namespace {

// Blanks separate words, a run of them like one; a tab is part of a word.
std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string_view::npos)
            break;
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos)
            end = text.size();
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// Digits alone, after blanks and a sign: what number conversion reads
// whole.
bool wholeNumber(std::string_view text) {
    std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string_view::npos)
        return false;
    if (text[at] == '+' || text[at] == '-')
        ++at;
    return at < text.size() && text.find_first_not_of("0123456789", at) == std::string_view::npos;
}

std::optional<std::uint8_t> groupNumber(std::string_view text) {
    const std::int16_t value = convertNumber(text);
    if (value < 0 || value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// The same, with a warning when the word is not a number and yet names a
// group, as "x" names group 0.
std::optional<std::uint8_t> groupNumber(ControlReader& reader, std::string_view text) {
    const auto group = groupNumber(text);
    if (group && !wholeNumber(text))
        reader.warn(groupReadInPart(text, *group));
    return group;
}

void readPairs(ControlReader& reader, Argument argument, GroupTable<std::string>& table, bool dotIsEmpty) {
    const auto words = splitWords(argument);
    for (std::size_t i = 0; i < words.size(); i += 2) {
        if (i + 1 == words.size())
            return reader.illegalCommand(groupWithNothingAfter(words[i]));
        const auto group = groupNumber(reader, words[i]);
        if (!group)
            continue;
        const std::string_view text = dotIsEmpty && words[i + 1] == "." ? std::string_view{} : words[i + 1];
        table.set(*group, std::string(text));
    }
}

void readGroupText(ControlReader& reader, Argument argument, GroupTable<std::string>& table, bool suffix) {
    std::string_view text = argument;
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return reader.illegalCommand(noGroupAndText());
    text.remove_prefix(start);
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        return reader.illegalCommand(groupWithoutText(text));
    const auto group = groupNumber(reader, text.substr(0, blank));
    std::string_view rest = text.substr(blank);
    const std::size_t begin = rest.find_first_not_of(' ');
    rest = begin == std::string_view::npos ? std::string_view{} : rest.substr(begin);
    if (!group)
        return;
    table.set(*group, std::string(rest));
    reader.groupTextReads[{suffix, *group}] = {std::string(rest), reader.lineNumber};
}

bool holdsEndMatch(std::string_view line) {
    constexpr std::string_view marker = "[endmatch]";
    return std::search(line.begin(), line.end(), marker.begin(), marker.end(),
                       [](char a, char b) { return asciiLower(a) == b; }) != line.end();
}

// A line that would begin the default block, were it read as a command.
bool beginsDefaultBlock(std::string line) {
    trimLineEnd(line);
    const std::size_t blank = line.find(' ');
    const std::string_view text = line;
    return blank != std::string::npos && equalsIgnoringAsciiCase(text.substr(0, blank), "[matcharea") &&
           equalsIgnoringAsciiCase(text.substr(blank + 1), "default");
}

// Collects a block's lines up to the one that holds "[endmatch]" in any case.
Template readBlock(ControlReader& reader) {
    reader.block.clear();
    reader.blockFirstLine = 0;
    std::string line;
    for (;;) {
        const bool read = readLine(reader.source, line, blockReadLimit);
        if (reader.blockFirstLine == 0)
            reader.blockFirstLine = reader.source.lineOfRead;
        if (!read)
            failMissingEndMatch(reader.lineNumber, reader.commandDetail(endsBeforeEndMatch()));
        // Planned when the whole file has been read.
        if (holdsEndMatch(line)) {
            Template body;
            body.text = reader.block;
            return body;
        }
        // A block that lacks its [endmatch] takes the default block in as
        // its text; the file then seems to have none.
        if (reader.swallowedDefaultLine == 0 && beginsDefaultBlock(line)) {
            reader.swallowedDefaultLine = reader.source.lineOfRead;
            reader.swallowingBlockLine = reader.lineNumber;
        }
        reader.block += line;
        if (reader.block.size() > blockTextLimit)
            failBufferOverflow(reader.lineNumber,
                               reader.commandDetail(blockTextPasses(blockTextLimit, reader.source.lineOfRead)));
    }
}

void doGroupConversion(ControlReader& reader, Argument argument) {
    readPairs(reader, argument, reader.settings.groupConversion, true);
}

void doMatchArea(ControlReader& reader, Argument argument) {
    Template body = readBlock(reader);
    TemplateRead read{body.text, reader.blockFirstLine};
    if (equalsIgnoringAsciiCase(argument, "default")) {
        reader.settings.defaultTemplate = std::move(body);
        reader.defaultRead = std::move(read);
    } else {
        reader.settings.areaTemplates.push_back({compilePattern(asciiUpperCased(argument)), std::move(body)});
        reader.settings.areaTemplates.back().pattern.line = reader.lineNumber;
        reader.areaReads.push_back(std::move(read));
    }
}

// A word of a closed set, in any case: the value it stands for; any other
// word makes the command illegal, and gives none. The case is no mistake
// to tell of: the reader has always taken these words in any case.
template <typename Value, std::size_t count>
std::optional<Value> oneWordOf(ControlReader& reader, Argument argument,
                               const std::pair<std::string_view, Value> (&words)[count], std::string_view allowed) {
    for (const auto& [word, value] : words) {
        if (equalsIgnoringAsciiCase(argument, word))
            return value;
    }
    reader.illegalCommand(notOneOf(argument, allowed));
    return std::nullopt;
}

void doSortBy(ControlReader& reader, Argument argument) {
    static constexpr std::pair<std::string_view, SortMode> words[] = {
        {"tag", SortMode::tag}, {"group", SortMode::group}, {"grouptag", SortMode::groupTag}};
    if (const auto mode = oneWordOf(reader, argument, words, "tag, group or grouptag"))
        reader.settings.sortMode = *mode;
}

void doLineEnds(ControlReader& reader, Argument argument) {
    static constexpr std::pair<std::string_view, LineEnds> words[] = {{"crlf", LineEnds::crlf}, {"lf", LineEnds::lf}};
    const auto lineEnds = oneWordOf(reader, argument, words, "crlf or lf");
    if (!lineEnds)
        return;
    reader.settings.lineEnds = *lineEnds;
    reader.settings.lineEndsByDefault = false;
}

void doFormat(ControlReader& reader, Argument argument) {
    static constexpr std::pair<std::string_view, OutputFormat> words[] = {{"ctl", OutputFormat::ctl},
                                                                          {"toml", OutputFormat::toml}};
    const auto format = oneWordOf(reader, argument, words, "ctl or toml");
    if (!format)
        return;
    reader.settings.format = *format;
}

// Read when the output is written, relative to where the run is, as the
// output's own path is.
void doIncludeFile(ControlReader& reader, Argument argument) {
    reader.settings.includeFile = ControlSettings::IncludeFile{std::string(argument), reader.lineNumber};
}

void doExcludeArea(ControlReader& reader, Argument argument) {
    for (const std::string_view word : splitWords(argument)) {
        reader.settings.excludedAreas.push_back(compilePattern(asciiUpperCased(word)));
        reader.settings.excludedAreas.back().line = reader.lineNumber;
    }
}

void doExcludeGroup(ControlReader& reader, Argument argument) {
    for (const std::string_view word : splitWords(argument))
        if (const auto group = groupNumber(reader, word))
            reader.settings.excludedGroup[*group] = true;
}

void doMatchGroup(ControlReader& reader, Argument argument) {
    Template body = readBlock(reader);
    if (const auto group = groupNumber(reader, argument)) {
        reader.groupReads[*group] = {body.text, reader.blockFirstLine};
        reader.settings.groupTemplate.set(*group, std::move(body));
    }
}

// The path keeps the case it was written in: on a file system whose names
// are case-sensitive a lower-cased path names another file.
void doMsgAreaCtl(ControlReader& reader, Argument argument) {
    reader.settings.outputPath = std::string(argument);
}

void doCounterLength(ControlReader& reader, Argument argument) {
    const std::int16_t length = convertNumber(argument);
    if (length < 1 || length > 6)
        return reader.illegalCommand(notOneOf(argument, "a number from 1 to 6"));
    if (!wholeNumber(argument))
        reader.warn(numberReadInPart(argument, length));
    reader.settings.counterLength = length;
}

void doAcsKey(ControlReader& reader, Argument argument) {
    readPairs(reader, argument, reader.settings.acsKey, false);
}

// Anything but "yes" leaves the flag as it was: "no" is the one other
// word meant.
void doConvertAutoAdded(ControlReader& reader, Argument argument) {
    if (equalsIgnoringAsciiCase(argument, "yes"))
        reader.settings.convertAutoAdded = true;
    else if (!equalsIgnoringAsciiCase(argument, "no"))
        reader.warn(neitherYesNorNo(argument));
}

void doGroupPrefix(ControlReader& reader, Argument argument) {
    readGroupText(reader, argument, reader.settings.groupPrefix, false);
}

void doGroupSuffix(ControlReader& reader, Argument argument) {
    readGroupText(reader, argument, reader.settings.groupSuffix, true);
}

void doUser(ControlReader& reader, Argument argument) {
    readPairs(reader, argument, reader.settings.userText, false);
}

// The paths keep the case they were written in, as msgareactl's does.
void doPathMap(ControlReader& reader, Argument argument) {
    const auto words = splitWords(argument);
    if (words.size() < 2)
        return reader.illegalCommand(pathMapWithoutBoth());
    const bool lower = words.size() > 2 && equalsIgnoringAsciiCase(words[2], "lower");
    if (words.size() > (lower ? 3u : 2u))
        return reader.illegalCommand(pathMapAfterTarget(words[lower ? 3 : 2]));
    addPathMap(reader.settings.pathMaps, {std::string(words[0]), std::string(words[1]), lower});
}

struct Command {
    std::string_view word;
    void (*run)(ControlReader&, Argument);
};

constexpr Command commandTable[] = {
    {"groupconversion", doGroupConversion},
    {"[matcharea", doMatchArea},
    {"sortby", doSortBy},
    {"excludearea", doExcludeArea},
    {"excludegroup", doExcludeGroup},
    {"[matchgroup", doMatchGroup},
    {"msgareactl", doMsgAreaCtl},
    {"counterlength", doCounterLength},
    {"acskey", doAcsKey},
    {"convertautoadded", doConvertAutoAdded},
    {"groupprefix", doGroupPrefix},
    {"groupsuffix", doGroupSuffix},
    {"user", doUser},
    {"lineends", doLineEnds},
    {"format", doFormat},
    {"includefile", doIncludeFile},
    {"pathmap", doPathMap},
};

}  // namespace

bool runCommand(ControlReader& reader, Argument argument) {
    for (const Command& command : commandTable) {
        if (equalsIgnoringAsciiCase(reader.word, command.word)) {
            command.run(reader, argument);
            return true;
        }
    }
    return false;
}

}  // namespace arecon
