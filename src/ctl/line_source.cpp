#include "ctl/line_source.h"

namespace arecon {

bool readLine(LineSource& source, std::string& line, std::size_t maxChars) {
    line.clear();
    source.lineOfRead = source.nextLine;
    std::size_t count = 0;
    // As with a C string, nothing after the first NUL is kept; the bytes
    // are still read and counted.
    bool afterNul = false;
    while (count < maxChars && !source.ended && source.position < source.bytes.size()) {
        const char c = source.bytes[source.position];
        if (c == textEndOfFile) {
            source.ended = true;
            break;
        }
        ++source.position;
        if (c == '\r')
            continue;
        ++count;
        if (c == '\0')
            afterNul = true;
        if (!afterNul)
            line.push_back(c);
        if (c == '\n') {
            ++source.nextLine;
            break;
        }
    }
    return count > 0;
}

}  // namespace arecon
