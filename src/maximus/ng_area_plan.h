// What a template gives each key of its [[area]], worked out once: most
// keys are the template's own words and the values filled into it, so
// that translating an area need not fill its template and read every
// line of it again.
#pragma once

#include "maximus/ng_areas.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace arecon::maximus {

// A template with a value in each of its slots, as the writer fills it;
// values hold no line feed.
using NgFill = std::function<std::string(std::span<const std::string_view> values)>;

// How many slots a template may have.
inline constexpr std::size_t ngSlotsMost = 16;

// What in a value can change how the line it is written into is read:
// words end at blanks, leading and trailing blanks are passed over, an
// area's statement ends at a ';' or '%', an empty value can move the
// words after it, and an Origin line takes only words that begin as an
// address does. A value with none of these is read as a word of the text
// around it, whatever its bytes.
enum NgValueKind : std::uint8_t {
    ngEmpty = 1,
    ngInnerBlank = 2,  // between two other bytes
    ngCut = 4,         // ';' or '%'
    ngLeadingBlank = 8,
    ngTrailingBlank = 16,
    ngNotAddress = 32,    // begins with neither a digit nor '.', as an address does
    ngNeverPlanned = 64,  // blanks alone, or a carriage return a line's end would lose
};
std::uint8_t ngValueKind(std::string_view value);

class NgAreaPlan {
public:
    // Where a key's text or a line comes from: a piece of the template's
    // own text, or a slot's value.
    struct Piece {
        bool slot = false;
        std::uint8_t slotNumber = 0;
        std::uint32_t begin = 0;  // in text_
        std::uint32_t size = 0;
    };
    using Pieces = std::vector<Piece>;

    // The keys the plan gives: NgArea's texts but the division, which is
    // the writer's.
    static constexpr std::array<std::string_view NgArea::*, 15> plannedKeys = {
        &NgArea::name,  &NgArea::description, &NgArea::acs,    &NgArea::menu,       &NgArea::tag,
        &NgArea::path,  &NgArea::owner,       &NgArea::origin, &NgArea::attachPath, &NgArea::barricade,
        &NgArea::style, &NgArea::primary,     &NgArea::seenBy, &NgArea::renumMax,   &NgArea::renumDays,
    };
    static constexpr std::size_t keyCount = plannedKeys.size();

    // The plan of a template of `slots` slots that `fill` fills, or none
    // where the template is not one area opened and closed in it (or a
    // line's first word is a value's). The plan keeps `fill`, and what it
    // fills, for the kinds of value it meets later. The values of the
    // `lasting` slots stay where they lie for the whole run: their kinds,
    // and the key lines made of them, are kept by where they lie.
    static std::optional<NgAreaPlan> make(std::size_t slots, NgFill fill, std::uint16_t lasting);

    // Whether these values give the area the plan describes: each value,
    // in each line that a key is read from, is of a kind its places read
    // as the plan does, and no line holds two values of another kind.
    bool fits(std::span<const std::string_view> values);

    // A key's text: one piece is a view of it, more are joined in `room`.
    // Inline: every key of every area is made by it, most of one piece.
    std::string_view text(const Pieces& pieces, std::span<const std::string_view> values, std::string& room) const {
        if (pieces.size() == 1)
            return of(pieces.front(), values);
        return pieces.empty() ? std::string_view{} : joined(pieces, values, room);
    }

    const std::array<Pieces, keyCount>& keys() const { return keys_; }

    // Which of tableTexts are made of what lies where it lies for the whole
    // run: the template's own words, or one value of a lasting slot.
    std::uint16_t lastingTexts() const { return lastingTexts_; }

private:
    std::string text_;
    std::array<Pieces, keyCount> keys_;
    // The slots of each line a key is read from.
    std::vector<std::uint16_t> lineSlots_;
    std::uint16_t checkedSlots_ = 0;
    std::uint16_t originSlots_ = 0;  // of those, the slots of Origin lines
    // How the keys came out of the template filled with the marks, and
    // what is needed to try a kind of value against them.
    std::vector<std::string> marks_;
    std::array<std::string, keyCount> baseKeys_;
    NgFill fill_;
    // By slot: the kinds of value (NgValueKind bits) tried, and of those,
    // the ones read as the plan has it.
    std::array<std::bitset<64>, ngSlotsMost> tried_{};
    std::array<std::bitset<64>, ngSlotsMost> fitting_{};
    std::uint16_t lasting_ = 0;
    std::uint16_t lastingTexts_ = 0;
    std::array<std::string_view, ngSlotsMost> lastValue_{};
    std::array<std::uint8_t, ngSlotsMost> lastKind_{};

    bool fitsKind(std::size_t slot, std::uint8_t kind);
    std::string_view of(const Piece& piece, std::span<const std::string_view> values) const {
        return piece.slot ? values[piece.slotNumber] : std::string_view(text_.data() + piece.begin, piece.size);
    }
    std::string_view joined(const Pieces& pieces, std::span<const std::string_view> values, std::string& room) const;
    Pieces piecesOf(std::string_view marked);
};

}  // namespace arecon::maximus
