#include "arecon/control_file.h"

#include "arecon/line_source.h"
#include "arecon/messages.h"
#include "arecon/template_check.h"
#include "util/ascii.h"
#include "util/io.h"
#include "util/open_file.h"
#include "util/path.h"
#include "util/unique_fd.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace arecon {

namespace {

constexpr std::size_t commandReadLimit = 511;
constexpr std::size_t blockReadLimit = 255;
constexpr std::size_t blockTextLimit = 15360;

// A template as the BBS will get it, kept for the check of its statements
// once the whole file is read: the groups' @ACSKEY and @USER values may
// be given after it.
struct TemplateRead {
    std::string text;
    unsigned firstLine = 0;
};

struct Reader {
    LineSource source;
    ControlSettings& settings;
    std::string_view path;  // as the messages name the file
    bool goOnPastIllegal = false;
    std::string block{};
    unsigned blockFirstLine = 0;
    unsigned lineNumber = 0;  // the physical line of the command in hand
    std::string_view word{};  // the command in hand, as written
    // The warnings, told in the file's order once it is read.
    std::vector<TemplateNote> notes{};
    // The templates and group texts in effect: a later one for the same
    // place replaces the earlier, which the BBS never sees.
    std::optional<TemplateRead> defaultRead{};
    std::map<std::uint8_t, TemplateRead> groupReads{};
    std::vector<TemplateRead> areaReads{};
    std::map<std::pair<bool, std::uint8_t>, TemplateRead> groupTextReads{};  // (suffix, group)

    // Where in the file, as compilers say it.
    std::string where() const { return std::string(path) + ":" + std::to_string(lineNumber); }
    // Where, then the command word and the rule it broke.
    std::string commandDetail(const std::string& rule) const {
        return where() + ": " + std::string(word) + ": " + rule;
    }
    [[noreturn]] void illegal(const std::string& rule) const { failIllegalCommand(lineNumber, commandDetail(rule)); }
    void warn(const ControlNote& note) {
        notes.push_back({lineNumber, controlFileWarning(note.what, lineNumber), note.detail});
    }
};

// A command's argument as written: words are compared without regard to
// case, patterns are upper-cased, and texts and paths keep their case.
using Argument = std::string_view;

// Blanks separate words, a run of them like one; a tab is part of a word.
std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string_view::npos) break;
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// Digits alone, after blanks and a sign: what number conversion reads
// whole.
bool wholeNumber(std::string_view text) {
    std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string_view::npos) return false;
    if (text[at] == '+' || text[at] == '-') ++at;
    return at < text.size() && text.find_first_not_of("0123456789", at) == std::string_view::npos;
}

std::optional<std::uint8_t> groupNumber(std::string_view text) {
    const std::int16_t value = convertNumber(text);
    if (value < 0 || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// The same, with a warning when the word is not a number and yet names a
// group, as "x" names group 0.
std::optional<std::uint8_t> groupNumber(Reader& reader, std::string_view text) {
    const auto group = groupNumber(text);
    if (group && !wholeNumber(text))
        reader.warn(groupReadInPart(text, *group));
    return group;
}

// A word of a closed set given in another case: taken, and told.
void noteCase(Reader& reader, std::string_view argument, std::string_view taken) {
    if (argument != taken)
        reader.warn(valueInAnotherCase(reader.word, argument, taken));
}

void readPairs(Reader& reader, Argument argument, GroupTable<std::string>& table,
               bool dotIsEmpty) {
    const auto words = splitWords(argument);
    for (std::size_t i = 0; i < words.size(); i += 2) {
        if (i + 1 == words.size())
            reader.illegal(groupWithNothingAfter(words[i]));
        const auto group = groupNumber(reader, words[i]);
        if (!group) continue;
        const std::string_view text = dotIsEmpty && words[i + 1] == "." ? std::string_view{} : words[i + 1];
        table.set(*group, std::string(text));
    }
}

void readGroupText(Reader& reader, Argument argument, GroupTable<std::string>& table, bool suffix) {
    std::string_view text = argument;
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) reader.illegal(noGroupAndText());
    text.remove_prefix(start);
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) reader.illegal(groupWithoutText(text));
    const auto group = groupNumber(reader, text.substr(0, blank));
    std::string_view rest = text.substr(blank);
    const std::size_t begin = rest.find_first_not_of(' ');
    rest = begin == std::string_view::npos ? std::string_view{} : rest.substr(begin);
    if (!group) return;
    table.set(*group, std::string(rest));
    reader.groupTextReads[{suffix, *group}] = {std::string(rest), reader.lineNumber};
}

bool holdsEndMatch(std::string_view line) {
    constexpr std::string_view marker = "[endmatch]";
    return !std::ranges::search(line, marker, {}, asciiLower).empty();
}

// Collects a block's lines up to the one that holds "[endmatch]" in any case.
Template readBlock(Reader& reader) {
    reader.block.clear();
    reader.blockFirstLine = 0;
    std::string line;
    for (;;) {
        const bool read = readLine(reader.source, line, blockReadLimit);
        if (reader.blockFirstLine == 0) reader.blockFirstLine = reader.source.lineOfRead;
        if (!read)
            failMissingEndMatch(reader.lineNumber, reader.commandDetail(endsBeforeEndMatch()));
        // Planned when the whole file has been read.
        if (holdsEndMatch(line)) {
            Template body;
            body.text = reader.block;
            return body;
        }
        reader.block += line;
        if (reader.block.size() > blockTextLimit)
            failBufferOverflow(reader.lineNumber,
                               reader.commandDetail(blockTextPasses(blockTextLimit, reader.source.lineOfRead)));
    }
}

void doGroupConversion(Reader& reader, Argument argument) {
    readPairs(reader, argument, reader.settings.groupConversion, true);
}

void doMatchArea(Reader& reader, Argument argument) {
    Template body = readBlock(reader);
    TemplateRead read{body.text, reader.blockFirstLine};
    if (equalsIgnoringAsciiCase(argument, "default")) {
        reader.settings.defaultTemplate = std::move(body);
        reader.defaultRead = std::move(read);
    } else {
        reader.settings.areaTemplates.push_back({compilePattern(asciiUpperCased(argument)), std::move(body)});
        reader.areaReads.push_back(std::move(read));
    }
}

void doSortBy(Reader& reader, Argument argument) {
    for (const auto& [word, mode] : {std::pair{"tag", SortMode::tag}, std::pair{"group", SortMode::group},
                                     std::pair{"grouptag", SortMode::groupTag}}) {
        if (equalsIgnoringAsciiCase(argument, word)) {
            noteCase(reader, argument, word);
            reader.settings.sortMode = mode;
            return;
        }
    }
    reader.illegal(notOneOf(argument, "tag, group or grouptag"));
}

void doLineEnds(Reader& reader, Argument argument) {
    for (const auto& [word, ends] : {std::pair{"crlf", LineEnds::crlf}, std::pair{"lf", LineEnds::lf}}) {
        if (equalsIgnoringAsciiCase(argument, word)) {
            noteCase(reader, argument, word);
            reader.settings.lineEnds = ends;
            return;
        }
    }
    reader.illegal(notOneOf(argument, "crlf or lf"));
}

void doExcludeArea(Reader& reader, Argument argument) {
    for (const std::string_view word : splitWords(argument))
        reader.settings.excludedAreas.push_back(compilePattern(asciiUpperCased(word)));
}

void doExcludeGroup(Reader& reader, Argument argument) {
    for (const std::string_view word : splitWords(argument))
        if (const auto group = groupNumber(reader, word)) reader.settings.excludedGroup[*group] = true;
}

void doMatchGroup(Reader& reader, Argument argument) {
    Template body = readBlock(reader);
    if (const auto group = groupNumber(reader, argument)) {
        reader.groupReads[*group] = {body.text, reader.blockFirstLine};
        reader.settings.groupTemplate.set(*group, std::move(body));
    }
}

// The path keeps the case it was written in: on a file system whose names
// are case-sensitive a lower-cased path names another file.
void doMsgAreaCtl(Reader& reader, Argument argument) {
    reader.settings.outputPath = std::string(argument);
}

void doCounterLength(Reader& reader, Argument argument) {
    const std::int16_t length = convertNumber(argument);
    if (length < 1 || length > 6) reader.illegal(notOneOf(argument, "a number from 1 to 6"));
    if (!wholeNumber(argument))
        reader.warn(numberReadInPart(argument, length));
    reader.settings.counterLength = length;
}

void doAcsKey(Reader& reader, Argument argument) { readPairs(reader, argument, reader.settings.acsKey, false); }

// Anything but "yes" leaves the flag as it was: "no" is the one other
// word meant.
void doConvertAutoAdded(Reader& reader, Argument argument) {
    if (equalsIgnoringAsciiCase(argument, "yes")) {
        noteCase(reader, argument, "yes");
        reader.settings.convertAutoAdded = true;
    } else if (equalsIgnoringAsciiCase(argument, "no")) {
        noteCase(reader, argument, "no");
    } else {
        reader.warn(neitherYesNorNo(argument));
    }
}

void doGroupPrefix(Reader& reader, Argument argument) {
    readGroupText(reader, argument, reader.settings.groupPrefix, false);
}

void doGroupSuffix(Reader& reader, Argument argument) {
    readGroupText(reader, argument, reader.settings.groupSuffix, true);
}

void doUser(Reader& reader, Argument argument) { readPairs(reader, argument, reader.settings.userText, false); }

struct Command {
    std::string_view word;
    void (*run)(Reader&, Argument);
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
};

// The groups whose areas can get a template, with what @ACSKEY and @USER
// give there; groups that give the same values share an entry.
std::vector<GroupValues> valuesOf(const ControlSettings& settings, const std::vector<std::uint8_t>& groups) {
    std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>> byValues;
    for (const std::uint8_t group : groups) {
        const auto& acsKey = settings.acsKey[group];
        const auto& user = settings.userText[group];
        byValues[{acsKey ? *acsKey : std::string(), user ? *user : std::string()}].push_back(group);
    }
    std::vector<GroupValues> values;
    for (auto& [texts, members] : byValues) values.push_back({texts.first, texts.second, std::move(members)});
    return values;
}

// Every template in effect and every group text, held against what the
// BBS compiles: a [matcharea] block may be written for any group, the
// default block for the groups without a block of their own, and a
// [matchgroup] block for its group alone.
void checkTemplates(Reader& reader) {
    const ControlSettings& settings = reader.settings;
    std::vector<std::uint8_t> everyGroup;
    std::vector<std::uint8_t> defaultGroups;
    for (unsigned group = 0; group < 256; ++group) {
        everyGroup.push_back(static_cast<std::uint8_t>(group));
        if (!settings.groupTemplate[static_cast<std::uint8_t>(group)])
            defaultGroups.push_back(static_cast<std::uint8_t>(group));
    }
    const auto add = [&](const TemplateRead& read, const std::vector<std::uint8_t>& groups) {
        const bool byGroup =
            read.text.find("@ACSKEY") != std::string::npos || read.text.find("@USER") != std::string::npos;
        for (TemplateNote& note :
             checkTemplate(read.text, read.firstLine, byGroup ? valuesOf(settings, groups) : std::vector<GroupValues>{}))
            reader.notes.push_back(std::move(note));
    };
    if (reader.defaultRead) add(*reader.defaultRead, defaultGroups);
    for (const TemplateRead& read : reader.areaReads) add(read, everyGroup);
    for (const auto& [group, read] : reader.groupReads) add(read, {group});
    for (const auto& [place, read] : reader.groupTextReads) {
        for (TemplateNote& note : checkGroupText(read.text, read.firstLine)) reader.notes.push_back(std::move(note));
        if (!place.first) continue;
        const auto prefix = reader.groupTextReads.find({false, place.second});
        const std::string_view prefixText =
            prefix == reader.groupTextReads.end() ? std::string_view{} : std::string_view{prefix->second.text};
        for (TemplateNote& note : checkDivisionPair(prefixText, read.text, read.firstLine))
            reader.notes.push_back(std::move(note));
    }
}

// Told in the file's order, whatever found them; each only once.
void tellNotes(Reader& reader, Progress& progress) {
    std::stable_sort(reader.notes.begin(), reader.notes.end(),
                     [](const TemplateNote& a, const TemplateNote& b) { return a.line < b.line; });
    for (const TemplateNote& note : reader.notes)
        progress.message(note.summary, controlFileNoteDetail(reader.path, note.line, note.detail));
    reader.notes.clear();
}

void readCommand(Reader& reader, std::string& line) {
    const std::size_t blank = line.find(' ');
    reader.word = std::string_view(line).substr(0, blank);
    if (blank == std::string::npos) reader.illegal(noBlankAfterCommand());
    const Argument argument = std::string_view(line).substr(blank + 1);
    for (const Command& command : commandTable) {
        if (equalsIgnoringAsciiCase(reader.word, command.word)) {
            command.run(reader, argument);
            return;
        }
    }
    reader.warn(unknownCommand(reader.word));
}

void parseLines(Reader& reader) {
    std::string line;
    while (readLine(reader.source, line, commandReadLimit)) {
        // A line read in pieces keeps its one number for each piece.
        reader.lineNumber = reader.source.lineOfRead;
        trimLineEnd(line);
        if (line.empty() || line.front() == ';') continue;
        if (!reader.goOnPastIllegal) {
            readCommand(reader, line);
            continue;
        }
        // A dry run lists every illegal command, as a warning of its line.
        try {
            readCommand(reader, line);
        } catch (const Failure& failure) {
            if (failure.id != msgIllegalCommand) throw;
            const std::string prefix = reader.where() + ": ";
            const std::string_view detail = failure.detail;
            reader.notes.push_back({reader.lineNumber, failure.text,
                                    std::string(detail.starts_with(prefix) ? detail.substr(prefix.size()) : detail)});
            if (reader.settings.illegalCommands++ == 0) reader.settings.firstIllegalLine = reader.lineNumber;
        }
    }
}

void parse(Reader& reader, Progress& progress) {
    try {
        parseLines(reader);
    } catch (const Failure&) {
        // What was found before the error is told before it.
        tellNotes(reader, progress);
        throw;
    }
    if (!reader.settings.defaultTemplate) {
        tellNotes(reader, progress);
        failNoDefaultBlock();
    }
    checkTemplates(reader);
    tellNotes(reader, progress);
    // The plans carry the line ends, which any line of the file may set.
    ControlSettings& settings = reader.settings;
    const auto plan = [&settings](Template& body) { body = makeTemplate(std::move(body.text), settings.lineEnds); };
    plan(*settings.defaultTemplate);
    for (AreaTemplate& block : settings.areaTemplates) plan(block.body);
    for (std::optional<Template>& body : settings.groupTemplate.all())
        if (body) plan(*body);
}

}  // namespace

void trimLineEnd(std::string& line) {
    while (!line.empty()) {
        const char c = line.back();
        if (c != '\n' && c != '\r' && c != '\\' && c != ' ' && c != ']') break;
        line.pop_back();
    }
}

std::int16_t convertNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\v' || text[at] == '\f' ||
            text[at] == '\r'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Kept modulo 65536 digit by digit, so any number of digits gives the
    // value a 16-bit conversion would have ended with.
    std::uint32_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = (value * 10u + static_cast<std::uint32_t>(text[at] - '0')) & 0xFFFFu;
        ++at;
    }
    if (negative) value = (0x10000u - value) & 0xFFFFu;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

ControlSettings readControlText(std::string_view bytes, Progress& progress, std::string_view path,
                                bool goOnPastIllegal) {
    // Editors on other systems begin a UTF-8 file with a byte-order mark.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(byteOrderMark)) bytes.remove_prefix(byteOrderMark.size());
    ControlSettings settings;
    settings.path = path;
    Reader reader{.source = LineSource{bytes}, .settings = settings, .path = path, .goOnPastIllegal = goOnPastIllegal};
    parse(reader, progress);
    return settings;
}

ControlSettings readControlFile(const std::string& path, Progress& progress, bool goOnPastIllegal) {
    UniqueFd file;
    struct stat status {};
    if (const Error error = judgeLinkOwners(path)) failControlFileOpen(path, error);
    if (const Error error = openRegularFile(path, OpenFor::reading, file, &status)) failControlFileOpen(path, error);
    std::string bytes;
    // A read that fails before any byte came is a file that cannot be read
    // at all (a directory, say); a later one ends the file, as a text
    // stream would.
    if (const Error error = systemError(readToEnd(file.get(), bytes), path); error && bytes.empty())
        failControlFileOpen(path, error);
    // The text ends at the first Ctrl-Z, as it would on the systems that
    // wrote it.
    if (const std::size_t end = bytes.find(textEndOfFile); end != std::string::npos) bytes.resize(end);
    ControlSettings settings = readControlText(bytes, progress, absolutePath(path), goOnPastIllegal);
    settings.controlFile = identityOf(file.get(), status);
    return settings;
}

}  // namespace arecon
