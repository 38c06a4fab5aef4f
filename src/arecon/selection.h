// The one pass over the tosser's files: which areas go into the output,
// and all the writer will need of them.
#pragma once

#include "arecon/areas.h"
#include "arecon/control_file.h"
#include "arecon/progress.h"

namespace arecon {

// Reads IMAIL.CF and IMAIL.AR in the directory that IMAIL names, each once
// and under its shared lock. Throws Failure on any error.
SelectedAreas selectAreas(const ControlSettings& settings, Progress& progress);

// Whether the area goes into the output.
bool keepArea(const ControlSettings& settings, const AreaRecord& area);

}  // namespace arecon
