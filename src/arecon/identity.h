// The program's name and notice, as the panel and the output file show them.
#pragma once

#include <string_view>

namespace arecon {

inline constexpr std::string_view programTitle = "[ARECON 1.01  Imail 1.70 -> Maximus 3.0 Converter]";
inline constexpr std::string_view programCopyright = "Copyright (c) 2026 The ARECON developers. Free software.";

}  // namespace arecon
