// Puts the selected areas into the order that "sortby" asks for.
#pragma once

#include "arecon/str_list.h"
#include "screen/status_screen.h"

#include <cstdint>

namespace arecon {

void sortAreas(StrList& areaList, std::uint8_t sortMode, StatusScreen& screen);

}  // namespace arecon
