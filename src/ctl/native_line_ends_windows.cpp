#include "ctl/native_line_ends.h"

namespace arecon {

// Beside this build run the BBS's DOS and OS/2 builds, which read their
// files in text mode: CR LF is their own, and LF they take too.
LineEnds nativeLineEnds() {
    return LineEnds::crlf;
}

}  // namespace arecon
