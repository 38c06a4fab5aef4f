#include "util/path.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace arecon {
namespace {

TEST(PathParts, DirectoryAndJoin) {
    EXPECT_EQ(directoryOf("a/b"), "a");
    EXPECT_EQ(directoryOf("/b"), "/");
    EXPECT_EQ(directoryOf("b"), "");
    EXPECT_EQ(directoryOf("/srv/bbs/arecon"), "/srv/bbs");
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
    EXPECT_EQ(findFileAnyCase(dir / "OTHER.AR"), dir / "Other.Ar");
    // A doubled separator stays as it was given.
    EXPECT_EQ(findFileAnyCase(dir.path() + "//imail.cf"), dir.path() + "//IMAIL.CF");
}

TEST(FindFileAnyCase, ExactNameWinsOverOthers) {
    TempDir dir;
    writeWholeFile(dir / "IMAIL.CF", "");
    writeWholeFile(dir / "imail.cf", "");
    EXPECT_EQ(findFileAnyCase(dir / "imail.cf"), dir / "imail.cf");
    EXPECT_EQ(findFileAnyCase(dir / "IMAIL.CF"), dir / "IMAIL.CF");
}

TEST(FindFileAnyCase, NothingFoundLeavesThePathAsItWas) {
    TempDir dir;
    writeWholeFile(dir / "IMAIL.CFX", "");
    EXPECT_EQ(findFileAnyCase(dir / "imail.cf"), dir / "imail.cf");
    EXPECT_EQ(findFileAnyCase(dir / "no/such/imail.cf"), dir / "no/such/imail.cf");
    EXPECT_EQ(findFileAnyCase(dir.path() + "/"), dir.path() + "/");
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
    EXPECT_EQ(found, "ARECON.CTL");
}

TEST(ExecutableDirectory, IsWhereTheRunningExecutableReallyLies) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(executableDirectory(), self.substr(0, self.rfind('/')));
}

}  // namespace
}  // namespace arecon
