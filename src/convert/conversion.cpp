/*
 * Chains selecting, sorting and writing over one list of areas, then gathers what the run has to
 * report. The selection must outlive the writing, since the areas only point at its texts. What it
 * learned about exclusions is moved into the result only afterwards.
 */
#include "convert/conversion.h"

#include "convert/area_sort.h"
#include "convert/dry_run.h"
#include "convert/messages_run.h"
#include "convert/selection.h"
#include "convert/writer.h"
#include "ctl/messages.h"
#include "util/path.h"
#include "util/phase_times.h"

#include <utility>

namespace arecon {

ConversionResult convertAreas(const ControlSettings& settings, std::unique_ptr<TosserSource> tosser, Progress& progress,
                              std::string* kept, bool refuseEmpty) {
    if (!settings.outputPath)
        failNoOutputLine(settings.path);
    SelectedAreas selected = tosser ? selectAreas(settings, *tosser, progress) : selectAreas(settings, progress);
    tosser.reset();
    if (refuseEmpty && !kept && selected.areas.empty()) {
        const std::string& path = *settings.outputPath;
        // Against an empty new text, every distinct name in the current file counts as removed:
        // three areas, two of them sharing a name, give 2. A missing file reads as empty, so a
        // first run goes on.
        if (const std::size_t held = compareAreas(readCurrentOutput(path), {}).removed.size(); held > 0)
            throw emptyOutputRefused(path, held);
    }
    markPhase("read and select");
    sortAreas(selected.areas, settings.sortMode, progress);
    markPhase("sort");
    AreaFileWritten written = writeAreaFile(settings, selected, progress, kept);
    // A file's writing marks its own phases as it replaces the old one.
    if (kept)
        markPhase("write");
    ConversionResult result;
    result.count = selected.areas.size();
    result.outcome = written.outcome;
    result.warnings = std::move(written.warnings);
    if (!kept) {
        const std::string path = absolutePath(*settings.outputPath);
        result.summary = written.outcome == OutputOutcome::unchanged ? areasUnchanged(result.count, path)
                                                                     : areasWritten(result.count, path);
    }
    result.exclusionsUsed = std::move(selected.exclusionsUsed);
    // One flag per template, indexed by the areas' block numbers: areas with blocks 0 and 2 among
    // three templates give true, false, true. noBlock is no index and must be skipped.
    result.blocksUsed.assign(settings.areaTemplates.size(), false);
    for (const Area& area : selected.areas)
        if (area.block != Area::noBlock)
            result.blocksUsed[area.block] = true;
    return result;
}

}  // namespace arecon
