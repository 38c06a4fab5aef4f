#include "convert/output_target.h"
#include "ctl/messages.h"
#include "support/error_checks.h"
#include "support/extended_attributes.h"
#include "support/lock_process.h"
#include "support/standard_output.h"
#include "support/temp_dir.h"
#include "util/atomic_file.h"
#include "util/path_walk.h"
#include "util/temporary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace arecon {
namespace {

using testing::aclGrantingReadWrite;
using testing::attributeOf;
using testing::readWholeFile;
using testing::StandardOutputTo;
using testing::TempDir;
using testing::writeWholeFile;

// Directory iteration has no fixed order, so the names are sorted to compare with a literal list.
// Names that begin with a dot are included, which is what lets a test see a forgotten temporary.
std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Follows links, and drops the set-ID and sticky bits; a test that cares about those reads st_mode
// itself. If stat fails the test is marked failed and the zeroed status gives 0.
unsigned modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

// Writes text to path the whole way, as the output's policy allows: open,
// write, commit. The error of the step that failed.
Error replaceWith(const std::string& path, std::string_view text) {
    AtomicFile file;
    if (Error error = openOutputFile(file, path))
        return error;
    if (Error error = file.write(text))
        return error;
    return file.commit();
}

// Runs action where permissions count: as root, in a child process that
// has given root up; otherwise right here. Returns what action returns
// (a small number), or -1 when the child could not run it.
int asOrdinaryUser(const std::function<int()>& action) {
    if (::geteuid() != 0)
        return action();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(255);
        ::_exit(action() & 0xFF);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

// The umask belongs to the whole process, so it must be put back even when an ASSERT leaves the
// test early. umask returns the previous mask while setting the new one, so one call both saves
// and sets.
struct UmaskScope {
    mode_t saved;
    explicit UmaskScope(mode_t mask) : saved(::umask(mask)) {}
    ~UmaskScope() { ::umask(saved); }
};

TEST(AtomicFile, NewFileGetsTheContentsAndTheModeTheUmaskAllows) {
    TempDir dir;
    // Fixed here so that the expected mode does not depend on the caller's shell: 0666 without the
    // bits of 022 is 0644.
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
    ASSERT_EQ(openOutputFile(file, dir / "msgarea.ctl"), 0);
    ASSERT_EQ(file.write("new"), 0);
    // Written but uncommitted text is in the temporary alone; a reader of the target still gets
    // the whole old file.
    EXPECT_EQ(readWholeFile(dir / "msgarea.ctl"), "old");
    // The temporary lies beside the target, so the rename cannot cross file
    // systems.
    ASSERT_FALSE(file.temporaryPath().empty());
    EXPECT_EQ(std::filesystem::path(file.temporaryPath()).parent_path(), std::filesystem::path(dir.path()));
    // The target and the temporary. After the commit the rename has used up the temporary's name,
    // so one entry is left.
    EXPECT_EQ(entries(dir.path()).size(), 2u);
    ASSERT_EQ(file.commit(), 0);
    EXPECT_EQ(readWholeFile(dir / "msgarea.ctl"), "new");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
}

// The old file is compared with what is written, piece by piece across
// writes: only a target whose every byte and length match is left alone.
TEST(AtomicFile, TargetHoldingTheSameBytesIsLeftUntouched) {
    const std::string big(300000, 'a');
    std::string bigLastDiffers = big;
    bigLastDiffers.back() = 'b';
    struct Case {
        const char* name;
        std::string old;
        std::vector<std::string> writes;
        bool unchanged;
    };
    const Case cases[] = {
        {"same bytes", "area one\r\narea two\r\n", {"area one\r\n", "area two\r\n"}, true},
        {"same bytes in pieces larger than a read", big, {big.substr(0, 100000), big.substr(100000)}, true},
        {"empty file, nothing written", "", {}, true},
        {"one byte differs", "area one\r\n", {"area One\r\n"}, false},
        {"last byte of a large file differs",
         big,
         {bigLastDiffers.substr(0, 70000), bigLastDiffers.substr(70000)},
         false},
        {"new text longer", "area", {"area one"}, false},
        {"new text shorter", "area one", {"area"}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const std::string target = dir / "msgarea.ctl";
        writeWholeFile(target, test.old);
        // An old time, so that a rewrite could not keep it by chance.
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
        struct stat before {};
        ASSERT_EQ(::stat(target.c_str(), &before), 0);
        AtomicFile file;
        ASSERT_EQ(openOutputFile(file, target), 0);
        for (const std::string& piece : test.writes)
            ASSERT_EQ(file.write(piece), 0);
        ASSERT_EQ(file.commit(), 0);
        EXPECT_EQ(file.keptUnchanged(), test.unchanged);
        std::string expected;
        for (const std::string& piece : test.writes)
            expected += piece;
        EXPECT_EQ(readWholeFile(target), expected);
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, test.unchanged);
        EXPECT_EQ(after.st_mtim.tv_sec == before.st_mtim.tv_sec, test.unchanged);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
    }
}

// The steps a caller times, each told as it is reached: the target still
// holds its old text when the new one is flushed, and the new one once it
// is replaced.
TEST(AtomicFile, TellsTheStepsOfACommitAsTheyAreReached) {
    using Step = AtomicFile::CommitStep;
    struct Case {
        const char* name;
        std::optional<std::string> old;                      // none: no target yet
        bool direct;                                         // written as it is, nothing replaced
        std::vector<std::pair<Step, std::string>> expected;  // with the target's text then
    };
    const Case cases[] = {
        {"new target", std::nullopt, false, {{Step::begun, ""}, {Step::flushed, ""}, {Step::replaced, "new"}}},
        {"old text differs", "old", false, {{Step::begun, "old"}, {Step::flushed, "old"}, {Step::replaced, "new"}}},
        {"old text the same", "new", false, {{Step::begun, "new"}, {Step::foundUnchanged, "new"}}},
        {"written directly", "", true, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const std::string target = dir / "msgarea.ctl";
        if (test.old)
            writeWholeFile(target, *test.old);
        AtomicFile file;
        if (test.direct)
            file.openDirect(UniqueFd(::open(target.c_str(), O_WRONLY | O_CLOEXEC)), target);
        else
            ASSERT_EQ(openOutputFile(file, target), 0);
        std::vector<std::pair<Step, std::string>> told;
        file.tellCommitSteps(
            [&](Step step) { told.emplace_back(step, std::filesystem::exists(target) ? readWholeFile(target) : ""); });
        ASSERT_EQ(file.write("new"), 0);
        ASSERT_EQ(file.commit(), 0);
        EXPECT_EQ(told, test.expected);
    }
}

// A file rewritten in place by another program while the run wrote its
// own, or another file put in its place, is no proof that the new text is
// already there: what the target is at the end decides.
TEST(AtomicFile, TargetChangedDuringTheRunIsReplaced) {
    const struct timespec oldTimes[2] = {{1000000000, 0}, {1000000000, 0}};
    struct Case {
        const char* name;
        std::function<void(const std::string& target, const std::string& other)> change;
    };
    const Case cases[] = {
        {"modification time set back",
         [&](const std::string& target, const std::string&) {
             ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), oldTimes, 0), 0);
         }},
        // Only the change time, which no program can set back, tells it.
        {"same-size rewrite with the old modification time put back",
         [&](const std::string& target, const std::string&) {
             const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, "S", 1, 0), 1);
             ASSERT_EQ(::futimens(fd, oldTimes), 0);
             ::close(fd);
         }},
        {"another file of the same text renamed over it",
         [&](const std::string& target, const std::string& other) {
             writeWholeFile(other, "same");
             ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), oldTimes, 0), 0);
             ASSERT_EQ(::rename(other.c_str(), target.c_str()), 0);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const std::string target = dir / "msgarea.ctl";
        const std::string other = dir / "other";
        writeWholeFile(target, "same");
        ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), oldTimes, 0), 0);
        struct stat before {};
        ASSERT_EQ(::stat(target.c_str(), &before), 0);
        AtomicFile file;
        ASSERT_EQ(openOutputFile(file, target), 0);
        ASSERT_EQ(file.write("same"), 0);
        ASSERT_NO_FATAL_FAILURE(test.change(target, other));
        struct stat changed {};
        ASSERT_EQ(::stat(target.c_str(), &changed), 0);
        ASSERT_EQ(file.commit(), 0);
        EXPECT_FALSE(file.keptUnchanged());
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_NE(after.st_ino, changed.st_ino);
        EXPECT_EQ(readWholeFile(target), "same");
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
    }
}

// The change time of the old file tells a rename over it; a file mounted
// over its name leaves the old one as it was, and only the name, looked
// up again at the end, shows that another file is there now.
TEST(AtomicFile, AnotherFileMountedOverTheTargetIsNotTakenForIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file over another needs root";
    TempDir dir;
    const std::string target = dir / "msgarea.ctl";
    const std::string other = dir / "other";
    writeWholeFile(target, "same");
    writeWholeFile(other, "same");
    constexpr int cannotMount = 100;
    // In a mount namespace of the child's own, gone with it.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(cannotMount);
        AtomicFile file;
        if (openOutputFile(file, target) || file.write("same"))
            ::_exit(1);
        if (::mount(other.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(cannotMount);
        const Error error = file.commit();
        if (file.keptUnchanged())
            ::_exit(2);
        // A mount point's name cannot be given to another file.
        ::_exit(error.is(EBUSY) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == cannotMount)
        GTEST_SKIP() << "no mount namespace of its own for the test";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: kept as unchanged";
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"msgarea.ctl", "other"}));
}

// A write by a user without the power to keep them takes the set-ID bits
// off a file: the replaced file of such a user is given them after its
// last write.
TEST(AtomicFile, OwnFileOfAnOrdinaryUserKeepsItsSetIdBits) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a user without the power to keep set-ID bits through a write";
    for (const unsigned mode : {04755u, 02775u, 06775u, 02755u}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        const std::string target = dir / "msgarea.ctl";
        writeWholeFile(target, "old");
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        // More than one write, each of which would take the bits off.
        EXPECT_EQ(asOrdinaryUser([&] {
                      AtomicFile file;
                      if (openOutputFile(file, target) || file.write("new ") || file.write("text"))
                          return 1;
                      return file.commit() ? 2 : 0;
                  }),
                  0);
        EXPECT_EQ(readWholeFile(target), "new text");
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode) << std::oct << (after.st_mode & 07777);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
    }
}

// A kept file needs no write access: where no temporary can be made or
// written, the file itself may not be written, or a new one could not
// have its owner, the same text ends well with the file untouched, and
// only a text that differs gets the error.
TEST(AtomicFile, UnchangedTextNeedsNoWriteAccess) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a user whom permissions bind";
    struct Case {
        const char* name;
        mode_t directoryMode;
        mode_t fileMode;
        rlim_t fileSizeLimit;
        Error error;
        bool usersOwn = true;
    };
    const std::string text(20000, 'a');
    for (const Case& c : {Case{"directory that may not be written", 0555, 0666, RLIM_INFINITY, systemError(EACCES)},
                          Case{"file that may not be written", 0777, 0444, RLIM_INFINITY, systemError(EACCES)},
                          Case{"file-size limit below the text", 0777, 0666, 4096, systemError(EFBIG)},
                          Case{"another user's file, whose owner cannot be kept", 0777, 0666, RLIM_INFINITY,
                               refused(Refusal::ownerNotKept), false}}) {
        for (const bool same : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.name << (same ? ", same text" : ", other text"));
            TempDir dir;
            ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
            const std::string directory = dir / "out";
            std::filesystem::create_directory(directory);
            const std::string target = directory + "/msgarea.ctl";
            writeWholeFile(target, text);
            if (c.usersOwn) {
                ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(::chmod(target.c_str(), c.fileMode), 0);
            ASSERT_EQ(::chmod(directory.c_str(), c.directoryMode), 0);
            struct stat before {};
            ASSERT_EQ(::stat(target.c_str(), &before), 0);
            const std::string written = same ? text : text.substr(0, 19999) + "b";
            const int result = asOrdinaryUser([&] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return 100;
                AtomicFile file;
                Error error = openOutputFile(file, target);
                for (std::size_t at = 0; !error && at < written.size(); at += 5000)
                    error = file.write(std::string_view(written).substr(at, 5000));
                if (!error)
                    error = file.commit();
                if (error)
                    return error.systemCode == c.error.systemCode && error.refusal == c.error.refusal ? 1 : 2;
                return file.keptUnchanged() ? 0 : 3;
            });
            EXPECT_EQ(result, same ? 0 : 1);
            EXPECT_EQ(readWholeFile(target), text);
            struct stat after {};
            ASSERT_EQ(::stat(target.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
            EXPECT_EQ(entries(directory), std::vector<std::string>{"msgarea.ctl"});
            ASSERT_EQ(::chmod(directory.c_str(), 0755), 0);
        }
    }
}

TEST(AtomicFile, AbandonedFileLeavesTheOldOneAndNoTemporary) {
    TempDir dir;
    writeWholeFile(dir / "msgarea.ctl", "old");
    // The exception leaves the inner scope before the handler runs, so the AtomicFile is already
    // destroyed, without a commit, when the directory is examined.
    try {
        AtomicFile file;
        ASSERT_EQ(openOutputFile(file, dir / "msgarea.ctl"), 0);
        ASSERT_EQ(file.write(std::string(100000, 'x')), 0);
        throw std::runtime_error("the run ends");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(readWholeFile(dir / "msgarea.ctl"), "old");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
}

TEST(AtomicFile, ReplacedFileKeepsItsPermissionBits) {
    // Under this mask a newly created file loses all its group and other bits: 0664 would become
    // 0600. The modes below can survive only if they are set on the new file from the old one.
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

// The BBS's user given write access by an ACL, a set-group-ID bit, an
// attribute of the sysop's: the replaced file has them all as they were,
// and the group's bits (the ACL's mask) are the old ones.
TEST(AtomicFile, ReplacedFileKeepsItsAclAttributesAndSetIdBits) {
    const UmaskScope mask(077);
    TempDir dir;
    const std::string target = dir / "msgarea.ctl";
    writeWholeFile(target, "old");
    // Without the ACL the group may only read. Setting the ACL below raises the group's bits from
    // 4 to 6, since for a file with an ACL they show its mask.
    ASSERT_EQ(::chmod(target.c_str(), 02640), 0);
    const std::string acl = aclGrantingReadWrite(65534);
    // The second call is not made when the first fails, so errno in the message belongs to the
    // call that was refused.
    if (::setxattr(target.c_str(), "user.arecon-test", "kept", 4, 0) != 0 ||
        ::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the file system holds no ACLs or user attributes: " << std::strerror(errno);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    ASSERT_EQ(before.st_mode & 07777, 02660u);  // the mask is the group's bits

    ASSERT_EQ(replaceWith(target, "new"), 0);
    EXPECT_EQ(readWholeFile(target), "new");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // Shows that the file really was replaced; otherwise the attributes below could match simply
    // because the old file was still in place.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 02660u) << std::oct << (after.st_mode & 07777);
    EXPECT_EQ(attributeOf(target, "system.posix_acl_access"), acl);
    EXPECT_EQ(attributeOf(target, "user.arecon-test"), "kept");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});

    // The second user's access is real: it can write the new file.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Comparing the attribute's bytes shows that they were copied; this open has the kernel apply
    // them. Nothing is written, and a child that could not run gives -1, which also fails the
    // check.
    EXPECT_EQ(asOrdinaryUser([&] {
                  const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                  return fd >= 0 && ::close(fd) == 0 ? 0 : 1;
              }),
              0);
}

// A file its user may write but not read (a drop box): its ACL is still
// read from it and kept, though the file cannot be opened to compare.
TEST(AtomicFile, FileItsUserMayOnlyWriteKeepsItsAcl) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a user whose own file root can look at";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string target = dir / "msgarea.ctl";
    const std::string acl = aclGrantingReadWrite(65533);
    constexpr int noAcls = 2;
    const int made = asOrdinaryUser([&] {
        writeWholeFile(target, "old");
        if (::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            return noAcls;
        // The owner's bits and the ACL's mask: write only.
        return ::chmod(target.c_str(), 0220) == 0 ? 0 : 1;
    });
    if (made == noAcls)
        GTEST_SKIP() << "the file system holds no ACLs";
    ASSERT_EQ(made, 0);
    const std::string before = attributeOf(target, "system.posix_acl_access");
    ASSERT_NE(before, acl);  // the chmod took the read bits out of it

    EXPECT_EQ(asOrdinaryUser([&] { return replaceWith(target, "new") ? 1 : 0; }), 0);
    EXPECT_EQ(readWholeFile(target), "new");
    EXPECT_EQ(modeOf(target), 0220u);
    EXPECT_EQ(attributeOf(target, "system.posix_acl_access"), before);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
}

// An ACL the directory gives every new file is not one the old file had.
TEST(AtomicFile, AclInheritedFromTheDirectoryIsNotAddedToTheReplacedFile) {
    TempDir dir;
    const std::string acl = aclGrantingReadWrite(65534);
    if (::setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the file system holds no default ACLs: " << std::strerror(errno);
    const std::string target = dir / "msgarea.ctl";
    // The old file is created under the default ACL and inherits one as well. It is taken off
    // again, so that the old file has none while a temporary made beside it starts with one.
    writeWholeFile(target, "old");
    ::removexattr(target.c_str(), "system.posix_acl_access");
    // Comes after the removal: while an ACL is present, chmod changes its mask and not the owning
    // group's own permission.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(replaceWith(target, "new"), 0);
    // The error text matters: ENODATA says that the file system holds such attributes and this
    // file has none.
    EXPECT_EQ(attributeOf(target, "system.posix_acl_access"), "(none: " + std::string(std::strerror(ENODATA)) + ")");
    EXPECT_EQ(modeOf(target), 0640u);
}

TEST(AtomicFile, ReadOnlyTargetIsRefusedLikeADirectOpen) {
    TempDir dir;
    // Renaming over a file needs permission on the directory alone. With the directory open to
    // everyone, the refusal can come only from a check of the target's own write permission.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    writeWholeFile(dir / "msgarea.ctl", "old");
    ASSERT_EQ(::chmod((dir / "msgarea.ctl").c_str(), 0444), 0);
    // The child hands back the error number itself as its exit status.
    const int error = asOrdinaryUser([&] { return replaceWith(dir / "msgarea.ctl", "new").systemCode; });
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
    // The reverse of the read-only target: the file may be written by anyone, but its directory
    // admits no new name, so the temporary cannot be made. The old file is not written in place
    // instead.
    ASSERT_EQ(::chmod((dir / "locked/msgarea.ctl").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
    const int error = asOrdinaryUser([&] { return replaceWith(dir / "locked/msgarea.ctl", "new").systemCode; });
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(readWholeFile(dir / "locked/msgarea.ctl"), "old");
    EXPECT_EQ(entries(dir / "locked"), std::vector<std::string>{"msgarea.ctl"});
}

TEST(AtomicFile, MissingDirectoryGivesNoSuchFileOrDirectory) {
    TempDir dir;
    const Error error = replaceWith(dir / "missing/msgarea.ctl", "new");
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(errorText(error), "No such file or directory");
    // An empty path names no file, and gives the same error as a plain open would.
    EXPECT_EQ(replaceWith("", "new"), ENOENT);
}

TEST(AtomicFile, TargetThatIsADirectoryIsRefused) {
    TempDir dir;
    std::filesystem::create_directory(dir / "msgarea.ctl");
    // The refusal comes as an error from replaceWith, with the code a plain open for writing gives
    // for a directory.
    EXPECT_EQ(replaceWith(dir / "msgarea.ctl", "new"), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "msgarea.ctl"));
}

TEST(AtomicFile, SymbolicLinkIsKeptAndTheFileItNamesReplaced) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    writeWholeFile(dir / "sub/real.ctl", "old");
    ASSERT_EQ(::chmod((dir / "sub/real.ctl").c_str(), 0640), 0);
    std::filesystem::create_symlink("sub/real.ctl", dir / "link.ctl");
    // The resolution goes from link2.ctl by an absolute path to link.ctl, and from there by a
    // relative one to sub/real.ctl. A relative link counts from the directory it lies in, not from
    // the directory the test runs in.
    std::filesystem::create_symlink(dir / "link.ctl", dir / "link2.ctl");  // a chain, absolute

    AtomicFile file;
    ASSERT_EQ(openOutputFile(file, dir / "link2.ctl"), 0);
    EXPECT_EQ(file.targetPath(), dir / "sub/real.ctl");
    // The temporary belongs beside the final file, not beside the link that was named, so the
    // rename replaces the file and leaves both links alone.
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
    // A link that leads nowhere is not an error: the name it holds, counted from the link's
    // directory, becomes the new file.
    ASSERT_EQ(replaceWith(dir / "link.ctl", "new"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ctl"));
    EXPECT_EQ(readWholeFile(dir / "made.ctl"), "new");
}

TEST(AtomicFile, LinkLoopIsReported) {
    TempDir dir;
    std::filesystem::create_symlink("b.ctl", dir / "a.ctl");
    std::filesystem::create_symlink("a.ctl", dir / "b.ctl");
    // Each link names the other, so following them never reaches a file. The listing afterwards
    // shows that both links stay and that no temporary was made.
    EXPECT_EQ(replaceWith(dir / "a.ctl", "new"), ELOOP);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.ctl", "b.ctl"}));
}

// The output's directory swapped for a link between the open and the
// end: the temporary, the rename and the removal of the temporary all
// stay in the directory the open judged, and the link is never followed.
TEST(AtomicFile, DirectorySwappedForALinkAfterTheOpenIsNotFollowed) {
    // The two rounds cover the two ways a run ends: a rename of the temporary when it commits, and
    // a removal when it is abandoned.
    for (const bool committed : {true, false}) {
        SCOPED_TRACE(committed ? "committed" : "abandoned");
        TempDir dir;
        std::filesystem::create_directory(dir / "bbs");
        writeWholeFile(dir / "bbs/msgarea.ctl", "old");
        std::filesystem::create_directory(dir / "elsewhere");
        writeWholeFile(dir / "elsewhere/msgarea.ctl", "someone else's");
        {
            // The block ends the file before the checks, so in the abandoned round its destructor
            // has already had to find and remove the temporary.
            AtomicFile file;
            ASSERT_EQ(openOutputFile(file, dir / "bbs/msgarea.ctl"), 0);
            ASSERT_EQ(file.write("new"), 0);
            // The temporary moves along with its directory. From here on the original path leads
            // into elsewhere, so a rename or removal that used the path again would miss the
            // temporary or touch the other file; the work has to go through the directory opened
            // earlier.
            std::filesystem::rename(dir / "bbs", dir / "moved");
            std::filesystem::create_symlink(dir / "elsewhere", dir / "bbs");
            if (committed) {
                ASSERT_EQ(file.commit(), 0);
            }
        }
        EXPECT_EQ(readWholeFile(dir / "moved/msgarea.ctl"), committed ? "new" : "old");
        EXPECT_EQ(entries(dir / "moved"), std::vector<std::string>{"msgarea.ctl"});
        EXPECT_EQ(readWholeFile(dir / "elsewhere/msgarea.ctl"), "someone else's");
        EXPECT_EQ(entries(dir / "elsewhere"), std::vector<std::string>{"msgarea.ctl"});
    }
}

// A socket bound at path for as long as it lives.
struct BoundSocket {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    explicit BoundSocket(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "bind";
    }
    ~BoundSocket() { ::close(fd); }
};

TEST(AtomicFile, DevicesPipesAndSocketsAreRefusedWithoutOpeningThem) {
    TempDir dir;
    // No reader ever comes: opening the pipe for writing would wait forever.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const BoundSocket socket(dir / "socket");
    // Devices no test run has as its standard output.
    std::filesystem::create_symlink("/dev/zero", dir / "zero-link");
    for (const std::string& path :
         {std::string("/dev/zero"), std::string("/dev/full"), dir / "fifo", dir / "socket", dir / "zero-link"}) {
        SCOPED_TRACE(path);
        AtomicFile file;
        const Error error = openOutputFile(file, path);
        EXPECT_EQ(error, Refusal::notRegularFile);
        EXPECT_EQ(errorText(error), "not a regular file");
    }
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"fifo", "socket", "zero-link"}));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/zero"));
}

TEST(AtomicFile, StandardOutputIsWrittenDirectlyWhateverItIs) {
    for (const char* path : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(path);
        int ends[2];
        // Non-blocking, so that the read below fails at once when nothing was written, instead of
        // hanging the test.
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        {
            // Declared before the file, so it is destroyed after it: standard output stays
            // redirected until the AtomicFile is gone.
            const StandardOutputTo pipe(ends[1]);
            AtomicFile file;
            ASSERT_EQ(openOutputFile(file, path), 0);
            // There is no temporary and no rename for standard output; the text goes straight to
            // the descriptor.
            EXPECT_TRUE(file.temporaryPath().empty());
            EXPECT_EQ(file.write("through the pipe"), 0);
            EXPECT_EQ(file.commit(), 0);
        }
        // The text has 16 bytes and the buffer 64 zeroed ones, so what was read is followed by a
        // zero and can be compared as a string.
        char buffer[64] = {};
        EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 16);
        EXPECT_STREQ(buffer, "through the pipe");
        ::close(ends[0]);
        ::close(ends[1]);

        // A device is written as the standard output it is, and its
        // failure is reported.
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        // /dev/full accepts an open but fails writes with ENOSPC. The test above has it refused by
        // name; here it is accepted because it is the standard output.
        ASSERT_GE(full, 0);
        {
            const StandardOutputTo device(full);
            AtomicFile file;
            ASSERT_EQ(openOutputFile(file, path), 0);
            const Error error = file.write("text");
            EXPECT_EQ(error, ENOSPC);
            EXPECT_EQ(errorText(error), "No space left on device");
        }
        ::close(full);
    }
}

// The sysop's output directory, shared the way /tmp is: a link at the
// output's name may have been planted by anyone.
struct LinkCase {
    const char* name;
    mode_t directoryMode;
    uid_t directoryOwner;
    uid_t linkOwner;  // 0: root, who runs the program
    Refusal refusal;  // none: followed
};

TEST(AtomicFile, LinkInASharedDirectoryIsFollowedOnlyWhenItsOwnerIsTrusted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's link needs root";
    const LinkCase cases[] = {
        {"another user's link in a sticky world-writable directory", 01777, 0, 65534, Refusal::foreignLink},
        {"own link in a sticky world-writable directory", 01777, 0, 0, Refusal::none},
        // Wherever it lies, another user's link does not lead to root's file.
        {"the directory owner's link", 01777, 65534, 65534, Refusal::linkOwnerMismatch},
        {"another user's link in a world-writable directory without the sticky bit", 0777, 0, 65534,
         Refusal::linkOwnerMismatch},
        {"another user's link in a sticky directory only its group may write", 01775, 0, 65534,
         Refusal::linkOwnerMismatch},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeWholeFile(dir / "root-only", "root's file");
        ASSERT_EQ(::chmod((dir / "root-only").c_str(), 0600), 0);
        const std::string shared = dir / "shared";
        std::filesystem::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.directoryOwner, c.directoryOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.directoryMode), 0);
        const std::string link = shared + "/msgarea.ctl";
        std::filesystem::create_symlink(dir / "root-only", link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

        const Error result = replaceWith(link, "new");
        if (c.refusal == Refusal::none) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(readWholeFile(dir / "root-only"), "new");
        } else {
            EXPECT_EQ(result, c.refusal);
            EXPECT_EQ(readWholeFile(dir / "root-only"), "root's file");
        }
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(entries(shared), std::vector<std::string>{"msgarea.ctl"});
    }
}

TEST(AtomicFile, TargetThatIsOneOfTheInputsIsRefusedThroughAnyName) {
    TempDir dir;
    writeWholeFile(dir / "IMAIL.AR", "the tosser's areas");
    writeWholeFile(dir / "other", "another input");
    // The hard link shares the file's device and inode numbers but has an unrelated name, so
    // comparing paths would not find it.
    std::filesystem::create_hard_link(dir / "IMAIL.AR", dir / "hard-link");
    std::filesystem::create_symlink("IMAIL.AR", dir / "soft-link");
    struct stat ar {};
    struct stat other {};
    ASSERT_EQ(::stat((dir / "IMAIL.AR").c_str(), &ar), 0);
    ASSERT_EQ(::stat((dir / "other").c_str(), &other), 0);
    // The matching input comes second, so the search has to pass the first one, and the message
    // has to name the input that matched.
    const RunInput inputs[] = {{identityOf(other), "other", {}, false}, {identityOf(ar), "IMAIL.AR", {}, false}};
    for (const char* name : {"IMAIL.AR", "hard-link", "soft-link"}) {
        SCOPED_TRACE(name);
        AtomicFile file;
        const Error error = openOutputFile(file, dir / name, inputs);
        EXPECT_EQ(error, Refusal::inputFile);
        // The message gives the input's name as listed, not the name the output was opened by.
        EXPECT_EQ(errorText(error), "the same file as IMAIL.AR");
    }
    EXPECT_EQ(readWholeFile(dir / "IMAIL.AR"), "the tosser's areas");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"IMAIL.AR", "hard-link", "other", "soft-link"}));
}

TEST(AtomicFile, ReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir;
    writeWholeFile(dir / "msgarea.ctl", "old");
    ASSERT_EQ(::chown((dir / "msgarea.ctl").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((dir / "msgarea.ctl").c_str(), 0640), 0);
    ASSERT_EQ(replaceWith(dir / "msgarea.ctl", "new"), 0);
    struct stat status {};
    ASSERT_EQ(::stat((dir / "msgarea.ctl").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(readWholeFile(dir / "msgarea.ctl"), "new");
}

TEST(AtomicFile, OwnerThatCannotBeKeptLeavesTheOldFile) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    writeWholeFile(dir / "msgarea.ctl", "old");
    // Anyone may write the file, but only root could give a new one root's
    // name.
    ASSERT_EQ(::chmod((dir / "msgarea.ctl").c_str(), 0666), 0);
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a file of another user, made as root";
    const int error = asOrdinaryUser([&] { return replaceWith(dir / "msgarea.ctl", "new").is(Refusal::ownerNotKept); });
    EXPECT_EQ(error, 1);
    EXPECT_EQ(readWholeFile(dir / "msgarea.ctl"), "old");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
}

TEST(AtomicFile, TemporaryIsLockedForAsLongAsItExists) {
    TempDir dir;
    AtomicFile file;
    ASSERT_EQ(openOutputFile(file, dir / "msgarea.ctl"), 0);
    ASSERT_EQ(file.write("new"), 0);
    EXPECT_FALSE(testing::anotherProcessGets(file.temporaryPath(), testing::LockKind::flockExclusive));
    // Another run that cleans up leaves it alone.
    const Result<WalkedPath> target = walkPath(dir / "msgarea.ctl", {});
    ASSERT_TRUE(target) << target.error();
    EXPECT_EQ(removeStaleTemporaries(*target), 0u);
    ASSERT_EQ(file.commit(), 0);
    EXPECT_EQ(readWholeFile(dir / "msgarea.ctl"), "new");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
}

TEST(AtomicFile, TemporariesOfDeadRunsAreRemovedAndNothingElse) {
    TempDir dir;
    const std::string dead = ".msgarea.ctl.0123456789abcdef.tmp";
    const std::string live = ".msgarea.ctl.fedcba9876543210.tmp";
    const std::vector<std::string> others = {
        ".msgarea.ctl.0123.tmp",               // too few digits
        ".msgarea.ctl.0123456789ABCDEF.tmp",   // not as this program names them
        ".other.ctl.0123456789abcdef.tmp",     // another output's
        "msgarea.ctl.0123456789abcdef.tmp",    // not hidden
        ".msgarea.ctl.0123456789abcdef.tmp~",  // an editor's copy
    };
    writeWholeFile(dir / "msgarea.ctl", "old");
    for (const std::string& name : others)
        writeWholeFile(dir / name, "kept");
    writeWholeFile(dir / dead, "a killed run's");
    writeWholeFile(dir / live, "a running run's");
    std::filesystem::create_directory(dir / ".msgarea.ctl.00000000000000aa.tmp");
    const testing::LockingProcess running(dir / live, testing::LockKind::flockExclusive);
    ASSERT_TRUE(running.locked());

    ASSERT_EQ(replaceWith(dir / "msgarea.ctl", "new"), 0);
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {"msgarea.ctl", live, ".msgarea.ctl.00000000000000aa.tmp"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(dir.path()), expected);
    EXPECT_EQ(readWholeFile(dir / live), "a running run's");
}

TEST(AtomicFile, FailedRenameRemovesTheTemporary) {
    TempDir dir;
    AtomicFile file;
    ASSERT_EQ(openOutputFile(file, dir / "msgarea.ctl"), 0);
    ASSERT_EQ(file.write("new"), 0);
    // Something else takes the name meanwhile; a file cannot replace it.
    std::filesystem::create_directory(dir / "msgarea.ctl");
    writeWholeFile(dir / "msgarea.ctl/keep", "kept");
    // The open found no target, so the conflict shows up only at the rename, which cannot put a
    // file over a directory.
    EXPECT_EQ(file.commit(), EISDIR);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"msgarea.ctl"});
    EXPECT_EQ(readWholeFile(dir / "msgarea.ctl/keep"), "kept");
}

}  // namespace
}  // namespace arecon
