// Puts the selected areas into the order that "sortby" asks for.
#pragma once

#include "convert/areas.h"
#include "convert/progress.h"
#include "ctl/control_file.h"

#include <vector>

namespace arecon {

// Stable: areas alike in what is compared keep the file's order. Tags
// compare byte by byte as unsigned values, a tag that begins another
// first; groups by number.
void sortAreas(std::vector<Area>& areas, SortMode mode, Progress& progress);

}  // namespace arecon
