// Text taken a line at a time, as the readers of the BBS's files and of
// the templates take it.
#pragma once

#include <string_view>

namespace arecon {

// The next line of `text`, without its line feed; `text` is left after it.
// A last line without a line feed is a line too.
inline std::string_view takeLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

// The same for a file that may end its lines in CR LF: the CR goes too.
inline std::string_view takeTextLine(std::string_view& text) {
    std::string_view line = takeLine(text);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

}  // namespace arecon
