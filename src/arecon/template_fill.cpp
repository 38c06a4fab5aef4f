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

// The first index that has the same name as macroNames[index]: the one a
// template's sign records for it.
constexpr std::int32_t firstOfName(std::size_t index) {
    std::size_t first = 0;
    while (macroNames[first] != macroNames[index]) ++first;
    return static_cast<std::int32_t>(first);
}

struct Position {
    std::size_t piece = 0;
    std::size_t offset = 0;
};

class PieceText {
public:
    explicit PieceText(const Template& chosen) : template_(chosen) {
        if (!chosen.text.empty())
            pieces_[count_++] = Piece{chosen.text, 0, 0, static_cast<std::uint32_t>(chosen.signs.size()), false};
    }

    // Where the first occurrence of the macro begins in the whole text, and
    // where it ends; false when there is none.
    bool find(std::size_t macroIndex, Position& begin, Position& end) const {
        const std::string_view macro = macroNames[macroIndex];
        const std::int32_t spelled = firstOfName(macroIndex);
        for (std::size_t k = 0; k < count_; ++k) {
            const Piece& piece = pieces_[k];
            if (piece.templateOffset >= 0) {
                const auto first = static_cast<std::size_t>(piece.templateOffset);
                const std::size_t last = first + piece.text.size();
                for (std::uint32_t i = piece.firstSign; i < piece.endSign; ++i) {
                    const Template::Sign& sign = template_.signs[i];
                    const Position at{k, sign.offset - first};
                    // A name the template spells whole inside this piece is
                    // known without looking; no name begins another, so it
                    // is this macro exactly when it is this name.
                    if (sign.macro >= 0) {
                        const std::size_t length = macroNames[static_cast<std::size_t>(sign.macro)].size();
                        if (sign.offset + length <= last) {
                            if (sign.macro != spelled) continue;
                            begin = at;
                            end = {k, at.offset + length};
                            return true;
                        }
                    }
                    if (matchesAt(macro, at, end)) return begin = at, true;
                }
            } else if (piece.valueHasSign) {
                std::size_t from = 0;
                while (from < piece.text.size()) {
                    const void* sign = std::memchr(piece.text.data() + from, '@', piece.text.size() - from);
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
        if (!value.empty())
            middle[middleCount++] = Piece{value, -1, 0, 0, std::memchr(value.data(), '@', value.size()) != nullptr};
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
