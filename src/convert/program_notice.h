// The program's name and notice: the title the panel and --version show,
// and the notice of the output file's header and of --version.
#pragma once

#include "arecon_version.h"

#include <string_view>

namespace arecon {

// The version comes from the build (the project's VERSION in CMakeLists.txt),
// its one place.
inline constexpr std::string_view programTitle = "[ARECON " ARECON_VERSION "  Imail 1.70 -> Maximus 3.0 Converter]";
inline constexpr std::string_view programCreatedBy = "Created by ARECON " ARECON_VERSION " ";
inline constexpr std::string_view programCopyright = "Copyright (c) 2026 The ARECON developers. Free software.";
// The licence as a packager or a sysop asks for it: the full text is the
// LICENSE file that comes with the program.
inline constexpr std::string_view programLicence =
    "License: GNU General Public License, version 2 or later (GPL-2.0-or-later).\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.";

}  // namespace arecon
