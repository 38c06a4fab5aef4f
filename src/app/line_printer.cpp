#include "app/line_printer.h"

#include <filesystem>

namespace arecon {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendHex(std::string& to, unsigned value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        to.push_back(hexDigits[(value >> shift) & 15]);
}

// The code point of the well-formed UTF-8 sequence of two to four bytes at
// the start of text, and its length; 0 where there is none.
std::size_t utf8Sequence(std::string_view text, unsigned& codePoint) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF && continuation(1)) {
        codePoint = ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF && continuation(1) && continuation(2)) {
        codePoint = ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        // Overlong forms and surrogates are no characters.
        if (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4 && continuation(1) && continuation(2) && continuation(3)) {
        codePoint = ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        if (codePoint < 0x10000 || codePoint > 0x10FFFF)
            return 0;
        return 4;
    }
    return 0;
}

// C1 controls, and the characters that reorder the text around them on a
// terminal that follows the bidirectional algorithm: a tag or path can hide
// or reverse what the line says with them.
bool escapedCodePoint(unsigned codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9F) || (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0x200E || codePoint == 0x200F ||
           codePoint == 0x061C;
}

}  // namespace

std::string escapeControlBytes(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x80) {
            unsigned codePoint = 0;
            if (const std::size_t length = utf8Sequence(text.substr(at), codePoint); length > 0) {
                if (escapedCodePoint(codePoint)) {
                    escaped += "\\u";
                    appendHex(escaped, codePoint, 4);
                } else {
                    escaped.append(text.substr(at, length));
                }
                at += length;
                continue;
            }
        }
        ++at;
        if (byte == '\t') {
            escaped += "\\t";
        } else if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)) {
            // A lone 0x80-0x9F is a C1 control to a terminal that reads
            // bytes as ISO 8859.
            escaped += "\\x";
            appendHex(escaped, byte, 2);
        } else if (byte == '\\' && std::filesystem::path::preferred_separator != '\\') {
            // Doubled, so that no escape can be mistaken for text; on
            // Windows it separates the parts of every path and stays single.
            escaped += "\\\\";
        } else {
            escaped.push_back(static_cast<char>(byte));
        }
    }
    return escaped;
}

std::string reportLine(std::string_view text, std::string_view detail) {
    std::string line = "arecon: " + escapeControlBytes(text);
    if (!detail.empty())
        line += ": " + escapeControlBytes(detail);
    return line;
}

void LinePrinter::message(std::string_view text, std::string_view detail) {
    write_(reportLine(text, detail) + "\n");
}

}  // namespace arecon
