// The program's name as the panel's title and --version show it.
#pragma once

#include "arecon_version.h"
#include "convert/program_notice.h"

#include <string_view>

namespace arecon {

inline constexpr std::string_view programTitle = "[ARECON " ARECON_VERSION "  Imail 1.70 -> Maximus 3.0 Converter]";

}  // namespace arecon
