#include "util/atomic_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

namespace arecon {
namespace {

using testing::readWholeFile;
using testing::TempDir;
using testing::writeWholeFile;

std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

unsigned modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

// Writes text to path the whole way: open, write, commit. 0 or the errno
// of the step that failed.
int replaceWith(const std::string& path, std::string_view text) {
    AtomicFile file;
    if (const int error = file.open(path)) return error;
    if (const int error = file.write(text)) return error;
    return file.commit();
}

// Runs action where permissions count: as root, in a child process that
// has given root up; otherwise right here. Returns what action returns
// (a small number), or -1 when the child could not run it.
int asOrdinaryUser(const std::function<int()>& action) {
    if (::geteuid() != 0) return action();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
        ::_exit(action() & 0xFF);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

struct UmaskScope {
    mode_t saved;
    explicit UmaskScope(mode_t mask) : saved(::umask(mask)) {}
    ~UmaskScope() { ::umask(saved); }
};

TEST(AtomicFile, NewFileGetsTheContentsAndTheModeTheUmaskAllows) {
    TempDir dir;
    const UmaskScope mask(022);
    ASSERT_EQ(replaceWith(dir / "msgarea.ctl", "new text\r\n"), 0);
    EXPECT_EQ(readWholeFile(dir / "msgarea.ctl"), "new text\r\n");
    EXPECT_EQ(modeOf(dir / "msgarea.ctl"), 0644u);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
}

TEST(AtomicFile, TargetChangesOnlyWhenTheNewFileIsCommitted) {
    TempDir dir;
    writeWholeFile(dir / "msgarea.ctl", "old");
    AtomicFile file;
    ASSERT_EQ(file.open(dir / "msgarea.ctl"), 0);
    ASSERT_EQ(file.write("new"), 0);
    EXPECT_EQ(readWholeFile(dir / "msgarea.ctl"), "old");
    // The temporary lies beside the target, so the rename cannot cross file
    // systems.
    ASSERT_FALSE(file.temporaryPath().empty());
    EXPECT_EQ(std::filesystem::path(file.temporaryPath()).parent_path(), std::filesystem::path(dir.path()));
    EXPECT_EQ(entries(dir.path()).size(), 2u);
    ASSERT_EQ(file.commit(), 0);
    EXPECT_EQ(readWholeFile(dir / "msgarea.ctl"), "new");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
}

TEST(AtomicFile, AbandonedFileLeavesTheOldOneAndNoTemporary) {
    TempDir dir;
    writeWholeFile(dir / "msgarea.ctl", "old");
    try {
        AtomicFile file;
        ASSERT_EQ(file.open(dir / "msgarea.ctl"), 0);
        ASSERT_EQ(file.write(std::string(100000, 'x')), 0);
        throw std::runtime_error("the run ends");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(readWholeFile(dir / "msgarea.ctl"), "old");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
}

TEST(AtomicFile, ReplacedFileKeepsItsPermissionBits) {
    const UmaskScope mask(077);
    for (const unsigned mode : {0600u, 0640u, 0604u, 0664u, 0755u}) {
        TempDir dir;
        writeWholeFile(dir / "msgarea.ctl", "old");
        ASSERT_EQ(::chmod((dir / "msgarea.ctl").c_str(), mode), 0);
        ASSERT_EQ(replaceWith(dir / "msgarea.ctl", "new"), 0);
        EXPECT_EQ(readWholeFile(dir / "msgarea.ctl"), "new");
        EXPECT_EQ(modeOf(dir / "msgarea.ctl"), mode) << std::oct << mode;
    }
}

TEST(AtomicFile, ReadOnlyTargetIsRefusedLikeADirectOpen) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    writeWholeFile(dir / "msgarea.ctl", "old");
    ASSERT_EQ(::chmod((dir / "msgarea.ctl").c_str(), 0444), 0);
    const int error = asOrdinaryUser([&] { return replaceWith(dir / "msgarea.ctl", "new"); });
    EXPECT_EQ(error, EACCES);
    EXPECT_STREQ(std::strerror(error), "Permission denied");
    EXPECT_EQ(readWholeFile(dir / "msgarea.ctl"), "old");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
}

TEST(AtomicFile, DirectoryThatMayNotBeWrittenGivesPermissionDenied) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::filesystem::create_directory(dir / "locked");
    writeWholeFile(dir / "locked/msgarea.ctl", "old");
    ASSERT_EQ(::chmod((dir / "locked/msgarea.ctl").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
    const int error = asOrdinaryUser([&] { return replaceWith(dir / "locked/msgarea.ctl", "new"); });
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(readWholeFile(dir / "locked/msgarea.ctl"), "old");
    EXPECT_EQ(entries(dir / "locked"), std::vector<std::string>{"msgarea.ctl"});
}

TEST(AtomicFile, MissingDirectoryGivesNoSuchFileOrDirectory) {
    TempDir dir;
    const int error = replaceWith(dir / "missing/msgarea.ctl", "new");
    EXPECT_EQ(error, ENOENT);
    EXPECT_STREQ(std::strerror(error), "No such file or directory");
    EXPECT_EQ(replaceWith("", "new"), ENOENT);
}

TEST(AtomicFile, TargetThatIsADirectoryIsRefused) {
    TempDir dir;
    std::filesystem::create_directory(dir / "msgarea.ctl");
    EXPECT_EQ(replaceWith(dir / "msgarea.ctl", "new"), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "msgarea.ctl"));
}

TEST(AtomicFile, SymbolicLinkIsKeptAndTheFileItNamesReplaced) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    writeWholeFile(dir / "sub/real.ctl", "old");
    ASSERT_EQ(::chmod((dir / "sub/real.ctl").c_str(), 0640), 0);
    std::filesystem::create_symlink("sub/real.ctl", dir / "link.ctl");
    std::filesystem::create_symlink(dir / "link.ctl", dir / "link2.ctl");  // a chain, absolute

    AtomicFile file;
    ASSERT_EQ(file.open(dir / "link2.ctl"), 0);
    EXPECT_EQ(file.targetPath(), dir / "sub/real.ctl");
    EXPECT_EQ(std::filesystem::path(file.temporaryPath()).parent_path(), std::filesystem::path(dir / "sub"));
    ASSERT_EQ(file.write("new"), 0);
    ASSERT_EQ(file.commit(), 0);

    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ctl"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link2.ctl"));
    EXPECT_EQ(std::filesystem::read_symlink(dir / "link.ctl"), "sub/real.ctl");
    EXPECT_EQ(readWholeFile(dir / "sub/real.ctl"), "new");
    EXPECT_EQ(modeOf(dir / "sub/real.ctl"), 0640u);
    EXPECT_EQ(entries(dir / "sub"), std::vector<std::string>{"real.ctl"});
}

TEST(AtomicFile, DanglingLinkCreatesTheFileItNames) {
    TempDir dir;
    std::filesystem::create_symlink("made.ctl", dir / "link.ctl");
    ASSERT_EQ(replaceWith(dir / "link.ctl", "new"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ctl"));
    EXPECT_EQ(readWholeFile(dir / "made.ctl"), "new");
}

TEST(AtomicFile, LinkLoopIsReported) {
    TempDir dir;
    std::filesystem::create_symlink("b.ctl", dir / "a.ctl");
    std::filesystem::create_symlink("a.ctl", dir / "b.ctl");
    EXPECT_EQ(replaceWith(dir / "a.ctl", "new"), ELOOP);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.ctl", "b.ctl"}));
}

TEST(AtomicFile, DeviceIsWrittenDirectly) {
    AtomicFile file;
    ASSERT_EQ(file.open("/dev/null"), 0);
    EXPECT_TRUE(file.temporaryPath().empty());
    EXPECT_EQ(file.write("text"), 0);
    EXPECT_EQ(file.commit(), 0);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(AtomicFile, FullDeviceReportsTheFailedWrite) {
    AtomicFile file;
    ASSERT_EQ(file.open("/dev/full"), 0);
    const int error = file.write("text");
    EXPECT_EQ(error, ENOSPC);
    EXPECT_STREQ(std::strerror(error), "No space left on device");
}

TEST(AtomicFile, PipeIsWrittenDirectly) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(replaceWith(dir / "fifo", "through the pipe"), 0);
    char buffer[64] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 16);
    EXPECT_STREQ(buffer, "through the pipe");
    ::close(reader);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"fifo"});
}

TEST(AtomicFile, FailedRenameRemovesTheTemporary) {
    TempDir dir;
    AtomicFile file;
    ASSERT_EQ(file.open(dir / "msgarea.ctl"), 0);
    ASSERT_EQ(file.write("new"), 0);
    // Something else takes the name meanwhile; a file cannot replace it.
    std::filesystem::create_directory(dir / "msgarea.ctl");
    writeWholeFile(dir / "msgarea.ctl/keep", "kept");
    EXPECT_EQ(file.commit(), EISDIR);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
    EXPECT_EQ(readWholeFile(dir / "msgarea.ctl/keep"), "kept");
}

}  // namespace
}  // namespace arecon
