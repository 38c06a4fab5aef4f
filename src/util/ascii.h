// The files' texts byte by byte. Case folding folds ASCII letters only:
// bytes above 0x7F are code page 437 characters, which the C library's
// locale would fold by another code page, if at all. And the bytes the
// writer looks for in every area's texts, looked for eight at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace arecon {

constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string asciiUpperCased(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = asciiUpper(c);
    return result;
}

inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i]))
            return false;
    return true;
}

// Eight bytes of a text as one word.
inline std::uint64_t wordAt(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    return word;
}

// Whether a word holds a byte below `limit` (at most 128). Subtracting
// `limit` from each byte sets the high bit of one below it, and of one
// that such a byte borrowed from, which is then below it itself; bytes
// of 128 and above are left out by their own high bit.
constexpr bool holdsByteBelow(std::uint64_t word, unsigned char limit) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    return ((word - ones * limit) & ~word & (ones * 0x80)) != 0;
}

// Whether a word holds `byte`: a zero of the word with it taken out.
constexpr bool holdsByte(std::uint64_t word, unsigned char byte) {
    return holdsByteBelow(word ^ (0x0101010101010101u * byte), 1);
}

}  // namespace arecon
