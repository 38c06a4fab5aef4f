// compilePattern and matchPattern against a plain recursive matcher that
// follows the rules word for word: a star first matches nothing and then
// takes one subject character at a time; a set is scanned from its opening
// bracket, which is its first member. The compiled elements are also
// checked against the reference's own reading of the pattern. Any
// difference aborts.
//
// The same reference judges the automaton of many patterns.
//
// Input: the pattern up to the first line feed (a pattern comes from one
// control-file line, so it never holds one), the subject after it.
#include "ctl/patterns.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One set as the rules describe it: its members (single bytes and ranges)
// and where it ends.
struct ParsedSet {
    struct Member {
        unsigned char low;
        unsigned char high;
    };
    std::vector<Member> members;
    std::size_t closing = 0;  // the ']' that closes it, or the pattern's end
};

ParsedSet parseSet(std::string_view pattern, std::size_t open) {
    ParsedSet set;
    std::size_t i = open;
    unsigned char low = '[';
    for (;;) {
        const auto b = static_cast<unsigned char>(pattern[i++]);
        if (b == '-') {
            // The byte after '-' is the upper bound whatever it is; with
            // no byte left the range has no bound and holds nothing.
            if (i < pattern.size())
                set.members.push_back({low, static_cast<unsigned char>(pattern[i++])});
        } else {
            low = b;
            set.members.push_back({b, b});
        }
        if (i >= pattern.size()) {
            set.closing = pattern.size();  // never closed: it ends with the pattern
            return set;
        }
        if (pattern[i] == ']') {
            set.closing = i;
            return set;
        }
    }
}

bool isMember(const ParsedSet& set, unsigned char c) {
    for (const auto& member : set.members)
        if (member.low <= c && c <= member.high)
            return true;
    return false;
}

// The recursion of the rules. Its result depends only on (p, s), so
// remembering it keeps the reference fast for any number of stars without
// changing what it computes.
struct Reference {
    std::string_view pattern;
    std::string_view subject;
    std::vector<signed char> memo;  // -1 unknown, 0 false, 1 true

    Reference(std::string_view p, std::string_view s)
        : pattern(p), subject(s), memo((p.size() + 1) * (s.size() + 1), -1) {}

    bool match(std::size_t p, std::size_t s) {
        signed char& known = memo[p * (subject.size() + 1) + s];
        if (known < 0)
            known = compute(p, s) ? 1 : 0;
        return known == 1;
    }

    bool compute(std::size_t p, std::size_t s) {
        const bool patternEnded = p >= pattern.size();
        if (s >= subject.size()) {
            if (!patternEnded && pattern[p] == '*')
                return match(p + 1, s);
            return patternEnded;
        }
        if (patternEnded)
            return false;
        const auto c = static_cast<unsigned char>(subject[s]);
        switch (pattern[p]) {
        case '*': return match(p + 1, s) || match(p, s + 1);
        case '?': return match(p + 1, s + 1);
        case '[': {
            const ParsedSet set = parseSet(pattern, p);
            if (!isMember(set, c))
                return false;
            const std::size_t next = set.closing < pattern.size() ? set.closing + 1 : pattern.size();
            return match(next, s + 1);
        }
        default: return static_cast<unsigned char>(pattern[p]) == c && match(p + 1, s + 1);
        }
    }
};

[[noreturn]] void differ(const char* what, std::string_view pattern, std::string_view subject) {
    std::fprintf(stderr, "%s differs for pattern \"%.*s\" and subject \"%.*s\"\n", what,
                 static_cast<int>(pattern.size()), pattern.data(), static_cast<int>(subject.size()), subject.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    if (split == std::string_view::npos)
        return -1;
    const std::string_view pattern = input.substr(0, split);
    const std::string_view subject = input.substr(split + 1);
    // Patterns come from one control-file line and tags hold at most 50
    // characters; a little beyond both keeps the reference's table small.
    if (pattern.size() > 600 || subject.size() > 80)
        return -1;

    const arecon::Pattern compiled = arecon::compilePattern(pattern);
    if (compiled.text != pattern)
        differ("Pattern text", pattern, subject);

    Reference reference(pattern, subject);
    if (arecon::matchPattern(compiled, subject) != reference.match(0, 0))
        differ("matchPattern", pattern, subject);

    // The elements, read off the text the reference's way: a run of stars
    // is one star, a set covers the text up to and including its ']', and
    // its members are exactly those the reference finds.
    using Kind = arecon::PatternElementKind;
    auto takenCount = [&compiled](const arecon::PatternElement& element) {
        std::size_t count = 0;
        for (unsigned c = 0; c < 256; ++c)
            count += arecon::elementTakes(compiled, element, static_cast<unsigned char>(c)) ? 1 : 0;
        return count;
    };
    std::size_t e = 0;
    for (std::size_t p = 0; p < pattern.size(); ++e) {
        if (e >= compiled.elements.size())
            differ("element count", pattern, subject);
        const arecon::PatternElement& element = compiled.elements[e];
        const auto b = static_cast<unsigned char>(pattern[p]);
        if (b == '*') {
            if (element.kind != Kind::star)
                differ("star element", pattern, subject);
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
        } else if (b == '?') {
            if (element.kind != Kind::anyByte || takenCount(element) != 256)
                differ("any-byte element", pattern, subject);
            ++p;
        } else if (b == '[') {
            if (element.kind != Kind::set)
                differ("set element", pattern, subject);
            const ParsedSet set = parseSet(pattern, p);
            for (unsigned c = 0; c < 256; ++c)
                if (arecon::elementTakes(compiled, element, static_cast<unsigned char>(c)) !=
                    isMember(set, static_cast<unsigned char>(c)))
                    differ("set membership", pattern, subject);
            p = set.closing < pattern.size() ? set.closing + 1 : pattern.size();
        } else {
            const bool onlyItsByte = takenCount(element) == 1 && arecon::elementTakes(compiled, element, b);
            if (element.kind != Kind::literal || element.byte != b || !onlyItsByte)
                differ("literal element", pattern, subject);
            ++p;
        }
    }
    if (e != compiled.elements.size())
        differ("element count", pattern, subject);

    // The automaton of all patterns: the line's blank-separated words, as
    // an excludearea line gives them, dealt in turn to its two lists, and
    // the whole line once more at the end of the second. Its verdict is the
    // reference's first match in each list, with room for every state and
    // with room for only two, where it falls back.
    std::vector<arecon::Pattern> words;
    for (std::size_t at = 0; at <= pattern.size();) {
        const std::size_t blank = std::min(pattern.find(' ', at), pattern.size());
        if (blank > at)
            words.push_back(arecon::compilePattern(pattern.substr(at, blank - at)));
        at = blank + 1;
    }
    std::array<std::vector<const arecon::Pattern*>, 2> lists;
    for (std::size_t i = 0; i < words.size(); ++i)
        lists[i % 2].push_back(&words[i]);
    lists[1].push_back(&compiled);
    std::array<std::uint32_t, 2> expected = {arecon::PatternSet::none, arecon::PatternSet::none};
    for (std::size_t list = 0; list < 2; ++list) {
        for (std::uint32_t i = 0; i < lists[list].size() && expected[list] == arecon::PatternSet::none; ++i) {
            Reference wordReference(lists[list][i]->text, subject);
            if (wordReference.match(0, 0))
                expected[list] = i;
        }
    }
    arecon::PatternSet roomy(lists[0], lists[1]);
    arecon::PatternSet cramped(lists[0], lists[1], 2);
    for (arecon::PatternSet* set : {&roomy, &cramped}) {
        const arecon::PatternSet::Verdict verdict = set->match(subject);
        if (verdict.first != expected[0] || verdict.second != expected[1])
            differ("PatternSet", pattern, subject);
    }
    return 0;
}
