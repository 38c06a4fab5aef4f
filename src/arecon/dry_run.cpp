/*
 * Compares an earlier area file with a new one, block by block. Both texts are cut into named
 * MsgArea blocks, and the blocks are matched by name to find those added, changed or removed. The
 * earlier text comes from the output path, where a missing file counts as empty text.
 */
#include "arecon/dry_run.h"

#include "arecon/messages.h"
#include "arecon/output_target.h"
#include "util/ascii.h"
#include "util/io.h"
#include "util/open_file.h"
#include "util/unique_fd.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace arecon {

namespace {

// The text holds the whole block, its opening and closing lines included, so a change in any of
// them counts.
struct AreaText {
    std::string name;
    std::string text;
};

// Cuts the first word off the line, so repeated calls walk through it. From "  MsgArea 12" it
// returns "MsgArea" and leaves " 12"; a blank line gives an empty word.
std::string_view nextWord(std::string_view& line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    // The last word has no blank after it; the search then gives npos, which must be cut to the
    // size before remove_prefix.
    const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
    const std::string_view word = line.substr(0, end);
    line.remove_prefix(end);
    return word;
}

// Only the first argument is folded, so the second must be given in lower case.
bool sameWord(std::string_view word, std::string_view lowerCase) {
    if (word.size() != lowerCase.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (asciiLower(word[i]) != lowerCase[i]) return false;
    return true;
}

// Text outside blocks is dropped. A block without its end line runs on to the next MsgArea line or
// to the end of the text.
std::vector<AreaText> areasOf(std::string_view text) {
    std::vector<AreaText> areas;
    bool open = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes all that is left; npos + 1 would wrap to 0 and the
        // loop would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Line ends are stored as a plain newline, so CRLF against LF is no change.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view rest = line;
        const std::string_view first = nextWord(rest);
        if (sameWord(first, "msgarea")) {
            areas.push_back({std::string(nextWord(rest)), {}});
            open = true;
        }
        if (!open) continue;
        areas.back().text.append(line).push_back('\n');
        // Tested after the append, so the end line still belongs to its block.
        if (sameWord(first, "end") && sameWord(nextWord(rest), "msgarea")) open = false;
    }
    return areas;
}

}  // namespace

// With A and B in the current text, and a different B and a C in the new one, C is added, B
// changed and A removed. Names are compared with their case.
AreaChanges compareAreas(std::string_view currentText, std::string_view newText) {
    const std::vector<AreaText> current = areasOf(currentText);
    const std::vector<AreaText> next = areasOf(newText);
    // A name given twice is known by its first area, as a reader would find it.
    std::map<std::string, const std::string*, std::less<>> currentByName;
    // The map points into the vector, which must not change while the map is used.
    for (const AreaText& area : current) currentByName.emplace(area.name, &area.text);
    std::map<std::string, bool, std::less<>> inNext;
    AreaChanges changes;
    for (const AreaText& area : next) {
        if (!inNext.emplace(area.name, true).second) continue;
        const auto found = currentByName.find(area.name);
        if (found == currentByName.end())
            changes.added.push_back(area.name);
        else if (*found->second != area.text)
            changes.changed.push_back(area.name);
    }
    // Lists a repeated name once, so the size of the removed list counts names, not blocks.
    std::map<std::string, bool, std::less<>> reported;
    for (const AreaText& area : current)
        if (!inNext.count(area.name) && reported.emplace(area.name, true).second) changes.removed.push_back(area.name);
    return changes;
}

std::string readCurrentOutput(const std::string& path) {
    // The links the writing run would refuse to follow are not followed
    // to read either.
    std::string resolved;
    if (Error error = resolveOutputPath(path, resolved)) failOutputOpen(path, error);
    UniqueFd fd;
    Error error = openRegularFile(resolved, OpenFor::reading, fd);
    // A stream or a device holds no earlier output to compare with, and
    // reading one could wait, or never end.
    if (error.is(ENOENT) || error.is(Refusal::notRegularFile)) return {};
    std::string bytes;
    if (!error) error = systemError(readToEnd(fd.get(), bytes), path);
    if (error) failOutputOpen(path, error);
    return bytes;
}

}  // namespace arecon
