// The passes of one conversion after the control file is read, chained as
// the program runs them and as the conversion fuzzer runs them on bytes.
#pragma once

#include "convert/progress.h"
#include "convert/writer.h"
#include "ctl/control_file.h"
#include "tosser/tosser_source.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace arecon {

// What one conversion has to tell beyond the panel, for the driver to
// print once the run is over.
struct ConversionResult {
    std::size_t count = 0;  // areas written, or kept as text
    OutputOutcome outcome = OutputOutcome::replaced;
    OutputWarnings warnings;
    // One line, without its newline: where the areas went, or what a dry
    // run would change; none for a text kept.
    std::string summary;
    std::vector<std::string> changes;  // a dry run's areas, one a line after the summary
    // Why a run that went through failed: what would stop a dry run.
    std::vector<Message> failures;
    // Per excludearea pattern: it left an area out; per [matcharea block:
    // it took an area.
    std::vector<bool> exclusionsUsed;
    std::vector<bool> blocksUsed;
};

// Refuses settings that name no output file, before any other file is
// read; then selects the tosser's areas (from `tosser`, or when it is null
// from the files in the directory that IMAIL names), sorts them and writes
// them. The tosser's files are closed, and their locks given back, once
// the areas are selected: the tosser waits for no write, and on Windows an
// output that is one of them is refused by name, not found in use. With
// `kept`, the output's whole text goes there and no file is touched. With
// `refuseEmpty`, a run that selected no area stops before it writes when
// the output file holds areas: the tosser caught rewriting IMAIL.AR, or a
// full disk, must not cost the BBS every area. Throws Failure on any error.
// The passes tell their progress; the output's warnings are in the result,
// told by whoever runs the conversion.
ConversionResult convertAreas(const ControlSettings& settings, std::unique_ptr<TosserSource> tosser, Progress& progress,
                              std::string* kept = nullptr, bool refuseEmpty = false);

}  // namespace arecon
