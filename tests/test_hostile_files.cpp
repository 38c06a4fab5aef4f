// The finished program among files that are not what they seem: links
// planted in a shared directory, pipes and devices where files belong, an
// output that names one of the run's own inputs, a file of another user
// that is replaced, and temporaries of runs that were killed. Every refusal
// comes at once, and nothing that was there is changed.
#include "arecon/dry_run.h"
#include "fault_test.h"
#include "support/same_text.h"
#include "support/lock_process.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace arecon {
namespace {

using testing::entriesOf;
using testing::FaultTest;
using testing::previousOutput;
using testing::sameText;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::readWholeFile;
using testing::runProgram;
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
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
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

// Something that is no file, at the output's name or at the control
// file's: each is refused at once and left as it was.
struct SpecialFile {
    const char* name;
    // Makes it at path; false when this system does not allow it.
    bool (*make)(const std::string& path);
};

bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0666) == 0; }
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
bool makeLinkToZero(const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }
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
        // A socket cannot be opened at all: the system says why.
        const std::string reason = special.make == makeSocket ? "No such device or address" : "not a regular file";
        expectFailedCleanly(result, "Could not open ARECON.CTL", control + ": " + reason);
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
    for (const char* stream : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        for (const bool quiet : {false, true}) {
            SCOPED_TRACE(std::string(stream) + (quiet ? " -q" : ""));
            writeWholeFile(log, earlier);
            const ino_t inode = statusOf(log).st_ino;
            writeControl(stream);
            ProgramOptions options;
            options.stdoutPath = log;
            options.stdoutAppends = true;
            if (quiet) options.arguments = {"-q"};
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
                "3 areas written to " + std::string(stream) + "; control file " + dir.path() + "/ARECON.CTL\n";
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

TEST_F(HostileFiles, ReplacedFileKeepsTheBbsUsersOwnership) {
    if (::geteuid() != 0) GTEST_SKIP() << "a run as root is what this is about";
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

TEST_F(HostileFiles, OwnershipThatCannotBeKeptStopsTheRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs another user to run the program";
    // The unprivileged user may write the old file and the directory, but
    // cannot make a file of root's.
    ASSERT_EQ(::chmod(outputDirectory.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(output.c_str(), 0666), 0);
    const ProgramRun result = run(tosser, true);
    if (result.exitCode == testing::cannotDropPrivileges) GTEST_SKIP() << "cannot become another user";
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
