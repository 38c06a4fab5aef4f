#include "arecon/control_file.h"

#include "arecon/line_source.h"
#include "arecon/messages.h"
#include "util/ascii.h"
#include "util/file_error.h"
#include "util/io.h"
#include "util/path.h"
#include "util/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace arecon {

namespace {

constexpr std::size_t commandReadLimit = 511;
constexpr std::size_t blockReadLimit = 255;
constexpr std::size_t blockTextLimit = 15360;

struct Reader {
    LineSource source;
    ControlSettings& settings;
    std::string_view path;  // as the messages name the file
    std::string block;
    unsigned lineNumber = 0;  // the physical line of the command in hand
    std::string_view word;    // the command in hand, as written

    // Where in the file, as compilers say it.
    std::string where() const { return std::string(path) + ":" + std::to_string(lineNumber); }
    [[noreturn]] void illegal(const std::string& rule) const {
        failWithDetail(where() + ": " + std::string(word) + ": " + rule, msgIllegalCommand, lineNumber);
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

std::optional<std::uint8_t> groupNumber(std::string_view text) {
    const std::int16_t value = convertNumber(text);
    if (value < 0 || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

void readPairs(const Reader& reader, Argument argument, GroupTable<std::string>& table,
               bool dotIsEmpty) {
    const auto words = splitWords(argument);
    for (std::size_t i = 0; i < words.size(); i += 2) {
        if (i + 1 == words.size())
            reader.illegal("group number " + std::string(words[i]) + " has nothing after it");
        const auto group = groupNumber(words[i]);
        if (!group) continue;
        const std::string_view text = dotIsEmpty && words[i + 1] == "." ? std::string_view{} : words[i + 1];
        table.set(*group, std::string(text));
    }
}

void readGroupText(const Reader& reader, Argument argument, GroupTable<std::string>& table) {
    std::string_view text = argument;
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) reader.illegal("no group number and text");
    text.remove_prefix(start);
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) reader.illegal("group number " + std::string(text) + " without text");
    const auto group = groupNumber(text);
    std::string_view rest = text.substr(blank);
    const std::size_t begin = rest.find_first_not_of(' ');
    rest = begin == std::string_view::npos ? std::string_view{} : rest.substr(begin);
    if (group) table.set(*group, std::string(rest));
}

// Looked for at each '[' rather than in a lower-cased copy of every line
// of every block.
bool holdsEndMatch(std::string_view line) {
    constexpr std::string_view marker = "[endmatch]";
    for (std::size_t at = line.find('['); at != std::string_view::npos && line.size() - at >= marker.size();
         at = line.find('[', at + 1))
        if (equalsIgnoringAsciiCase(line.substr(at, marker.size()), marker)) return true;
    return false;
}

// Collects a block's lines up to the one that holds "[endmatch]" in any case.
Template readBlock(Reader& reader) {
    reader.block.clear();
    std::string line;
    for (;;) {
        if (!readLine(reader.source, line, blockReadLimit))
            failWithDetail(reader.where() + ": " + std::string(reader.word) + ": the file ends before [endmatch]",
                           msgMissingEndMatch, reader.lineNumber);
        // Planned when the whole file has been read.
        if (holdsEndMatch(line)) {
            Template body;
            body.text = reader.block;
            return body;
        }
        reader.block += line;
        if (reader.block.size() > blockTextLimit)
            failWithDetail(reader.where() + ": " + std::string(reader.word) + ": the block's text passes " +
                               std::to_string(blockTextLimit) + " characters at line " +
                               std::to_string(reader.source.lineOfRead),
                           msgBufferOverflow, reader.lineNumber);
    }
}

void doGroupConversion(Reader& reader, Argument argument) {
    readPairs(reader, argument, reader.settings.groupConversion, true);
}

void doMatchArea(Reader& reader, Argument argument) {
    Template body = readBlock(reader);
    if (equalsIgnoringAsciiCase(argument, "default"))
        reader.settings.defaultTemplate = std::move(body);
    else
        reader.settings.areaTemplates.push_back({compilePattern(asciiUpperCased(argument)), std::move(body)});
}

void doSortBy(Reader& reader, Argument argument) {
    if (equalsIgnoringAsciiCase(argument, "tag"))
        reader.settings.sortMode = SortMode::tag;
    else if (equalsIgnoringAsciiCase(argument, "group"))
        reader.settings.sortMode = SortMode::group;
    else if (equalsIgnoringAsciiCase(argument, "grouptag"))
        reader.settings.sortMode = SortMode::groupTag;
    else
        reader.illegal("'" + std::string(argument) + "' is not tag, group or grouptag");
}

void doLineEnds(Reader& reader, Argument argument) {
    if (equalsIgnoringAsciiCase(argument, "crlf"))
        reader.settings.lineEnds = LineEnds::crlf;
    else if (equalsIgnoringAsciiCase(argument, "lf"))
        reader.settings.lineEnds = LineEnds::lf;
    else
        reader.illegal("'" + std::string(argument) + "' is not crlf or lf");
}

void doExcludeArea(Reader& reader, Argument argument) {
    for (const std::string_view word : splitWords(argument))
        reader.settings.excludedAreas.push_back(compilePattern(asciiUpperCased(word)));
}

void doExcludeGroup(Reader& reader, Argument argument) {
    for (const std::string_view word : splitWords(argument))
        if (const auto group = groupNumber(word)) reader.settings.excludedGroup[*group] = true;
}

void doMatchGroup(Reader& reader, Argument argument) {
    Template body = readBlock(reader);
    if (const auto group = groupNumber(argument)) reader.settings.groupTemplate.set(*group, std::move(body));
}

// The path keeps the case it was written in: on a file system whose names
// are case-sensitive a lower-cased path names another file.
void doMsgAreaCtl(Reader& reader, Argument argument) {
    reader.settings.outputPath = std::string(argument);
}

void doCounterLength(Reader& reader, Argument argument) {
    const std::int16_t length = convertNumber(argument);
    if (length < 1 || length > 6) reader.illegal("'" + std::string(argument) + "' is not a number from 1 to 6");
    reader.settings.counterLength = length;
}

void doAcsKey(Reader& reader, Argument argument) { readPairs(reader, argument, reader.settings.acsKey, false); }

void doConvertAutoAdded(Reader& reader, Argument argument) {
    if (equalsIgnoringAsciiCase(argument, "yes")) reader.settings.convertAutoAdded = true;
}

void doGroupPrefix(Reader& reader, Argument argument) {
    readGroupText(reader, argument, reader.settings.groupPrefix);
}

void doGroupSuffix(Reader& reader, Argument argument) {
    readGroupText(reader, argument, reader.settings.groupSuffix);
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

void parse(Reader& reader, Progress& progress) {
    std::string line;
    while (readLine(reader.source, line, commandReadLimit)) {
        // A line read in pieces keeps its one number for each piece.
        reader.lineNumber = reader.source.lineOfRead;
        trimLineEnd(line);
        if (line.empty() || line.front() == ';') continue;
        const std::size_t blank = line.find(' ');
        reader.word = std::string_view(line).substr(0, blank);
        if (blank == std::string::npos) reader.illegal("no blank after the command word");
        const Argument argument = std::string_view(line).substr(blank + 1);
        const Command* command = nullptr;
        for (const Command& candidate : commandTable) {
            if (equalsIgnoringAsciiCase(reader.word, candidate.word)) {
                command = &candidate;
                break;
            }
        }
        if (!command) {
            char warning[256];
            std::snprintf(warning, sizeof warning, "Warning: unknown command in ARECON.CTL (line %u)",
                          unsigned{reader.lineNumber});
            progress.warning(warning, reader.where() + ": unknown command '" + std::string(reader.word) + "'");
            continue;
        }
        command->run(reader, argument);
    }
    if (!reader.settings.defaultTemplate) fail(msgNoDefaultBlock);
    // The plans carry the line ends, which any line of the file may set.
    ControlSettings& settings = reader.settings;
    const auto plan = [&settings](Template& body) { body = makeTemplate(std::move(body.text), settings.lineEnds); };
    plan(*settings.defaultTemplate);
    for (AreaTemplate& block : settings.areaTemplates) plan(block.body);
    for (std::optional<Template>& body : settings.groupTemplate.given()) plan(*body);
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

ControlSettings readControlText(std::string_view bytes, Progress& progress, std::string_view path) {
    // Editors on other systems begin a UTF-8 file with a byte-order mark.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(byteOrderMark)) bytes.remove_prefix(byteOrderMark.size());
    ControlSettings settings;
    Reader reader{LineSource{bytes}, settings, path, {}, 0, {}};
    parse(reader, progress);
    return settings;
}

ControlSettings readControlFile(const std::string& path, Progress& progress) {
    // Without waiting: opening a pipe for reading waits for a writer.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0) {
        const int error = errno;
        failWithDetail(fileDetail(path, error), msgCtlOpenFailed, std::strerror(error));
    }
    if (S_ISDIR(status.st_mode))
        failWithDetail(fileDetail(path, EISDIR), msgCtlOpenFailed, std::strerror(EISDIR));
    if (!S_ISREG(status.st_mode))
        failWithDetail(fileDetail(path, errorText(refusedNotRegularFile)), msgCtlOpenFailed,
                       errorText(refusedNotRegularFile).c_str());
    std::string bytes;
    // A read that fails before any byte came is a file that cannot be read
    // at all (a directory, say); a later one ends the file, as a text
    // stream would.
    if (const int error = readToEnd(file.get(), bytes); error != 0 && bytes.empty())
        failWithDetail(fileDetail(path, error), msgCtlOpenFailed, std::strerror(error));
    // The text ends at the first Ctrl-Z, as it would on the systems that
    // wrote it.
    if (const std::size_t end = bytes.find(textEndOfFile); end != std::string::npos) bytes.resize(end);
    ControlSettings settings = readControlText(bytes, progress, absolutePath(path));
    settings.controlFile = identityOf(status);
    return settings;
}

}  // namespace arecon
