// The last pass: the BBS's message-area control file, templates filled.
#pragma once

#include "arecon/control_file.h"
#include "arecon/selection.h"
#include "screen/status_screen.h"
#include "tosser/area_record.h"

#include <string>
#include <string_view>

namespace arecon {

// Ends the run through fatalError on any error; the old output file is
// replaced only after the new one was written completely.
void writeControlFile(ControlSettings& settings, const Selection& selection, StatusScreen& screen);

// text with the first occurrence of macro replaced by value.
std::string substituteMacro(std::string_view text, std::string_view macro, std::string_view value);
// The @MAXTAG value of the area; advances one counter.
std::string maxTagValue(ControlSettings& settings, const AreaRecord& area);

}  // namespace arecon
