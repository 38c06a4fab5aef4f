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
// area's statement ends at a ';' or '%', and an empty value can move the
// words after it. A value with none of these is read as a word of the
// text around it, whatever its bytes.
enum NgValueKind : std::uint8_t {
    ngEmpty = 1,
    ngInnerBlank = 2,  // between two other bytes
    ngCut = 4,         // ';' or '%'
    ngLeadingBlank = 8,
    ngTrailingBlank = 16,
    ngNeverPlanned = 32,  // blanks alone, or a carriage return a line's end would lose
};
// Without `inner`, the blanks and cuts between the first and the last
// byte that is no blank are not looked for.
std::uint8_t ngValueKind(std::string_view value, bool inner = true);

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

    // The keys the plan gives, of NgArea's texts; the division is the
    // writer's, and the Origin's and Renum's are read again.
    static constexpr std::array<std::string_view NgArea::*, 10> plannedKeys = {
        &NgArea::name, &NgArea::description, &NgArea::acs,        &NgArea::menu,      &NgArea::tag,
        &NgArea::path, &NgArea::owner,       &NgArea::attachPath, &NgArea::barricade, &NgArea::style,
    };
    static constexpr std::size_t keyCount = plannedKeys.size();

    // The plan of a template of `slots` slots that `fill` fills, or none
    // where the template is not one area opened and closed in it (or a
    // line's first word is a value's).
    static std::optional<NgAreaPlan> make(std::size_t slots, const NgFill& fill);

    // Whether these values give the area the plan describes: each value,
    // in each line that a key is read from, is of a kind its places read
    // as the plan does, and no line holds two values of another kind.
    bool fits(std::span<const std::string_view> values) const;

    // A key's text, or a line read again: one piece is a view of it, more
    // are joined in `room`.
    std::string_view text(const Pieces& pieces, std::span<const std::string_view> values, std::string& room) const;

    const std::array<Pieces, keyCount>& keys() const { return keys_; }
    // The area's Origin and Renum lines, whose values are read as they are
    // for every area: what they give depends on the values' words. What
    // each is, is known from its head, the text before its first value.
    struct LineReadAgain {
        Pieces pieces;
        NgLineHeads::Head head;
    };
    const std::vector<LineReadAgain>& linesReadAgain() const { return linesReadAgain_; }

private:
    std::string text_;
    std::array<Pieces, keyCount> keys_;
    std::vector<LineReadAgain> linesReadAgain_;
    // The slots of each line a key is read from.
    std::vector<std::uint16_t> lineSlots_;
    std::uint16_t checkedSlots_ = 0;
    std::uint16_t innerChecked_ = 0;  // of those, where blanks and cuts inside a value matter
    // By slot: the kinds of value (NgValueKind bits) read as the plan has it.
    std::array<std::bitset<32>, ngSlotsMost> fitting_{};

    Pieces piecesOf(std::string_view marked);
};

}  // namespace arecon::maximus
