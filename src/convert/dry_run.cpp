#include "convert/dry_run.h"

#include "convert/messages_run.h"
#include "convert/output_target.h"
#include "ctl/messages.h"
#include "maximus/msgarea_grammar.h"
#include "maximus/ng_areas.h"
#include "util/io.h"
#include "util/open_file.h"
#include "util/path.h"
#include "util/text_lines.h"
#include "util/unique_fd.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

namespace arecon {

namespace {

struct AreaText {
    std::string name;
    std::string text;
};

std::vector<AreaText> areasOf(std::string_view text) {
    std::vector<AreaText> areas;
    bool open = false;
    while (!text.empty()) {
        const std::string_view line = takeTextLine(text);
        const maximus::Line read = maximus::classify(line);
        std::string_view arguments = read.arguments;
        if (read.statement == maximus::Statement::msgArea) {
            areas.push_back({std::string(maximus::nextWord(arguments)), {}});
            open = true;
        }
        if (!open)
            continue;
        areas.back().text.append(line).push_back('\n');
        // Only `End MsgArea` ends an area's text here, though the BBS ends
        // the area at any `End`.
        if (read.statement == maximus::Statement::end &&
            maximus::classify(arguments).statement == maximus::Statement::msgArea)
            open = false;
    }
    return areas;
}

// Whether text has a line ending in LF alone, and one ending in CR LF.
struct LineEndsFound {
    bool lf = false;
    bool crlf = false;
};

LineEndsFound lineEndsOf(std::string_view text) {
    LineEndsFound found;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        (at > 0 && text[at - 1] == '\r' ? found.crlf : found.lf) = true;
        if (found.lf && found.crlf)
            break;
    }
    return found;
}

// The areas are compared without their line ends, which are told apart.
LineEndsChange lineEndsChange(std::string_view currentText, std::string_view newText) {
    const LineEndsFound current = lineEndsOf(currentText);
    const LineEndsFound next = lineEndsOf(newText);
    if (next.crlf && !next.lf && current.lf)
        return LineEndsChange::toCrLf;
    if (next.lf && !next.crlf && current.crlf)
        return LineEndsChange::toLf;
    return LineEndsChange::none;
}

// The changes between two lists of areas, each with the text it is
// compared by.
AreaChanges changesOf(const std::vector<AreaText>& current, const std::vector<AreaText>& next) {
    // A name given twice is known by its first area, as a reader would find it.
    std::map<std::string, const std::string*, std::less<>> currentByName;
    for (const AreaText& area : current)
        currentByName.emplace(area.name, &area.text);
    std::map<std::string, bool, std::less<>> inNext;
    AreaChanges changes;
    for (const AreaText& area : next) {
        if (!inNext.emplace(area.name, true).second)
            continue;
        const auto found = currentByName.find(area.name);
        if (found == currentByName.end())
            changes.added.push_back(area.name);
        else if (*found->second != area.text)
            changes.changed.push_back(area.name);
    }
    std::map<std::string, bool, std::less<>> reported;
    for (const AreaText& area : current)
        if (!inNext.count(area.name) && reported.emplace(area.name, true).second)
            changes.removed.push_back(area.name);
    return changes;
}

std::vector<AreaText> tablesOf(std::string_view text) {
    std::vector<AreaText> areas;
    for (maximus::NgAreaTable& table : maximus::readAreaTables(text)) {
        AreaText area{std::move(table.fullName), {}};
        for (const auto& [key, value] : table.keys)
            area.text.append(key).append(1, '\0').append(value).append(1, '\0');
        areas.push_back(std::move(area));
    }
    return areas;
}

}  // namespace

AreaChanges compareAreas(std::string_view currentText, std::string_view newText) {
    AreaChanges changes = changesOf(areasOf(currentText), areasOf(newText));
    changes.lineEnds = lineEndsChange(currentText, newText);
    return changes;
}

AreaChanges compareAreaTables(std::string_view currentText, std::string_view newText) {
    AreaChanges changes = changesOf(tablesOf(currentText), tablesOf(newText));
    changes.lineEnds = lineEndsChange(currentText, newText);
    return changes;
}

std::string readCurrentOutput(const std::string& path) {
    // The links the writing run would refuse to follow are not followed
    // to read either, and the file is read from the directory the walk
    // holds, as the writing run would replace it.
    Result<WalkedPath> walked = walkOutputPath(path);
    Error error = walked.error();
    // A missing directory holds no earlier output either; a stream or a
    // device holds none to compare with, and opening one could release a
    // writer waiting on it, or wait, or never end: it is judged by what
    // the walk found before anything is opened. Standard output reached by
    // its own link is written to, never replaced: nothing to compare.
    if (error.is(ENOENT) || (walked && walked->openFileLink))
        return {};
    Result<OpenFile> opened = walked ? openRegularFile(*walked, OpenFor::reading) : Result<OpenFile>(error);
    error = opened.error();
    if (error.is(ENOENT) || error.is(Refusal::notRegularFile))
        return {};
    std::string bytes;
    if (opened)
        error = withPath(readToEnd(opened->fd.get(), bytes), path);
    if (error)
        failOutputOpen(path, error);
    return bytes;
}

void addDryRunReport(const ControlSettings& settings, std::string_view text, bool allowEmpty,
                     ConversionResult& result) {
    for (std::size_t i = 0; i < settings.excludedAreas.size(); ++i)
        if (i < result.exclusionsUsed.size() && !result.exclusionsUsed[i])
            result.warnings.listed.push_back(unusedExclusion(settings.excludedAreas[i].text));
    for (std::size_t i = 0; i < settings.areaTemplates.size(); ++i)
        if (i < result.blocksUsed.size() && !result.blocksUsed[i])
            result.warnings.listed.push_back(unusedMatchBlock(settings.areaTemplates[i].pattern.text));
    const std::string path = absolutePath(*settings.outputPath);
    const std::string current = readCurrentOutput(path);
    const AreaChanges changes =
        settings.format == OutputFormat::toml ? compareAreaTables(current, text) : compareAreas(current, text);
    result.summary = describeChanges(changes, path);
    result.changes = listChanges(changes);
    if (settings.illegalCommands > 0)
        result.failures.push_back(
            {illegalCommandsFound(settings.illegalCommands), illegalCommandsFoundDetail(settings.firstIllegalLine)});
    // What would stop the run stops the dry run too.
    if (!allowEmpty && result.count == 0 && !changes.removed.empty()) {
        Failure refused = emptyOutputRefused(path, changes.removed.size());
        result.failures.push_back({std::move(refused.text), std::move(refused.detail)});
    }
}

}  // namespace arecon
