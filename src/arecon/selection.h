// The first pass: which of the tosser's areas go into the output.
#pragma once

#include "arecon/control_file.h"
#include "arecon/str_list.h"
#include "screen/status_screen.h"
#include "tosser/tosser_config.h"

#include <cstdint>
#include <memory>
#include <string>

namespace arecon {

struct Selection {
    StrList areaList;  // text1 tag, text2 group "%.3u", text3 record "%.4u"
    std::int32_t areaCount = 0;
    std::unique_ptr<TosserConfig> config;
    std::string tosserPath;  // names IMAIL.AR after the pass
};

// Ends the run through fatalError on any error.
Selection selectAreas(const ControlSettings& settings, StatusScreen& screen);

}  // namespace arecon
