#include "arecon/line_printer.h"

#include <filesystem>

namespace arecon {

std::string escapeControlBytes(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\t') {
            escaped += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            escaped += "\\x";
            escaped.push_back(hex[byte >> 4]);
            escaped.push_back(hex[byte & 15]);
        } else if (byte == '\\' && std::filesystem::path::preferred_separator != '\\') {
            // Doubled, so that no escape can be mistaken for text; on
            // Windows it separates the parts of every path and stays single.
            escaped += "\\\\";
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

std::string reportLine(std::string_view text, std::string_view detail) {
    std::string line = "arecon: " + escapeControlBytes(text);
    if (!detail.empty()) line += ": " + escapeControlBytes(detail);
    return line;
}

void LinePrinter::message(std::string_view text, std::string_view detail) { write_(reportLine(text, detail) + "\n"); }

}  // namespace arecon
