#include "arecon/patterns.h"

namespace arecon {

namespace {

constexpr std::size_t none = std::string_view::npos;

// The pattern position after the element that starts at p. Every element
// but '*' consumes exactly one subject character, which is what lets the
// matcher below give up backtracking into anything but the last star.
struct Element {
    bool matches = false;
    std::size_t next = 0;
};

Element matchElement(std::string_view pattern, std::size_t p, unsigned char c) {
    const auto b = static_cast<unsigned char>(pattern[p]);
    if (b == '?') return {true, p + 1};
    if (b == '[') {
        std::size_t q = p;
        const bool member = matchSet(pattern, q, c);
        // A set the pattern never closes ends with the pattern.
        return {member, q < pattern.size() ? q + 1 : pattern.size()};
    }
    return {b == c, p + 1};
}

}  // namespace

bool matchSet(std::string_view pattern, std::size_t& position, unsigned char c) {
    bool result = false;
    // The opening '[' is taken as the first member, as it always has been:
    // every set holds '[' and a leading '-' ranges up from it.
    unsigned char low = 0;
    while (position < pattern.size()) {
        const auto b = static_cast<unsigned char>(pattern[position++]);
        if (b == '-') {
            // A '-' with nothing after it has no upper bound and adds nothing.
            if (position < pattern.size()) {
                const auto high = static_cast<unsigned char>(pattern[position++]);
                if (low <= c && c <= high) result = true;
            }
        } else {
            low = b;
            if (b == c) result = true;
        }
        if (position < pattern.size() && pattern[position] == ']') return result;
    }
    position = pattern.size();
    return result;
}

bool matchPattern(std::string_view pattern, std::string_view subject) {
    // Greedy matching that remembers only the last star: when an attempt
    // fails, the last star takes one more character and the attempt starts
    // over behind it. Since every other element consumes exactly one
    // character, an earlier star never needs to take more, so the result
    // equals that of full backtracking at a cost of at most
    // pattern size times subject size steps.
    std::size_t p = 0;
    std::size_t s = 0;
    std::size_t starP = none;
    std::size_t starS = 0;
    while (s < subject.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starS = s;
            continue;
        }
        if (p < pattern.size()) {
            const Element e = matchElement(pattern, p, static_cast<unsigned char>(subject[s]));
            if (e.matches) {
                p = e.next;
                ++s;
                continue;
            }
        }
        if (starP == none) return false;
        p = starP + 1;
        s = ++starS;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace arecon
