#include "ctl/control_file.h"

#include "ctl/control_reader.h"
#include "maximus/ng_areas.h"
#include "util/io.h"
#include "util/open_file.h"
#include "util/path.h"
#include "util/unique_fd.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace arecon {

namespace {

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
    for (auto& [texts, members] : byValues)
        values.push_back({texts.first, texts.second, std::move(members)});
    return values;
}

// Every template in effect and every group text, held against what the
// BBS compiles: a [matcharea] block may be written for any group, the
// default block for the groups without a block of their own, and a
// [matchgroup] block for its group alone.
void checkTemplates(ControlReader& reader) {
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
        for (TemplateNote& note : checkTemplate(read.text, read.firstLine,
                                                byGroup ? valuesOf(settings, groups) : std::vector<GroupValues>{}))
            reader.notes.push_back(std::move(note));
        if (settings.format != OutputFormat::toml)
            return;
        for (const maximus::NgDropped& dropped : maximus::droppedByAreasToml(read.text)) {
            const unsigned line = read.firstLine + dropped.line;
            const std::string_view what = dropped.statement == maximus::Statement::override ? "a menu option's override"
                                          : dropped.statement == maximus::Statement::menuName ? "the menu it replaces"
                                                                                              : "the menu it guards";
            const ControlNote note = droppedFromAreasToml(dropped.keyword, dropped.lost, what);
            reader.notes.push_back({line, controlFileWarning(note.what, line), note.detail});
        }
    };
    if (reader.defaultRead)
        add(*reader.defaultRead, defaultGroups);
    for (const TemplateRead& read : reader.areaReads)
        add(read, everyGroup);
    for (const auto& [group, read] : reader.groupReads)
        add(read, {group});
    for (const auto& [place, read] : reader.groupTextReads) {
        for (TemplateNote& note : checkGroupText(read.text, read.firstLine))
            reader.notes.push_back(std::move(note));
        if (!place.first)
            continue;
        const auto prefix = reader.groupTextReads.find({false, place.second});
        const std::string_view prefixText =
            prefix == reader.groupTextReads.end() ? std::string_view{} : std::string_view{prefix->second.text};
        for (TemplateNote& note : checkDivisionPair(prefixText, read.text, read.firstLine))
            reader.notes.push_back(std::move(note));
    }
}

// Told in the file's order, whatever found them; each only once.
void tellNotes(ControlReader& reader, MessageSink& progress) {
    std::stable_sort(reader.notes.begin(), reader.notes.end(),
                     [](const TemplateNote& a, const TemplateNote& b) { return a.line < b.line; });
    for (const TemplateNote& note : reader.notes)
        progress.message(note.summary, controlFileNoteDetail(reader.path, note.detail));
    reader.notes.clear();
}

void readCommand(ControlReader& reader, std::string& line) {
    const std::size_t blank = line.find(' ');
    reader.word = std::string_view(line).substr(0, blank);
    if (blank == std::string::npos)
        return reader.illegalCommand(noBlankAfterCommand());
    const Argument argument = std::string_view(line).substr(blank + 1);
    if (!runCommand(reader, argument))
        reader.warn(unknownCommand(reader.word));
}

void parseLines(ControlReader& reader) {
    std::string line;
    while (readLine(reader.source, line, commandReadLimit)) {
        // A line read in pieces keeps its one number for each piece.
        reader.lineNumber = reader.source.lineOfRead;
        trimLineEnd(line);
        if (line.empty() || line.front() == ';')
            continue;
        readCommand(reader, line);
    }
}

void parse(ControlReader& reader, MessageSink& progress) {
    try {
        parseLines(reader);
    } catch (const Failure&) {
        // What was found before the error is told before it.
        tellNotes(reader, progress);
        throw;
    }
    if (!reader.settings.defaultTemplate) {
        tellNotes(reader, progress);
        failNoDefaultBlock(reader.path, reader.swallowedDefaultLine, reader.swallowingBlockLine);
    }
    ControlSettings& settings = reader.settings;
    // The next generation reads its file with LF line ends wherever it
    // runs; CR LF only when the file asks for them.
    if (settings.format == OutputFormat::toml && settings.lineEndsByDefault) {
        settings.lineEnds = LineEnds::lf;
        settings.lineEndsByDefault = false;
    }
    checkTemplates(reader);
    tellNotes(reader, progress);
    // The plans carry the line ends, which any line of the file may set.
    const auto plan = [&settings](Template& body) { body = makeTemplate(std::move(body.text), settings.lineEnds); };
    plan(*settings.defaultTemplate);
    for (AreaTemplate& block : settings.areaTemplates)
        plan(block.body);
    for (std::optional<Template>& body : settings.groupTemplate.all())
        if (body)
            plan(*body);
}

}  // namespace

bool readLine(LineSource& source, std::string& line, std::size_t maxChars) {
    line.clear();
    source.lineOfRead = source.nextLine;
    std::size_t count = 0;
    // As with a C string, nothing after the first NUL is kept; the bytes
    // are still read and counted.
    bool afterNul = false;
    while (count < maxChars && !source.ended && source.position < source.bytes.size()) {
        const char c = source.bytes[source.position];
        if (c == textEndOfFile) {
            source.ended = true;
            break;
        }
        ++source.position;
        if (c == '\r')
            continue;
        ++count;
        if (c == '\0')
            afterNul = true;
        if (!afterNul)
            line.push_back(c);
        if (c == '\n') {
            ++source.nextLine;
            break;
        }
    }
    return count > 0;
}

void trimLineEnd(std::string& line) {
    while (!line.empty()) {
        const char c = line.back();
        if (c != '\n' && c != '\r' && c != '\\' && c != ' ' && c != ']')
            break;
        line.pop_back();
    }
}

std::int16_t convertNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\v' ||
                                text[at] == '\f' || text[at] == '\r'))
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
    if (negative)
        value = (0x10000u - value) & 0xFFFFu;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

ControlSettings readControlText(std::string_view bytes, MessageSink& progress, std::string_view path,
                                bool goOnPastIllegal) {
    // Editors on other systems begin a UTF-8 file with a byte-order mark.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(byteOrderMark))
        bytes.remove_prefix(byteOrderMark.size());
    ControlSettings settings;
    settings.path = path;
    settings.lineEndsByDefault = true;
    ControlReader reader{
        .source = LineSource{bytes}, .settings = settings, .path = path, .goOnPastIllegal = goOnPastIllegal};
    parse(reader, progress);
    return settings;
}

namespace {

// Notepad's "Unicode" (UTF-16 with its byte-order mark, little-endian, or
// big-endian as "Unicode big endian"), as UTF-8: the text every command is
// read in. A lone surrogate, which no UTF-8 holds, becomes U+FFFD.
std::string utf8FromUtf16(std::string_view bytes, bool bigEndian) {
    std::string text;
    text.reserve(bytes.size());
    const auto unitAt = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    const auto put = [&](std::uint32_t c) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | c >> 18);
            text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        const std::uint32_t unit = static_cast<std::uint32_t>(unitAt(at));
        if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < bytes.size()) {
            const std::uint32_t low = static_cast<std::uint32_t>(unitAt(at + 2));
            if (low >= 0xDC00 && low < 0xE000) {
                put(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                at += 2;
                continue;
            }
        }
        put(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return text;
}

}  // namespace

ControlSettings readControlFile(const std::string& path, MessageSink& progress, bool goOnPastIllegal) {
    const Result<OpenFile> file = openFollowingOwnedLinks(path, OpenFor::reading);
    if (!file)
        failControlFileOpen(path, file.error());
    std::string bytes;
    // A read that fails before any byte came is a file that cannot be read
    // at all (a directory, say); a later one ends the file, as a text
    // stream would.
    if (const Error error = withPath(readToEnd(file->fd.get(), bytes), path); error && bytes.empty())
        failControlFileOpen(path, error);
    // Decoded first: a byte of Ctrl-Z's value is half of many a UTF-16
    // letter (the Cyrillic K, U+041A).
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        bytes = utf8FromUtf16(bytes, bytes[0] == '\xFE');
    // The text ends at the first Ctrl-Z, as it would on the systems that
    // wrote it.
    if (const std::size_t end = bytes.find(textEndOfFile); end != std::string::npos)
        bytes.resize(end);
    ControlSettings settings = readControlText(bytes, progress, absolutePath(path), goOnPastIllegal);
    settings.controlFile = identityOf(file->fd.get(), file->status);
    return settings;
}

}  // namespace arecon
