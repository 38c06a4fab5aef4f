// The finished program replacing, or keeping, a file that is more than
// bytes: set-ID bits and file capabilities, which a write takes off the
// new file; an old file that another program changes while the run goes
// on; an output kept unchanged where nothing may be written; and writes
// taken by a thread of their own while the program goes on.
#include "fault_test.h"
#include "support/fixture_areas.h"
#include "support/same_text.h"
#include "util/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace arecon {
namespace {

using testing::cannotDropPrivileges;
using testing::entriesOf;
using testing::FaultTest;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::readWholeFile;
using testing::unprivilegedId;
using testing::writeWholeFile;
namespace fs = std::filesystem;

// The preload library, loaded into the program with `settings`. Under
// AddressSanitizer its run-time, which the program loads, would otherwise
// refuse to come after the preloaded library.
std::vector<std::string> preloaded(std::vector<std::string> settings) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    settings.push_back("LD_PRELOAD=" + std::string(ARECON_WRITE_HOLD));
    settings.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    return settings;
}

struct stat statusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

struct HostileReplace : FaultTest {
    // A run whose output is then what every later run makes.
    std::string settle() {
        const ProgramRun first = run();
        EXPECT_EQ(first.exitCode, 0) << first.err;
        return readWholeFile(output);
    }
    bool said(const ProgramRun& result, const std::string& text) const {
        return (result.out + result.err).find(text) != std::string::npos;
    }
};

// uid 65534 replacing its own file: each write it makes takes the set-ID
// bits off the new file, which gets them back after the last.
TEST_F(HostileReplace, SetIdBitsOfAUsersOwnFileSurviveItsReplacement) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the files to a second user";
    ASSERT_EQ(::chown(outputDirectory.c_str(), unprivilegedId, unprivilegedId), 0);
    for (const mode_t mode : {04755u, 02775u, 06775u, 02755u}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        writeWholeFile(output, std::string(testing::previousOutput));
        ASSERT_EQ(::chown(output.c_str(), unprivilegedId, unprivilegedId), 0);
        ASSERT_EQ(::chmod(output.c_str(), mode), 0);
        const ProgramRun result = run(tosser, true);
        if (result.exitCode == cannotDropPrivileges)
            GTEST_SKIP() << "cannot become another user";
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(readWholeFile(output).find("MsgArea FIDO.SYSOP"), std::string::npos);
        const struct stat after = statusOf(output);
        EXPECT_EQ(after.st_mode & 07777, mode) << std::oct << (after.st_mode & 07777);
        EXPECT_EQ(after.st_uid, unprivilegedId);
        EXPECT_EQ(entriesOf(outputDirectory), std::vector<std::string>{"msgarea.ctl"});
    }
}

// A file capability (here: to bind a low port) as the kernel stores it,
// revision 2, effective.
std::string bindServiceCapability() {
    std::string bytes(20, '\0');
    const auto put = [&bytes](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(0, 0x02000000u | 0x1u);
    put(4, 1u << 10);  // permitted: CAP_NET_BIND_SERVICE
    return bytes;
}

// A write takes a file capability off; root gives it back to the new file,
// another user, who may not give one, is refused with the old file kept.
TEST_F(HostileReplace, FileCapabilityIsKeptOrTheRunRefuses) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file a capability needs root";
    const std::string capability = bindServiceCapability();
    const auto capabilityOf = [&] {
        std::string value(64, '\0');
        const ssize_t size = ::getxattr(output.c_str(), "security.capability", value.data(), value.size());
        value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
        return value;
    };
    if (::setxattr(output.c_str(), "security.capability", capability.data(), capability.size(), 0) != 0)
        GTEST_SKIP() << "the file system holds no file capabilities: " << std::strerror(errno);

    const ProgramRun asRoot = run();
    EXPECT_EQ(asRoot.exitCode, 0) << asRoot.err;
    EXPECT_NE(readWholeFile(output).find("MsgArea FIDO.SYSOP"), std::string::npos);
    EXPECT_EQ(capabilityOf(), capability);

    writeWholeFile(output, std::string(testing::previousOutput));
    ASSERT_EQ(::chown(outputDirectory.c_str(), unprivilegedId, unprivilegedId), 0);
    ASSERT_EQ(::chown(output.c_str(), unprivilegedId, unprivilegedId), 0);
    ASSERT_EQ(::setxattr(output.c_str(), "security.capability", capability.data(), capability.size(), 0), 0);
    const ProgramRun asUser = run(tosser, true);
    if (asUser.exitCode == cannotDropPrivileges)
        GTEST_SKIP() << "cannot become another user";
    expectFailedCleanly(asUser, "Could not open outfile",
                        output +
                            ": the new file cannot be given the old one's access control lists and extended "
                            "attributes");
    EXPECT_EQ(capabilityOf(), capability);
}

// A pipe the test opens to be told, one it writes to let the run go on.
struct Hold {
    std::string told;
    std::string go;
    UniqueFd toldFd;
    Hold(const std::string& directory) : told(directory + "/told"), go(directory + "/go") {
        EXPECT_EQ(::mkfifo(told.c_str(), 0600), 0);
        EXPECT_EQ(::mkfifo(go.c_str(), 0600), 0);
        toldFd.reset(::open(told.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }
    std::vector<std::string> environment(int atWrite) const {
        return preloaded(
            {"ARECON_WRITE_HOLD=" + std::to_string(atWrite), "ARECON_HOLD_TOLD=" + told, "ARECON_HOLD_GO=" + go});
    }
    // Whether the run came to the write, within a minute.
    bool waitForTheRun() const {
        pollfd ready{toldFd.get(), POLLIN, 0};
        return ::poll(&ready, 1, 60000) == 1;
    }
    void letGo() const {
        const UniqueFd fd(::open(go.c_str(), O_WRONLY | O_CLOEXEC));
        EXPECT_TRUE(fd);
        EXPECT_EQ(::write(fd.get(), "g", 1), 1);
    }
};

// 20,000 areas: an output of more than one buffer, so that the run is held
// at its second write with the first buffer compared with the old file.
void writeManyAreas(const std::string& tosser) {
    testing::writeTosser(tosser, testing::numberedAreas(20000));
}

// The old file changed behind the bytes already compared, in ways that
// keep its size and modification time: what it is at the end decides, and
// it is replaced.
TEST_F(HostileReplace, OldFileChangedDuringTheRunIsReplaced) {
    if (std::string(ARECON_WRITE_HOLD).empty())
        GTEST_SKIP() << "no preload library on this system";
    writeManyAreas(tosser);
    struct Case {
        const char* name;
        std::function<void(const std::string&, const struct stat&)> change;
    };
    const Case cases[] = {
        {"same-size write with the modification time put back",
         [](const std::string& path, const struct stat& before) {
             const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
             ASSERT_TRUE(fd);
             ASSERT_EQ(::pwrite(fd.get(), "X", 1, 10), 1);
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::futimens(fd.get(), times), 0);
         }},
        {"write through a shared mapping",
         [](const std::string& path, const struct stat& before) {
             const UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
             ASSERT_TRUE(fd);
             const std::size_t size = static_cast<std::size_t>(before.st_size);
             void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
             ASSERT_NE(mapped, MAP_FAILED);
             static_cast<char*>(mapped)[10] = 'X';
             ASSERT_EQ(::munmap(mapped, size), 0);
         }},
    };
    const std::string made = settle();
    ASSERT_GT(made.size(), std::size_t{300000});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        writeWholeFile(output, made);
        const struct stat before = statusOf(output);
        const testing::TempDir pipes;
        Hold hold(pipes.path());
        ProgramOptions options;
        options.environment = hold.environment(2);
        bool changed = false;
        options.whileRunning = [&](pid_t) {
            if (!hold.waitForTheRun())
                return;
            test.change(output, before);
            changed = readWholeFile(output) != made && statusOf(output).st_size == before.st_size;
            hold.letGo();
        };
        const ProgramRun result = run(options);
        ASSERT_TRUE(changed) << "the run never came to its second write, or the change failed";
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(said(result, "20000 areas written to")) << result.out << result.err;
        EXPECT_TRUE(testing::sameText(readWholeFile(output), made));
        EXPECT_NE(statusOf(output).st_ino, before.st_ino);
        EXPECT_EQ(entriesOf(outputDirectory), std::vector<std::string>{"msgarea.ctl"});
    }
}

// The mount namespace of this test's process its own, so that what it
// mounts in its temporary directory is seen by no one else and goes with
// it.
bool ownMountNamespace() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Where nothing can be written, a text equal to the old file's needs
// nothing written: the run ends well, says "unchanged", and the file is
// neither opened for writing nor changed; a text that differs gets the
// error the write would give.
TEST_F(HostileReplace, UnchangedOutputNeedsNoWriteAccess) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounts and file flags need root";
    const bool mounts = ownMountNamespace();
    const auto setFlags = [](const std::string& path, int flags) {
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        return fd && ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
    };
    const auto mountSmall = [&](const std::string& directory) {
        return ::mount("arecon-test", directory.c_str(), "tmpfs", 0, "size=1m") == 0;
    };
    struct Case {
        const char* name;
        bool needsMounts;
        // Puts `text` in place as the old file and takes the write access
        // away; false when it cannot be done here.
        std::function<bool(const std::string& text)> prepare;
        std::function<void()> undo;
        std::string reason;  // the system's words when the text differs
        std::vector<std::string> entries;
    };
    rlimit savedLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
    const std::vector<Case> cases = {
        {"writable, watched",
         false,
         [&](const std::string& text) {
             writeWholeFile(output, text);
             return true;
         },
         [] {},
         "",
         {"msgarea.ctl"}},
        {"read-only mount",
         true,
         [&](const std::string& text) {
             if (!mountSmall(outputDirectory))
                 return false;
             writeWholeFile(output, text);
             return ::mount(nullptr, outputDirectory.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         },
         [&] { ::umount2(outputDirectory.c_str(), MNT_DETACH); },
         "Read-only file system",
         {"msgarea.ctl"}},
        {"full file system",
         true,
         [&](const std::string& text) {
             if (!mountSmall(outputDirectory))
                 return false;
             writeWholeFile(output, text);
             const UniqueFd filler(::open((outputDirectory + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
             const std::string block(4096, 'f');
             while (filler && ::write(filler.get(), block.data(), block.size()) > 0) {
             }
             return static_cast<bool>(filler);
         },
         [&] { ::umount2(outputDirectory.c_str(), MNT_DETACH); },
         "No space left on device",
         {"filler", "msgarea.ctl"}},
        {"file-size limit",
         false,
         [&](const std::string& text) {
             writeWholeFile(output, text);
             rlimit limit = savedLimit;
             limit.rlim_cur = 64;
             return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         [&] { ::setrlimit(RLIMIT_FSIZE, &savedLimit); },
         "File too large",
         {"msgarea.ctl"}},
        {"immutable file",
         false,
         [&](const std::string& text) {
             writeWholeFile(output, text);
             return setFlags(output, FS_IMMUTABLE_FL);
         },
         [&] { setFlags(output, 0); },
         "Operation not permitted",
         {"msgarea.ctl"}},
        {"append-only file",
         false,
         [&](const std::string& text) {
             writeWholeFile(output, text);
             return setFlags(output, FS_APPEND_FL);
         },
         [&] { setFlags(output, 0); },
         "Operation not permitted",
         {"msgarea.ctl"}},
    };
    const std::string made = settle();
    ASSERT_GT(made.size(), std::size_t{64});
    std::vector<std::string> notHere;
    for (const Case& test : cases) {
        for (const bool same : {true, false}) {
            SCOPED_TRACE(::testing::Message() << test.name << (same ? ", same text" : ", other text"));
            if (test.needsMounts && !mounts) {
                notHere.push_back(std::string(test.name) + ": no mount namespace of the test's own");
                break;
            }
            const std::string old = same ? made : std::string(testing::previousOutput);
            if (!test.prepare(old)) {
                notHere.push_back(std::string(test.name) + ": " + std::strerror(errno));
                test.undo();
                break;
            }
            const struct stat before = statusOf(output);
            const UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
            ASSERT_TRUE(watch);
            ASSERT_GE(::inotify_add_watch(watch.get(), output.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB), 0);
            const ProgramRun result = run();
            // Looked at before the mount goes.
            const std::string now = readWholeFile(output);
            const struct stat after = statusOf(output);
            const std::vector<std::string> left = entriesOf(outputDirectory);
            alignas(inotify_event) char events[4096];
            const ssize_t seen = ::read(watch.get(), events, sizeof events);
            test.undo();
            if (same || test.reason.empty()) {
                EXPECT_EQ(result.exitCode, 0) << result.err;
            } else {
                EXPECT_EQ(result.exitCode, 3);
                EXPECT_TRUE(said(result, output + ": " + test.reason)) << result.err;
            }
            if (same) {
                EXPECT_TRUE(said(result, ", unchanged: " + output)) << result.out << result.err;
                EXPECT_TRUE(testing::sameText(now, made));
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(seen, -1) << "the kept file was opened for writing or changed";
            }
            if (!test.reason.empty()) {
                EXPECT_TRUE(testing::sameText(now, old));
            }
            EXPECT_EQ(left, test.entries);
        }
    }
    if (!notHere.empty()) {
        std::string reasons;
        for (const std::string& reason : notHere)
            reasons += reason + "; ";
        GTEST_SKIP() << "cases that cannot be made here: " << reasons;
    }
}

// Writes taken by a thread of their own, each made only once the rest of
// the program is asleep: whatever the program did meanwhile (fill the next
// buffer, say) reaches the file only if it wrote into bytes not yet
// written. The file is the one an unslowed run makes.
TEST_F(HostileReplace, SlowedWritesGiveTheSameFile) {
    if (std::string(ARECON_WRITE_HOLD).empty())
        GTEST_SKIP() << "no preload library on this system";
    writeManyAreas(tosser);
    writeWholeFile(dir / "ARECON.CTL", "msgareactl " + output +
                                           "\n[matcharea default]\nMsgArea @AREATAG\n  Tag @AREATAG\n  Desc "
                                           "@AREADESC\nEnd MsgArea\n[endmatch]\n");
    const std::string made = settle();
    ASSERT_GT(made.size(), std::size_t{1} << 20);
    writeWholeFile(output, std::string(testing::previousOutput));
    ProgramOptions options;
    options.environment = preloaded({"ARECON_WRITE_AFTER_OTHERS=1"});
    const ProgramRun slowed = run(options);
    EXPECT_EQ(slowed.exitCode, 0) << slowed.err;
    EXPECT_TRUE(said(slowed, "20000 areas written to")) << slowed.out << slowed.err;
    EXPECT_TRUE(testing::sameText(readWholeFile(output), made));
}

}  // namespace
}  // namespace arecon
