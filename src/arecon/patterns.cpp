#include "arecon/patterns.h"

namespace arecon {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// Reads the set that opens at text[open] (a '[') into members and returns
// the position just behind it.
std::size_t compileSet(std::string_view text, std::size_t open, std::bitset<256>& members) {
    // The opening '[' is taken as the first member, as it always has been:
    // every set holds '[' and a leading '-' ranges up from it.
    unsigned char low = 0;
    std::size_t i = open;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i++]);
        if (b == '-') {
            // A '-' with nothing after it has no upper bound and adds
            // nothing. The byte after '-' is the bound whatever it is, even
            // ']'. Bounds the wrong way round give an empty range; the low
            // bound was added on its own when it was read. The low bound is
            // not replaced, so "A-C-E" ranges from 'A' twice.
            if (i < text.size()) {
                const auto high = static_cast<unsigned char>(text[i++]);
                for (unsigned c = low; c <= high; ++c) members.set(c);
            }
        } else {
            low = b;
            members.set(b);
        }
        // The set closes at the first ']' met where an element could start.
        if (i < text.size() && text[i] == ']') return i + 1;
    }
    // A set the pattern never closes ends with the pattern.
    return text.size();
}

}  // namespace

Pattern compilePattern(std::string_view text) {
    Pattern pattern;
    pattern.text = text;
    std::size_t i = 0;
    while (i < text.size()) {
        PatternElement element;
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '*') {
            ++i;
            // A run of stars matches what one star matches.
            if (!pattern.elements.empty() && pattern.elements.back().kind == PatternElementKind::star) continue;
            element.kind = PatternElementKind::star;
        } else if (b == '?') {
            ++i;
            element.kind = PatternElementKind::anyByte;
            element.members.set();
        } else if (b == '[') {
            element.kind = PatternElementKind::set;
            i = compileSet(text, i, element.members);
        } else {
            ++i;
            element.byte = b;
            element.members.set(b);
        }
        pattern.elements.push_back(element);
    }
    return pattern;
}

bool matchPattern(const Pattern& pattern, std::string_view subject) {
    // Greedy matching that remembers only the last star: when an attempt
    // fails, the last star takes one more byte and the attempt starts over
    // behind it. Since every other element consumes exactly one byte, an
    // earlier star never needs to take more, so the result equals that of
    // full backtracking at a cost of at most elements times subject size
    // steps.
    const std::vector<PatternElement>& elements = pattern.elements;
    std::size_t p = 0;
    std::size_t s = 0;
    std::size_t starP = none;
    std::size_t starS = 0;
    while (s < subject.size()) {
        if (p < elements.size()) {
            const PatternElement& element = elements[p];
            if (element.kind == PatternElementKind::star) {
                starP = p++;
                starS = s;
                continue;
            }
            if (element.members.test(static_cast<unsigned char>(subject[s]))) {
                ++p;
                ++s;
                continue;
            }
        }
        if (starP == none) return false;
        p = starP + 1;
        s = ++starS;
    }
    while (p < elements.size() && elements[p].kind == PatternElementKind::star) ++p;
    return p == elements.size();
}

}  // namespace arecon
