#include "support/error_checks.h"
#include "util/result.h"
#include "util/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace arecon {
namespace {

// A descriptor made by the result's maker reaches its user as it was, and
// is closed once, by whoever holds it last.
TEST(Result, HandsOnAValueThatCanOnlyBeMoved) {
    const auto make = [](int fd) -> Result<UniqueFd> { return UniqueFd(fd); };
    const int made = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(made, 0);
    Result<UniqueFd> result = make(made);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result.error());
    EXPECT_EQ(result->get(), made);
    {
        const UniqueFd taken = std::move(*result);
        EXPECT_EQ(taken.get(), made);
        EXPECT_NE(::fcntl(made, F_GETFD), -1);
    }
    EXPECT_EQ(::fcntl(made, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(Result, KeepsTheErrorWhole) {
    const struct {
        Error error;
        int code;
        Refusal why;
    } cases[] = {
        {systemError(ENOENT, "/srv/max/msgarea.ctl"), ENOENT, Refusal::none},
        {refused(Refusal::inputFile, "IMAIL.AR"), 0, Refusal::inputFile},
        // An empty error would make a result that holds nothing yet reads
        // as no failure: it is taken for an invalid argument.
        {Error{}, EINVAL, Refusal::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const Result<std::string> result = c.error;
        EXPECT_FALSE(result);
        const Error kept = result.error();
        EXPECT_TRUE(kept);
        EXPECT_EQ(kept.systemCode, c.code);
        EXPECT_EQ(kept.refusal, c.why);
        EXPECT_EQ(kept.path, c.error.path);
    }
}

}  // namespace
}  // namespace arecon
