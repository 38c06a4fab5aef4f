// What the control file gives for some of the 256 groups: a text or a
// template each, or nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace arecon {

template <class T>
class GroupTable {
public:
    // The group's value, or an empty optional when none was given.
    const std::optional<T>& operator[](std::uint8_t group) const { return values_[group]; }

    // A later value for the same group replaces the earlier one.
    void set(std::uint8_t group, T value) { values_[group] = std::move(value); }

    // Every group's slot, given or not, to change in place.
    std::array<std::optional<T>, 256>& all() { return values_; }

private:
    std::array<std::optional<T>, 256> values_;
};

}  // namespace arecon
