#include "arecon/patterns.h"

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

PatternSet::PatternSet(std::vector<const Pattern*> first, std::vector<const Pattern*> second, std::size_t stateLimit)
    : lists_{std::move(first), std::move(second)}, stateLimit_(std::max<std::size_t>(stateLimit, 1)) {
    // Every element of every pattern is a place, and so is each pattern's
    // end.
    std::vector<std::uint32_t> starts;
    for (std::uint32_t list = 0; list < lists_.size(); ++list) {
        for (std::uint32_t index = 0; index < lists_[list].size(); ++index) {
            starts.push_back(static_cast<std::uint32_t>(places_.size()));
            const std::vector<PatternElement>& elements = lists_[list][index]->elements;
            for (const PatternElement& element : elements)
                places_.push_back({list, index, &element, static_cast<std::uint32_t>(places_.size() + 1)});
            places_.push_back({list, index, nullptr, 0});
        }
    }
    // Bytes that every element takes or refuses alike are one class: the
    // classes are split by each element in turn, in constant room.
    std::array<std::uint16_t, 256> classOf{};
    std::size_t classes = 1;
    for (const Place& place : places_) {
        if (!place.element || place.element->kind == PatternElementKind::star) continue;
        std::array<std::int16_t, 512> split;
        split.fill(-1);
        std::size_t made = 0;
        for (unsigned b = 0; b < 256; ++b) {
            std::int16_t& into = split[2u * classOf[b] + (place.element->members.test(b) ? 1u : 0u)];
            if (into < 0) into = static_cast<std::int16_t>(made++);
            classOf[b] = static_cast<std::uint16_t>(into);
        }
        classes = made;
    }
    for (unsigned b = 0; b < 256; ++b) byteClass_[b] = static_cast<std::uint8_t>(classOf[b]);
    classCount_ = classes;
    Places initial;
    for (const std::uint32_t place : starts) addClosed(initial, place);
    start_ = stateOf(std::move(initial));
}

// A star may match nothing, so being before it is being after it too.
void PatternSet::addClosed(Places& places, std::uint32_t place) const {
    for (;;) {
        places.push_back(place);
        const PatternElement* element = places_[place].element;
        if (!element || element->kind != PatternElementKind::star) return;
        place = places_[place].next;
    }
}

// The state of these places, made if it is new; -1 past the bound.
std::int32_t PatternSet::stateOf(Places places) {
    std::ranges::sort(places);
    places.erase(std::unique(places.begin(), places.end()), places.end());
    if (const auto found = known_.find(places); found != known_.end()) return found->second;
    if (states_.size() >= stateLimit_ || placesHeld_ + places.size() > placesLimit) return -1;
    placesHeld_ += places.size();
    State state{nullptr, {}, places.empty()};
    for (const std::uint32_t k : places) {
        const Place& place = places_[k];
        if (place.element) continue;
        std::uint32_t& first = place.list == 0 ? state.verdict.first : state.verdict.second;
        first = std::min(first, place.pattern);
    }
    const auto id = static_cast<std::int32_t>(states_.size());
    state.places = &known_.emplace(std::move(places), id).first->first;
    states_.push_back(state);
    next_.resize(states_.size() * classCount_, -1);
    return id;
}

PatternSet::Verdict PatternSet::match(std::string_view subject) {
    std::int32_t state = start_;
    for (const char c : subject) {
        if (states_[static_cast<std::size_t>(state)].dead) return {};
        const std::size_t cls = byteClass_[static_cast<unsigned char>(c)];
        std::int32_t& next = next_[static_cast<std::size_t>(state) * classCount_ + cls];
        if (next < 0) {
            // Each place moves on over the byte: a star stays where it is,
            // any other element that takes the byte passes to the next.
            Places moved;
            const auto byte = static_cast<unsigned char>(c);
            for (const std::uint32_t k : *states_[static_cast<std::size_t>(state)].places) {
                const Place& place = places_[k];
                if (!place.element) continue;
                if (place.element->kind == PatternElementKind::star)
                    addClosed(moved, k);
                else if (place.element->members.test(byte))
                    addClosed(moved, place.next);
            }
            const std::int32_t made = stateOf(std::move(moved));
            if (made < 0) {
                ++fallbacks_;
                return matchOneByOne(subject);
            }
            // stateOf may have grown the table.
            next_[static_cast<std::size_t>(state) * classCount_ + cls] = made;
            state = made;
        } else {
            state = next;
        }
    }
    return states_[static_cast<std::size_t>(state)].verdict;
}

PatternSet::Verdict PatternSet::matchOneByOne(std::string_view subject) const {
    Verdict verdict;
    std::array<std::uint32_t*, 2> firsts = {&verdict.first, &verdict.second};
    for (std::size_t list = 0; list < lists_.size(); ++list) {
        const auto& patterns = lists_[list];
        for (std::uint32_t index = 0; index < patterns.size(); ++index) {
            if (matchPattern(*patterns[index], subject)) {
                *firsts[list] = index;
                break;
            }
        }
    }
    return verdict;
}

}  // namespace arecon
