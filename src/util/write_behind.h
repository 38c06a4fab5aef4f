// Writes a file's buffers on a thread of their own, one at a time, so
// that the system copies one buffer into the file while the next is
// filled: a large output costs its making or its writing, whichever is
// longer, and not both.
#pragma once

#include "util/error.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace arecon {

class WriteBehind {
public:
    // `write` writes all of the bytes it is given, or says why not; it
    // runs on the thread, one call at a time.
    explicit WriteBehind(std::function<Error(std::string_view)> write);
    // Waits for the write in hand.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Waits until the bytes handed before are written, then hands these
    // over: they must stay as they are until the next call returns. An
    // earlier write's error is returned instead, and nothing more written;
    // what an earlier write threw is thrown again here.
    Error hand(std::string_view bytes);
    // Waits until every byte handed is written: the first error, if any.
    Error finish();

private:
    void run(std::stop_token stop);

    std::function<Error(std::string_view)> write_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::string_view handed_;
    bool busy_ = false;  // bytes handed and not yet written
    Error error_;
    std::exception_ptr thrown_;
    std::jthread thread_;  // last: stopped before the rest goes
};

}  // namespace arecon
