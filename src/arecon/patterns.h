// Wildcard patterns for area tags: '*', '?' and sets in square brackets.
#pragma once

#include <string_view>

namespace arecon {

// True when the whole subject matches the whole pattern. Bytes compare
// exactly; cost stays polynomial however many stars the pattern holds.
bool matchPattern(std::string_view pattern, std::string_view subject);

// Is c a member of the set that opens at pattern[position] (a '[')? Leaves
// position on the ']' that closes it, or at pattern.size() when the
// pattern never closes it.
bool matchSet(std::string_view pattern, std::size_t& position, unsigned char c);

}  // namespace arecon

// Provisional until the compiled matcher lands.
#include <string>
namespace arecon {
struct Pattern {
    std::string text;
};
inline Pattern compilePattern(std::string_view text) { return Pattern{std::string(text)}; }
inline bool matchPattern(const Pattern& pattern, std::string_view subject) { return matchPattern(std::string_view(pattern.text), subject); }
}  // namespace arecon
