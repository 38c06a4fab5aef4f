// What the control file gives for some of the 256 groups: a text or a
// template each. Most groups are given nothing, and the settings are made
// and dropped once per run (and per input under the fuzzers), so the
// table keeps a two-byte slot per group and only the values that were
// given, not 256 empty optionals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace arecon {

template <class T>
class GroupTable {
public:
    // The group's value, or an empty optional when none was given.
    const std::optional<T>& operator[](std::uint8_t group) const {
        static const std::optional<T> none;
        return slot_[group] == 0 ? none : values_[slot_[group] - 1];
    }

    // A later value for the same group replaces the earlier one.
    void set(std::uint8_t group, T value) {
        if (slot_[group] == 0) {
            values_.emplace_back(std::move(value));
            slot_[group] = static_cast<std::uint16_t>(values_.size());
        } else {
            values_[slot_[group] - 1] = std::move(value);
        }
    }

    // Every value given, to change in place.
    std::vector<std::optional<T>>& given() { return values_; }

private:
    std::array<std::uint16_t, 256> slot_{};  // 0: nothing given; else 1 + the value's index
    std::vector<std::optional<T>> values_;   // each one given
};

}  // namespace arecon
