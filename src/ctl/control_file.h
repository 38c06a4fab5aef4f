// ARECON.CTL: the commands and template blocks that steer a conversion.
#pragma once

#include "ctl/message_sink.h"
#include "ctl/path_map.h"
#include "ctl/patterns.h"
#include "ctl/template_fill.h"
#include "util/file_identity.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace arecon {

// What the control file gives for some of the 256 groups: a text or a
// template each, or nothing.
template <class T>
class GroupTable {
public:
    // The group's value, or an empty optional when none was given.
    const std::optional<T>& operator[](std::uint8_t group) const { return values_[group]; }

    // A later value for the same group replaces the earlier one.
    void set(std::uint8_t group, T value) { values_[group] = std::move(value); }

    // Every group's slot, given or not, to change in place.
    std::array<std::optional<T>, 256>& all() { return values_; }

private:
    std::array<std::optional<T>, 256> values_;
};

enum class SortMode : std::uint8_t { tag, group, groupTag, none };

// What the output is written for: the BBS's MSGAREA.CTL, or the areas.toml
// its next generation reads instead, translated from the same templates.
enum class OutputFormat : std::uint8_t { ctl, toml };

// A [matcharea] block: the template for the areas whose tags match.
struct AreaTemplate {
    Pattern pattern;  // upper case, as every tag is compared
    Template body;
};

struct ControlSettings {
    GroupTable<std::string> groupConversion;  // @MAXTAG prefix per group
    GroupTable<std::string> groupPrefix;
    GroupTable<std::string> groupSuffix;
    GroupTable<Template> groupTemplate;
    GroupTable<std::string> acsKey;
    GroupTable<std::string> userText;
    std::vector<AreaTemplate> areaTemplates;  // in the file's order
    std::optional<Template> defaultTemplate;
    std::vector<Pattern> excludedAreas;  // upper case
    std::array<bool, 256> excludedGroup{};
    bool convertAutoAdded = false;
    SortMode sortMode = SortMode::none;
    std::int16_t counterLength = 0;
    LineEnds lineEnds = LineEnds::crlf;
    // Read from a file without a lineends line: the run says which line
    // ends it wrote where the BBS built for this system reads others.
    bool lineEndsByDefault = false;
    std::vector<PathMap> pathMaps;  // longest first
    std::optional<std::string> outputPath;
    OutputFormat format = OutputFormat::ctl;
    // A file of the sysop's own areas, written as it is after the header.
    struct IncludeFile {
        std::string path;   // as written
        unsigned line = 0;  // of the includefile command
    };
    std::optional<IncludeFile> includeFile;
    std::string path;  // the control file as the messages name it
    // The file the settings were read from, so that the output is never
    // written on top of it; none for text parsed from memory.
    std::optional<FileIdentity> controlFile;
    // The names by which the next run would find its control file, this one
    // or one that comes before it in the search, so that the output never
    // takes one of them; anyCase where the search takes any case.
    struct ControlName {
        std::string path;
        bool anyCase = false;
    };
    std::vector<ControlName> controlNames;
    // Commands read past because the reader was told to go on (a dry run).
    unsigned illegalCommands = 0;
    unsigned firstIllegalLine = 0;
};

// Parses control-file bytes as the file reader would see them on disk.
// Throws Failure on an error; warnings go to progress, in the file's order
// once the file is read (or before the error). The details of both name the
// file by path. With goOnPastIllegal an illegal command is told as a
// warning of its line and counted, and reading goes on.
ControlSettings readControlText(std::string_view bytes, MessageSink& progress, std::string_view path = "ARECON.CTL",
                                bool goOnPastIllegal = false);
// Opens and reads the file at path, which must be a regular file: a pipe
// or a device would hang the run or never end.
ControlSettings readControlFile(const std::string& path, MessageSink& progress, bool goOnPastIllegal = false);

// Helpers of the command layer, exposed for tests.
void trimLineEnd(std::string& line);
// Number conversion: leading white space, one sign, digits; cut to 16 bits
// and taken as signed.
std::int16_t convertNumber(std::string_view text);

}  // namespace arecon
