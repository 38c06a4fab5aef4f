#include "maximus/ng_area_plan.h"

#include "util/ascii.h"
#include "util/text_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace arecon::maximus {

namespace {

// A value in the template filled to find where the values go: a word of
// three bytes, the second of which no template holds, that the
// translation carries into the keys as it is. It begins with a digit, as
// an address does, which is what an Origin line takes.
constexpr char mark = '\x01';

std::string markOf(std::size_t slot) {
    return {'0', mark, static_cast<char>('A' + slot)};
}

// What translating a filled template gave: whether it was one area,
// opened and closed, and its keys.
struct Trial {
    bool oneArea = false;
    std::array<std::string, NgAreaPlan::keyCount> keys;
};

class TrialListener final : public NgAreaWriter::Listener {
public:
    void statement(const Line& line) override { ++(line.statement == Statement::msgArea ? opened : divisions); }
    void area(const NgArea& area) override {
        ++closed;
        for (std::size_t k = 0; k < keys.size(); ++k)
            keys[k] = area.*NgAreaPlan::plannedKeys[k];
    }

    int opened = 0, divisions = 0, closed = 0;
    std::array<std::string, NgAreaPlan::keyCount> keys;
};

Trial translated(std::string_view text) {
    NgAreaWriter writer("\n");
    TrialListener listener;
    std::string out;
    writer.translate(text, out, listener);
    Trial trial;
    trial.oneArea = listener.opened == 1 && listener.divisions == 0 && listener.closed == 1;
    trial.keys = std::move(listener.keys);
    return trial;
}

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    for (std::size_t at = 0;;) {
        const std::size_t found = text.find(from, at);
        result.append(text.substr(at, found - at));
        if (found == std::string_view::npos)
            return result;
        result.append(to);
        at = found + from.size();
    }
}

// A value of `kind` around a slot's mark, to be found in the keys again
// where the plan holds for it.
std::string exampleOf(unsigned kind, const std::string& slotMark) {
    if (kind == ngEmpty)
        return {};
    std::string value = (kind & ngNotAddress ? "x" : "") + slotMark;
    if (kind & ngCut)
        value += ";%";
    if (kind & ngInnerBlank)
        value += " \t";
    value += slotMark;
    if (kind & ngLeadingBlank)
        value.insert(0, "\t ");
    if (kind & ngTrailingBlank)
        value += " \t";
    return value;
}

std::uint16_t slotsIn(std::string_view line) {
    std::uint16_t slots = 0;
    for (std::size_t at = line.find(mark); at != std::string_view::npos && at + 1 < line.size();
         at = line.find(mark, at + 1))
        slots |= static_cast<std::uint16_t>(1u << (line[at + 1] - 'A'));
    return slots;
}

// The statements whose keys the plan takes from the words of their lines.
bool givesPlannedKey(Statement statement) {
    switch (statement) {
    case Statement::msgArea:
    case Statement::acs:
    case Statement::path:
    case Statement::tag:
    case Statement::desc:
    case Statement::origin:
    case Statement::owner:
    case Statement::menuName:
    case Statement::style:
    case Statement::barricade:
    case Statement::renum:
    case Statement::attachPath: return true;
    default: return false;
    }
}

// The blanks and cuts of a text, eight bytes at a time (the last eight
// read again where they overlap): tags and paths are searched in every
// area. Any byte below '!' is taken for a blank, which can only keep a
// value from the plan.
std::uint8_t blanksAndCuts(std::string_view text) {
    const auto kindOf = [](std::uint64_t word) {
        return static_cast<std::uint8_t>((holdsByteBelow(word, '!') ? ngInnerBlank : 0) |
                                         (holdsByte(word, ';') || holdsByte(word, '%') ? ngCut : 0));
    };
    std::uint8_t kind = 0;
    if (text.size() >= 8) {
        for (std::size_t i = 0; i + 8 < text.size(); i += 8)
            kind |= kindOf(wordAt(text.data() + i));
        return kind | kindOf(wordAt(text.data() + text.size() - 8));
    }
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < '!')
            kind |= ngInnerBlank;
        else if (c == ';' || c == '%')
            kind |= ngCut;
    }
    return kind;
}

}  // namespace

std::uint8_t ngValueKind(std::string_view value) {
    if (value.empty())
        return ngEmpty;
    std::size_t first = 0;
    std::size_t last = value.size() - 1;
    std::uint8_t kind = 0;
    if (isBlank(value[first])) {
        while (first < value.size() && isBlank(value[first]))
            ++first;
        if (first == value.size())
            return ngNeverPlanned;
        kind |= ngLeadingBlank;
    }
    // A carriage return that ends a line is taken for half its break.
    if (value[last] == '\r')
        return ngNeverPlanned;
    if (isBlank(value[last])) {
        while (isBlank(value[last]))
            --last;
        kind |= ngTrailingBlank;
    }
    if (!(value[first] >= '0' && value[first] <= '9') && value[first] != '.')
        kind |= ngNotAddress;
    kind |= blanksAndCuts(value.substr(first, last + 1 - first));
    return kind;
}

std::optional<NgAreaPlan> NgAreaPlan::make(std::size_t slots, NgFill fill, std::uint16_t lasting) {
    if (slots > ngSlotsMost)
        return std::nullopt;
    NgAreaPlan plan;
    for (std::size_t slot = 0; slot < slots; ++slot)
        plan.marks_.push_back(markOf(slot));
    std::vector<std::string_view> values(slots);
    if (fill(values).find(mark) != std::string::npos)
        return std::nullopt;
    values.assign(plan.marks_.begin(), plan.marks_.end());
    const std::string marked = fill(values);
    Trial base = translated(marked);
    if (!base.oneArea)
        return std::nullopt;

    bool inside = false;
    for (std::string_view rest = marked; !rest.empty();) {
        const std::string_view line = takeTextLine(rest);
        // A value in the first word could make the line another statement.
        std::string_view words = line;
        if (nextWord(words).find(mark) != std::string_view::npos)
            return std::nullopt;
        const Statement statement = classify(line, inside ? Place::inside : Place::outside).statement;
        if (statement == Statement::msgArea)
            inside = true;
        else if (statement == Statement::end)
            inside = false;
        // Which limit a Renum line sets is read from its first word.
        if (statement == Statement::renum) {
            std::string_view form = words;
            if (nextWord(form).find(mark) != std::string_view::npos)
                return std::nullopt;
        }
        if (givesPlannedKey(statement)) {
            plan.lineSlots_.push_back(slotsIn(line));
            plan.checkedSlots_ |= plan.lineSlots_.back();
            if (statement == Statement::origin)
                plan.originSlots_ |= plan.lineSlots_.back();
        }
    }
    for (std::size_t k = 0; k < keyCount; ++k)
        plan.keys_[k] = plan.piecesOf(base.keys[k]);
    plan.lasting_ = lasting;
    for (std::size_t t = 0; t < tableTexts.size(); ++t) {
        const auto key = std::find(plannedKeys.begin(), plannedKeys.end(), tableTexts[t]);
        if (key == plannedKeys.end())
            continue;
        const Pieces& pieces = plan.keys_[static_cast<std::size_t>(key - plannedKeys.begin())];
        if (pieces.empty() || (pieces.size() == 1 && (!pieces[0].slot || (lasting & (1u << pieces[0].slotNumber)))))
            plan.lastingTexts_ = static_cast<std::uint16_t>(plan.lastingTexts_ | (1u << t));
    }
    plan.baseKeys_ = std::move(base.keys);
    plan.fill_ = std::move(fill);
    return plan;
}

bool NgAreaPlan::fitsKind(std::size_t slot, std::uint8_t kind) {
    // The value of a kind around the slot's mark, the other values left
    // words: where the keys come out as the plan joins them, the plan holds
    // for a value of that kind. Tried the first time one is met.
    std::vector<std::string_view> values(marks_.begin(), marks_.end());
    const std::string value = exampleOf(kind, marks_[slot]);
    values[slot] = value;
    const Trial trial = translated(fill_(values));
    bool same = trial.oneArea;
    for (std::size_t k = 0; same && k < keyCount; ++k)
        same = trial.keys[k] == replaced(baseKeys_[k], marks_[slot], value);
    tried_[slot][kind] = true;
    fitting_[slot][kind] = same;
    return same;
}

bool NgAreaPlan::fits(std::span<const std::string_view> values) {
    std::uint16_t otherKinds = 0;
    for (unsigned slots = checkedSlots_; slots != 0; slots &= slots - 1) {
        const auto slot = static_cast<std::size_t>(std::countr_zero(slots));
        const std::string_view value = values[slot];
        std::uint8_t kind = 0;
        if ((lasting_ & (1u << slot)) && value.data() == lastValue_[slot].data() &&
            value.size() == lastValue_[slot].size()) {
            kind = lastKind_[slot];
        } else {
            kind = ngValueKind(value);
            // How a value begins is read only in an Origin line.
            if (!(originSlots_ & (1u << slot)))
                kind &= static_cast<std::uint8_t>(~ngNotAddress);
            lastValue_[slot] = value;
            lastKind_[slot] = kind;
        }
        if (kind == 0)
            continue;
        if (kind >= ngNeverPlanned || !(tried_[slot][kind] ? fitting_[slot][kind] : fitsKind(slot, kind)))
            return false;
        otherKinds = static_cast<std::uint16_t>(otherKinds | (1u << slot));
    }
    // Each kind was tried with the line's other values as words.
    if (std::popcount(otherKinds) > 1)
        for (const std::uint16_t line : lineSlots_)
            if (std::popcount(static_cast<unsigned>(line & otherKinds)) > 1)
                return false;
    return true;
}

std::string_view NgAreaPlan::joined(const Pieces& pieces, std::span<const std::string_view> values,
                                    std::string& room) const {
    std::size_t size = 0;
    for (const Piece& piece : pieces)
        size += of(piece, values).size();
    room.resize(size);
    char* at = room.data();
    for (const Piece& piece : pieces)
        copyBytes(at, of(piece, values));
    return room;
}

NgAreaPlan::Pieces NgAreaPlan::piecesOf(std::string_view marked) {
    Pieces pieces;
    for (std::size_t at = 0; at < marked.size();) {
        // A mark's second byte; its first is before it.
        std::size_t found = marked.find(mark, at);
        if (found == 0 || found + 1 >= marked.size())
            found = std::string_view::npos;
        const std::size_t end = found == std::string_view::npos ? marked.size() : found - 1;
        if (end > at) {
            pieces.push_back(
                {false, 0, static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(end - at)});
            text_.append(marked.substr(at, end - at));
        }
        if (found == std::string_view::npos)
            break;
        pieces.push_back({true, static_cast<std::uint8_t>(marked[found + 1] - 'A'), 0, 0});
        at = found + 2;
    }
    return pieces;
}

}  // namespace arecon::maximus
