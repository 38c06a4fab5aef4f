#include "arecon/line_source.h"

#include <algorithm>
#include <cstring>

namespace arecon {

namespace {

// The length of the run at `text` free of the bytes that end or change a
// read (LF, CR, Ctrl-Z, and NUL until the first one): such a run is taken
// whole. The C library's search beats a loop over the bytes on every long
// line.
std::size_t plainRun(const char* text, std::size_t size, bool afterNul) {
    for (const char special : {'\n', '\r', textEndOfFile, '\0'}) {
        if (special == '\0' && afterNul) break;
        if (const void* found = std::memchr(text, special, size))
            size = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    }
    return size;
}

}  // namespace

bool readLine(LineSource& source, std::string& line, std::size_t maxChars) {
    line.clear();
    source.lineOfRead = source.nextLine;
    const std::string_view bytes = source.bytes;
    std::size_t at = source.position;
    std::size_t count = 0;
    // As with a C string, nothing after the first NUL is kept; the bytes
    // are still read and counted.
    bool afterNul = false;
    while (count < maxChars && !source.ended && at < bytes.size()) {
        const std::size_t run =
            plainRun(bytes.data() + at, std::min(maxChars - count, bytes.size() - at), afterNul);
        if (run > 0) {
            if (!afterNul) line.append(bytes.data() + at, run);
            at += run;
            count += run;
            continue;
        }
        const char c = bytes[at];
        if (c == textEndOfFile) {
            source.ended = true;
            break;
        }
        ++at;
        if (c == '\r') continue;
        ++count;
        if (c == '\0') afterNul = true;
        if (!afterNul) line.push_back(c);
        if (c == '\n') {
            ++source.nextLine;
            break;
        }
    }
    source.position = at;
    return count > 0;
}

}  // namespace arecon
