// The finished program when the world around it fails: the output cannot
// be written, the tosser's files cannot be read or change under it, the
// control file or IMAIL are not what they should be, the user presses
// Ctrl-C. Each run must end with exit code 3 and its message, never crash,
// and never damage the previous output.
#include "app/driver.h"
#include "fault_test.h"
#include "screen/console/cell_grid.h"
#include "support/directory_entries.h"
#include "support/lock_process.h"
#include "support/panel_fields.h"
#include "support/process_state.h"
#include "support/program_run.h"
#include "support/run_hold.h"
#include "support/same_text.h"
#include "support/temp_dir.h"
#include "support/tmux_server.h"
#include "support/wait_until.h"
#include "tosser/area_record.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace arecon {
namespace {

using testing::cannotDropPrivileges;
using testing::CommandResult;
using testing::entriesOf;
using testing::FaultTest;
using testing::panelField;
using testing::previousOutput;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::readWholeFile;
using testing::runProgram;
using testing::sameText;
using testing::someAreas;
using testing::TempDir;
using testing::tmuxAvailable;
using testing::TmuxServer;
using testing::unprivilegedId;
using testing::writeWholeFile;
namespace fs = std::filesystem;

TEST_F(FaultTest, TheSetUpItselfConverts) {
    // Every failure below differs from this run by one fault only.
    const ProgramRun result = run();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(readWholeFile(output).find("MsgArea FIDO.SYSOP\r\n"), std::string::npos);
    EXPECT_EQ(entriesOf(outputDirectory), std::vector<std::string>{"msgarea.ctl"});
}

TEST_F(FaultTest, OutputToAFullDeviceEndsWithTheWriteError) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    // A device is written only as the program's own standard output.
    writeControl("/dev/stdout");
    ProgramOptions options;
    options.stdoutPath = "/dev/full";
    expectFailedCleanly(run(options), "Could not write outfile", "/dev/stdout: No space left on device");
}

TEST_F(FaultTest, OutputDirectoryThatDoesNotExist) {
    writeControl(dir / "missing/msgarea.ctl");
    expectFailedCleanly(run(), "Could not open outfile", dir / "missing/msgarea.ctl: No such file or directory");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(FaultTest, OutputDirectoryThatMayNotBeWritten) {
    fs::permissions(outputDirectory, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const ProgramRun result = run(tosser, true);
    if (result.exitCode == cannotDropPrivileges)
        GTEST_SKIP() << "running as root and cannot become another user";
    fs::permissions(outputDirectory, fs::perms::owner_all, fs::perm_options::add);
    expectFailedCleanly(result, "Could not open outfile", output + ": Permission denied");
}

TEST_F(FaultTest, AreaFileThatMayNotBeRead) {
    fs::permissions(tosser + "/IMAIL.AR", fs::perms::none);
    const ProgramRun result = run(tosser, true);
    if (result.exitCode == cannotDropPrivileges)
        GTEST_SKIP() << "running as root and cannot become another user";
    expectFailedCleanly(result, "Error: could not open IMAIL.AR", tosser + "/IMAIL.AR: Permission denied");
}

// Another process writing the area file holds it locked; the two kinds of
// lock a Unix tosser may take do not see each other.
struct LockKind {
    const char* name;
    bool (*lock)(int fd);
};

bool takeRecordLock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &lock) == 0;
}

bool takeFileLock(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

class AreaFileLocked : public FaultTest, public ::testing::WithParamInterface<LockKind> {};

TEST_P(AreaFileLocked, ForWritingByAnotherProcess) {
    // The lock belongs to this process; the program is another one.
    const int fd = ::open((tosser + "/IMAIL.AR").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(GetParam().lock(fd));
    expectFailedCleanly(run(), "Error: could not open IMAIL.AR", tosser + "/IMAIL.AR: locked by another process");
    ::close(fd);
    // Once the writer is done, the same files convert.
    EXPECT_EQ(run().exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Locks, AreaFileLocked,
                         ::testing::Values(LockKind{"fcntl", takeRecordLock}, LockKind{"flock", takeFileLock}),
                         [](const auto& info) { return std::string(info.param.name); });

// A lock that cannot be had is "locked by another process" only when the
// system says another holds it; a file system that keeps no locks at all
// (NFS without its lock daemon) is told in the system's own words, or the
// sysop would hunt for a tosser that is not running.
TEST_F(FaultTest, LockThatCannotBeHadIsToldAsTheSystemSaysWhy) {
    const std::string preload = ARECON_LOCK_REFUSAL;
    if (preload.empty())
        GTEST_SKIP() << "no library to preload into the program on this system";
    struct LockCase {
        const char* file;
        int code;
        std::string head;
        std::string reason;
    };
    const LockCase cases[] = {
        {"IMAIL.AR", ENOLCK, "Error: could not open IMAIL.AR", std::strerror(ENOLCK)},
        {"IMAIL.CF", ENOLCK, "Error: could not open IMAIL.CF", std::strerror(ENOLCK)},
        {"IMAIL.AR", EIO, "Error: could not open IMAIL.AR", std::strerror(EIO)},
        {"IMAIL.AR", EWOULDBLOCK, "Error: could not open IMAIL.AR", "locked by another process"},
        {"IMAIL.AR", EAGAIN, "Error: could not open IMAIL.AR", "locked by another process"},
        {"IMAIL.AR", EACCES, "Error: could not open IMAIL.AR", "locked by another process"},
    };
    const char* asan = std::getenv("ASAN_OPTIONS");
    for (const LockCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", errno " + std::to_string(c.code));
        ProgramOptions options;
        // Under AddressSanitizer its run-time, which the program loads,
        // would otherwise refuse to come after the preloaded library.
        options.environment = {"LD_PRELOAD=" + preload, "ARECON_LOCK_FILE=" + std::string(c.file),
                               "ARECON_LOCK_ERRNO=" + std::to_string(c.code),
                               "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
        expectFailedCleanly(run(options), c.head, tosser + "/" + c.file + ": " + c.reason);
    }
}

TEST_F(FaultTest, ControlFileThatIsADirectory) {
    fs::remove(dir / "ARECON.CTL");
    fs::create_directory(dir / "ARECON.CTL");
    expectFailedCleanly(run(), "Could not open ARECON.CTL", dir / "ARECON.CTL: Is a directory");
}

// The directory IMAIL names is told missing, or no directory, by itself;
// a file missing from it is named as the tosser writes it.
TEST_F(FaultTest, ImailNamingAFileInsteadOfADirectory) {
    expectFailedCleanly(run(tosser + "/IMAIL.CF"), "Error: could not open IMAIL.CF",
                        tosser + "/IMAIL.CF: not a directory");
}

TEST_F(FaultTest, ImailNamingNoDirectoryOrOneWithoutTheFile) {
    fs::create_directory(dir / "empty");
    const struct {
        std::string imail;
        std::string detail;
    } cases[] = {
        {tosser + "-typo", tosser + "-typo: no such directory"},
        {tosser + "-typo/imail", tosser + "-typo/imail: no such directory"},
        {dir / "empty", (dir / "empty") + "/IMAIL.CF: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imail);
        expectFailedCleanly(run(c.imail), "Error: could not open IMAIL.CF", c.detail);
    }
}

TEST_F(FaultTest, ImailOfSeveralThousandCharacters) {
    // Longer than any path the system takes, and long enough to overrun
    // any fixed path buffer.
    // A relative IMAIL is named from the working directory.
    expectFailedCleanly(run(std::string(6000, 'I')), "Error: could not open IMAIL.CF",
                        fs::current_path().string() + "/" + std::string(6000, 'I') + "/IMAIL.CF: File name too long");
    std::string manyDirectories;
    while (manyDirectories.size() < 5000)
        manyDirectories += "./";
    // "./" and the absolute path after it make a relative path.
    expectFailedCleanly(run(manyDirectories + tosser), "Error: could not open IMAIL.CF",
                        fs::current_path().string() + tosser + "/IMAIL.CF: File name too long");
}

// The area file shrinks while the program has it open: the console
// truncates it the moment the panel shows a given text in a given row.
class TruncatingConsole : public CellGrid {
public:
    TruncatingConsole(std::string path, std::uintmax_t size, int row, std::string_view text)
        : CellGrid({80, 25}), path_(std::move(path)), size_(size), row_(row), text_(text) {}
    void writeText(std::string_view text, int row, int column) override {
        if (!truncated_ && row == row_ && text.starts_with(text_)) {
            fs::resize_file(path_, size_);
            truncated_ = true;
        }
        CellGrid::writeText(text, row, column);
    }
    bool truncated() const { return truncated_; }

private:
    std::string path_;
    std::uintmax_t size_;
    int row_;
    std::string text_;
    bool truncated_ = false;
};

struct Shrink {
    const char* name;
    std::uintmax_t size;
    const char* message;
    int record;  // the one named in the message
};

// A thousand areas: more than one block of the read, so the file can
// shrink between two reads of the one pass over it.
class AreaFileShrinks : public FaultTest, public ::testing::WithParamInterface<Shrink> {
protected:
    static constexpr int areaCount = 1000;

    void SetUp() override {
        FaultTest::SetUp();
        std::vector<fixture::AreaSpec> areas;
        for (int i = 0; i < areaCount; ++i)
            areas.push_back({"AREA." + std::to_string(i), "Area", 1, 1, 1, 0x02, "/msg/a" + std::to_string(i), 0x01});
        testing::writeTosser(tosser, areas);
    }

    std::string err;
    ExitCode runTruncating(TruncatingConsole& console) {
        ::setenv("IMAIL", tosser.c_str(), 1);
        RunOptions options = inDirectory(console);
        options.err = [this](std::string_view text) { err += text; };
        const ExitCode exitCode = runArecon(options);
        ::unsetenv("IMAIL");
        return exitCode;
    }
};

TEST_P(AreaFileShrinks, WhileItIsReadEndsTheRunWithoutLosingAreas) {
    // The first block's last area shown: the first block of 470 records has
    // been read and judged, the rest not.
    TruncatingConsole console(tosser + "/IMAIL.AR", GetParam().size, 10, "AREA.469 ");
    const ExitCode exitCode = runTruncating(console);
    ASSERT_TRUE(console.truncated()) << "no area was shown";
    EXPECT_EQ(exitCode, ExitCode::error);
    EXPECT_EQ(panelField(console, 15), GetParam().message);
    EXPECT_EQ(err, "arecon: " + std::string(GetParam().message) + ": " + tosser + "/IMAIL.AR: the file shrank\n");
    EXPECT_TRUE(sameText(readWholeFile(output), previousOutput));
    EXPECT_EQ(entriesOf(outputDirectory), std::vector<std::string>{"msgarea.ctl"});
}

INSTANTIATE_TEST_SUITE_P(Sizes, AreaFileShrinks,
                         ::testing::Values(Shrink{"ToNothing", 0, "Error: could not read IMAIL.AR (record 470)", 470},
                                           Shrink{"ToTheEndOfTheFirstBlock", 470 * areaRecordSize,
                                                  "Error: could not read IMAIL.AR (record 470)", 470},
                                           Shrink{"IntoARecordOfTheSecondBlock", 600 * areaRecordSize + 100,
                                                  "Error: could not read IMAIL.AR (record 600)", 600},
                                           Shrink{"ByTheLastRecord", 999 * areaRecordSize,
                                                  "Error: could not read IMAIL.AR (record 999)", 999}),
                         [](const auto& info) { return std::string(info.param.name); });

// Once the pass has read the file, nothing done to it changes the output:
// the writer works from what the selection judged, not from the file.
TEST_F(AreaFileShrinks, AfterItWasReadChangesNothing) {
    CellGrid undisturbed({80, 25});
    ::setenv("IMAIL", tosser.c_str(), 1);
    ASSERT_EQ(runArecon(inDirectory(undisturbed)), ExitCode::complete);
    ::unsetenv("IMAIL");
    const std::string expected = readWholeFile(output);

    TruncatingConsole console(tosser + "/IMAIL.AR", 0, 14, "Writing CTL file");
    EXPECT_EQ(runTruncating(console), ExitCode::complete);
    EXPECT_TRUE(console.truncated());
    EXPECT_TRUE(sameText(readWholeFile(output), expected));
}

// ---- a power cut after the run ------------------------------------------

// What the program asked of the system to write its output, made durable
// and put in place, as the preloaded recorder saw it: one call a line.
struct SystemCall {
    std::string name;  // write, fsync, fdatasync or rename
    std::string path;
    std::string to;  // of a rename
    bool failed = false;
};

// The output must be on the disk before it takes the old file's name, and
// the name itself after: otherwise a power cut right after a run can leave
// an empty or partial file under the real name.
class DurableReplacement : public FaultTest {
protected:
    std::string recorder = ARECON_SYNC_RECORDER;
    std::string log = dir / "calls.log";

    void SetUp() override {
        if (recorder.empty())
            GTEST_SKIP() << "no library to preload into the program on this system";
        FaultTest::SetUp();
    }

    // fail: empty, "file" or "directory": which flushes the recorder makes
    // fail; "attributes": every extended attribute set on a file.
    ProgramRun runRecorded(const std::string& fail = "") {
        ProgramOptions options;
        // Under AddressSanitizer its run-time, which the program loads,
        // would otherwise refuse to come after the preloaded library.
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.environment = {"LD_PRELOAD=" + recorder, "ARECON_SYNC_LOG=" + log, "ARECON_SYNC_FAIL=" + fail,
                               "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
        return run(options);
    }

    std::vector<SystemCall> calls() const {
        std::vector<SystemCall> result;
        std::istringstream lines(readWholeFile(log));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            SystemCall call;
            std::string word;
            words >> call.name >> call.path;
            if (call.name == "rename")
                words >> call.to;
            while (words >> word)
                call.failed = call.failed || word == "failed";
            result.push_back(call);
        }
        return result;
    }

    // The directory as the recorder names it: every link resolved.
    std::string resolvedOutputDirectory() const { return fs::canonical(outputDirectory).string(); }
    std::string resolvedOutput() const { return resolvedOutputDirectory() + "/msgarea.ctl"; }
};

bool isFlush(const SystemCall& call) {
    return call.name == "fsync" || call.name == "fdatasync";
}

std::string listed(const std::vector<SystemCall>& calls) {
    std::string text;
    for (const SystemCall& call : calls)
        text += "  " + call.name + " " + call.path + (call.to.empty() ? "" : " " + call.to) +
                (call.failed ? " failed" : "") + "\n";
    return text;
}

TEST_F(DurableReplacement, NewFileIsFlushedBeforeItTakesTheNameAndTheDirectoryAfter) {
    const ProgramRun result = runRecorded();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(readWholeFile(output).find("MsgArea FIDO.SYSOP\r\n"), std::string::npos);
    const std::vector<SystemCall> seen = calls();
    ASSERT_FALSE(seen.empty()) << "the recorder saw no call: was it loaded?";

    const auto renamed = std::find_if(seen.begin(), seen.end(), [&](const SystemCall& call) {
        return call.name == "rename" && call.to == resolvedOutput();
    });
    ASSERT_TRUE(renamed != seen.end()) << "no rename to the output among\n" << listed(seen);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const SystemCall& call) { return call.name == "rename"; }), 1)
        << listed(seen);
    const std::string temporary = renamed->path;
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(resolvedOutputDirectory())) << temporary;

    // Every byte is written before the flush, and the flush comes before
    // the rename.
    const auto lastWrite = std::find_if(std::make_reverse_iterator(renamed), seen.rend(), [&](const SystemCall& call) {
        return call.name == "write" && call.path == temporary;
    });
    ASSERT_TRUE(lastWrite != seen.rend()) << "nothing written to " << temporary << " among\n" << listed(seen);
    const auto flushed = std::find_if(lastWrite.base(), renamed,
                                      [&](const SystemCall& call) { return isFlush(call) && call.path == temporary; });
    EXPECT_TRUE(flushed != renamed) << "the new file is not flushed between its last write and its rename:\n"
                                    << listed(seen);
    EXPECT_TRUE(std::find_if(renamed, seen.end(),
                             [&](const SystemCall& call) {
                                 return call.name == "write" &&
                                        (call.path == temporary || call.path == resolvedOutput());
                             }) == seen.end())
        << "written after the rename:\n"
        << listed(seen);

    const auto directoryFlushed = std::find_if(renamed, seen.end(), [&](const SystemCall& call) {
        return isFlush(call) && call.path == resolvedOutputDirectory();
    });
    EXPECT_TRUE(directoryFlushed != seen.end()) << "the directory is not flushed after the rename:\n" << listed(seen);
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const SystemCall& call) { return call.failed; }))
        << listed(seen);
}

TEST_F(DurableReplacement, FailingFlushOfTheNewFileLeavesTheOldOneAndNoTemporary) {
    expectFailedCleanly(runRecorded("file"), "Could not write outfile", output + ": Input/output error");
    const std::vector<SystemCall> seen = calls();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const SystemCall& call) {
        return isFlush(call) && call.failed;
    })) << listed(seen);
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const SystemCall& call) { return call.name == "rename"; }))
        << listed(seen);
}

// An old file with an attribute the new one cannot be given: the run stops
// before the rename, as for an owner it cannot keep, and the old file
// stays with all it had.
TEST_F(DurableReplacement, AttributesThatCannotBeKeptStopTheRunAndKeepTheOldFile) {
    if (::setxattr(output.c_str(), "user.arecon-test", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the file system holds no user attributes: " << std::strerror(errno);
    expectFailedCleanly(runRecorded("attributes"), "Could not open outfile",
                        output +
                            ": the new file cannot be given the old one's access control lists and extended "
                            "attributes");
    const std::vector<SystemCall> seen = calls();
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const SystemCall& call) { return call.name == "rename"; }))
        << listed(seen);
    char value[8] = {};
    EXPECT_EQ(::getxattr(output.c_str(), "user.arecon-test", value, sizeof value), 4);
}

// Once the new file has its name the old one is gone: a directory that
// cannot be flushed (some file systems refuse it) cannot undo the run.
TEST_F(DurableReplacement, FailingFlushOfTheDirectoryKeepsTheNewFile) {
    const ProgramRun result = runRecorded("directory");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("Input/output error"), std::string::npos) << result.err;
    EXPECT_NE(readWholeFile(output).find("MsgArea FIDO.SYSOP\r\n"), std::string::npos);
    EXPECT_EQ(entriesOf(outputDirectory), std::vector<std::string>{"msgarea.ctl"});
    const std::vector<SystemCall> seen = calls();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const SystemCall& call) {
        return isFlush(call) && call.failed && call.path == resolvedOutputDirectory();
    })) << listed(seen);
}

// ---- Ctrl-C in the middle of a run --------------------------------------

// The run is held inside its writing pass by the preloaded library, and
// acted on there: a signal sent to the held run waits, and comes the moment
// it goes on.
class Interrupted : public FaultTest {
protected:
    void SetUp() override {
        if (!testing::runHolderAvailable())
            GTEST_SKIP() << "no library to preload into the program on this system";
        FaultTest::SetUp();
        writeWholeFile(dir / "ARECON.CTL", "msgareactl " + output +
                                               "\nsortby tag\n[matcharea default]\nMsgArea @MAXTAG\n  Tag "
                                               "@AREATAG\n  Path @AREAPATH\nEnd MsgArea\n[endmatch]\n");
    }

    // A run held before its first byte goes to the temporary; whileHeld is
    // called with the program held there and the temporary beside the
    // output, and never when the run was not held.
    ProgramRun runHeld(const std::function<void(pid_t)>& whileHeld, bool& held) {
        const testing::RunHold hold("temporary-write", dir / "held");
        fs::remove(dir / "held");
        ProgramOptions options;
        options.environment = hold.environment();
        held = false;
        options.whileRunning = [&](pid_t pid) {
            if (!hold.heldAt(pid, 1))
                return;
            held = true;
            EXPECT_EQ(entriesOf(outputDirectory).size(), 2u) << "no temporary while the pass is held";
            whileHeld(pid);
        };
        const ProgramRun result = run(options);
        EXPECT_TRUE(held) << "the run was not held in the writing pass; points it reached:\n" << hold.reached();
        return result;
    }
};

TEST_F(Interrupted, WithoutATerminalLeavesThePreviousOutputAndNoTemporary) {
    // Every signal whose default is to end the process and that can be
    // caught, the faults and real-time signals among them.
    for (const int signal : {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,  SIGUSR2,      SIGALRM, SIGVTALRM,
                             SIGPROF, SIGXCPU, SIGABRT, SIGBUS,    SIGSEGV,  SIGFPE,       SIGILL,  SIGTRAP,
                             SIGSYS,  SIGPWR,  SIGIO,   SIGSTKFLT, SIGRTMIN, SIGRTMIN + 7, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(signal));
        bool held = false;
        const ProgramRun result = runHeld(
            [&](pid_t pid) {
                ASSERT_EQ(::kill(pid, signal), 0);
                ASSERT_EQ(::kill(pid, SIGCONT), 0);
            },
            held);
        ASSERT_TRUE(held);
        EXPECT_EQ(result.signal, signal) << "exit code " << result.exitCode;
        EXPECT_TRUE(sameText(readWholeFile(output), previousOutput));
        EXPECT_EQ(entriesOf(outputDirectory), std::vector<std::string>{"msgarea.ctl"});
        // An interruption says so in one line, the other signals say
        // nothing: the shell or cron tells them by the exit status.
        const bool interruption = signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
        EXPECT_EQ(result.err, interruption ? "arecon: Interrupted; the previous output file is kept\n" : "");
    }
}

TEST_F(Interrupted, KilledRunsTemporaryIsRemovedByTheNextRunButALiveRunsIsKept) {
    bool held = false;
    const ProgramRun result = runHeld([](pid_t pid) { ASSERT_EQ(::kill(pid, SIGKILL), 0); }, held);
    ASSERT_TRUE(held);
    EXPECT_EQ(result.signal, SIGKILL);
    std::vector<std::string> left = entriesOf(outputDirectory);
    // Nothing can remove a file when its process is killed outright.
    ASSERT_EQ(left.size(), 2u);
    const std::string killedRuns = left[0] == "msgarea.ctl" ? left[1] : left[0];
    EXPECT_TRUE(killedRuns.starts_with(".msgarea.ctl.") && killedRuns.ends_with(".tmp")) << killedRuns;

    const std::string liveRuns = ".msgarea.ctl.00112233445566aa.tmp";
    writeWholeFile(outputDirectory + "/" + liveRuns, "being written");
    const testing::LockingProcess running(outputDirectory + "/" + liveRuns, testing::LockKind::flockExclusive);
    ASSERT_TRUE(running.locked());
    const ProgramRun next = run();
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(entriesOf(outputDirectory), (std::vector<std::string>{liveRuns, "msgarea.ctl"}));
    EXPECT_EQ(readWholeFile(outputDirectory + "/" + liveRuns), "being written");
}

// The one child of a process, once it has one; 0 when it has none.
pid_t childOf(pid_t parent) {
    const std::string children = testing::readProcessFile(parent, "task/" + std::to_string(parent) + "/children");
    return children.empty() ? 0 : std::stoi(children);
}

TEST_F(Interrupted, OnTheTerminalGivesTheTerminalBackAndLeavesThePreviousOutput) {
    if (!tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    TmuxServer tmux;
    // Held first once the temporary is made. The continue that lets it go
    // makes the panel repaint itself whole at its next change, inside the
    // pass; the hold after that write has the writing pass on the pane.
    const testing::RunHold hold("temporary,terminal", dir / "held");
    // The shell around the program outlives the Ctrl-C (it catches SIGINT,
    // which the program then inherits as the default action), reports how
    // the program ended and keeps the terminal open, so that the state the
    // program left the terminal in can be looked at.
    const std::string shell =
        "trap : INT; IMAIL=" + tosser + " " + hold.shellWords() + program + "; echo \"exit status $?\"; exec sleep 600";
    const CommandResult started = tmux.run("new-session -d -x 80 -y 25 -s run '" + shell + "'");
    ASSERT_EQ(started.status, 0) << started.output;
    // The program, the one child of the pane's shell.
    const pid_t paneShell = std::stoi(tmux.run("display -p -t run '#{pane_pid}'").trimmed());
    pid_t arecon = 0;
    ASSERT_TRUE(testing::waitUntil([&] { return (arecon = childOf(paneShell)) > 0; })) << "the program never started";
    ASSERT_TRUE(hold.heldAt(arecon, 1)) << "points reached:\n" << hold.reached();
    ASSERT_EQ(entriesOf(outputDirectory).size(), 2u) << "no temporary while the pass is held";
    ASSERT_EQ(::kill(arecon, SIGCONT), 0);
    ASSERT_TRUE(hold.heldAt(arecon, 2)) << "points reached:\n" << hold.reached();
    CommandResult screen;
    const auto showing = [&](const char* text) {
        screen = tmux.run("capture-pane -p -t run");
        return screen.output.find(text) != std::string::npos;
    };
    ASSERT_TRUE(testing::waitUntil([&] { return showing("Writing CTL file"); })) << screen.output;
    ASSERT_EQ(entriesOf(outputDirectory).size(), 2u) << "the pass ended before the interrupt";
    // Ctrl-C typed on the terminal: the line discipline sends SIGINT, which
    // waits until the program goes on, inside the writing pass.
    ASSERT_EQ(tmux.run("send-keys -t run C-c").status, 0);
    EXPECT_TRUE(testing::signalPending(arecon, SIGINT));
    ASSERT_EQ(::kill(arecon, SIGCONT), 0);

    ASSERT_TRUE(testing::waitUntil([&] { return showing("exit status"); })) << screen.output;
    // 128 + 2: ended by SIGINT, as the shell reports it.
    EXPECT_NE(screen.output.find("exit status 130"), std::string::npos) << screen.output;
    EXPECT_NE(screen.output.find("Writing CTL file"), std::string::npos) << screen.output;
    EXPECT_NE(screen.output.find("Interrupted; the previous output file is kept"), std::string::npos) << screen.output;

    EXPECT_EQ(tmux.run("display -p -t run '#{cursor_flag}'").trimmed(), "1") << "cursor left hidden";
    EXPECT_TRUE(sameText(readWholeFile(output), previousOutput));
    EXPECT_EQ(entriesOf(outputDirectory), std::vector<std::string>{"msgarea.ctl"});
}

// Ctrl-Z, then `kill %1` in an interactive shell: the shell sends SIGTERM
// and SIGCONT to the stopped job, which is no longer in the terminal's
// foreground. The run ends at once, removes its temporary and writes
// nothing to the terminal the shell now holds.
TEST_F(Interrupted, AStoppedRunEndsAtOnceOnKillWithoutWritingToTheShellsTerminal) {
    if (!tmuxAvailable() || !testing::commandAvailable("bash"))
        GTEST_SKIP() << "tmux or bash is missing";
    TmuxServer tmux;
    // What Ctrl-Z sends to the job, its one process, inside the writing
    // pass: SIGTSTP.
    const testing::RunHold hold("temporary-write:TSTP", dir / "held");
    writeWholeFile(dir / "run.sh", "echo $$ > " + (dir / "pid") + "; exec env IMAIL=" + tosser + " " +
                                       hold.shellWords() + program + "\n");
    const CommandResult started =
        tmux.run("new-session -d -x 80 -y 25 -s run \"env PS1='$ ' bash --norc --noprofile -i\"");
    ASSERT_EQ(started.status, 0) << started.output;
    ASSERT_EQ(tmux.run("send-keys -t run -l 'sh " + (dir / "run.sh") + "'").status, 0);
    ASSERT_EQ(tmux.run("send-keys -t run Enter").status, 0);
    ASSERT_TRUE(testing::waitUntil([&] { return !readWholeFile(dir / "pid").empty(); }));
    const pid_t arecon = std::stoi(readWholeFile(dir / "pid"));
    ASSERT_TRUE(hold.heldAt(arecon, 1)) << "not suspended in the writing pass; points reached:\n" << hold.reached();
    ASSERT_EQ(entriesOf(outputDirectory).size(), 2u) << "no temporary while the pass is suspended";
    ASSERT_TRUE(testing::waitUntil(
        [&] { return tmux.run("capture-pane -p -t run").output.find("Stopped") != std::string::npos; }));
    ASSERT_EQ(tmux.run("send-keys -t run -l 'kill %1'").status, 0);
    ASSERT_EQ(tmux.run("send-keys -t run Enter").status, 0);
    // Ended by the SIGTERM, not stopped again and not still going. The end
    // is looked for on the process itself, a zombie until the shell reaps
    // it: bash can miss the SIGCHLD of a job that ends while it prints its
    // jobs' news before the prompt (the second "Stopped" that `kill` asks
    // for), and then reaps it only when it next waits for a child. Nor does
    // the screen tell a second stop: bash shows a stop for terminal output
    // (SIGTTOU) as a plain "Stopped" too.
    testing::ProcessState ended;
    EXPECT_TRUE(testing::waitUntil([&] {
        ended = testing::processState(arecon);
        return ended.state == 'Z' || ended.state == 0;
    })) << "state "
        << ended.state;
    if (ended.state == 'Z') {
        EXPECT_TRUE(WIFSIGNALED(ended.exitStatus) && WTERMSIG(ended.exitStatus) == SIGTERM) << ended.exitStatus;
    }
    // A command of its own process, which the shell waits for: the run is
    // reaped by then at the latest, and the shell tells how it ended before
    // the next prompt.
    ASSERT_EQ(tmux.run("send-keys -t run -l 'env echo end of test'").status, 0);
    ASSERT_EQ(tmux.run("send-keys -t run Enter").status, 0);
    std::string screen;
    ASSERT_TRUE(testing::waitUntil([&] {
        screen = tmux.run("capture-pane -p -t run").output;
        const std::size_t said = screen.find("\nend of test\n");
        return said != std::string::npos && screen.find("\n$", said) != std::string::npos;
    })) << screen;
    EXPECT_NE(screen.find("Terminated"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Interrupted"), std::string::npos) << screen;
    EXPECT_EQ(tmux.run("display -p -t run '#{cursor_flag} #{wrap_flag}'").trimmed(), "1 1");
    EXPECT_TRUE(sameText(readWholeFile(output), previousOutput));
    EXPECT_EQ(entriesOf(outputDirectory), std::vector<std::string>{"msgarea.ctl"});
}

}  // namespace
}  // namespace arecon
