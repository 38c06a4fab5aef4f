#include "arecon/line_source.h"

namespace arecon {

bool readLine(LineSource& source, std::string& line, std::size_t maxChars) {
    line.clear();
    source.lineOfRead = source.nextLine;
    std::size_t count = 0;
    std::size_t nulAt = std::string::npos;
    while (count < maxChars && !source.ended && source.position < source.bytes.size()) {
        const char c = source.bytes[source.position];
        if (c == textEndOfFile) {
            source.ended = true;
            break;
        }
        ++source.position;
        if (c == '\r') continue;
        if (c == '\0' && nulAt == std::string::npos) nulAt = line.size();
        line.push_back(c);
        ++count;
        if (c == '\n') {
            ++source.nextLine;
            break;
        }
    }
    if (count == 0) return false;
    if (nulAt != std::string::npos) line.resize(nulAt);
    return true;
}

}  // namespace arecon
