// Cases the fuzzers found, kept so that they stay fixed. Each one's input
// is also a seed of its fuzzer's corpus (fuzz/corpus/<fuzzer>/regression_*).
#include "convert/areas.h"
#include "support/temp_dir.h"
#include "util/signal_cleanup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace arecon {
namespace {

using testing::TempDir;
using testing::writeWholeFile;

// Ends a child process by SIGTERM after `prepare`; returns how it ended.
int terminatedChild(void (*prepare)(const std::string&), const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const InterruptCleanup cleanup;
        prepare(path);
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// conversion: every complete run clears the pending removal with the empty
// path, and copying from an empty view's null pointer is undefined
// (regression_empty_pending_removal, caught by UndefinedBehaviorSanitizer).
TEST(FuzzRegression, PendingRemovalClearedWithTheEmptyPathRemovesNothing) {
    TempDir dir;
    const std::string kept = dir / "kept";
    writeWholeFile(kept, "x");
    const int status = terminatedChild(
        [](const std::string& path) {
            static_cast<void>(registerPendingRemoval(path));
            clearPendingRemoval();
        },
        kept);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(std::filesystem::exists(kept));

    const std::string removed = dir / "removed";
    writeWholeFile(removed, "x");
    terminatedChild([](const std::string& path) { static_cast<void>(registerPendingRemoval(path)); }, removed);
    EXPECT_FALSE(std::filesystem::exists(removed));
}

// conversion: the first area kept had an empty tag, description and path,
// and its texts were stored before any storage existed
// (regression_area_without_texts, caught by UndefinedBehaviorSanitizer).
TEST(FuzzRegression, AreaWithoutAnyTextIsKept) {
    SelectedAreas selected;
    selected.add(AreaRecord{}, 0);
    selected.add(AreaRecord{"TAG", "", 1, 1, 1, 0x02, "", 0}, 1);
    ASSERT_EQ(selected.areas.size(), 2u);
    EXPECT_EQ(selected.areas[0].tag(), "");
    EXPECT_EQ(selected.areas[0].path(), "");
    EXPECT_EQ(selected.areas[1].tag(), "TAG");
}

}  // namespace
}  // namespace arecon
