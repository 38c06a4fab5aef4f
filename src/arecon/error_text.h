// The one place where an error of the layers below is put into words.
#pragma once

#include "util/error.h"

#include <string>

namespace arecon {

// The system's words for its error, ours for a refusal.
std::string errorText(const Error& error);

}  // namespace arecon
