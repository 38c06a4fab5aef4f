#include "support/process_state.h"
#include "support/wait_until.h"
#include "util/write_behind.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace arecon {
namespace {

// Buffers handed one after another arrive whole and in order, each read
// by the writing thread while the next one is filled.
TEST(WriteBehind, WritesEveryBufferInOrder) {
    std::vector<std::string> written;
    WriteBehind behind([&](std::string_view bytes) {
        written.emplace_back(bytes);
        return Error{};
    });
    std::string buffers[2];
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        std::string& fill = buffers[i % 2];
        fill = "buffer " + std::to_string(i) + std::string(static_cast<std::size_t>(i * 37 % 500), 'x');
        expected += fill;
        ASSERT_FALSE(behind.hand(fill));
    }
    ASSERT_FALSE(behind.finish());
    std::string joined;
    for (const std::string& piece : written)
        joined += piece;
    EXPECT_EQ(written.size(), 100u);
    EXPECT_EQ(joined, expected);
}

// A failed write is told by the next call, and nothing after it is
// written: the file must not hold bytes past a hole.
TEST(WriteBehind, AFailedWriteIsToldAndStopsTheWrites) {
    for (const bool toldByFinish : {false, true}) {
        SCOPED_TRACE(toldByFinish);
        std::vector<std::string> written;
        WriteBehind behind([&](std::string_view bytes) {
            if (bytes == "second")
                return systemError(ENOSPC);
            written.emplace_back(bytes);
            return Error{};
        });
        EXPECT_FALSE(behind.hand("first"));
        EXPECT_FALSE(behind.hand("second"));
        if (!toldByFinish) {
            EXPECT_TRUE(behind.hand("third").is(ENOSPC));
        }
        EXPECT_TRUE(behind.finish().is(ENOSPC));
        EXPECT_TRUE(behind.hand("fourth").is(ENOSPC));
        EXPECT_EQ(written, std::vector<std::string>{"first"});
    }
}

// What a write throws (out of memory, say) is thrown where the next bytes
// are handed, on the thread that can report it.
TEST(WriteBehind, WhatAWriteThrowsIsThrownToTheHandingThread) {
    WriteBehind behind([](std::string_view bytes) -> Error {
        if (bytes == "second")
            throw std::bad_alloc();
        return {};
    });
    EXPECT_FALSE(behind.hand("first"));
    EXPECT_FALSE(behind.hand("second"));
    EXPECT_THROW(static_cast<void>(behind.finish()), std::bad_alloc);
    EXPECT_THROW(static_cast<void>(behind.hand("third")), std::bad_alloc);
}

// A gate a write waits at until the test opens it.
class Latch {
public:
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// While the first write is held at a latch, neither the next hand-over,
// nor the end, nor going away returns: the caller may reuse its buffer,
// or let it go, only once its bytes are written. The call is made on a
// thread of its own, and the write let go only once that thread has
// either returned or gone to sleep waiting: a call that returned did so
// while the write was held.
TEST(WriteBehind, NothingReturnsWhileTheWriteInHandIsHeld) {
    struct Case {
        const char* name;
        std::function<void(std::optional<WriteBehind>&)> call;
    };
    const Case cases[] = {
        {"the next hand-over", [](std::optional<WriteBehind>& behind) { EXPECT_FALSE(behind->hand("second")); }},
        {"the end", [](std::optional<WriteBehind>& behind) { EXPECT_FALSE(behind->finish()); }},
        {"going away", [](std::optional<WriteBehind>& behind) { behind.reset(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Latch started;
        Latch gate;
        std::atomic<bool> firstWritten = false;
        std::vector<std::string> written;
        std::optional<WriteBehind> behind;
        behind.emplace([&](std::string_view bytes) {
            if (bytes == "first") {
                started.open();
                gate.wait();
                firstWritten = true;
            }
            written.emplace_back(bytes);
            return Error{};
        });
        ASSERT_FALSE(behind->hand("first"));
        started.wait();

        std::atomic<pid_t> caller = 0;
        std::atomic<bool> returned = false;
        std::atomic<bool> returnedBeforeTheWrite = false;
        std::thread calling([&] {
            caller = ::gettid();
            test.call(behind);
            returnedBeforeTheWrite = !firstWritten;
            returned = true;
        });
        ASSERT_TRUE(testing::waitUntil([&] {
            const pid_t thread = caller;
            return returned || (thread != 0 && testing::processState(thread).state == 'S');
        }));
        const bool returnedWhileHeld = returned;
        gate.open();
        calling.join();
        EXPECT_FALSE(returnedWhileHeld);
        EXPECT_FALSE(returnedBeforeTheWrite);
        if (behind) {
            EXPECT_FALSE(behind->finish());
        }
        behind.reset();
        EXPECT_EQ(written.front(), "first");
    }
}

}  // namespace
}  // namespace arecon
