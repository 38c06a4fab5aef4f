#include "arecon/template_fill.h"

#include <algorithm>
#include <cstring>

namespace arecon {

namespace {

// A piece of the text being filled: a slice of the template, whose '@'
// signs are known, or a value, searched only if it holds a sign at all.
// The pieces form a list in text order, so a substitution links new pieces
// in instead of moving the ones after it.
struct Piece {
    std::string_view text;
    std::int64_t templateOffset;  // -1: a value
    std::uint32_t firstSign;      // of a template slice: its signs in Template::signs
    std::uint32_t endSign;
    std::uint8_t next;            // the following piece, or noPiece
    bool valueHasSign;
};

constexpr std::uint8_t noPiece = 0xFF;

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

struct Position {
    std::uint8_t piece = noPiece;
    std::size_t offset = 0;
};

class PieceText {
public:
    explicit PieceText(const Template& chosen) : template_(chosen), oddSites_(chosen.hasStraySign) {
        pieces_[0] = Piece{chosen.text, 0, 0, static_cast<std::uint32_t>(chosen.signs.size()), noPiece, false};
        used_ = 1;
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
        const auto name = static_cast<std::size_t>(firstOfNameTable[macroIndex]);
        const std::vector<std::uint32_t>& places = template_.spelled[name];
        bool found = false;
        if (cursor_[name] < places.size()) {
            const std::uint32_t offset = places[cursor_[name]];
            std::uint8_t k = 0;
            while (pieces_[k].templateOffset < 0 ||
                   static_cast<std::uint64_t>(pieces_[k].templateOffset) + pieces_[k].text.size() <= offset)
                k = pieces_[k].next;
            begin = {k, offset - static_cast<std::size_t>(pieces_[k].templateOffset)};
            end = {k, begin.offset + macroNames[name].size()};
            found = true;
        }
        const Position bound = found ? begin : Position{};
        if (oddSites_ && findOdd(macroNames[name], bound, begin, end)) return true;
        if (found) ++cursor_[name];
        return found;
    }

    // The first odd site before `bound` (anywhere when it names no piece)
    // where the macro matches.
    bool findOdd(std::string_view macro, Position bound, Position& begin, Position& end) const {
        for (std::uint8_t k = 0; k != noPiece; k = pieces_[k].next) {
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
            if (k == bound.piece) break;
        }
        return false;
    }

    // The text from begin up to end becomes value. The first piece keeps
    // what stood before the macro (it may become empty: an empty piece
    // holds no sign and is passed over), then come the value and what
    // stood after the macro in the last piece.
    void replace(Position begin, Position end, std::string_view value) {
        // The pieces are written field by field where they live: a piece
        // built aside and copied in costs a stalled load each time.
        const Piece& tail = pieces_[end.piece];
        std::uint8_t after = tail.next;
        if (end.offset < tail.text.size()) {
            Piece& rest = pieces_[used_];
            rest = tail;
            keepPart(rest, end.offset, tail.text.size());
            rest.next = after;
            after = used_++;
        }
        if (!value.empty()) {
            Piece& piece = pieces_[used_];
            piece.text = value;
            piece.templateOffset = -1;
            piece.valueHasSign = std::memchr(value.data(), '@', value.size()) != nullptr;
            piece.next = after;
            oddSites_ = oddSites_ || piece.valueHasSign;
            after = used_++;
        }
        Piece& head = pieces_[begin.piece];
        keepPart(head, 0, begin.offset);
        head.next = after;
    }

    void output(FilledText& filled) const {
        filled.count = 0;
        for (std::uint8_t k = 0; k != noPiece; k = pieces_[k].next)
            if (!pieces_[k].text.empty()) filled.pieces[filled.count++] = pieces_[k].text;
    }

private:
    // Cuts the piece down to its bytes from..to.
    void keepPart(Piece& piece, std::size_t from, std::size_t to) const {
        piece.text = piece.text.substr(from, to - from);
        if (piece.templateOffset < 0) return;
        piece.templateOffset += static_cast<std::int64_t>(from);
        const auto begin = static_cast<std::size_t>(piece.templateOffset);
        const std::size_t end = begin + piece.text.size();
        while (piece.firstSign < piece.endSign && template_.signs[piece.firstSign].offset < begin) ++piece.firstSign;
        while (piece.endSign > piece.firstSign && template_.signs[piece.endSign - 1].offset >= end) --piece.endSign;
    }

    // Does the text from `at` on spell macro, perhaps across pieces? `end`
    // is then the position just past it.
    bool matchesAt(std::string_view macro, Position at, Position& end) const {
        for (const char c : macro) {
            while (at.offset == pieces_[at.piece].text.size()) {
                at.piece = pieces_[at.piece].next;
                if (at.piece == noPiece) return false;
                at.offset = 0;
            }
            if (pieces_[at.piece].text[at.offset] != c) return false;
            ++at.offset;
        }
        end = at;
        return true;
    }

    const Template& template_;
    // The template, and at most two new pieces for each substitution.
    std::array<Piece, FilledText::maxPieces> pieces_;
    std::uint8_t used_ = 0;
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
        // The letter after the sign rules out most names before any
        // comparison of the whole name.
        const char first = at + 1 < whole.size() ? whole[at + 1] : '\0';
        for (std::size_t i = 0; i < macroNames.size() && spelled < 0; ++i)
            if (macroNames[i][1] == first && whole.substr(at).starts_with(macroNames[i]))
                spelled = static_cast<std::int32_t>(i);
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
