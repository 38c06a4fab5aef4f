// The second thread of a large run, on which the selection reads half the
// area file, the sort sorts half the areas and the writer writes.
#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <thread>

namespace arecon {

// Starts a thread of the run's own work on which no ending event is ever
// handled: events meet the thread that registers what they undo, and so
// its deferrals, whole. Its home is with the ending events' handlers
// (util/signal_cleanup.cpp, util/signal_cleanup_windows.cpp).
std::jthread startWorkThread(std::function<void(std::stop_token)> work);

// Below this many areas a second thread costs more than it takes over (at
// 2,000 the writing thread did; at 262,144 it took a fifth off the
// writing), and on a single core it only takes turns with this one.
constexpr std::size_t areasForSecondThread = 16384;

inline bool secondThreadPays(std::size_t areas) {
    return areas >= areasForSecondThread && std::thread::hardware_concurrency() > 1;
}

}  // namespace arecon
