#include "util/write_behind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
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
    for (const std::string& piece : written) joined += piece;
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
            if (bytes == "second") return systemError(ENOSPC);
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
        if (bytes == "second") throw std::bad_alloc();
        return {};
    });
    EXPECT_FALSE(behind.hand("first"));
    EXPECT_FALSE(behind.hand("second"));
    EXPECT_THROW(static_cast<void>(behind.finish()), std::bad_alloc);
    EXPECT_THROW(static_cast<void>(behind.hand("third")), std::bad_alloc);
}

// Going away waits for the write in hand: the bytes' owner goes after.
TEST(WriteBehind, GoingAwayWaitsForTheWriteInHand) {
    std::atomic<bool> started = false;
    std::atomic<bool> finished = false;
    {
        WriteBehind behind([&](std::string_view) {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
            return Error{};
        });
        ASSERT_FALSE(behind.hand("slow"));
        while (!started) std::this_thread::yield();
    }
    EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace arecon
