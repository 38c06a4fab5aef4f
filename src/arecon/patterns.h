// Wildcard patterns for area tags: '*', '?' and sets in square brackets.
// A pattern is compiled once, when the control file is read, and then
// matched against every area's tag.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

enum class PatternElementKind : std::uint8_t {
    literal,  // exactly `byte`
    anyByte,  // '?'
    set,      // any byte in `members`
    star,     // any run of bytes, the empty one included
};

struct PatternElement {
    PatternElementKind kind = PatternElementKind::literal;
    unsigned char byte = 0;  // literal only
    // The bytes this element accepts, indexed by the unsigned byte, for
    // every kind but star: a literal's holds its byte, '?' holds all 256.
    // The matcher then tests every element the same way.
    std::bitset<256> members;
};

struct Pattern {
    std::string text;  // as written in the control file, for reports
    std::vector<PatternElement> elements;
};

// Every byte of text belongs to exactly one element; consecutive stars
// become one. Any text compiles: there are no malformed patterns.
Pattern compilePattern(std::string_view text);

// True when the whole subject matches the whole pattern. Bytes compare
// exactly; cost is at most elements times subject size steps, however many
// stars the pattern holds.
bool matchPattern(const Pattern& pattern, std::string_view subject);

}  // namespace arecon
