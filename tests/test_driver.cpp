#include "arecon/driver.h"
#include "screen/console/cell_grid.h"
#include "support/imail_variable.h"
#include "support/panel_fields.h"
#include "support/temp_dir.h"
#include "tosser_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace arecon {
namespace {

using testing::panelField;
using testing::TempDir;
using testing::readWholeFile;
using testing::writeWholeFile;

TEST(ControlPath, LiesInTheDirectoryOfTheProgram) {
    TempDir dir;
    EXPECT_EQ(controlPath(dir / "arecon"), dir / "ARECON.CTL");
    EXPECT_EQ(controlPath("./arecon"), "./ARECON.CTL");
    EXPECT_EQ(controlPath("/arecon"), "/ARECON.CTL");
}

TEST(ControlPath, FindsTheFileWhateverTheCaseOfItsName) {
    TempDir dir;
    writeWholeFile(dir / "arecon.ctl", "");
    EXPECT_EQ(controlPath(dir / "arecon"), dir / "arecon.ctl");
}

TEST(ControlPath, ProgramFoundThroughPathUsesTheExecutablesRealDirectory) {
    // argv0 without a directory: not the current directory, but where the
    // running executable lies.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string directory = self.substr(0, self.rfind('/') + 1);
    EXPECT_EQ(controlPath("arecon"), directory + "ARECON.CTL");
}

struct RunFixture : ::testing::Test {
    TempDir dir;
    CellGrid grid{ScreenSize{80, 25}};
    int run() { return runArecon({dir / "arecon", &grid}); }
};

TEST_F(RunFixture, MissingControlFileEndsWithItsMessageAndExitCode3) {
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(panelField(grid, 15), "Could not open ARECON.CTL: No such file or directory");
    EXPECT_TRUE(grid.cursorVisible());
    EXPECT_EQ(grid.cursorRow(), 20);
    EXPECT_EQ(grid.cursorColumn(), 0);
}

TEST_F(RunFixture, WarningMovesToTheSecondRowWhenTheFatalMessageComes) {
    writeWholeFile(dir / "ARECON.CTL", "bogus word\n");
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(panelField(grid, 15), "No DEFAULT MatchBlock in ARECON.CTL");
    EXPECT_EQ(panelField(grid, 16), "Warning: unknown command in ARECON.CTL (line 1)");
}

TEST_F(RunFixture, CompleteRunEndsWithDoneAndExitCode0) {
    const std::string tosser = dir / "imail";
    std::filesystem::create_directory(tosser);
    fixture::writeTosserDirectory(tosser, fixture::encodeTosserConfig(5, 0, {{2, 240, 1, 0}}),
                                  {{"BBS_SUPPORT", "BBS support", 1, 1, 1, 0x02, "/msg/bbs", 0x01}});
    writeWholeFile(dir / "ARECON.CTL",
                   "msgareactl " + (dir / "out.ctl") + "\n[matcharea default]\nArea @AREATAG\n[endmatch]\n");
    testing::ImailVariable imail;
    imail.set(tosser);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(panelField(grid, 14), "Done!");
    EXPECT_EQ(panelField(grid, 10), "BBS_SUPPORT");
    const std::string output = readWholeFile(dir / "out.ctl");
    EXPECT_NE(output.find("\r\nArea BBS_SUPPORT\r\n\r\n"), std::string::npos) << output;
    EXPECT_EQ(grid.cursorRow(), 20);
}

}  // namespace
}  // namespace arecon
