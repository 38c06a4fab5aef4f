// Wildcard patterns for area tags: '*', '?' and sets in square brackets.
// A pattern is compiled once, when the control file is read, and then
// matched against every area's tag.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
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
    std::uint32_t set = 0;   // set only: its members, in the pattern's sets
};

struct Pattern {
    std::string text;   // as written in the control file, for reports
    unsigned line = 0;  // of the control file, where one was read
    std::vector<PatternElement> elements;
    // The members of each set, indexed by the unsigned byte. A control file
    // of many patterns holds mostly literals and stars, which need none:
    // a table in every element was 32 bytes for each byte of the file.
    std::vector<std::bitset<256>> sets;
};

// Whether the element, which is no star, takes the byte.
inline bool elementTakes(const Pattern& pattern, const PatternElement& element, unsigned char byte) {
    switch (element.kind) {
    case PatternElementKind::literal: return element.byte == byte;
    case PatternElementKind::anyByte: return true;
    case PatternElementKind::set: return pattern.sets[element.set].test(byte);
    case PatternElementKind::star: break;
    }
    return false;
}

// Every byte of text belongs to exactly one element; consecutive stars
// become one. Any text compiles: there are no malformed patterns.
Pattern compilePattern(std::string_view text);

// True when the whole subject matches the whole pattern. Bytes compare
// exactly; cost is at most elements times subject size steps, however many
// stars the pattern holds.
bool matchPattern(const Pattern& pattern, std::string_view subject);

// Two lists of patterns (the excludearea patterns and the [matcharea
// ones) as one automaton over classes of bytes that no pattern tells
// apart: one walk over a tag finds the first pattern of each list that
// matches it. Its states are the sets of places the patterns can be at
// after the bytes read so far, built as tags need them and kept.
//
// The states are bounded, and with them the memory: at most stateLimit
// states, whose table takes four bytes per state and byte class (4 MiB
// at most), and whose sets of places hold at most placesLimit places
// together (four bytes each, 16 MiB). Once a step would need a state past
// the bound, no state and no step is added any more: a tag that needs a
// step not built is matched pattern by pattern at once, with the same
// result, and the states built so far still serve the tags that stay
// within them. Matching pattern by pattern first holds each pattern's
// literal bytes and length against the tag's, so that most patterns that
// cannot match cost a few operations; a file of many patterns is matched
// in time linear in tags times patterns' bytes, whatever its shape.
class PatternSet {
public:
    static constexpr std::uint32_t none = UINT32_MAX;
    static constexpr std::size_t defaultStateLimit = 4096;
    static constexpr std::size_t defaultPlacesLimit = std::size_t{1} << 22;

    struct Verdict {
        std::uint32_t first = none;   // index in the first list
        std::uint32_t second = none;  // in the second
    };

    // The patterns must outlive the set.
    PatternSet(std::vector<const Pattern*> first, std::vector<const Pattern*> second,
               std::size_t stateLimit = defaultStateLimit, std::size_t placesLimit = defaultPlacesLimit);

    Verdict match(std::string_view subject);

    std::size_t stateCount() const { return states_.size(); }
    std::size_t byteClassCount() const { return classCount_; }
    // Subjects matched pattern by pattern because the bound was reached.
    std::size_t fallbackCount() const { return fallbacks_; }
    // The places in the sets of all states, within placesLimit.
    std::size_t placesHeld() const { return placesHeld_; }

private:
    using Places = std::vector<std::uint32_t>;  // sorted; indices into places_
    // A place is an element of a pattern, or a pattern's end (a match); the
    // place after an element is the next index. Places are numbers alone,
    // four bytes each: what a place is comes from its pattern.
    struct State {
        const Places* places;
        Verdict verdict;
        bool dead;  // no pattern can match any more
    };
    // What a tag must hold for a pattern to match it, checked before the
    // pattern is, each byte as a bit of byte % 64: each literal byte; a
    // first and a last byte that the first and last elements take (all,
    // where they are stars); and as many bytes as the elements that take
    // one, or exactly as many without a star. (One byte of a set as well
    // made sets slower: the test seldom failed and cost more than it saved.)
    struct Needs {
        std::uint64_t bytes = 0;
        std::uint64_t firstByte = ~std::uint64_t{0};
        std::uint64_t lastByte = ~std::uint64_t{0};
        std::uint32_t length = 0;
        bool exactLength = true;
    };

    // Patterns are numbered across both lists, the first list's first.
    const Pattern& patternOf(std::uint32_t number) const;
    // The element of a place; nullptr for a pattern's end.
    const PatternElement* elementOf(std::uint32_t place) const;
    void addClosed(Places& places, std::uint32_t place) const;
    std::int32_t stateOf(Places places);
    std::int32_t step(std::int32_t state, unsigned char byte);
    Verdict matchOneByOne(std::string_view subject) const;

    std::array<std::vector<const Pattern*>, 2> lists_;
    std::array<std::vector<Needs>, 2> needs_;
    std::vector<std::uint32_t> placeOwner_;  // per place, its pattern's number
    std::vector<std::uint32_t> placeBegin_;  // per pattern number, its first place
    std::array<std::uint8_t, 256> byteClass_{};
    std::size_t classCount_ = 0;
    std::size_t stateLimit_;
    std::size_t placesLimit_;
    bool full_ = false;  // a step needed a state past the bound
    std::map<Places, std::int32_t> known_;
    std::vector<State> states_;
    std::vector<std::int32_t> next_;  // per state and class; -1 not built yet
    std::int32_t start_ = 0;
    std::size_t fallbacks_ = 0;
    std::size_t placesHeld_ = 0;  // in the sets of all states
};

}  // namespace arecon
