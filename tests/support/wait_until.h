// Waiting on another process (a pane, a child) without a fixed sleep.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace arecon::testing {

// Asks `done` again and again until it holds or `limit` is up; whether it
// held.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace arecon::testing
