// The second thread of a large run: the selection reads and judges half
// the area file on it, the sort sorts half the areas, the writer hands it
// full buffers. All three take it from the same size of run on.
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

// Below this many areas a second thread costs more to start and join than
// it takes over: at 2,000 areas the writing thread cost more than the few
// writes it took over; at 262,144 it took a fifth off the writing.
constexpr std::size_t areasForSecondThread = 16384;

// Whether a run of this many areas takes a second thread. On a single
// core it would only take turns with this one.
inline bool secondThreadPays(std::size_t areas) {
    return areas >= areasForSecondThread && std::thread::hardware_concurrency() > 1;
}

}  // namespace arecon
