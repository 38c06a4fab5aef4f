// The one pass over the tosser's files: which areas go into the output,
// and all the writer will need of them.
#pragma once

#include "convert/areas.h"
#include "convert/progress.h"
#include "ctl/control_file.h"
#include "tosser/tosser_source.h"

#include <vector>

namespace arecon {

// Reads IMAIL.CF and IMAIL.AR in the directory that IMAIL names, each once
// and under its shared lock. Throws Failure on any error.
SelectedAreas selectAreas(const ControlSettings& settings, Progress& progress);
// The same pass over the tosser's files wherever they come from.
SelectedAreas selectAreas(const ControlSettings& settings, TosserSource& tosser, Progress& progress);

// The rules that decide which areas go into the output and which
// [matcharea block takes each, the excludearea and [matcharea patterns
// walked as one automaton.
class AreaRules {
public:
    explicit AreaRules(const ControlSettings& settings);

    // Whether the area goes into the output. With exclusionsUsed (one flag
    // per excludearea pattern), the pattern that left the area out is
    // marked. `block` becomes the first [matcharea block whose pattern takes
    // the tag, or Area::noBlock: the group's or the default template.
    bool keep(const AreaRecord& area, std::vector<bool>* exclusionsUsed, std::uint32_t& block);

private:
    const ControlSettings& settings_;
    PatternSet patterns_;
};

// Whether the area goes into the output. With exclusionsUsed (one flag per
// excludearea pattern), the pattern that left the area out is marked.
bool keepArea(const ControlSettings& settings, const AreaRecord& area, std::vector<bool>* exclusionsUsed = nullptr);

}  // namespace arecon
