// The finished program on paths where links were put by someone else: a
// run as root follows a link only where the link's owner may lead it, on
// the way to the output and to every file it reads, and whatever name
// reaches one of its standard streams or inputs, it knows them by what they
// are.
#include "fault_test.h"
#include "screen/console/cell_grid.h"
#include "support/imail_variable.h"
#include "support/other_users_process.h"
#include "support/same_text.h"
#include "util/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace arecon {
namespace {

using testing::entriesOf;
using testing::FaultTest;
using testing::OtherUsersProcess;
using testing::previousOutput;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::readWholeFile;
using testing::runProgram;
using testing::unprivilegedId;
using testing::writeWholeFile;
namespace fs = std::filesystem;

constexpr const char* notOwnersLink =
    "a symbolic link whose owner is neither this user nor the owner of the file it points to; not followed";
constexpr const char* sharedDirectoryLink =
    "a symbolic link in a shared directory that another user made; not followed";
constexpr std::chrono::seconds refusalPatience{10};
const std::string secretTag = "ROOTS.SECRET";

struct HostileLinks : FaultTest {
    // A link with the given owner, as that user would have made it.
    static void plant(const std::string& text, const std::string& link, uid_t owner) {
        fs::create_symlink(text, link);
        ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
    }
    // A directory of the other user's, as the BBS's or the tosser's user has.
    static void makeOthersDirectory(const std::string& path) {
        fs::create_directory(path);
        ASSERT_EQ(::chown(path.c_str(), unprivilegedId, unprivilegedId), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }
    static void makeRootOnlyDirectory(const std::string& path) {
        fs::create_directory(path);
        ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
    }
    void writeControlAt(const std::string& control, const std::string& outputPath) {
        writeWholeFile(control, "msgareactl " + outputPath + "\n[matcharea default]\nMsgArea @AREATAG\n[endmatch]\n");
    }
    ProgramRun runWith(std::vector<std::string> arguments, const std::string& imail) {
        ProgramOptions options;
        options.patience = refusalPatience;
        options.arguments = std::move(arguments);
        options.imail = imail;
        return run(options);
    }
    static bool mentionsSecret(const ProgramRun& result) {
        return result.out.find(secretTag) != std::string::npos || result.err.find(secretTag) != std::string::npos;
    }
};

// The BBS's user owns the output's directory and puts a link at the
// output's name: a root run writes through it only to what that user owns,
// and the dry run reads nothing through it either.
TEST_F(HostileLinks, BbsUsersLinkAtTheOutputsNameLeadsOnlyToTheBbsUsersFiles) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's link needs root";
    const std::string bbs = dir / "bbs";
    const std::string rootOnly = dir / "root-only";
    ASSERT_NO_FATAL_FAILURE(makeOthersDirectory(bbs));
    ASSERT_NO_FATAL_FAILURE(makeRootOnlyDirectory(rootOnly));
    const std::string secret = "MsgArea " + secretTag + "\r\n";
    writeWholeFile(rootOnly + "/secret", secret);
    ASSERT_EQ(::chmod((rootOnly + "/secret").c_str(), 0600), 0);
    const std::string link = bbs + "/msgarea.gen";
    const struct {
        const char* name;
        std::string leadsTo;
        bool followed;
    } cases[] = {
        {"root's file", rootOnly + "/secret", false},
        {"a missing name in root's directory", rootOnly + "/new.ctl", false},
        {"the BBS user's own file", bbs + "/real.ctl", true},
        {"a missing name in the BBS user's directory", bbs + "/made.ctl", true},
    };
    for (const auto& c : cases) {
        for (const bool dry : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (dry ? ", dry run" : ", writing"));
            fs::remove(link);
            fs::remove(bbs + "/real.ctl");
            fs::remove(bbs + "/made.ctl");
            writeWholeFile(bbs + "/real.ctl", secret);
            ASSERT_EQ(::chown((bbs + "/real.ctl").c_str(), unprivilegedId, unprivilegedId), 0);
            ASSERT_NO_FATAL_FAILURE(plant(c.leadsTo, link, unprivilegedId));
            writeControl(link);
            const ProgramRun result =
                runWith(dry ? std::vector<std::string>{"--dry-run"} : std::vector<std::string>{}, tosser);
            EXPECT_EQ(result.signal, 0);
            if (c.followed) {
                EXPECT_EQ(result.exitCode, 0) << result.err;
                if (!dry) {
                    EXPECT_NE(readWholeFile(c.leadsTo).find("MsgArea FIDO.SYSOP"), std::string::npos);
                }
            } else {
                EXPECT_EQ(result.exitCode, 3);
                EXPECT_NE(result.err.find("Could not open outfile: " + link + ": " + notOwnersLink), std::string::npos)
                    << result.err;
                EXPECT_EQ(result.out, "");
                EXPECT_FALSE(mentionsSecret(result)) << result.out << result.err;
            }
            EXPECT_EQ(entriesOf(rootOnly), std::vector<std::string>{"secret"});
            EXPECT_EQ(readWholeFile(rootOnly + "/secret"), secret);
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
}

// `arecon >> IMAIL.AR` with the output on standard output: the stream is
// one of the inputs, and the run stops before it writes a byte to it.
TEST_F(HostileLinks, StandardOutputThatIsAnInputIsRefusedBeforeAnyWrite) {
    const struct {
        std::string file;
        const char* input;
        bool readWrite;  // `1<>` rather than `>>`
    } cases[] = {
        {tosser + "/IMAIL.AR", "IMAIL.AR", false},
        {tosser + "/IMAIL.CF", "IMAIL.CF", true},
        {dir / "ARECON.CTL", "ARECON.CTL", false},
    };
    for (const auto& c : cases) {
        for (const char* stream : {"/dev/stdout", "/proc/self/fd/1"}) {
            SCOPED_TRACE(c.file + " as " + stream);
            writeControl(stream);
            const std::string before = readWholeFile(c.file);
            ProgramOptions options;
            options.patience = refusalPatience;
            options.stdoutPath = c.file;
            options.stdoutAppends = !c.readWrite;
            options.stdoutReadWrite = c.readWrite;
            const ProgramRun result = run(options);
            EXPECT_EQ(result.exitCode, 3);
            EXPECT_EQ(result.err, "arecon: Could not open outfile: " + std::string(stream) + ": the same file as " +
                                      c.input + "\n");
            EXPECT_EQ(readWholeFile(c.file), before);
        }
    }
    // Appended to a file that is no input, the stream is written.
    writeControl("/dev/stdout");
    ProgramOptions options;
    options.stdoutPath = dir / "log";
    options.stdoutAppends = true;
    EXPECT_EQ(run(options).exitCode, 0);
    EXPECT_NE(readWholeFile(dir / "log").find("MsgArea FIDO.SYSOP"), std::string::npos);
}

// The tosser's user, or anyone who owns a directory on the way, links a
// directory of root's into the path of an input: the run does not go
// through it, and nothing of root's files reaches the output.
TEST_F(HostileLinks, AnotherUsersDirectoryLinkOnTheWayToAnInputIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's link needs root";
    const std::string rootOnly = dir / "root-only";
    ASSERT_NO_FATAL_FAILURE(makeRootOnlyDirectory(rootOnly));
    testing::writeTosser(rootOnly + "/imail", {{secretTag, "Root's own", 1, 1, 1, 0x02, "/msg/secret", 0x01}});
    writeControlAt(rootOnly + "/ARECON.CTL", output);
    const std::string fido = dir / "fido";
    ASSERT_NO_FATAL_FAILURE(makeOthersDirectory(fido));
    const std::string toTosser = fido + "/imail";
    const std::string toControls = fido + "/controls";
    const struct {
        const char* name;
        std::string link;
        std::string leadsTo;
        std::vector<std::string> arguments;
        std::string imail;
        std::string head;  // and the file it names
    } cases[] = {
        {"the tosser's directory",
         toTosser,
         rootOnly + "/imail",
         {},
         toTosser,
         "Error: could not open IMAIL.CF: " + toTosser + "/IMAIL.CF: "},
        {"a directory on the way to it",
         fido + "/deeper",
         rootOnly,
         {},
         fido + "/deeper/imail",
         "Error: could not open IMAIL.CF: " + fido + "/deeper/imail/IMAIL.CF: "},
        {"the control file's directory",
         toControls,
         rootOnly,
         {"-c", toControls + "/ARECON.CTL"},
         tosser,
         "Could not open ARECON.CTL: " + toControls + "/ARECON.CTL: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(plant(c.leadsTo, c.link, unprivilegedId));
        const ProgramRun result = runWith(c.arguments, c.imail);
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_NE(result.err.find(c.head + c.link + ": " + notOwnersLink), std::string::npos) << result.err;
        EXPECT_FALSE(mentionsSecret(result));
        EXPECT_EQ(readWholeFile(output), previousOutput);

        // Root's own link there is followed: the rule, not the path, stops
        // the other's.
        ASSERT_EQ(::lchown(c.link.c_str(), 0, 0), 0);
        const ProgramRun followed = runWith(c.arguments, c.imail);
        EXPECT_EQ(followed.exitCode, 0) << followed.err;
        fs::remove(c.link);
        writeWholeFile(output, std::string(previousOutput));
    }
}

// The tosser's user keeps exchanging IMAIL.AR, a regular file of its own,
// with a link of its own to a file only root may read, while root's runs go
// on: the check of the link and the open are one walk, so no run reads the
// file behind the link. ARECON_LINK_RACE_RUNS sets how many runs (300 by
// default, about a second; 1,000 take about three).
TEST_F(HostileLinks, InputExchangedWithALinkWhileRunsGoOnNeverReadsTheOtherFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's link needs root";
    const char* wanted = std::getenv("ARECON_LINK_RACE_RUNS");
    const int runs = wanted ? std::atoi(wanted) : 300;
    const std::string rootOnly = dir / "root-only";
    testing::writeTosser(rootOnly, {{secretTag, "Root's own", 1, 1, 1, 0x02, "/msg/secret", 0x01}});
    ASSERT_EQ(::chmod((rootOnly + "/IMAIL.AR").c_str(), 0600), 0);
    const std::string input = tosser + "/IMAIL.AR";
    const std::string aside = tosser + "/aside";
    ASSERT_EQ(::chown(tosser.c_str(), unprivilegedId, unprivilegedId), 0);
    ASSERT_EQ(::chown(input.c_str(), unprivilegedId, unprivilegedId), 0);
    OtherUsersProcess exchanger;
    const std::string whyNot = exchanger.start(
        [&] { return ::symlink((rootOnly + "/IMAIL.AR").c_str(), aside.c_str()) == 0; },
        [&] { return ::renameat2(AT_FDCWD, input.c_str(), AT_FDCWD, aside.c_str(), RENAME_EXCHANGE) == 0; });
    if (!whyNot.empty()) {
        if (whyNot == OtherUsersProcess::cannotBecomeOtherUser)
            GTEST_SKIP() << whyNot;
        FAIL() << whyNot;
    }
    int readOwn = 0;
    int refused = 0;
    int readSecret = 0;
    for (int attempt = 0; attempt < runs; ++attempt) {
        const ProgramRun result = runWith({"--quiet"}, tosser);
        ASSERT_EQ(result.signal, 0);
        const std::string written = readWholeFile(output);
        if (mentionsSecret(result) || written.find(secretTag) != std::string::npos) {
            ++readSecret;
        } else if (result.exitCode == 0) {
            ++readOwn;
        } else {
            ASSERT_EQ(result.exitCode, 3);
            ASSERT_TRUE(result.err.find(notOwnersLink) != std::string::npos ||
                        result.err.find("replaced by another file each time it was opened") != std::string::npos)
                << result.err;
            ++refused;
        }
        writeWholeFile(output, std::string(previousOutput));
    }
    exchanger.stop();
    std::printf("%d of %d runs read the other file; %d read the user's own, %d refused\n", readSecret, runs, readOwn,
                refused);
    EXPECT_EQ(readSecret, 0);
    // Both sides of the exchange were met, or the race was not run.
    EXPECT_GT(readOwn, 0);
    EXPECT_GT(refused, 0);
}

// Another user's link to the run's own standard output, or to the null
// device, in a shared directory or in that user's own: not followed, so the
// area text goes neither to root's terminal nor nowhere.
TEST_F(HostileLinks, AnotherUsersLinkToAStreamOrDeviceIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's link needs root";
    const std::string shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string own = dir / "bbs";
    ASSERT_NO_FATAL_FAILURE(makeOthersDirectory(own));
    const struct {
        std::string directory;
        const char* leadsTo;
        const char* why;
    } cases[] = {
        {shared, "/dev/stdout", sharedDirectoryLink},
        {shared, "/dev/null", sharedDirectoryLink},
        {own, "/dev/stdout", notOwnersLink},
        {own, "/dev/null", notOwnersLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory + " to " + c.leadsTo);
        const std::string link = c.directory + "/msgarea.ctl";
        fs::remove(link);
        ASSERT_NO_FATAL_FAILURE(plant(c.leadsTo, link, unprivilegedId));
        writeControl(link);
        const ProgramRun result = runWith({}, tosser);
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.err, "arecon: Could not open outfile: " + link + ": " + c.why + "\n");
        EXPECT_EQ(result.out, "");
    }
}

// A pipe at the output's name, or behind a link there: the dry run judges
// it by what the walk found and never opens it, so a writer waiting on it
// is not let go.
TEST_F(HostileLinks, DryRunNeverOpensAPipeAtTheOutputsName) {
    const std::string fifo = outputDirectory + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = outputDirectory + "/to-fifo";
    fs::create_symlink(fifo, link);
    const UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(::inotify_add_watch(watch.get(), fifo.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY), 0);
    for (const std::string& named : {fifo, link}) {
        SCOPED_TRACE(named);
        writeControl(named);
        const ProgramRun result = runWith({"--dry-run"}, tosser);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        char buffer[4096];
        EXPECT_LT(::read(watch.get(), buffer, sizeof buffer), 0) << "the pipe was opened";
    }
}

// The log that standard output appends to is the output's own file by
// its own name, or by a link to it: replaced like any other file, since
// only the stream's own descriptor link makes it the stream.
TEST_F(HostileLinks, RegularFileThatIsStandardOutputIsReplacedByItsOwnName) {
    const std::string link = dir / "out.lnk";
    fs::create_symlink(output, link);
    for (const std::string& named : {output, link}) {
        SCOPED_TRACE(named);
        writeWholeFile(output, std::string(previousOutput));
        struct stat before {};
        ASSERT_EQ(::stat(output.c_str(), &before), 0);
        writeControl(named);
        ProgramOptions options;
        options.stdoutPath = output;
        options.stdoutAppends = true;
        options.arguments = {"--quiet"};
        const ProgramRun result = run(options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        struct stat after {};
        ASSERT_EQ(::stat(output.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "written through the stream";
        const std::string written = readWholeFile(output);
        EXPECT_TRUE(written.starts_with("; Maximus Message Area Setup\r\n")) << written;
        EXPECT_EQ(written.find(previousOutput), std::string::npos) << written;
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// A control file found by the search, beside the program in any case or
// in the configuration directory: an output named as one that the search
// takes first would be read by every later run instead of the control
// file, and is refused.
TEST_F(HostileLinks, OutputNamedAsAControlFileTheSearchFindsFirstIsRefused) {
    const std::string lower = dir / "arecon.ctl";
    fs::remove(dir / "ARECON.CTL");
    for (const std::string& name : {std::string(dir / "ARECON.CTL"), std::string(dir / "Arecon.Ctl"), lower}) {
        SCOPED_TRACE(name);
        writeControlAt(lower, name);
        const std::string control = readWholeFile(lower);
        const ProgramRun result = runWith({}, tosser);
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.err, "arecon: Could not open outfile: " + name + ": the same file as ARECON.CTL\n");
        EXPECT_EQ(readWholeFile(lower), control);
        EXPECT_FALSE(fs::exists(dir / "ARECON.CTL"));
        EXPECT_FALSE(fs::exists(dir / "Arecon.Ctl"));
    }

    // Found in the configuration directory: a file beside the program, in
    // any case, would be found before it.
    fs::remove(lower);
    const std::string etc = dir / "etc";
    fs::create_directory(etc);
    testing::ImailVariable imail;
    imail.set(tosser);
    for (const std::string& name :
         {std::string(dir / "ARECON.CTL"), std::string(dir / "arecon.CTL"), etc + "/arecon.ctl"}) {
        SCOPED_TRACE(name);
        writeControlAt(etc + "/arecon.ctl", name);
        const std::string control = readWholeFile(etc + "/arecon.ctl");
        CellGrid console{ScreenSize{80, 25}};
        RunOptions options = inDirectory(console);
        options.configurationDirectory = etc;
        std::string err;
        options.err = [&](std::string_view text) { err += text; };
        EXPECT_EQ(runArecon(options), ExitCode::error);
        EXPECT_NE(err.find("Could not open outfile: " + name + ": the same file as ARECON.CTL"), std::string::npos)
            << err;
        for (const char* beside : {"ARECON.CTL", "arecon.CTL"})
            EXPECT_FALSE(fs::exists(dir / beside)) << beside;
        EXPECT_EQ(readWholeFile(etc + "/arecon.ctl"), control);
    }
    // Any other name there is written.
    writeControlAt(etc + "/arecon.ctl", output);
    CellGrid console{ScreenSize{80, 25}};
    RunOptions options = inDirectory(console);
    options.configurationDirectory = etc;
    EXPECT_EQ(runArecon(options), ExitCode::complete);
    EXPECT_NE(readWholeFile(output).find("MsgArea FIDO.SYSOP"), std::string::npos);
}

// The tosser's directory is reached through a link that is pointed at the
// output's directory while the run writes: the output's name, an input's
// name by then, is judged again right before the rename, and kept.
TEST_F(HostileLinks, InputsNamesAreJudgedAgainRightBeforeTheRename) {
    const std::string recorder = ARECON_SYNC_RECORDER;
    if (recorder.empty())
        GTEST_SKIP() << "no library to preload into the program on this system";
    const std::string link = dir / "tosser";
    fs::create_symlink(tosser, link);
    const std::string target = outputDirectory + "/imail.ar";
    writeControl(target);
    ProgramOptions options;
    options.patience = refusalPatience;
    options.imail = link;
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.environment = {"LD_PRELOAD=" + recorder, "ARECON_SYNC_STOP=fsync",
                           "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
    bool stopped = false;
    options.whileRunning = [&](pid_t pid) {
        siginfo_t info{};
        ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT), 0);
        if (info.si_code != CLD_STOPPED)
            return;
        stopped = true;
        fs::remove(link);
        fs::create_symlink(outputDirectory, link);
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
    };
    const ProgramRun result = run(options);
    ASSERT_TRUE(stopped) << "the run ended before its output was flushed: " << result.err;
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.err.find(target + ": the same file as IMAIL.AR"), std::string::npos) << result.err;
    EXPECT_EQ(entriesOf(outputDirectory), std::vector<std::string>{"msgarea.ctl"});
}

// The kernel follows 40 links in one lookup, and so does the walk: a path
// through exactly 40 is taken, through 41 refused, for a file read and for
// the output alike.
TEST_F(HostileLinks, PathThroughFortyLinksIsTakenAndThroughFortyOneRefused) {
    // A chain of `count` links, the last one to `to`; its first link.
    const auto chain = [&](const std::string& name, int count, const std::string& to) {
        const std::string base = dir / name;
        fs::create_directory(base);
        for (int link = 1; link <= count; ++link)
            fs::create_symlink(link == count ? to : "l" + std::to_string(link + 1), base + "/l" + std::to_string(link));
        return base + "/l1";
    };
    for (const int count : {40, 41}) {
        SCOPED_TRACE(std::to_string(count) + " links");
        const bool taken = count <= 40;
        const std::string control = chain("control" + std::to_string(count), count, dir / "ARECON.CTL");
        writeControl(output);
        const ProgramRun read = runWith({"-c", control}, tosser);
        if (taken) {
            EXPECT_EQ(read.exitCode, 0) << read.err;
        } else {
            EXPECT_EQ(read.exitCode, 3);
            EXPECT_EQ(read.err,
                      "arecon: Could not open ARECON.CTL: " + control + ": Too many levels of symbolic links\n");
        }

        writeWholeFile(output, std::string(previousOutput));
        const std::string written = chain("output" + std::to_string(count), count, output);
        writeControl(written);
        const ProgramRun write = runWith({}, tosser);
        if (taken) {
            EXPECT_EQ(write.exitCode, 0) << write.err;
            EXPECT_NE(readWholeFile(output).find("MsgArea FIDO.SYSOP"), std::string::npos);
        } else {
            EXPECT_EQ(write.exitCode, 3);
            EXPECT_EQ(write.err,
                      "arecon: Could not open outfile: " + written + ": Too many levels of symbolic links\n");
            EXPECT_EQ(readWholeFile(output), previousOutput);
        }
    }
}

// A chain of two links to a file only root may read: each link is judged
// by its own owner, whichever place it has in the chain; and a relative
// link's text is walked from the link's directory, not from where the run
// was started, even when a file of that name lies there.
TEST_F(HostileLinks, EveryLinkOfAChainIsJudgedFromWhereItLies) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's link needs root";
    const std::string rootOnly = dir / "root-only";
    ASSERT_NO_FATAL_FAILURE(makeRootOnlyDirectory(rootOnly));
    writeControlAt(rootOnly + "/secret.ctl", output);
    ASSERT_EQ(::chmod((rootOnly + "/secret.ctl").c_str(), 0600), 0);
    // Where the run is started: a control file of the second link's name,
    // which names another output.
    const std::string elsewhere = dir / "elsewhere";
    fs::create_directory(elsewhere);
    writeControlAt(elsewhere + "/second", elsewhere + "/other-output.ctl");
    const std::string links = dir / "links";
    fs::create_directory(links);
    const struct {
        uid_t firstOwner;
        uid_t secondOwner;
        std::string refused;  // empty: read
    } cases[] = {
        {0, unprivilegedId, links + "/second"},
        {unprivilegedId, 0, links + "/first"},
        {0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("first link of " + std::to_string(c.firstOwner) + ", second of " + std::to_string(c.secondOwner));
        fs::remove(links + "/first");
        fs::remove(links + "/second");
        ASSERT_NO_FATAL_FAILURE(plant("second", links + "/first", c.firstOwner));
        ASSERT_NO_FATAL_FAILURE(plant(rootOnly + "/secret.ctl", links + "/second", c.secondOwner));
        writeWholeFile(output, std::string(previousOutput));
        ProgramOptions options;
        options.patience = refusalPatience;
        options.arguments = {"-c", links + "/first"};
        options.workingDirectory = elsewhere;
        const ProgramRun result = run(options);
        if (c.refused.empty()) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_NE(readWholeFile(output).find("MsgArea FIDO.SYSOP"), std::string::npos);
        } else {
            EXPECT_EQ(result.exitCode, 3);
            // The file named, then the link that stopped the run when it is
            // another.
            const std::string file = links + "/first";
            const std::string place = c.refused == file ? file : file + ": " + c.refused;
            EXPECT_EQ(result.err, "arecon: Could not open ARECON.CTL: " + place + ": " + notOwnersLink + "\n");
            EXPECT_EQ(readWholeFile(output), previousOutput);
        }
        EXPECT_EQ(entriesOf(elsewhere), std::vector<std::string>{"second"});
    }
}

}  // namespace
}  // namespace arecon
