/*
 * Runs one conversion from settings to output: areas are selected, sorted, then written to the
 * output or into the caller's string. The order is fixed, because the writer takes the areas as
 * the sort left them.
 */
#include "arecon/conversion.h"

#include "arecon/area_sort.h"
#include "arecon/dry_run.h"
#include "arecon/messages.h"
#include "arecon/selection.h"
#include "arecon/writer.h"
#include "util/phase_times.h"

namespace arecon {

ConvertedAreas convertAreas(const ControlSettings& settings, std::unique_ptr<TosserSource> tosser, Progress& progress,
                            std::string* kept, bool refuseEmpty) {
    // Checked first because the path is dereferenced below, and before any area is read.
    if (!settings.outputPath) failNoOutputLine(settings.path);
    SelectedAreas selected = tosser ? selectAreas(settings, *tosser, progress) : selectAreas(settings, progress);
    // Selection was the last use of the source, so it is released before sorting and writing.
    tosser.reset();
    if (refuseEmpty && !kept && selected.areas.empty()) {
        const std::string& path = *settings.outputPath;
        if (const std::size_t held = compareAreas(readCurrentOutput(path), {}).removed.size(); held > 0)
            throw emptyOutputRefused(path, held);
    }
    markPhase("read and select");
    sortAreas(selected.areas, settings.sortMode, progress);
    markPhase("sort");
    ConvertedAreas converted;
    // The writer returns its warnings and reports through the last argument what became of the
    // output.
    converted.details = writeAreaFile(settings, selected, progress, kept, &converted.outcome);
    // A file's writing marks its own phases as it replaces the old one.
    if (kept) markPhase("write");
    converted.count = selected.areas.size();
    return converted;
}

}  // namespace arecon
