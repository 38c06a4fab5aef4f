// Opening a file by its name, for the readers above this layer that take
// the file as it is, without locks of their own.
#pragma once

#include <string>

namespace arecon {

// Opens the file for reading only, never waiting (a pipe without a writer)
// and never making it the controlling terminal. Returns the descriptor,
// or -1 with errno set: EISDIR for a folder, as on every system.
int openForReading(const std::string& path);

}  // namespace arecon
