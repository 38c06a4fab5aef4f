/*
 * Checks how paths are split and joined, how a file is found whatever the case of its name, how a
 * path is walked link by link, and which directory the running executable lies in. The lookup and
 * walk tests run against real files and links in a TempDir, and each walk test builds its own
 * WalkTree. Directories are compared by FileIdentity, taken by stat from a path on one side and by
 * fstat from the held descriptor on the other, so the spelling of a path does not matter. Two
 * tests change the current directory, which the whole process shares, and put it back before they
 * check anything.
 */
#include "support/error_checks.h"
#include "support/temp_dir.h"
#include "util/file_identity.h"
#include "util/path.h"
#include "util/path_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <tuple>
#include <vector>

namespace arecon {
namespace {

TEST(PathParts, DirectoryAndJoin) {
    EXPECT_EQ(directoryOf("a/b"), "a");
    // The root keeps its slash: cutting "/b" at the separator would leave "", which is the answer
    // for a name without a directory.
    EXPECT_EQ(directoryOf("/b"), "/");
    EXPECT_EQ(directoryOf("b"), "");
    EXPECT_EQ(directoryOf("/srv/bbs/arecon"), "/srv/bbs");
    // An empty directory adds no separator, otherwise a relative name would turn into one under
    // the root.
    EXPECT_EQ(joinPath("", "ARECON.CTL"), "ARECON.CTL");
    EXPECT_EQ(joinPath("/", "ARECON.CTL"), "/ARECON.CTL");
    EXPECT_EQ(joinPath("/srv/bbs", "ARECON.CTL"), "/srv/bbs/ARECON.CTL");
    EXPECT_EQ(joinPath("/srv/bbs/", "ARECON.CTL"), "/srv/bbs/ARECON.CTL");
}

using testing::TempDir;
using testing::writeWholeFile;

TEST(FindFileAnyCase, FindsTheEntryThatDiffersOnlyInCase) {
    TempDir dir;
    writeWholeFile(dir / "IMAIL.CF", "");
    writeWholeFile(dir / "Other.Ar", "");
    EXPECT_EQ(findFileAnyCase(dir / "imail.cf"), dir / "IMAIL.CF");
    EXPECT_EQ(findFileAnyCase(dir / "IMAIL.CF"), dir / "IMAIL.CF");
    // Neither spelling has to be all of one case; the result carries the name as the directory
    // lists it, not as it was asked for.
    EXPECT_EQ(findFileAnyCase(dir / "OTHER.AR"), dir / "Other.Ar");
    // A doubled separator stays as it was given.
    EXPECT_EQ(findFileAnyCase(dir.path() + "//imail.cf"), dir.path() + "//IMAIL.CF");
}

// Needs a file system that tells case apart, since both spellings must exist side by side.
TEST(FindFileAnyCase, ExactNameWinsOverOthers) {
    TempDir dir;
    writeWholeFile(dir / "IMAIL.CF", "");
    writeWholeFile(dir / "imail.cf", "");
    EXPECT_EQ(findFileAnyCase(dir / "imail.cf"), dir / "imail.cf");
    EXPECT_EQ(findFileAnyCase(dir / "IMAIL.CF"), dir / "IMAIL.CF");
}

TEST(FindFileAnyCase, NothingFoundLeavesThePathAsItWas) {
    TempDir dir;
    // One character longer than the name looked for, so a comparison that stops at the end of the
    // shorter name would wrongly take it.
    writeWholeFile(dir / "IMAIL.CFX", "");
    EXPECT_EQ(findFileAnyCase(dir / "imail.cf"), dir / "imail.cf");
    // A directory that does not exist is no error here: the path comes back unchanged, and opening
    // it later is what fails.
    EXPECT_EQ(findFileAnyCase(dir / "no/such/imail.cf"), dir / "no/such/imail.cf");
    EXPECT_EQ(findFileAnyCase(dir.path() + "/"), dir.path() + "/");
    // A single part of 5000 characters is beyond what Linux accepts for a name (255) or a whole
    // path (4096), so the directory cannot be opened at all.
    const std::string tooLong(5000, 'x');
    EXPECT_EQ(findFileAnyCase(tooLong + "/imail.cf"), tooLong + "/imail.cf");
}

TEST(FindFileAnyCase, NameWithoutDirectoryIsLookedForInTheCurrentOne) {
    TempDir dir;
    writeWholeFile(dir / "ARECON.CTL", "");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string found = findFileAnyCase("arecon.ctl");
    std::filesystem::current_path(previous);
    // The result stays a bare name; no "./" or directory is put before it.
    EXPECT_EQ(found, "ARECON.CTL");
}

namespace fs = std::filesystem;

// stat follows links, so this is the identity of what the path leads to. A failure is an EXPECT
// because ASSERT cannot be used in a function that returns a value.
FileIdentity identityAt(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return identityOf(status);
}

// Asks the descriptor itself, so the answer does not depend on what any path names by now.
FileIdentity identityHeld(const UniqueFd& fd) {
    struct stat status {};
    EXPECT_EQ(::fstat(fd.get(), &status), 0);
    return identityOf(status);
}

// Directories, and links to them made as a user makes them: relative,
// absolute, in a chain, winding through "..".
struct WalkTree {
    // Must stay before base: members are initialised in the order they are declared, and base
    // reads dir.path().
    TempDir dir;
    std::string base = dir.path();
    WalkTree() {
        fs::create_directories(base + "/real/deeper");
        fs::create_directory(base + "/other");
        writeWholeFile(base + "/real/file", "");
        fs::create_symlink("real", base + "/up");
        // Absolute and two links deep: chain leads to up, up leads to real.
        fs::create_symlink(base + "/up", base + "/chain");
        fs::create_symlink("real/../real", base + "/winding");
        fs::create_symlink("up/file", base + "/file-link");
        // A relative target counts from the directory holding the link, so this is real/deeper/..
        // and leads back to real itself.
        fs::create_symlink("deeper/..", base + "/real/back");
        // The directory other exists but made is never created, which gives a link whose file is
        // missing while its parent can still be held.
        fs::create_symlink("../other/made", base + "/real/dangling");
        fs::create_symlink("loop", base + "/loop");
        // The trailing slash does no harm while the link is on the way to a file, but as the last
        // part of a path it makes the walk end with EISDIR.
        fs::create_symlink("real/", base + "/slashed");
        fs::create_symlink("../real", base + "/other/sibling");
    }
};

TEST(WalkPath, HoldsTheDirectoryEveryLinkLeadsTo) {
    const WalkTree tree;
    const std::string& base = tree.base;
    const struct {
        std::string path;
        std::string text;       // as messages name it
        std::string directory;  // the one held
        std::string name;
    } cases[] = {
        {base + "/real/f", base + "/real/f", base + "/real", "f"},
        {base + "/real/deeper/f", base + "/real/deeper/f", base + "/real/deeper", "f"},
        {base + "/up/f", base + "/real/f", base + "/real", "f"},
        {base + "/chain/f", base + "/real/f", base + "/real", "f"},
        {base + "/winding/f", base + "/real/f", base + "/real", "f"},
        {base + "/real/../chain/./f", base + "/real/f", base + "/real", "f"},
        {base + "/other/sibling/deeper/f", base + "/real/deeper/f", base + "/real/deeper", "f"},
        // ".." after a link is the parent of where the link led.
        {base + "/up/deeper/../f", base + "/real/f", base + "/real", "f"},
        {base + "/real/back/f", base + "/real/f", base + "/real", "f"},
        {base + "/slashed/f", base + "/real/f", base + "/real", "f"},
        // A link as the last part leads to the file it names, there or not.
        {base + "/file-link", base + "/real/file", base + "/real", "file"},
        {base + "/real/dangling", base + "/other/made", base + "/other", "made"},
        // No link on the way: the name as it was written.
        {base + "/real/../real/f", base + "/real/../real/f", base + "/real", "f"},
        {base + "//real///f", base + "//real///f", base + "/real", "f"},
        {base + "/real/file", base + "/real/file", base + "/real", "file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Result<WalkedPath> found = walkPath(c.path, {});
        ASSERT_TRUE(found) << found.error();
        const WalkedPath& walked = *found;
        EXPECT_EQ(walked.path, c.text);
        EXPECT_EQ(walked.name, c.name);
        // The text alone would not show which directory is open: "/real/../real/f" keeps its
        // spelling, yet the descriptor must be that of real.
        EXPECT_EQ(identityHeld(walked.directory), identityAt(c.directory));
    }
}

TEST(WalkPath, NameWithoutDirectoryIsWalkedFromTheCurrentOne) {
    const WalkTree tree;
    const auto previous = fs::current_path();
    fs::current_path(tree.base);
    const Result<WalkedPath> plain = walkPath("msgarea.ctl", {});
    // ".." applies to where up led: up gives real, its parent is the base, and so "other/f"
    // remains, still relative.
    const Result<WalkedPath> linked = walkPath("up/../other/f", {});
    // Comes before the ASSERTs, which leave the test at once on failure and would skip it.
    fs::current_path(previous);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->path, "msgarea.ctl");
    // The current directory has already changed back here, so this also shows that the descriptor
    // keeps the directory that was current during the walk.
    EXPECT_EQ(identityHeld(plain->directory), identityAt(tree.base));
    ASSERT_TRUE(linked) << linked.error();
    EXPECT_EQ(linked->path, "other/f");
    EXPECT_EQ(identityHeld(linked->directory), identityAt(tree.base + "/other"));
}

TEST(WalkPath, StopsWhereThePathCannotLeadToAFile) {
    const WalkTree tree;
    const std::string& base = tree.base;
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {base + "/loop/f", ELOOP},
        {base + "/loop", ELOOP},
        {base + "/missing/f", ENOENT},
        {base + "/up/missing/f", ENOENT},
        {base + "/real/file/f", ENOTDIR},
        {base + "/file-link/f", ENOTDIR},
        // Named as a directory is named: no file can be there.
        {base + "/real/", EISDIR},
        {base + "/real/..", EISDIR},
        {base + "/real/.", EISDIR},
        {base + "/slashed", EISDIR},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Result<WalkedPath> walked = walkPath(c.path, {});
        EXPECT_FALSE(walked);
        EXPECT_TRUE(walked.error().is(c.error)) << walked.error().systemCode;
    }
}

// The judge is asked once for each link, with the directory that holds
// the link, the link itself and where it leads, every link of a chain
// followed: a link of a chain is judged once the links after it are, since
// only then is it known where it leads. Where it refuses, the walk ends
// with its error.
TEST(WalkPath, AsksTheJudgeAtEveryLinkAndStopsWhereItRefuses) {
    const WalkTree tree;
    const std::string& base = tree.base;
    struct Asked {
        std::string link;
        FileIdentity directory;
        FileIdentity linkItself;
        FileIdentity leadsTo;
        bool missing;
    };
    std::vector<Asked> asked;
    std::string refusedLink;
    const LinkJudge judge = [&](const LinkMet& met) {
        // Recorded before the verdict, so a refused link is in the list too, as its last entry.
        asked.push_back(
            {met.path, identityOf(met.directory), identityOf(met.link), identityOf(met.leadsTo), met.leadsToMissing});
        EXPECT_TRUE(S_ISDIR(met.directory.st_mode)) << met.path;
        EXPECT_TRUE(S_ISLNK(met.link.st_mode)) << met.path;
        // A default Error lets the walk go on; until refusedLink names a link, all are let
        // through.
        return met.path == refusedLink ? refused(Refusal::foreignLink, met.path) : Error{};
    };
    // lstat does not follow the link, so this is the identity of the link itself, unlike
    // identityAt.
    const auto linkIdentity = [](const std::string& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return identityOf(status);
    };

    // Three links are met: chain leads to up, up to real, and then back, by way of deeper/.., to
    // real again. up is judged before chain, although chain is met first.
    Result<WalkedPath> walked = walkPath(base + "/chain/back/f", judge);
    ASSERT_TRUE(walked) << walked.error();
    EXPECT_EQ(walked->path, base + "/real/f");
    // An ASSERT, since the lines below index the list.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].link, base + "/up");
    EXPECT_EQ(asked[1].link, base + "/chain");
    EXPECT_EQ(asked[2].link, base + "/real/back");
    EXPECT_EQ(asked[1].directory, identityAt(base));
    // back is reached by way of chain, but the directory reported is the real one that holds it.
    EXPECT_EQ(asked[2].directory, identityAt(base + "/real"));
    EXPECT_EQ(asked[0].linkItself, linkIdentity(base + "/up"));
    for (const Asked& link : asked) {
        EXPECT_EQ(link.leadsTo, identityAt(base + "/real")) << link.link;
        EXPECT_FALSE(link.missing) << link.link;
    }

    // A link to a file not there yet leads to the directory it would be
    // made in; a link to a file, to the file.
    for (const auto& [path, leadsTo, missing] : {std::tuple{base + "/real/dangling", base + "/other", true},
                                                 {base + "/file-link", base + "/real/file", false}}) {
        SCOPED_TRACE(path);
        asked.clear();
        walked = walkPath(path, judge);
        ASSERT_TRUE(walked) << walked.error();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().link, path);
        // For dangling this is the directory other, as made itself has no identity yet.
        EXPECT_EQ(asked.back().leadsTo, identityAt(leadsTo));
        EXPECT_EQ(asked.back().missing, missing);
    }

    refusedLink.clear();
    // Refuses each of the three links in turn. With chain refused, up has been asked about and
    // accepted first; with back refused, both others have.
    for (const std::string& refusing : {base + "/up", base + "/chain", base + "/real/back"}) {
        SCOPED_TRACE(refusing);
        asked.clear();
        refusedLink = refusing;
        walked = walkPath(base + "/chain/back/f", judge);
        EXPECT_FALSE(walked);
        EXPECT_TRUE(walked.error().is(Refusal::foreignLink));
        EXPECT_EQ(walked.error().path, refusing);
        // Nothing is asked after the refusal, so the refused link is the last one recorded.
        EXPECT_EQ(asked.back().link, refusing);
    }
}

// The point of the walk: what was found is reached through the held
// directory, whatever takes its path afterwards.
TEST(WalkPath, HeldDirectoryStaysTheOneWalkedWhenItsPathIsSwappedForALink) {
    const WalkTree tree;
    const std::string& base = tree.base;
    const Result<WalkedPath> found = walkPath(base + "/real/deeper/f", {});
    ASSERT_TRUE(found) << found.error();
    const WalkedPath& walked = *found;
    // The descriptor goes with the directory to its new name, while the old path becomes a link to
    // elsewhere. Opening by path would now create the file there.
    fs::rename(base + "/real/deeper", base + "/moved");
    fs::create_directory(base + "/elsewhere");
    fs::create_symlink(base + "/elsewhere", base + "/real/deeper");
    // O_EXCL makes the call fail if the name is already taken, so success means that this call
    // created the file.
    const int made =
        ::openat(walked.directory.get(), walked.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(made, 0);
    ::close(made);
    EXPECT_TRUE(fs::exists(base + "/moved/f"));
    EXPECT_TRUE(fs::is_empty(base + "/elsewhere"));
}

TEST(ExecutableDirectory, IsWhereTheRunningExecutableReallyLies) {
    // On Linux /proc/self/exe is a link to the running executable; cutting its target at the last
    // slash gives the expected directory.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(executableDirectory(), self.substr(0, self.rfind('/')));
}

}  // namespace
}  // namespace arecon
