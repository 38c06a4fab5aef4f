/*
 * Gives an errno value the C library's own wording.
 */
#include "util/error.h"

#include <cstring>

namespace arecon {

std::string systemErrorText(int error) { return std::strerror(error); }

}  // namespace arecon
