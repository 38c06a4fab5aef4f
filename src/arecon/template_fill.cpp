#include "arecon/template_fill.h"

#include <algorithm>
#include <cstring>

namespace arecon {

namespace {

// A piece of the text being filled: a slice of the template, whose '@'
// signs are known, or a value, searched only if it holds a sign at all.
struct Piece {
    std::string_view text;
    std::int64_t templateOffset;  // -1: a value
    std::uint32_t firstSign;      // of a template slice: its signs in Template::signs
    std::uint32_t endSign;
    bool valueHasSign;
};

// For each substitution, the first index that has the same name: the one a
// template's sign records for it. Worked out once, by the compiler.
constexpr std::array<std::int32_t, macroNames.size()> firstOfNameTable = [] {
    std::array<std::int32_t, macroNames.size()> table{};
    for (std::size_t index = 0; index < macroNames.size(); ++index) {
        std::size_t first = 0;
        while (macroNames[first] != macroNames[index]) ++first;
        table[index] = static_cast<std::int32_t>(first);
    }
    return table;
}();

constexpr std::int32_t firstOfName(std::size_t index) { return firstOfNameTable[index]; }

struct Position {
    std::size_t piece = 0;
    std::size_t offset = 0;
};

class PieceText {
public:
    explicit PieceText(const Template& chosen) : template_(chosen), oddSites_(chosen.hasStraySign) {
        if (!chosen.text.empty())
            pieces_[count_++] = Piece{chosen.text, 0, 0, static_cast<std::uint32_t>(chosen.signs.size()), false};
    }

    // Where the first occurrence of the macro begins in the whole text, and
    // where it ends; false when there is none.
    //
    // A name the template spells is only ever taken whole, from its '@':
    // no macro holds an '@' after its first character, so no match can
    // begin before a sign and run over it. Its characters therefore stay
    // as the template wrote them until it is replaced, and since no name
    // begins another, only its own macro matches there. The first such
    // place left for the macro is found by a cursor. Anything else (a sign
    // that spells no name, which a value next to it may complete, or an
    // '@' inside a value) is an odd site, looked at one by one, and only
    // while there are any.
    bool find(std::size_t macroIndex, Position& begin, Position& end) {
        const std::size_t name = static_cast<std::size_t>(firstOfName(macroIndex));
        const std::vector<std::uint32_t>& places = template_.spelled[name];
        bool found = false;
        if (cursor_[name] < places.size()) {
            const std::uint32_t offset = places[cursor_[name]];
            std::size_t k = 0;
            while (pieces_[k].templateOffset < 0 ||
                   static_cast<std::uint64_t>(pieces_[k].templateOffset) + pieces_[k].text.size() <= offset)
                ++k;
            begin = {k, offset - static_cast<std::size_t>(pieces_[k].templateOffset)};
            end = {k, begin.offset + macroNames[name].size()};
            found = true;
        }
        const Position bound = found ? begin : Position{count_, 0};
        if (oddSites_ && findOdd(macroNames[name], bound, begin, end)) return true;
        if (found) ++cursor_[name];
        return found;
    }

    // The first odd site before `bound` where the macro matches.
    bool findOdd(std::string_view macro, Position bound, Position& begin, Position& end) const {
        for (std::size_t k = 0; k < count_ && k <= bound.piece; ++k) {
            const Piece& piece = pieces_[k];
            const std::size_t stop = k == bound.piece ? bound.offset : piece.text.size();
            if (piece.templateOffset >= 0) {
                const auto first = static_cast<std::size_t>(piece.templateOffset);
                for (std::uint32_t i = piece.firstSign; i < piece.endSign; ++i) {
                    const Template::Sign& sign = template_.signs[i];
                    if (sign.offset - first >= stop) break;
                    if (sign.macro >= 0) continue;
                    if (matchesAt(macro, {k, sign.offset - first}, end)) return begin = {k, sign.offset - first}, true;
                }
            } else if (piece.valueHasSign) {
                std::size_t from = 0;
                while (from < stop) {
                    const void* sign = std::memchr(piece.text.data() + from, '@', stop - from);
                    if (!sign) break;
                    const auto offset = static_cast<std::size_t>(static_cast<const char*>(sign) - piece.text.data());
                    if (matchesAt(macro, {k, offset}, end)) return begin = {k, offset}, true;
                    from = offset + 1;
                }
            }
        }
        return false;
    }

    // The text from begin up to end becomes value.
    void replace(Position begin, Position end, std::string_view value) {
        std::array<Piece, 3> middle;
        std::size_t middleCount = 0;
        const Piece& head = pieces_[begin.piece];
        if (begin.offset > 0) middle[middleCount++] = slice(head, 0, begin.offset);
        if (!value.empty()) {
            const bool hasSign = std::memchr(value.data(), '@', value.size()) != nullptr;
            middle[middleCount++] = Piece{value, -1, 0, 0, hasSign};
            oddSites_ = oddSites_ || hasSign;
        }
        const Piece& tail = pieces_[end.piece];
        if (end.offset < tail.text.size()) middle[middleCount++] = slice(tail, end.offset, tail.text.size());

        const std::size_t removed = end.piece - begin.piece + 1;
        const auto from = pieces_.begin() + static_cast<std::ptrdiff_t>(end.piece + 1);
        const auto to = pieces_.begin() + static_cast<std::ptrdiff_t>(count_);
        const auto destination = pieces_.begin() + static_cast<std::ptrdiff_t>(begin.piece + middleCount);
        // The pieces after the replaced ones move by the difference, which
        // may go either way.
        if (destination < from)
            std::copy(from, to, destination);
        else
            std::copy_backward(from, to, destination + (to - from));
        std::copy_n(middle.begin(), middleCount, pieces_.begin() + static_cast<std::ptrdiff_t>(begin.piece));
        count_ = count_ - removed + middleCount;
    }

    void output(FilledText& filled) const {
        filled.count = count_;
        for (std::size_t k = 0; k < count_; ++k) filled.pieces[k] = pieces_[k].text;
    }

private:
    Piece slice(const Piece& piece, std::size_t from, std::size_t to) const {
        Piece part = piece;
        part.text = piece.text.substr(from, to - from);
        if (piece.templateOffset < 0) return part;
        part.templateOffset = piece.templateOffset + static_cast<std::int64_t>(from);
        const auto begin = static_cast<std::size_t>(part.templateOffset);
        const std::size_t end = begin + part.text.size();
        while (part.firstSign < part.endSign && template_.signs[part.firstSign].offset < begin) ++part.firstSign;
        while (part.endSign > part.firstSign && template_.signs[part.endSign - 1].offset >= end) --part.endSign;
        return part;
    }

    // Does the text from `at` on spell macro, perhaps across pieces? `end`
    // is then the position just past it.
    bool matchesAt(std::string_view macro, Position at, Position& end) const {
        for (const char c : macro) {
            while (at.offset == pieces_[at.piece].text.size()) {
                if (++at.piece == count_) return false;
                at.offset = 0;
            }
            if (pieces_[at.piece].text[at.offset] != c) return false;
            ++at.offset;
        }
        end = at;
        return true;
    }

    const Template& template_;
    // Every substitution takes at least one piece and gives at most three,
    // so the twelve of them never need more room than this.
    std::array<Piece, FilledText::maxPieces> pieces_;
    std::size_t count_ = 0;
    std::array<std::uint32_t, macroNames.size()> cursor_{};
    bool oddSites_;
};

}  // namespace

Template makeTemplate(std::string text) {
    Template result;
    result.text = std::move(text);
    const std::string_view whole = result.text;
    for (std::size_t at = whole.find('@'); at != std::string::npos; at = whole.find('@', at + 1)) {
        std::int32_t spelled = -1;
        for (std::size_t i = 0; i < macroNames.size() && spelled < 0; ++i)
            if (whole.substr(at).starts_with(macroNames[i])) spelled = static_cast<std::int32_t>(i);
        result.signs.push_back({static_cast<std::uint32_t>(at), spelled});
        if (spelled >= 0)
            result.spelled[static_cast<std::size_t>(spelled)].push_back(static_cast<std::uint32_t>(at));
        else
            result.hasStraySign = true;
    }
    return result;
}

std::string FilledText::joined() const {
    std::string text;
    for (std::size_t k = 0; k < count; ++k) text.append(pieces[k]);
    return text;
}

void fillTemplate(const Template& chosen, const MacroValues& values, FilledText& filled) {
    PieceText text(chosen);
    for (std::size_t i = 0; i < macroNames.size(); ++i) {
        Position begin;
        Position end;
        if (text.find(i, begin, end)) text.replace(begin, end, values[i]);
    }
    text.output(filled);
}

}  // namespace arecon
