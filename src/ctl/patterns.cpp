#include "ctl/patterns.h"

#include <algorithm>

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
                for (unsigned c = low; c <= high; ++c)
                    members.set(c);
            }
        } else {
            low = b;
            members.set(b);
        }
        // The set closes at the first ']' met where an element could start.
        if (i < text.size() && text[i] == ']')
            return i + 1;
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
            if (!pattern.elements.empty() && pattern.elements.back().kind == PatternElementKind::star)
                continue;
            element.kind = PatternElementKind::star;
        } else if (b == '?') {
            ++i;
            element.kind = PatternElementKind::anyByte;
        } else if (b == '[') {
            element.kind = PatternElementKind::set;
            element.set = static_cast<std::uint32_t>(pattern.sets.size());
            i = compileSet(text, i, pattern.sets.emplace_back());
        } else {
            ++i;
            element.byte = b;
        }
        pattern.elements.push_back(element);
    }
    pattern.elements.shrink_to_fit();
    pattern.sets.shrink_to_fit();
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
            if (elementTakes(pattern, element, static_cast<unsigned char>(subject[s]))) {
                ++p;
                ++s;
                continue;
            }
        }
        if (starP == none)
            return false;
        p = starP + 1;
        s = ++starS;
    }
    while (p < elements.size() && elements[p].kind == PatternElementKind::star)
        ++p;
    return p == elements.size();
}

namespace {

std::uint64_t byteBit(unsigned char byte) {
    return std::uint64_t{1} << (byte % 64);
}

// The bits of the bytes an element takes; all for a star.
std::uint64_t bitsTaken(const Pattern& pattern, const PatternElement& element) {
    if (element.kind == PatternElementKind::star)
        return ~std::uint64_t{0};
    std::uint64_t bits = 0;
    for (unsigned b = 0; b < 256; ++b)
        if (elementTakes(pattern, element, static_cast<unsigned char>(b)))
            bits |= byteBit(static_cast<unsigned char>(b));
    return bits;
}

}  // namespace

PatternSet::PatternSet(std::vector<const Pattern*> first, std::vector<const Pattern*> second, std::size_t stateLimit,
                       std::size_t placesLimit)
    : lists_{std::move(first), std::move(second)},
      stateLimit_(std::max<std::size_t>(stateLimit, 1)),
      placesLimit_(placesLimit) {
    // Every element of every pattern is a place, and so is each pattern's
    // end.
    std::size_t placeCount = 0;
    for (const auto& list : lists_)
        for (const Pattern* pattern : list)
            placeCount += pattern->elements.size() + 1;
    placeOwner_.reserve(placeCount);
    placeBegin_.reserve(lists_[0].size() + lists_[1].size());
    std::uint32_t places = 0;
    for (std::size_t list = 0; list < lists_.size(); ++list) {
        needs_[list].reserve(lists_[list].size());
        for (const Pattern* pattern : lists_[list]) {
            const auto number = static_cast<std::uint32_t>(placeBegin_.size());
            placeBegin_.push_back(places);
            places += static_cast<std::uint32_t>(pattern->elements.size() + 1);
            placeOwner_.resize(places, number);
            Needs needs;
            for (const PatternElement& element : pattern->elements) {
                if (element.kind == PatternElementKind::star) {
                    needs.exactLength = false;
                    continue;
                }
                ++needs.length;
                if (element.kind == PatternElementKind::literal)
                    needs.bytes |= byteBit(element.byte);
            }
            const std::vector<PatternElement>& elements = pattern->elements;
            if (!elements.empty()) {
                needs.firstByte = bitsTaken(*pattern, elements.front());
                needs.lastByte = bitsTaken(*pattern, elements.back());
            }
            needs_[list].push_back(needs);
        }
    }
    // Bytes that every element takes or refuses alike are one class: the
    // classes are split by each element in turn, in constant room.
    std::array<std::uint16_t, 256> classOf{};
    std::size_t classes = 1;
    for (std::uint32_t place = 0; place < places; ++place) {
        const PatternElement* element = elementOf(place);
        if (!element || element->kind == PatternElementKind::star || element->kind == PatternElementKind::anyByte)
            continue;
        const Pattern& pattern = patternOf(placeOwner_[place]);
        std::array<std::int16_t, 512> split;
        split.fill(-1);
        std::size_t made = 0;
        for (unsigned b = 0; b < 256; ++b) {
            const bool takes = elementTakes(pattern, *element, static_cast<unsigned char>(b));
            std::int16_t& into = split[2u * classOf[b] + (takes ? 1u : 0u)];
            if (into < 0)
                into = static_cast<std::int16_t>(made++);
            classOf[b] = static_cast<std::uint16_t>(into);
        }
        classes = made;
    }
    for (unsigned b = 0; b < 256; ++b)
        byteClass_[b] = static_cast<std::uint8_t>(classOf[b]);
    classCount_ = classes;
    Places initial;
    for (const std::uint32_t place : placeBegin_)
        addClosed(initial, place);
    start_ = stateOf(std::move(initial));
    // Even the start would not fit: every tag is matched pattern by pattern.
    if (start_ < 0)
        full_ = true;
}

const Pattern& PatternSet::patternOf(std::uint32_t number) const {
    const std::size_t firstCount = lists_[0].size();
    return number < firstCount ? *lists_[0][number] : *lists_[1][number - firstCount];
}

const PatternElement* PatternSet::elementOf(std::uint32_t place) const {
    const std::uint32_t number = placeOwner_[place];
    const std::vector<PatternElement>& elements = patternOf(number).elements;
    const std::size_t k = place - placeBegin_[number];
    return k < elements.size() ? &elements[k] : nullptr;
}

// A star may match nothing, so being before it is being after it too.
void PatternSet::addClosed(Places& places, std::uint32_t place) const {
    for (;;) {
        places.push_back(place);
        const PatternElement* element = elementOf(place);
        if (!element || element->kind != PatternElementKind::star)
            return;
        ++place;
    }
}

// The state of these places, made if it is new; -1 past the bound.
std::int32_t PatternSet::stateOf(Places places) {
    std::ranges::sort(places);
    places.erase(std::unique(places.begin(), places.end()), places.end());
    if (const auto found = known_.find(places); found != known_.end())
        return found->second;
    if (states_.size() >= stateLimit_ || placesHeld_ + places.size() > placesLimit_)
        return -1;
    placesHeld_ += places.size();
    State state{nullptr, {}, places.empty()};
    const auto firstCount = static_cast<std::uint32_t>(lists_[0].size());
    for (const std::uint32_t k : places) {
        if (elementOf(k))
            continue;
        const std::uint32_t number = placeOwner_[k];
        if (number < firstCount)
            state.verdict.first = std::min(state.verdict.first, number);
        else
            state.verdict.second = std::min(state.verdict.second, number - firstCount);
    }
    places.shrink_to_fit();
    const auto id = static_cast<std::int32_t>(states_.size());
    state.places = &known_.emplace(std::move(places), id).first->first;
    states_.push_back(state);
    next_.resize(states_.size() * classCount_, -1);
    return id;
}

// The state after `state` reads the byte, made and entered in the table;
// -1 where it would pass the bound.
std::int32_t PatternSet::step(std::int32_t state, unsigned char byte) {
    // Each place moves on over the byte: a star stays where it is, any
    // other element that takes the byte passes to the next.
    Places moved;
    for (const std::uint32_t k : *states_[static_cast<std::size_t>(state)].places) {
        const PatternElement* element = elementOf(k);
        if (!element)
            continue;
        if (element->kind == PatternElementKind::star)
            addClosed(moved, k);
        else if (elementTakes(patternOf(placeOwner_[k]), *element, byte))
            addClosed(moved, k + 1);
    }
    const std::int32_t made = stateOf(std::move(moved));
    if (made >= 0)
        next_[static_cast<std::size_t>(state) * classCount_ + byteClass_[byte]] = made;
    return made;
}

PatternSet::Verdict PatternSet::match(std::string_view subject) {
    if (full_ && start_ < 0) {
        ++fallbacks_;
        return matchOneByOne(subject);
    }
    std::int32_t state = start_;
    for (const char c : subject) {
        if (states_[static_cast<std::size_t>(state)].dead)
            return {};
        const auto byte = static_cast<unsigned char>(c);
        std::int32_t next = next_[static_cast<std::size_t>(state) * classCount_ + byteClass_[byte]];
        // Past the bound no step is worked out: it would be a set of places
        // built only to be dropped, for every tag that needs it.
        if (next < 0 && !full_) {
            next = step(state, byte);
            if (next < 0)
                full_ = true;
        }
        if (next < 0) {
            ++fallbacks_;
            return matchOneByOne(subject);
        }
        state = next;
    }
    return states_[static_cast<std::size_t>(state)].verdict;
}

PatternSet::Verdict PatternSet::matchOneByOne(std::string_view subject) const {
    std::uint64_t held = 0;
    for (const char c : subject)
        held |= byteBit(static_cast<unsigned char>(c));
    // An empty tag has no first or last byte to hold against a pattern's.
    const std::uint64_t first =
        subject.empty() ? ~std::uint64_t{0} : byteBit(static_cast<unsigned char>(subject.front()));
    const std::uint64_t last =
        subject.empty() ? ~std::uint64_t{0} : byteBit(static_cast<unsigned char>(subject.back()));
    Verdict verdict;
    std::array<std::uint32_t*, 2> firsts = {&verdict.first, &verdict.second};
    for (std::size_t list = 0; list < lists_.size(); ++list) {
        const auto& patterns = lists_[list];
        const std::vector<Needs>& needs = needs_[list];
        for (std::uint32_t index = 0; index < patterns.size(); ++index) {
            const Needs& need = needs[index];
            if ((need.bytes & ~held) != 0 || (need.firstByte & first) == 0 || (need.lastByte & last) == 0 ||
                need.length > subject.size() || (need.exactLength && need.length != subject.size()))
                continue;
            if (matchPattern(*patterns[index], subject)) {
                *firsts[list] = index;
                break;
            }
        }
    }
    return verdict;
}

}  // namespace arecon
