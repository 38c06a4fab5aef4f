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
    // The bytes this element accepts, indexed by the unsigned byte, for
    // every kind but star: a literal's holds its byte, '?' holds all 256.
    // The matcher then tests every element the same way.
    std::bitset<256> members;
};

struct Pattern {
    std::string text;  // as written in the control file, for reports
    unsigned line = 0;  // of the control file, where one was read
    std::vector<PatternElement> elements;
};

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
// together (16 MiB). A tag that needs a state past the bound is matched
// pattern by pattern instead, with the same result; the states built so
// far still serve the tags that stay within them.
class PatternSet {
public:
    static constexpr std::uint32_t none = UINT32_MAX;
    static constexpr std::size_t defaultStateLimit = 4096;
    static constexpr std::size_t placesLimit = std::size_t{1} << 22;

    struct Verdict {
        std::uint32_t first = none;   // index in the first list
        std::uint32_t second = none;  // in the second
    };

    // The patterns must outlive the set.
    PatternSet(std::vector<const Pattern*> first, std::vector<const Pattern*> second,
               std::size_t stateLimit = defaultStateLimit);

    Verdict match(std::string_view subject);

    std::size_t stateCount() const { return states_.size(); }
    std::size_t byteClassCount() const { return classCount_; }
    // Subjects matched pattern by pattern because the bound was reached.
    std::size_t fallbackCount() const { return fallbacks_; }

private:
    using Places = std::vector<std::uint32_t>;  // sorted; indices into places_
    struct Place {
        std::uint32_t list;       // 0 or 1
        std::uint32_t pattern;    // index in its list
        const PatternElement* element;  // nullptr: the pattern's end, a match
        std::uint32_t next;       // the place after the element
    };
    struct State {
        const Places* places;
        Verdict verdict;
        bool dead;  // no pattern can match any more
    };

    void addClosed(Places& places, std::uint32_t place) const;
    std::int32_t stateOf(Places places);
    Verdict matchOneByOne(std::string_view subject) const;

    std::array<std::vector<const Pattern*>, 2> lists_;
    std::vector<Place> places_;
    std::array<std::uint8_t, 256> byteClass_{};
    std::size_t classCount_ = 0;
    std::size_t stateLimit_;
    std::map<Places, std::int32_t> known_;
    std::vector<State> states_;
    std::vector<std::int32_t> next_;  // per state and class; -1 not built yet
    std::int32_t start_ = 0;
    std::size_t fallbacks_ = 0;
    std::size_t placesHeld_ = 0;  // in the sets of all states
};

}  // namespace arecon
