// What the reader of ARECON.CTL keeps while it reads: shared by the parser,
// which walks the lines (control_file.cpp), and the commands each line is
// sent to (control_commands.cpp).
#pragma once

#include "ctl/control_file.h"
#include "ctl/messages.h"
#include "ctl/template_check.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace arecon {

// The longest line the reader takes in one piece: a command's, and a
// template block's; and the most text a block may hold.
inline constexpr std::size_t commandReadLimit = 511;
inline constexpr std::size_t blockReadLimit = 255;
inline constexpr std::size_t blockTextLimit = 15360;

// Control-file bytes read as a DOS text-mode stream: carriage returns
// vanish, Ctrl-Z ends the file, and a read stops after a line feed or when
// its buffer is full, so a long physical line arrives as several lines.
constexpr char textEndOfFile = 26;

struct LineSource {
    std::string_view bytes;
    std::size_t position = 0;
    bool ended = false;  // Ctrl-Z seen
    // Physical lines, counted from 1 whatever the pieces a line is read in:
    // the line the next byte belongs to, and the one the last read began on.
    unsigned nextLine = 1;
    unsigned lineOfRead = 0;
};

// Reads at most maxChars characters into line, ending after a line feed,
// which stays in it. False when nothing was left to read. As with a C
// string, the line ends at its first NUL byte.
[[nodiscard]] bool readLine(LineSource& source, std::string& line, std::size_t maxChars);

// A template as the BBS will get it, kept for the check of its statements
// once the whole file is read: the groups' @ACSKEY and @USER values may
// be given after it.
struct TemplateRead {
    std::string text;
    unsigned firstLine = 0;
};

struct ControlReader {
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
    // The first "[matcharea default]" read as a block's text, and the line
    // of the command that began that block; 0 for none.
    unsigned swallowedDefaultLine = 0;
    unsigned swallowingBlockLine = 0;

    // Which file: the line is the message's own.
    std::string where() const { return std::string(path); }
    // The file, then the command word and the rule it broke.
    std::string commandDetail(const std::string& rule) const {
        return where() + ": " + std::string(word) + ": " + rule;
    }
    // A command that breaks `rule` ends the reading; told to go on, the
    // reader tells it as a warning of its line, counts it, and the command
    // returns with what it had set before.
    void illegalCommand(const std::string& rule) {
        if (!goOnPastIllegal)
            failIllegalCommand(lineNumber, commandDetail(rule));
        notes.push_back({lineNumber, illegalCommandText(lineNumber), std::string(word) + ": " + rule});
        if (settings.illegalCommands++ == 0)
            settings.firstIllegalLine = lineNumber;
    }
    void warn(const ControlNote& note) {
        notes.push_back({lineNumber, controlFileWarning(note.what, lineNumber), note.detail});
    }
};

// A command's argument as written: words are compared without regard to
// case, patterns are upper-cased, and texts and paths keep their case.
using Argument = std::string_view;

// Runs the command that reader.word names with its argument; false when no
// command has that name.
bool runCommand(ControlReader& reader, Argument argument);

}  // namespace arecon
