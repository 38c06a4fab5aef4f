// What a call below the application returns where it makes something and
// can fail: the thing made, or the Error that kept it from being made,
// never both and never neither. It takes the place of an out-parameter
// filled on success, which a caller could read after a failure as well.
#pragma once

#include "util/error.h"

#include <cerrno>
#include <utility>
#include <variant>

namespace arecon {

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    // An empty error is no failure: a result made of one would hold
    // nothing to use, so it is taken as EINVAL rather than as a success.
    Result(Error error) : held_(std::in_place_index<1>, std::move(error)) {
        if (!std::get<1>(held_))
            std::get<1>(held_).systemCode = EINVAL;
    }

    // True when the value is held, as for a pointer or std::optional.
    explicit operator bool() const { return held_.index() == 0; }

    T& operator*() & { return std::get<0>(held_); }
    const T& operator*() const& { return std::get<0>(held_); }
    T&& operator*() && { return std::get<0>(std::move(held_)); }
    T* operator->() { return &std::get<0>(held_); }
    const T* operator->() const { return &std::get<0>(held_); }

    // The failure; empty when the value is held.
    Error error() const {
        const Error* failed = std::get_if<1>(&held_);
        return failed ? *failed : Error{};
    }

private:
    std::variant<T, Error> held_;
};

}  // namespace arecon
