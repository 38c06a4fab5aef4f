#include "ctl/native_line_ends.h"

namespace arecon {

// The BBS's Unix build reads a line up to its line feed and keeps a
// carriage return before it as part of the last word.
LineEnds nativeLineEnds() {
    return LineEnds::lf;
}

}  // namespace arecon
