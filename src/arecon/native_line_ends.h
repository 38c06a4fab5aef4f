// The line ends that the BBS built for the same system as this program
// reads: each build of the program chooses its own (native_line_ends*.cpp).
#pragma once

#include "arecon/template_fill.h"

namespace arecon {

LineEnds nativeLineEnds();

}  // namespace arecon
