// Two texts of any size compared so that a failure stays cheap and short:
// GoogleTest's own message for two unequal multi-line strings is a
// line-by-line difference whose table grows with the product of the line
// counts, which for a whole output of a hundred thousand areas is more
// memory than the machine has. This one tells the sizes and the first
// line that differs, and nothing more.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace arecon::testing {

namespace sameTextDetail {

inline std::size_t lineCount(std::string_view text) {
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// Printable ASCII as it is, everything else escaped, so that a CR, a NUL
// or a high byte shows where it is.
inline std::string quoted(std::string_view text) {
    std::string result = "\"";
    for (const char c : text) {
        switch (c) {
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        case '"': result += "\\\""; break;
        case '\\': result += "\\\\"; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                result += c;
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
                result += escaped;
            }
        }
    }
    return result + "\"";
}

// The part of the line from lineStart that holds the byte at `at`: the
// whole line when it is short, else a window around that byte.
inline std::string lineAround(std::string_view text, std::size_t lineStart, std::size_t at) {
    constexpr std::size_t before = 60;
    constexpr std::size_t width = 140;
    std::size_t lineEnd = text.find('\n', lineStart);
    lineEnd = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    const std::size_t from = at - lineStart > before ? at - before : lineStart;
    const std::size_t to = std::min(lineEnd, from + width);
    std::string shown = quoted(text.substr(from, to - from));
    if (from > lineStart)
        shown = "..." + shown;
    if (to < lineEnd)
        shown += "...";
    return shown;
}

}  // namespace sameTextDetail

inline ::testing::AssertionResult sameText(std::string_view actual, std::string_view expected) {
    using namespace sameTextDetail;
    const std::size_t common = std::min(actual.size(), expected.size());
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(common), expected.begin()).first -
        actual.begin());
    if (at == actual.size() && at == expected.size())
        return ::testing::AssertionSuccess();

    const std::string_view before = actual.substr(0, at);
    const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const std::size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    auto described = [&](std::string_view text) {
        const std::size_t lines = lineCount(text);
        return std::to_string(text.size()) + " bytes, " + std::to_string(lines) +
               (lines == 1 ? " line: " : " lines: ") +
               (at < text.size() ? lineAround(text, lineStart, at) : std::string("(ends here)"));
    };
    return ::testing::AssertionFailure() << "the texts differ from line " << line << ", column " << at - lineStart + 1
                                         << " (byte " << at << ") on\n"
                                         << "  actual   " << described(actual) << "\n"
                                         << "  expected " << described(expected);
}

}  // namespace arecon::testing
