#include "ctl/patterns.h"

#include <gtest/gtest.h>

#include <bitset>
#include <memory>
#include <random>
#include <string>

namespace arecon {
namespace {

struct PatternCase {
    std::string_view pattern;
    std::string_view tag;
    bool matches;
};

// Every result the sysop's control files have always relied on, odd ones
// included: '[' belongs to every set, there is no negation, and a '-'
// after a range reuses the range's lower bound.
constexpr PatternCase patternCases[] = {
    {"ECHO*", "ECHO.TEST", true},
    {"ECHO*", "ECHO", true},
    {"ECHO*", "ECH", false},
    {"*.LOCAL", "NET.LOCAL", true},
    {"*.LOCAL", "NET.LOCAL.X", false},
    {"*ECHO*", "MY_ECHO_AREA", true},
    {"?ABC", "XABC", true},
    {"?ABC", "ABC", false},
    {"[A-C]*", "BETA", true},
    {"[A-C]*", "DELTA", false},
    {"[ABC]X", "BX", true},
    {"[0-9]*", "4U.CHAT", true},
    {"[!A]", "B", false},
    {"[!A]", "!", true},
    {"[A-C-E]", "D", true},
    {"[]X", "[X", true},
    {"[]X", "]X", false},
    {"[A]]", "A]", true},
    {"[-_]", "^", true},
    {"[ABC]", "[", true},
    {"*", "", true},
    {"", "", true},
    {"?", "", false},
    {"ABC[D]", "ABC", false},
    {"ABC**", "ABC", true},
    {"abc", "ABC", false},
    // A range whose bounds are the wrong way round is empty; the bound
    // before the '-' is still a member of its own.
    {"[Z-A]", "[", true},
    {"[Z-A]", "Z", true},
    {"[Z-A]", "M", false},
    {"[Z-A]", "A", false},
    // A '-' after an empty range still takes the range's lower bound, not
    // its upper one: E to A, then E to C, both empty.
    {"[E-A-C]", "E", true},
    {"[E-A-C]", "[", true},
    {"[E-A-C]", "B", false},
    {"[E-A-C]", "C", false},
    {"[E-A-C]", "A", false},
    {"[E-A-C]", "D", false},
    // The set ends at the first ']', the rest is literal.
    {"[]X]", "[X]", true},
    {"[]X]", "X", false},
    // The byte after '-' is the upper bound even when it is ']'.
    {"[A-]B]", "B", true},
    {"[A-]B]", "\\", true},
    {"[A-]B]", "^", false},
    {"[A-]B]", "\\B", false},
    // Ranges compare bytes as unsigned values.
    {"[\x80-\xFF]", "\xE4", true},
    {"[\x01-\x7F]", "\xE4", false},
    // Sets the pattern never closes end with the pattern.
    {"[ABC", "B", true},
    {"[ABC", "D", false},
    {"[ABC", "BC", false},
    {"JUNK[0-9", "JUNK1", true},
    {"JUNK[0-9", "JUNK", false},
    {"JUNK[0-9", "JUNKX", false},
    {"[A-", "A", true},
    {"[A-", "-", false},
    {"[A-]", "]", true},
    {"[A-]", "B", true},
    {"X[", "X[", true},
    {"X[", "XA", false},
    // Stars and single characters together.
    {"*?", "", false},
    {"*?", "A", true},
    {"A*B*C", "AXXBYYC", true},
    {"A*B*C", "AXXBYY", false},
    {"*A*B", "ABAB", true},
    {"*A*B", "ABBA", false},
    {"*[0-9]", "AREA7", true},
    {"*[0-9]", "AREA", false},
    {"*", "ANYTHING.AT.ALL", true},
};

TEST(MatchPattern, TableOfResults) {
    for (const PatternCase& c : patternCases)
        EXPECT_EQ(matchPattern(compilePattern(c.pattern), c.tag), c.matches)
            << "pattern \"" << c.pattern << "\" tag \"" << c.tag << "\"";
}

// The compiled elements in one line: a literal as itself, '?' and '*' as
// themselves, a set as its members in byte order between braces. A literal
// or '?' that does not take exactly what it should shows as '!'.
std::string describe(const Pattern& pattern) {
    auto taken = [&pattern](const PatternElement& e) {
        std::bitset<256> bytes;
        for (unsigned c = 0; c < 256; ++c)
            bytes.set(c, elementTakes(pattern, e, static_cast<unsigned char>(c)));
        return bytes;
    };
    std::string result;
    for (const PatternElement& e : pattern.elements) {
        const std::bitset<256> members = taken(e);
        switch (e.kind) {
        case PatternElementKind::literal:
            result += members.count() == 1 && members.test(e.byte) ? static_cast<char>(e.byte) : '!';
            break;
        case PatternElementKind::anyByte: result += members.all() ? '?' : '!'; break;
        case PatternElementKind::star: result += members.none() ? '*' : '!'; break;
        case PatternElementKind::set:
            result += '{';
            for (unsigned c = 0; c < 256; ++c)
                if (members.test(c))
                    result += static_cast<char>(c);
            result += '}';
            break;
        }
    }
    return result;
}

TEST(CompilePattern, SplitsTheTextIntoElements) {
    struct CompileCase {
        std::string_view pattern;
        std::string_view elements;
    };
    const CompileCase cases[] = {
        {"", ""},
        {"AB?", "AB?"},
        {"A**B***", "A*B*"},
        {"*?*", "*?*"},
        {"a]-", "a]-"},
        {"[ABC]X", "{ABC[}X"},
        {"X[]Y]", "X{[}Y]"},
        {"[A-C-E]", "{ABCDE[}"},
        {"[A-]B]", "{ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]}"},
        {"[-_]", "{[\\]^_}"},
        {"[Z-A]", "{Z[}"},
        {"[E-A-C]", "{E[}"},
        {"[E-A-G]", "{EFG[}"},
        {"[ABC", "{ABC[}"},  // never closed: ends with the pattern
        {"[A-", "{A[}"},
        {"[", "{[}"},
        {"[A][*]", "{A[}{*[}"},
    };
    for (const CompileCase& c : cases) {
        const Pattern compiled = compilePattern(c.pattern);
        EXPECT_EQ(describe(compiled), c.elements) << "pattern \"" << c.pattern << "\"";
        EXPECT_EQ(compiled.text, c.pattern);
    }
}

TEST(CompilePattern, RangesCoverHighBytes) {
    const Pattern compiled = compilePattern("[\x80-\xFF]");
    ASSERT_EQ(compiled.elements.size(), 1U);
    std::bitset<256> members;
    for (unsigned c = 0; c < 256; ++c)
        members.set(c, elementTakes(compiled, compiled.elements[0], static_cast<unsigned char>(c)));
    EXPECT_EQ(members.count(), 129U);
    EXPECT_TRUE(members.test('['));
    EXPECT_TRUE(members.test(0x80));
    EXPECT_TRUE(members.test(0xFF));
    EXPECT_FALSE(members.test(0x7F));
}

// The control file's line is gone by the time areas are matched.
TEST(CompilePattern, OwnsEverythingItNeeds) {
    Pattern compiled;
    {
        std::string line = "ECHO[0-9]*";
        compiled = compilePattern(line);
        line.assign(line.size(), 'X');
    }
    EXPECT_EQ(compiled.text, "ECHO[0-9]*");
    EXPECT_TRUE(matchPattern(compiled, "ECHO7.CHAT"));
    EXPECT_FALSE(matchPattern(compiled, "ECHO.CHAT"));
    EXPECT_FALSE(matchPattern(compiled, "XXXXXXXXXX"));
}

// The matcher as it always was: plain backtracking, written for clarity
// only, with its own reading of sets.
bool referenceSet(std::string_view p, std::size_t& i, unsigned char c) {
    bool result = false;
    unsigned char low = 0;
    for (;;) {
        if (i >= p.size())
            return result;
        const auto b = static_cast<unsigned char>(p[i++]);
        if (b == '-') {
            if (i < p.size()) {
                const auto high = static_cast<unsigned char>(p[i++]);
                result = result || (low <= c && c <= high);
            }
        } else {
            low = b;
            result = result || b == c;
        }
        if (i >= p.size())
            return result;
        if (p[i] == ']')
            return result;
    }
}

bool referenceMatch(std::string_view p, std::size_t pi, std::string_view s, std::size_t si) {
    if (si == s.size()) {
        if (pi < p.size() && p[pi] == '*')
            return referenceMatch(p, pi + 1, s, si);
        return pi >= p.size();
    }
    if (pi >= p.size())
        return false;
    const auto c = static_cast<unsigned char>(s[si]);
    switch (p[pi]) {
    case '*': return referenceMatch(p, pi + 1, s, si) || referenceMatch(p, pi, s, si + 1);
    case '?': return referenceMatch(p, pi + 1, s, si + 1);
    case '[': {
        std::size_t q = pi;
        if (!referenceSet(p, q, c))
            return false;
        return referenceMatch(p, q + 1, s, si + 1);
    }
    default: return static_cast<unsigned char>(p[pi]) == c && referenceMatch(p, pi + 1, s, si + 1);
    }
}

TEST(MatchPattern, AgreesWithPlainBacktracking) {
    std::mt19937 random(20260401);
    const std::string patternAlphabet = "AB-*?[]";
    const std::string tagAlphabet = "AB[]-*";
    auto text = [&random](const std::string& alphabet, std::size_t maxLength) {
        std::string result(std::uniform_int_distribution<std::size_t>(0, maxLength)(random), ' ');
        for (char& c : result)
            c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        return result;
    };
    int matched = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string pattern = text(patternAlphabet, 9);
        const std::string tag = text(tagAlphabet, 7);
        const bool expected = referenceMatch(pattern, 0, tag, 0);
        ASSERT_EQ(matchPattern(compilePattern(pattern), tag), expected)
            << "pattern \"" << pattern << "\" tag \"" << tag << "\"";
        matched += expected ? 1 : 0;
    }
    // Both outcomes must be well represented, or the comparison says little.
    EXPECT_GT(matched, 250);
    EXPECT_LT(matched, 4750);
}

// --- All patterns as one automaton.

// The first of the patterns that matches the tag one by one, or none.
std::uint32_t firstMatch(const std::vector<const Pattern*>& patterns, std::string_view tag) {
    for (std::uint32_t i = 0; i < patterns.size(); ++i)
        if (matchPattern(*patterns[i], tag))
            return i;
    return PatternSet::none;
}

// Two random lists of patterns and many random tags: the automaton's
// verdict is the one-by-one matcher's, with room for every state it needs
// and with room for only a few, where it falls back.
TEST(PatternSet, AgreesWithMatchingEachPatternInTurn) {
    std::mt19937 random(20261217);
    const std::string patternAlphabet = "ABC-*?[]";
    const std::string tagAlphabet = "ABC[]-*";
    auto pick = [&random](std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random);
    };
    auto text = [&](const std::string& alphabet, std::size_t maxLength) {
        std::string result(pick(0, maxLength), ' ');
        for (char& c : result)
            c = alphabet[pick(0, alphabet.size() - 1)];
        return result;
    };
    std::size_t fellBack = 0;
    std::array<int, 2> matched{};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::unique_ptr<Pattern>> owned;
        std::array<std::vector<const Pattern*>, 2> lists;
        for (auto& list : lists) {
            for (std::size_t n = pick(0, 6); n > 0; --n) {
                owned.push_back(std::make_unique<Pattern>(compilePattern(text(patternAlphabet, 8))));
                list.push_back(owned.back().get());
            }
        }
        PatternSet roomy(lists[0], lists[1]);
        PatternSet cramped(lists[0], lists[1], 3);
        for (int t = 0; t < 60; ++t) {
            const std::string tag = text(tagAlphabet, 9);
            const PatternSet::Verdict expected{firstMatch(lists[0], tag), firstMatch(lists[1], tag)};
            for (PatternSet* set : {&roomy, &cramped}) {
                const PatternSet::Verdict verdict = set->match(tag);
                ASSERT_EQ(verdict.first, expected.first) << "tag \"" << tag << "\", round " << round;
                ASSERT_EQ(verdict.second, expected.second) << "tag \"" << tag << "\", round " << round;
            }
            matched[0] += expected.first != PatternSet::none;
            matched[1] += expected.second != PatternSet::none;
        }
        EXPECT_EQ(roomy.fallbackCount(), 0u);
        EXPECT_LE(cramped.stateCount(), 3u);
        fellBack += cramped.fallbackCount();
    }
    EXPECT_GT(fellBack, 1000u);
    EXPECT_GT(matched[0], 1000);
    EXPECT_GT(matched[1], 1000);
}

// At the bound no state is added: a tag that needs one more is matched
// pattern by pattern, and the states built still serve the tags that stay
// within them.
TEST(PatternSet, AtItsBoundMatchesPatternByPattern) {
    const Pattern abc = compilePattern("ABC*");
    const Pattern star = compilePattern("*X");
    PatternSet set({&abc}, {&star}, 2);  // the start, and "A" read
    EXPECT_EQ(set.stateCount(), 1u);
    EXPECT_EQ(set.match("A").first, PatternSet::none);
    EXPECT_EQ(set.stateCount(), 2u);
    EXPECT_EQ(set.fallbackCount(), 0u);
    const PatternSet::Verdict both = set.match("ABCX");
    EXPECT_EQ(both.first, 0u);
    EXPECT_EQ(both.second, 0u);
    EXPECT_EQ(set.fallbackCount(), 1u);
    EXPECT_EQ(set.stateCount(), 2u);
    EXPECT_EQ(set.match("A").first, PatternSet::none);
    EXPECT_EQ(set.fallbackCount(), 1u);
    EXPECT_EQ(set.match("QX").second, 0u);
    EXPECT_EQ(set.fallbackCount(), 2u);
}

// The bounds hold to the last state and the last place: "ABC" read takes
// four states of one place each (the start, after A, after B, after C). With
// room for exactly those the tag is matched by the automaton; with one
// state or one place fewer it is matched pattern by pattern, and again the
// next time, as no step is added past the bound.
TEST(PatternSet, ItsBoundsOnStatesAndPlacesHoldToTheLast) {
    const Pattern abc = compilePattern("ABC");
    struct Case {
        std::size_t stateLimit;
        std::size_t placesLimit;
        std::size_t states;  // built after two matches of "ABC"
        std::size_t placesHeld;
        std::size_t fallbacks;
    };
    const Case cases[] = {
        {4, 4, 4, 4, 0},    // at both bounds
        {3, 4, 3, 3, 2},    // one state short
        {4, 3, 3, 3, 2},    // one place short
        {100, 3, 3, 3, 2},  // the places alone decide
        {3, 100, 3, 3, 2},  // the states alone decide
    };
    for (const Case& c : cases) {
        PatternSet set({&abc}, {}, c.stateLimit, c.placesLimit);
        for (int round = 0; round < 2; ++round) {
            const PatternSet::Verdict verdict = set.match("ABC");
            EXPECT_EQ(verdict.first, 0u) << "bounds " << c.stateLimit << ", " << c.placesLimit;
            EXPECT_EQ(verdict.second, PatternSet::none);
        }
        EXPECT_EQ(set.stateCount(), c.states) << "bounds " << c.stateLimit << ", " << c.placesLimit;
        EXPECT_EQ(set.placesHeld(), c.placesHeld) << "bounds " << c.stateLimit << ", " << c.placesLimit;
        EXPECT_EQ(set.fallbackCount(), c.fallbacks) << "bounds " << c.stateLimit << ", " << c.placesLimit;
        EXPECT_LE(set.stateCount(), c.stateLimit);
        EXPECT_LE(set.placesHeld(), c.placesLimit);
    }
}

// Patterns whose states are large reach the bound on places long before
// the one on states: 1,521 patterns "*XY*", every state holding all their
// stars. The default bounds keep the automaton's memory as documented
// (16 MiB of places, four bytes each; a table of 4,096 states at most),
// and the verdicts stay those of matching pattern by pattern.
TEST(PatternSet, ManyPatternsThatStayOpenKeepTheDefaultBounds) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
    std::vector<std::unique_ptr<Pattern>> owned;
    std::vector<const Pattern*> patterns;
    for (const char x : alphabet) {
        for (const char y : alphabet) {
            owned.push_back(std::make_unique<Pattern>(compilePattern(std::string("*") + x + y + "*")));
            patterns.push_back(owned.back().get());
        }
    }
    ASSERT_EQ(patterns.size(), 1521u);
    // The [matcharea list: a few of the same, so that both lists decide.
    std::vector<const Pattern*> second(patterns.begin(), patterns.begin() + 20);
    PatternSet set(patterns, second);
    std::mt19937 random(20270104);
    std::size_t matched = 0;
    for (int t = 0; t < 1500; ++t) {
        std::string tag(std::uniform_int_distribution<std::size_t>(1, 30)(random), ' ');
        for (char& c : tag)
            c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        const PatternSet::Verdict verdict = set.match(tag);
        ASSERT_EQ(verdict.first, firstMatch(patterns, tag)) << "tag \"" << tag << "\"";
        ASSERT_EQ(verdict.second, firstMatch(second, tag)) << "tag \"" << tag << "\"";
        matched += verdict.first != PatternSet::none;
    }
    EXPECT_GT(set.fallbackCount(), 0u) << "the bound was never reached; the test says nothing";
    EXPECT_LE(set.placesHeld(), PatternSet::defaultPlacesLimit);
    EXPECT_LE(set.stateCount(), PatternSet::defaultStateLimit);
    EXPECT_EQ(PatternSet::defaultPlacesLimit * sizeof(std::uint32_t), std::size_t{16} << 20);
    EXPECT_LE(PatternSet::defaultStateLimit * 256 * sizeof(std::int32_t), std::size_t{4} << 20);
    EXPECT_GT(matched, 100u);
}

// Bytes that no pattern tells apart share one column of the table.
TEST(PatternSet, BytesNoPatternTellsApartAreOneClass) {
    const Pattern fido = compilePattern("FIDO.*");
    const Pattern digits = compilePattern("*[0-9]");
    const PatternSet set({&fido}, {&digits});
    // F, I, D, O, '.', the ten digits, and every other byte.
    EXPECT_EQ(set.byteClassCount(), 7u);
    const PatternSet empty({}, {});
    EXPECT_EQ(empty.byteClassCount(), 1u);
}

TEST(MatchPattern, ManyStarsFinishAtOnce) {
    const std::string tag(50, 'A');
    EXPECT_FALSE(matchPattern(compilePattern("*A*A*A*A*A*A*A*A*A*A*B"), tag));
    EXPECT_TRUE(matchPattern(compilePattern("*A*A*A*A*A*A*A*A*A*A*A"), tag));
    EXPECT_FALSE(matchPattern(compilePattern("*?*?*?*?*?*?*?*?*?*?*[B]"), tag));
}

}  // namespace
}  // namespace arecon
