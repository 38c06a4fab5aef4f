#include "util/write_behind.h"

#include "util/work_thread.h"

namespace arecon {

WriteBehind::WriteBehind(std::function<Error(std::string_view)> write)
    : write_(std::move(write)), thread_(startWorkThread([this](std::stop_token stop) { run(stop); })) {}

WriteBehind::~WriteBehind() {
    thread_.request_stop();
    if (thread_.joinable())
        thread_.join();
}

void WriteBehind::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Stopped only when idle: a write in hand is always finished, so its
    // bytes' owner may go once the thread is joined.
    while (changed_.wait(lock, stop, [this] { return busy_; })) {
        const std::string_view bytes = handed_;
        lock.unlock();
        Error error;
        std::exception_ptr thrown;
        // Out of memory, say: thrown again where the bytes were handed.
        try {
            error = write_(bytes);
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        if (error && !error_)
            error_ = error;
        if (thrown && !thrown_)
            thrown_ = thrown;
        busy_ = false;
        changed_.notify_all();
    }
}

Error WriteBehind::hand(std::string_view bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (thrown_)
        std::rethrow_exception(thrown_);
    if (error_)
        return error_;
    handed_ = bytes;
    busy_ = true;
    changed_.notify_all();
    return {};
}

Error WriteBehind::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (thrown_)
        std::rethrow_exception(thrown_);
    return error_;
}

}  // namespace arecon
