// The tosser's files are only ever read here. Shared advisory locks stand
// in for the share modes of DOS and OS/2: while another process holds a
// file locked for writing, it is not read.
#pragma once

namespace arecon {

// Takes a shared lock of the whole file on an open descriptor, without
// waiting. False when another process holds it locked for writing (or
// the lock cannot be taken at all).
bool lockForReading(int fd);

}  // namespace arecon
