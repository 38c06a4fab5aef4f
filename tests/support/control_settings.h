// Control-file settings for tests of the passes that read them.
#pragma once

#include "ctl/control_file.h"
#include "support/recording_progress.h"

#include <string>

namespace arecon::testing {

// The settings of a control file of `commands` followed by a default
// block that writes each area's tag.
inline ControlSettings settingsFrom(const std::string& commands) {
    RecordingProgress ignored;
    return readControlText(commands + "[matcharea default]\nArea @AREATAG\n[endmatch]\n", ignored);
}

}  // namespace arecon::testing
