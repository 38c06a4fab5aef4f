#include "arecon/control_file.h"

#include "arecon/line_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

namespace arecon {

namespace {

constexpr std::size_t commandReadLimit = 511;
constexpr std::size_t blockReadLimit = 255;
constexpr std::size_t blockBufferSize = 16384;
constexpr std::size_t blockTextLimit = 15360;

struct Reader {
    LineSource source;
    ControlSettings& settings;
    std::string& block;
    std::uint16_t lineNumber = 0;
};

// The argument as the lower-cased line gives it, and as the case-kept copy
// gives it for the commands whose texts keep the case they were written in.
struct Argument {
    std::string_view lower;
    std::string_view kept;
};

char toUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char toLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string upperCased(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = toUpper(c);
    return result;
}

void lowerCase(std::string& text) {
    for (char& c : text) c = toLower(c);
}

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

void appendOrThrow(StrList& list, std::string_view text1, std::string_view text2 = {}) {
    if (!listAppend(list, text1, text2)) throw std::bad_alloc();
}

CtlResult readPairs(Argument argument, std::array<std::optional<std::string>, 256>& table, bool dotIsEmpty) {
    const auto words = splitWords(argument.kept);
    for (std::size_t i = 0; i < words.size(); i += 2) {
        if (i + 1 == words.size()) return CtlResult::ctlIllegalCommand;
        const auto group = groupNumber(words[i]);
        if (!group) continue;
        const std::string_view text = dotIsEmpty && words[i + 1] == "." ? std::string_view{} : words[i + 1];
        table[*group] = std::string(text);
    }
    return CtlResult::ctlOk;
}

CtlResult readGroupText(Argument argument, std::array<std::optional<std::string>, 256>& table) {
    std::string_view text = argument.kept;
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return CtlResult::ctlIllegalCommand;
    text.remove_prefix(start);
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return CtlResult::ctlIllegalCommand;
    const auto group = groupNumber(text);
    std::string_view rest = text.substr(blank);
    const std::size_t begin = rest.find_first_not_of(' ');
    rest = begin == std::string_view::npos ? std::string_view{} : rest.substr(begin);
    if (group) table[*group] = std::string(rest);
    return CtlResult::ctlOk;
}

// Collects a block's lines up to the one that holds "[endmatch]" in any case.
CtlResult readBlock(Reader& reader) {
    reader.block.clear();
    std::string line;
    std::string folded;
    for (;;) {
        if (!readLine(reader.source, line, blockReadLimit)) return CtlResult::ctlMissingEndMatch;
        folded = line;
        lowerCase(folded);
        if (folded.find("[endmatch]") != std::string::npos) return CtlResult::ctlOk;
        reader.block += line;
        if (reader.block.size() > blockTextLimit) return CtlResult::ctlBufferOverflow;
    }
}

CtlResult doGroupConversion(Reader& reader, Argument argument) {
    return readPairs(argument, reader.settings.groupConversion, true);
}

CtlResult doMatchArea(Reader& reader, Argument argument) {
    if (const CtlResult result = readBlock(reader); result != CtlResult::ctlOk) return result;
    if (argument.lower == "default")
        reader.settings.defaultTemplate = reader.block;
    else
        appendOrThrow(reader.settings.areaTemplates, upperCased(argument.lower), reader.block);
    return CtlResult::ctlOk;
}

CtlResult doSortBy(Reader& reader, Argument argument) {
    if (argument.lower == "tag")
        reader.settings.sortMode = 0;
    else if (argument.lower == "group")
        reader.settings.sortMode = 1;
    else if (argument.lower == "grouptag")
        reader.settings.sortMode = 2;
    else
        return CtlResult::ctlIllegalCommand;
    return CtlResult::ctlOk;
}

CtlResult doExcludeArea(Reader& reader, Argument argument) {
    for (const std::string_view word : splitWords(argument.lower))
        appendOrThrow(reader.settings.excludedAreas, upperCased(word));
    return CtlResult::ctlOk;
}

CtlResult doExcludeGroup(Reader& reader, Argument argument) {
    for (const std::string_view word : splitWords(argument.lower))
        if (const auto group = groupNumber(word)) reader.settings.excludedGroup[*group] = true;
    return CtlResult::ctlOk;
}

CtlResult doMatchGroup(Reader& reader, Argument argument) {
    if (const CtlResult result = readBlock(reader); result != CtlResult::ctlOk) return result;
    if (const auto group = groupNumber(argument.lower)) reader.settings.groupTemplate[*group] = reader.block;
    return CtlResult::ctlOk;
}

// The path keeps the case it was written in: on a file system whose names
// are case-sensitive a lower-cased path names another file.
CtlResult doMsgAreaCtl(Reader& reader, Argument argument) {
    reader.settings.outputPath = std::string(argument.kept);
    return CtlResult::ctlOk;
}

CtlResult doCounterLength(Reader& reader, Argument argument) {
    const std::int16_t length = convertNumber(argument.lower);
    if (length < 1 || length > 6) return CtlResult::ctlIllegalCommand;
    reader.settings.counterLength = length;
    return CtlResult::ctlOk;
}

CtlResult doAcsKey(Reader& reader, Argument argument) { return readPairs(argument, reader.settings.acsKey, false); }

CtlResult doConvertAutoAdded(Reader& reader, Argument argument) {
    if (argument.lower == "yes") reader.settings.convertAutoAdded = true;
    return CtlResult::ctlOk;
}

CtlResult doGroupPrefix(Reader& reader, Argument argument) {
    return readGroupText(argument, reader.settings.groupPrefix);
}

CtlResult doGroupSuffix(Reader& reader, Argument argument) {
    return readGroupText(argument, reader.settings.groupSuffix);
}

CtlResult doUser(Reader& reader, Argument argument) { return readPairs(argument, reader.settings.userText, false); }

struct Command {
    std::string_view word;
    CtlResult (*run)(Reader&, Argument);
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
};

void resetSettings(ControlSettings& settings) {
    listFree(settings.excludedAreas);
    listFree(settings.areaTemplates);
    settings.outputPath.reset();
    settings.defaultTemplate.reset();
    settings.sortMode = 3;
    settings.convertAutoAdded = false;
}

CtlOutcome parse(Reader& reader, const WarningSink& warn) {
    std::string line;
    std::string kept;
    while (readLine(reader.source, line, commandReadLimit)) {
        // A 16-bit counter: past 65535 it starts again at 0.
        reader.lineNumber = static_cast<std::uint16_t>(reader.lineNumber + 1u);
        trimLineEnd(line);
        kept = line;
        lowerCase(line);
        if (line.empty() || line.front() == ';') continue;
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) return {CtlResult::ctlIllegalCommand, reader.lineNumber, 0};
        const std::string_view word = std::string_view(line).substr(0, blank);
        const Argument argument{std::string_view(line).substr(blank + 1), std::string_view(kept).substr(blank + 1)};
        const Command* command = nullptr;
        for (const Command& candidate : commandTable) {
            if (candidate.word == word) {
                command = &candidate;
                break;
            }
        }
        if (!command) {
            char warning[256];
            std::snprintf(warning, sizeof warning, "Warning: unknown command in ARECON.CTL (line %u)",
                          unsigned{reader.lineNumber});
            if (warn) warn(warning);
            continue;
        }
        if (const CtlResult result = command->run(reader, argument); result != CtlResult::ctlOk)
            return {result, reader.lineNumber, 0};
    }
    const CtlResult result = reader.settings.defaultTemplate ? CtlResult::ctlOk : CtlResult::ctlNoDefaultBlock;
    return {result, reader.lineNumber, 0};
}

// The block buffer is taken before anything else, as the file is opened
// only when there is room to collect its blocks.
bool allocateBlockBuffer(std::string& block) {
    try {
        block.reserve(blockBufferSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads the whole file up to its Ctrl-Z. A read that fails before any byte
// came is a file that cannot be read at all (a directory, say); a later one
// ends the file, as a text stream would.
int readAllBytes(int fd, std::string& bytes) {
    char chunk[8192];
    bool first = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return first ? errno : 0;
        }
        if (n == 0) return 0;
        first = false;
        const std::string_view piece(chunk, static_cast<std::size_t>(n));
        const std::size_t end = piece.find(textEndOfFile);
        bytes.append(piece.substr(0, end));
        if (end != std::string_view::npos) return 0;
    }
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

CtlOutcome readControlText(std::string_view bytes, ControlSettings& settings, const WarningSink& warn) {
    resetSettings(settings);
    std::string block;
    if (!allocateBlockBuffer(block)) return {CtlResult::ctlNoMemory, 0, 0};
    Reader reader{LineSource{bytes}, settings, block};
    return parse(reader, warn);
}

CtlOutcome readControlFile(const std::string& path, ControlSettings& settings, const WarningSink& warn) {
    resetSettings(settings);
    std::string block;
    if (!allocateBlockBuffer(block)) return {CtlResult::ctlNoMemory, 0, 0};
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) return {CtlResult::ctlOpenFailed, 0, errno};
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) return {CtlResult::ctlOpenFailed, 0, errno};
    if (S_ISDIR(status.st_mode)) return {CtlResult::ctlOpenFailed, 0, EISDIR};
    std::string bytes;
    if (const int error = readAllBytes(file.fd, bytes); error != 0) return {CtlResult::ctlOpenFailed, 0, error};
    Reader reader{LineSource{bytes}, settings, block};
    return parse(reader, warn);
}

}  // namespace arecon
