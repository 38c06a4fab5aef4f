// The finished program among files that are not what they seem: links
// planted in a shared directory, pipes and devices where files belong, an
// output that names one of the run's own inputs, a file of another user
// that is replaced, and temporaries of runs that were killed. Every refusal
// comes at once, and nothing that was there is changed.
#include "convert/dry_run.h"
#include "convert/output_target.h"
#include "ctl/messages.h"
#include "fault_test.h"
#include "support/extended_attributes.h"
#include "support/lock_process.h"
#include "support/other_users_process.h"
#include "support/same_text.h"
#include "util/open_file.h"
#include "util/path.h"
#include "util/unique_fd.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace arecon {
namespace {

using testing::aclGrantingReadWrite;
using testing::attributeOf;
using testing::entriesOf;
using testing::FaultTest;
using testing::OtherUsersProcess;
using testing::previousOutput;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::readWholeFile;
using testing::runProgram;
using testing::sameText;
using testing::writeWholeFile;
namespace fs = std::filesystem;

// A refusal is immediate; a run still going after this is waiting on
// something it should never have opened.
constexpr std::chrono::seconds refusalPatience{10};

struct HostileFiles : FaultTest {
    ProgramRun runWithin(std::chrono::seconds patience) {
        ProgramOptions options;
        options.patience = patience;
        return run(options);
    }
};

struct stat statusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

TEST_F(HostileFiles, LinkPlantedByAnotherUserInASharedDirectoryIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's link needs root";
    const std::string shared = dir / "spool";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string rootOnly = dir / "root-only";
    writeWholeFile(rootOnly, "root's own file\n");
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0600), 0);
    const std::string planted = shared + "/msgarea.ctl";
    fs::create_symlink(rootOnly, planted);
    ASSERT_EQ(::lchown(planted.c_str(), testing::unprivilegedId, testing::unprivilegedId), 0);
    writeControl(planted);

    const ProgramRun result = runWithin(refusalPatience);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err, "arecon: Could not open outfile: " + planted +
                              ": a symbolic link in a shared directory that another user made; not followed\n");
    EXPECT_EQ(readWholeFile(rootOnly), "root's own file\n");
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_EQ(entriesOf(shared), std::vector<std::string>{"msgarea.ctl"});

    // The same link made by the user who runs the program is followed.
    ASSERT_EQ(::lchown(planted.c_str(), 0, 0), 0);
    EXPECT_EQ(run().exitCode, 0);
    EXPECT_NE(readWholeFile(rootOnly).find("MsgArea FIDO.SYSOP"), std::string::npos);
}

// A directory every user may write in, sticky as /tmp is, and one only
// root may enter.
void makeSharedAndPrivate(const std::string& shared, const std::string& rootOnly) {
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_directory(rootOnly);
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0700), 0);
}

// A link to a directory, planted by another user in a shared directory,
// on the way to the output: neither the writing run nor the dry run goes
// through it, whether or not the file behind it exists.
TEST_F(HostileFiles, DirectoryLinkPlantedInASharedDirectoryIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's link needs root";
    const std::string shared = dir / "shared";
    const std::string rootOnly = dir / "root-only";
    ASSERT_NO_FATAL_FAILURE(makeSharedAndPrivate(shared, rootOnly));
    const std::string planted = shared + "/bbs";
    fs::create_symlink(rootOnly, planted);
    ASSERT_EQ(::lchown(planted.c_str(), testing::unprivilegedId, testing::unprivilegedId), 0);
    const std::string target = planted + "/msgarea.ctl";
    writeControl(target);
    // The file the run wanted, then the link that stopped it.
    const std::string refusal = "arecon: Could not open outfile: " + target + ": " + planted +
                                ": a symbolic link in a shared directory that another user made; not followed\n";
    const std::string secret = "MsgArea ROOTS.SECRET\r\n";

    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "over root's file" : "where there is none");
        fs::remove(rootOnly + "/msgarea.ctl");
        if (exists)
            writeWholeFile(rootOnly + "/msgarea.ctl", secret);
        for (const char* mode : {"writing", "--dry-run"}) {
            SCOPED_TRACE(mode);
            ProgramOptions options;
            options.patience = refusalPatience;
            if (std::string(mode) != "writing")
                options.arguments = {mode};
            const ProgramRun result = run(options);
            EXPECT_EQ(result.exitCode, 3);
            // The dry run converts before it reads the output, and warns
            // of what it converted: the refusal comes among those lines.
            if (std::string(mode) == "writing")
                EXPECT_EQ(result.err, refusal);
            else
                EXPECT_NE(result.err.find(refusal), std::string::npos) << result.err;
            // No summary, and not a name read from root's file.
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err.find("ROOTS.SECRET"), std::string::npos) << result.err;
            EXPECT_EQ(entriesOf(rootOnly),
                      exists ? std::vector<std::string>{"msgarea.ctl"} : std::vector<std::string>{});
            if (exists) {
                EXPECT_EQ(readWholeFile(rootOnly + "/msgarea.ctl"), secret);
            }
        }
    }
    EXPECT_TRUE(fs::is_symlink(planted));

    // The same link made by the user who runs the program is followed.
    ASSERT_EQ(::lchown(planted.c_str(), 0, 0), 0);
    ProgramOptions dry;
    dry.arguments = {"--dry-run"};
    const ProgramRun looked = run(dry);
    EXPECT_EQ(looked.exitCode, 0) << looked.err;
    EXPECT_EQ(entriesOf(rootOnly), std::vector<std::string>{});
    EXPECT_EQ(run().exitCode, 0);
    EXPECT_NE(readWholeFile(rootOnly + "/msgarea.ctl").find("MsgArea FIDO.SYSOP"), std::string::npos);
}

// Another user keeps swapping a directory it made in a shared directory
// with a link to a directory of root's, while root's runs, writing and
// dry, go on through that name. A run that judged the name while it was the
// directory must not go through the link a moment later: root's
// directory never receives a file, a temporary or even an open.
TEST_F(HostileFiles, DirectorySwappedForALinkWhileTheRunGoesOnIsNeverFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's link needs root";
    const std::string shared = dir / "shared";
    const std::string rootOnly = dir / "root-only";
    ASSERT_NO_FATAL_FAILURE(makeSharedAndPrivate(shared, rootOnly));
    const std::string secret = "MsgArea ROOTS.SECRET\r\n";
    writeWholeFile(rootOnly + "/msgarea.ctl", secret);
    ASSERT_EQ(::chmod((rootOnly + "/msgarea.ctl").c_str(), 0600), 0);
    const std::string planted = shared + "/bbs";
    const std::string aside = shared + "/bbs-link";

    const UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(::inotify_add_watch(
                  watch.get(), rootOnly.c_str(),
                  IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_OPEN | IN_ACCESS),
              0);

    OtherUsersProcess swapper;
    const std::string whyNot = swapper.start(
        [&] { return ::mkdir(planted.c_str(), 0777) == 0 && ::symlink(rootOnly.c_str(), aside.c_str()) == 0; },
        [&] { return ::renameat2(AT_FDCWD, planted.c_str(), AT_FDCWD, aside.c_str(), RENAME_EXCHANGE) == 0; });
    if (!whyNot.empty()) {
        if (whyNot == OtherUsersProcess::cannotBecomeOtherUser)
            GTEST_SKIP() << whyNot;
        FAIL() << whyNot;
    }

    writeControl(planted + "/msgarea.ctl");
    // The dry run warns of what it converted before it opens the output.
    const std::string refusal = "arecon: Could not open outfile: " + planted + "/msgarea.ctl: " + planted +
                                ": a symbolic link in a shared directory that another user made; not followed\n";
    int written = 0;
    int refusals = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int attempt = 0; attempt < 200 && std::chrono::steady_clock::now() < until; ++attempt) {
        ProgramOptions options;
        options.patience = refusalPatience;
        if (attempt % 2 == 1)
            options.arguments = {"--dry-run"};
        const ProgramRun result = run(options);
        SCOPED_TRACE("run " + std::to_string(attempt) + (attempt % 2 == 1 ? ", dry" : ", writing"));
        ASSERT_EQ(result.signal, 0);
        ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 3) << result.err;
        if (result.exitCode == 3) {
            ASSERT_NE(result.err.find(refusal), std::string::npos) << result.err;
            ++refusals;
        } else {
            ++written;
        }
        ASSERT_EQ(result.err.find("ROOTS.SECRET"), std::string::npos) << result.err;
        ASSERT_EQ(result.out.find("ROOTS.SECRET"), std::string::npos) << result.out;
    }
    swapper.stop();

    std::string events;
    char buffer[4096];
    for (ssize_t got; (got = ::read(watch.get(), buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            events += "mask " + std::to_string(event->mask) + " on '" + (event->len ? event->name : "") + "'\n";
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    EXPECT_EQ(events, "") << "root's directory was reached";
    EXPECT_EQ(entriesOf(rootOnly), std::vector<std::string>{"msgarea.ctl"});
    EXPECT_EQ(readWholeFile(rootOnly + "/msgarea.ctl"), secret);
    // Both sides of the swap were met, or the race was not run.
    EXPECT_GT(written, 0);
    EXPECT_GT(refusals, 0);
    std::printf("%d runs went through the directory, %d met the link\n", written, refusals);
}

// Something that is no file, at the output's name or at the control
// file's: each is refused at once and left as it was.
struct SpecialFile {
    const char* name;
    // Makes it at path; false when this system does not allow it.
    bool (*make)(const std::string& path);
};

bool makeFifo(const std::string& path) {
    return ::mkfifo(path.c_str(), 0666) == 0;
}
bool makeSocket(const std::string& path) {
    // The socket file stays after the descriptor is closed: nobody listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}
bool makeLinkToZero(const std::string& path) {
    return ::symlink("/dev/zero", path.c_str()) == 0;
}
// A block device of its own (the first loop device's numbers), so that no
// real disk is at stake if it were written.
bool makeBlockDevice(const std::string& path) {
    return ::mknod(path.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0;
}

const SpecialFile specialFiles[] = {
    {"a pipe nobody reads or writes", makeFifo},
    {"a socket", makeSocket},
    {"a link to a character device", makeLinkToZero},
    {"a block device", makeBlockDevice},
};

TEST_F(HostileFiles, OutputThatIsNoRegularFileIsRefusedAtOnce) {
    for (const SpecialFile& special : specialFiles) {
        SCOPED_TRACE(special.name);
        const std::string target = outputDirectory + "/special";
        fs::remove(target);
        if (!special.make(target)) {
            std::printf("skipped: %s cannot be made here\n", special.name);
            continue;
        }
        const auto before = fs::symlink_status(target).type();
        writeControl(target);
        const ProgramRun result = runWithin(refusalPatience);
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.err, "arecon: Could not open outfile: " + target + ": not a regular file\n");
        EXPECT_EQ(fs::symlink_status(target).type(), before);
        EXPECT_EQ(entriesOf(outputDirectory), (std::vector<std::string>{"msgarea.ctl", "special"}));
    }
}

TEST_F(HostileFiles, ControlFileThatIsNoRegularFileIsRefusedAtOnce) {
    for (const SpecialFile& special : specialFiles) {
        SCOPED_TRACE(special.name);
        const std::string control = dir / "ARECON.CTL";
        fs::remove(control);
        if (!special.make(control)) {
            std::printf("skipped: %s cannot be made here\n", special.name);
            continue;
        }
        const ProgramRun result = runWithin(refusalPatience);
        // Refused by what it is, before an open: a socket, which cannot be
        // opened at all, too.
        expectFailedCleanly(result, "Could not open ARECON.CTL", control + ": not a regular file");
    }
}

TEST_F(HostileFiles, StandardStreamsAreWrittenAsTheyAre) {
    for (const char* stream : {"/dev/stdout", "/dev/stderr"}) {
        SCOPED_TRACE(stream);
        writeControl(stream);
        const ProgramRun result = run();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The summary goes to the other stream: the one written holds the
        // area file alone.
        const bool toOutput = std::string(stream) == "/dev/stdout";
        const std::string& written = toOutput ? result.out : result.err;
        EXPECT_TRUE(written.starts_with("; Maximus Message Area Setup\r\n")) << written;
        // Standard error carries the warnings as well.
        if (toOutput) {
            EXPECT_TRUE(written.ends_with("\r\n")) << written;
        }
        EXPECT_NE(written.find("MsgArea FIDO.SYSOP\r\n"), std::string::npos);
        EXPECT_EQ(written.find(" areas written to "), std::string::npos) << written;
        EXPECT_TRUE((toOutput ? result.err : result.out)
                        .ends_with("3 areas written to " + std::string(stream) + "; control file " + dir.path() +
                                   "/ARECON.CTL\n"))
            << result.err;
        EXPECT_TRUE(sameText(readWholeFile(output), previousOutput));
    }
}

// `arecon >> cron.log` with the output on standard output: the log is
// appended to through the descriptor, never replaced, whichever name of the
// stream the control file gives.
TEST_F(HostileFiles, StandardOutputAppendingToALogKeepsTheLog) {
    const std::string log = dir / "cron.log";
    const std::string earlier = "earlier line 1\nearlier line 2\n";
    // The stream is known by what the name leads to, not by its spelling:
    // from wherever the run starts, enough ".." reach the root.
    std::string relative;
    for (int up = 0; up < 40; ++up)
        relative += "../";
    relative += "dev/stdout";
    const std::string sysopsLink = dir / "out.lnk";
    fs::create_symlink("/dev/stdout", sysopsLink);
    for (const std::string& stream :
         {std::string("/dev/stdout"), std::string("/dev/fd/1"), std::string("/proc/self/fd/1"), relative, sysopsLink}) {
        for (const bool quiet : {false, true}) {
            SCOPED_TRACE(stream + (quiet ? " -q" : ""));
            writeWholeFile(log, earlier);
            const ino_t inode = statusOf(log).st_ino;
            writeControl(stream);
            ProgramOptions options;
            options.stdoutPath = log;
            options.stdoutAppends = true;
            if (quiet)
                options.arguments = {"-q"};
            const ProgramRun result = run(options);
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(statusOf(log).st_ino, inode);
            const std::string logged = readWholeFile(log);
            ASSERT_TRUE(logged.starts_with(earlier)) << logged;
            const std::string area = logged.substr(earlier.size());
            EXPECT_TRUE(area.starts_with("; Maximus Message Area Setup\r\n")) << area;
            EXPECT_TRUE(area.ends_with("\r\n")) << area;
            EXPECT_NE(area.find("MsgArea NETMAIL\r\n"), std::string::npos) << area;
            EXPECT_EQ(area.find(" areas written to "), std::string::npos);
            const std::string summary =
                "3 areas written to " + absolutePath(stream) + "; control file " + dir.path() + "/ARECON.CTL\n";
            EXPECT_EQ(result.err.ends_with(summary), !quiet) << result.err;
            EXPECT_EQ(result.err.find(" areas written to ") != std::string::npos, !quiet) << result.err;
            EXPECT_EQ(result.out, "");
            for (const std::string& entry : entriesOf(dir.path()))
                EXPECT_FALSE(entry.ends_with(".tmp")) << entry;
            EXPECT_TRUE(sameText(readWholeFile(output), previousOutput));
        }
    }
}

TEST_F(HostileFiles, OutputOnTopOfAnInputIsRefusedAndTheInputKept) {
    fs::create_hard_link(tosser + "/IMAIL.AR", dir / "areas-again");
    const struct {
        std::string outputPath;
        const char* input;
    } cases[] = {
        {tosser + "/IMAIL.AR", "IMAIL.AR"},
        {tosser + "/IMAIL.CF", "IMAIL.CF"},
        {dir / "areas-again", "IMAIL.AR"},
        {dir / "ARECON.CTL", "ARECON.CTL"},
        // The tosser's files are found in any case: a name in another case
        // would be read instead of them by every later run.
        {tosser + "/imail.ar", "IMAIL.AR"},
        {tosser + "/Imail.Cf", "IMAIL.CF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputPath);
        writeControl(c.outputPath);
        const std::string control = readWholeFile(dir / "ARECON.CTL");
        const std::string config = readWholeFile(tosser + "/IMAIL.CF");
        const std::string areas = readWholeFile(tosser + "/IMAIL.AR");
        const std::string reason = "the same file as " + std::string(c.input);
        expectFailedCleanly(runWithin(refusalPatience), "Could not open outfile", c.outputPath + ": " + reason);
        EXPECT_EQ(readWholeFile(dir / "ARECON.CTL"), control);
        EXPECT_EQ(readWholeFile(tosser + "/IMAIL.CF"), config);
        EXPECT_EQ(readWholeFile(tosser + "/IMAIL.AR"), areas);
        EXPECT_EQ(entriesOf(tosser), (std::vector<std::string>{"IMAIL.AR", "IMAIL.CF"}));
    }
}

// A tosser that writes its area file anew and renames it into place while
// the run goes on: the name the output was given is still the tosser's
// file, whichever file holds it at the moment.
TEST_F(HostileFiles, InputRenamedIntoPlaceDuringTheRunIsNeverReplaced) {
    const std::string areaFile = tosser + "/IMAIL.AR";
    const std::string areas = readWholeFile(areaFile);
    writeControl(areaFile);
    for (int attempt = 0; attempt < 25; ++attempt) {
        SCOPED_TRACE(attempt);
        ProgramOptions options;
        options.patience = refusalPatience;
        options.imail = tosser;
        options.whileRunning = [&](pid_t) {
            for (int renamed = 0; renamed < 20; ++renamed) {
                writeWholeFile(tosser + "/IMAIL.NEW", areas);
                ASSERT_EQ(::rename((tosser + "/IMAIL.NEW").c_str(), areaFile.c_str()), 0);
            }
        };
        const ProgramRun result = runProgram(program, options);
        EXPECT_EQ(result.exitCode, 3) << result.err;
        EXPECT_NE(result.err.find(areaFile + ": the same file as IMAIL.AR"), std::string::npos) << result.err;
        ASSERT_EQ(readWholeFile(areaFile), areas);
        ASSERT_EQ(entriesOf(tosser), (std::vector<std::string>{"IMAIL.AR", "IMAIL.CF"}));
    }
}

// A second name of a tosser file in another case, made by a typo: the run
// says which one it read and that the other exists.
TEST_F(HostileFiles, TosserFilesThatDifferOnlyInCaseAreNamed) {
    for (const char* file : {"IMAIL.AR", "IMAIL.CF"}) {
        SCOPED_TRACE(file);
        std::string lower = file;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fs::copy_file(tosser + "/" + file, tosser + "/" + lower);
        const ProgramRun result = run();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find("Warning: two " + std::string(file) + " files differ only in case"),
                  std::string::npos)
            << result.err;
        const std::string names[] = {tosser + "/" + file, tosser + "/" + lower};
        const bool upperRead = result.err.find(names[0] + " is read, " + names[1] + " is not") != std::string::npos;
        const bool lowerRead = result.err.find(names[1] + " is read, " + names[0] + " is not") != std::string::npos;
        EXPECT_TRUE(upperRead != lowerRead) << result.err;
        fs::remove(tosser + "/" + lower);
    }
    // One name each: not a word of it.
    EXPECT_EQ(run().err.find("differ only in case"), std::string::npos);
}

// The tosser's user makes its file a link to one it may not read: a root
// run must not read it for them. The same for the control file.
TEST_F(HostileFiles, LinkToAFileItsOwnerDoesNotOwnIsNotFollowedToRead) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's link needs root";
    for (const std::string& input : {tosser + "/IMAIL.AR", tosser + "/IMAIL.CF", std::string(dir / "ARECON.CTL")}) {
        SCOPED_TRACE(input);
        const std::string rootOnly = dir / "root-only";
        fs::rename(input, rootOnly);
        ASSERT_EQ(::chmod(rootOnly.c_str(), 0600), 0);
        fs::create_symlink(rootOnly, input);
        ASSERT_EQ(::lchown(input.c_str(), testing::unprivilegedId, testing::unprivilegedId), 0);
        const ProgramRun result = runWithin(refusalPatience);
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_NE(result.err.find(input + ": a symbolic link whose owner is neither this user nor the owner of the "
                                          "file it points to; not followed"),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(sameText(readWholeFile(output), previousOutput));

        // The link of the file's owner, or of the user running, is followed.
        ASSERT_EQ(::lchown(input.c_str(), 0, 0), 0);
        const ProgramRun followed = run();
        EXPECT_EQ(followed.exitCode, 0) << followed.err;
        fs::remove(input);
        fs::rename(rootOnly, input);
        writeWholeFile(output, std::string(previousOutput));
    }
}

// The tosser's user keeps swapping IMAIL.AR between a link to a file of its
// own and a link to a file only root may read, while root's runs open it:
// a link judged while it led to the user's own file must not be followed
// a moment later to root's. Each open either reads the user's file or
// refuses the link.
TEST_F(HostileFiles, InputLinkSwappedWhileItIsOpenedNeverLeadsToAnotherUsersFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's link needs root";
    const std::string own = tosser + "/own.ar";
    const std::string rootOnly = dir / "root-only.ar";
    fs::copy_file(tosser + "/IMAIL.AR", own);
    fs::copy_file(tosser + "/IMAIL.AR", rootOnly);
    ASSERT_EQ(::chown(own.c_str(), testing::unprivilegedId, testing::unprivilegedId), 0);
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0600), 0);
    ASSERT_EQ(::chown(tosser.c_str(), testing::unprivilegedId, testing::unprivilegedId), 0);
    const std::string input = tosser + "/IMAIL.AR";
    const std::string aside = tosser + "/aside";
    fs::remove(input);

    OtherUsersProcess swapper;
    const std::string whyNot = swapper.start(
        [&] { return ::symlink(own.c_str(), input.c_str()) == 0 && ::symlink(rootOnly.c_str(), aside.c_str()) == 0; },
        [&] { return ::renameat2(AT_FDCWD, input.c_str(), AT_FDCWD, aside.c_str(), RENAME_EXCHANGE) == 0; });
    if (!whyNot.empty()) {
        if (whyNot == OtherUsersProcess::cannotBecomeOtherUser)
            GTEST_SKIP() << whyNot;
        FAIL() << whyNot;
    }
    const struct stat secret = statusOf(rootOnly);
    int opened = 0;
    int refused = 0;
    for (int attempt = 0; attempt < 20000; ++attempt) {
        const Result<OpenFile> file = openFollowingOwnedLinks(input, OpenFor::reading);
        if (!file) {
            ASSERT_TRUE(file.error().is(Refusal::linkOwnerMismatch)) << errorText(file.error());
            ++refused;
            continue;
        }
        const struct stat& status = file->status;
        ASSERT_FALSE(status.st_dev == secret.st_dev && status.st_ino == secret.st_ino) << "root's file was opened";
        ++opened;
    }
    swapper.stop();
    // Both sides of the swap were met, or the race was not run.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
    std::printf("%d opens read the user's file, %d refused the link\n", opened, refused);
}

TEST_F(HostileFiles, ReplacedFileKeepsTheBbsUsersOwnership) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a run as root is what this is about";
    ASSERT_EQ(::chown(output.c_str(), testing::unprivilegedId, testing::unprivilegedId), 0);
    ASSERT_EQ(::chmod(output.c_str(), 0640), 0);
    const ProgramRun result = run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const struct stat status = statusOf(output);
    EXPECT_EQ(status.st_uid, testing::unprivilegedId);
    EXPECT_EQ(status.st_gid, testing::unprivilegedId);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_NE(readWholeFile(output).find("MsgArea FIDO.SYSOP"), std::string::npos);
}

// The BBS's user may write the area file through an ACL entry, the
// sysop's directory hands its group on with the set-group-ID bit, and a
// backup tool marked the file: a run as root gives all of it back on the
// new file.
TEST_F(HostileFiles, ReplacedFileKeepsItsAclExtendedAttributesAndSetGroupIdBit) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a run as root is what this is about";
    ASSERT_EQ(::chmod(output.c_str(), 02660), 0);
    const std::string acl = aclGrantingReadWrite(testing::unprivilegedId);
    if (::setxattr(output.c_str(), "user.arecon-test", "kept", 4, 0) != 0 ||
        ::setxattr(output.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the file system holds no ACLs or user attributes: " << std::strerror(errno);
    const struct stat before = statusOf(output);

    const ProgramRun result = run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const struct stat after = statusOf(output);
    EXPECT_NE(after.st_ino, before.st_ino) << "the output was not replaced";
    EXPECT_NE(readWholeFile(output).find("MsgArea FIDO.SYSOP"), std::string::npos);
    EXPECT_EQ(after.st_mode & 07777, 02660u) << std::oct << (after.st_mode & 07777);
    EXPECT_EQ(attributeOf(output, "system.posix_acl_access"), acl);
    EXPECT_EQ(attributeOf(output, "user.arecon-test"), "kept");
    EXPECT_EQ(entriesOf(outputDirectory), std::vector<std::string>{"msgarea.ctl"});
}

TEST_F(HostileFiles, OwnershipThatCannotBeKeptStopsTheRun) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs another user to run the program";
    // The unprivileged user may write the old file and the directory, but
    // cannot make a file of root's.
    ASSERT_EQ(::chmod(outputDirectory.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(output.c_str(), 0666), 0);
    const ProgramRun result = run(tosser, true);
    if (result.exitCode == testing::cannotDropPrivileges)
        GTEST_SKIP() << "cannot become another user";
    expectFailedCleanly(result, "Could not open outfile",
                        output + ": the new file cannot be given the old one's owner and group");
    EXPECT_EQ(statusOf(output).st_uid, 0u);
}

TEST_F(HostileFiles, ConcurrentRunsEndWithOneWholeOutputAndNothingElse) {
    ASSERT_EQ(run().exitCode, 0);
    const std::string whole = readWholeFile(output);
    ProgramOptions quiet;
    quiet.arguments = {"--quiet"};
    quiet.imail = tosser;
    for (int pair = 0; pair < 50; ++pair) {
        // The second run, whole, while the first one runs.
        ProgramRun second;
        ProgramOptions first = quiet;
        first.whileRunning = [&](pid_t) { second = runProgram(program, quiet); };
        for (const ProgramRun& ended : {runProgram(program, first), second})
            EXPECT_TRUE(ended.signal == 0 && ended.exitCode == 0) << "pair " << pair << ": " << ended.err;
        ASSERT_EQ(readWholeFile(output), whole) << "pair " << pair;
        ASSERT_EQ(entriesOf(outputDirectory), std::vector<std::string>{"msgarea.ctl"}) << "pair " << pair;
    }
}

// Every link on the output's way is judged where it lies, directories
// included: another user's link in a shared directory stops the walk,
// whether the path names it or a link before it leads there; anywhere
// else another user's link is followed only to where that user owns.
TEST(WalkOutputPath, FollowsAnotherUsersLinkOnlyWhereItsOwnerMayLead) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's link needs root";
    testing::TempDir dir;
    const std::string base = dir.path();
    fs::create_directory(base + "/real");
    fs::create_directory(base + "/theirs-real");
    ASSERT_EQ(::chown((base + "/theirs-real").c_str(), testing::unprivilegedId, testing::unprivilegedId), 0);
    fs::create_directory(base + "/shared");
    ASSERT_EQ(::chmod((base + "/shared").c_str(), 01777), 0);
    fs::create_directory(base + "/private");
    const auto plant = [](const std::string& text, const std::string& link, uid_t owner) {
        fs::create_symlink(text, link);
        ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
    };
    plant(base + "/real", base + "/shared/theirs", testing::unprivilegedId);
    plant(base + "/real", base + "/shared/mine", 0);
    plant(base + "/real", base + "/private/theirs", testing::unprivilegedId);
    plant(base + "/theirs-real", base + "/private/to-their-own", testing::unprivilegedId);
    plant(base + "/shared/theirs", base + "/private/to-theirs", 0);
    plant("theirs/msgarea.ctl", base + "/shared/file-of-theirs", 0);
    const struct {
        std::string path;
        std::string reached;      // where the walk ends, when followed
        std::string refusedLink;  // empty: followed
        Refusal why;
    } cases[] = {
        {base + "/shared/mine/msgarea.ctl", base + "/real/msgarea.ctl", "", Refusal::none},
        {base + "/private/to-their-own/msgarea.ctl", base + "/theirs-real/msgarea.ctl", "", Refusal::none},
        {base + "/private/theirs/msgarea.ctl", "", base + "/private/theirs", Refusal::linkOwnerMismatch},
        {base + "/shared/theirs/msgarea.ctl", "", base + "/shared/theirs", Refusal::foreignLink},
        {base + "/private/to-theirs/msgarea.ctl", "", base + "/shared/theirs", Refusal::foreignLink},
        {base + "/shared/file-of-theirs", "", base + "/shared/theirs", Refusal::foreignLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Result<WalkedPath> walked = walkOutputPath(c.path);
        const Error error = walked.error();
        if (c.refusedLink.empty()) {
            ASSERT_FALSE(error);
            ASSERT_TRUE(walked);
            EXPECT_EQ(walked->path, c.reached);
        } else {
            EXPECT_FALSE(walked);
            EXPECT_TRUE(error.is(c.why)) << static_cast<int>(error.refusal);
            EXPECT_EQ(error.path, c.refusedLink);
        }
    }
}

// The same judgement is made again right before the rename: an input
// that took the output's name after the open is not replaced.
TEST(OpenOutputFile, InputMovedToTheOutputsNameAfterTheOpenIsKept) {
    testing::TempDir dir;
    const std::string input = dir / "input";
    const std::string output = dir / "output";
    writeWholeFile(input, "the input\n");
    struct stat status {};
    ASSERT_EQ(::stat(input.c_str(), &status), 0);
    const RunInput inputs[] = {{identityOf(status), "IMAIL.AR", {}, false}};
    AtomicFile file;
    ASSERT_FALSE(openOutputFile(file, output, inputs));
    ASSERT_FALSE(file.write("the output\n"));
    ASSERT_EQ(::rename(input.c_str(), output.c_str()), 0);
    const Error error = file.commit();
    EXPECT_TRUE(error.is(Refusal::inputFile));
    EXPECT_EQ(error.path, "IMAIL.AR");
    EXPECT_EQ(readWholeFile(output), "the input\n");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"output"});
}

TEST(ReadCurrentOutput, ReadsAFileAndTakesAnythingElseForNoOutputWithoutWaiting) {
    testing::TempDir dir;
    testing::writeWholeFile(dir / "msgarea.ctl", "MsgArea A\r\n");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(readCurrentOutput(dir / "msgarea.ctl"), "MsgArea A\r\n");
    EXPECT_EQ(readCurrentOutput(dir / "missing.ctl"), "");
    // A pipe nobody writes would wait forever; /dev/zero would never end.
    EXPECT_EQ(readCurrentOutput(dir / "fifo"), "");
    EXPECT_EQ(readCurrentOutput("/dev/zero"), "");
}

}  // namespace
}  // namespace arecon
