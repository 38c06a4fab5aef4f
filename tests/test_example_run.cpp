// The example of the repository converted as a user runs it: the program
// and ARECON.CTL in one directory, started from another one, IMAIL set,
// standard output a pipe.
#include "support/directory_entries.h"
#include "support/program_layout.h"
#include "support/program_run.h"
#include "support/same_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace arecon {
namespace {

using testing::CommandResult;
using testing::entriesOf;
using testing::readWholeFile;
using testing::runShellCommand;
using testing::sameText;
using testing::TempDir;
using testing::writeWholeFile;

namespace fs = std::filesystem;

const std::string sourceDir = ARECON_SOURCE_DIR;

struct ExampleRun : ::testing::Test {
    TempDir dir;

    void SetUp() override {
        testing::placeProgram(dir / "build");
        fs::copy_file(testing::exampleDirectory + "/ARECON.CTL", dir / "build/ARECON.CTL");
        fs::create_directories(dir / "examples");
        testing::copyExampleTosser(dir / "examples/imail");
    }

    // Runs the shell command line in the temporary directory; the output
    // holds standard output and standard error.
    CommandResult run(const std::string& command) {
        return runShellCommand("cd '" + dir.path() + "' && " + command + " 2>&1 </dev/null");
    }

    void setOutputLine(const std::string& line) {
        std::string control = readWholeFile(dir / "build/ARECON.CTL");
        const std::string old = "msgareactl build/msgarea.ctl";
        const auto at = control.find(old);
        ASSERT_NE(at, std::string::npos);
        control.replace(at, old.size(), line);
        writeWholeFile(dir / "build/ARECON.CTL", control);
    }

    std::vector<std::string> buildEntries() const { return entriesOf(dir / "build"); }
};

TEST_F(ExampleRun, ConvertsTheExampleToTheExpectedFile) {
    const CommandResult result = run("IMAIL=examples/imail build/arecon");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Without a terminal: the one summary line and nothing else.
    EXPECT_EQ(result.output, "8 areas written to " + dir.path() + "/build/msgarea.ctl; control file " + dir.path() +
                                 "/build/ARECON.CTL\n");
    const std::string expected = readWholeFile(sourceDir + "/examples/MSGAREA.CTL.expected");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(sameText(readWholeFile(dir / "build/msgarea.ctl"), expected));
}

TEST_F(ExampleRun, ExampleWithCrLfIsTheExpectedFileWithEveryLineEndCrLf) {
    // The example is written for the BBS's Unix build; a sysop of the DOS or
    // OS/2 build changes this one line and must get the same text.
    std::string control = readWholeFile(dir / "build/ARECON.CTL");
    const std::string lf = "\nlineends lf\n";
    const auto at = control.find(lf);
    ASSERT_NE(at, std::string::npos);
    control.replace(at, lf.size(), "\nlineends crlf\n");
    writeWholeFile(dir / "build/ARECON.CTL", control);

    const CommandResult result = run("IMAIL=examples/imail build/arecon");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string expected = readWholeFile(sourceDir + "/examples/MSGAREA.CTL.expected");
    ASSERT_EQ(expected.find('\r'), std::string::npos);
    std::string crlf;
    for (const char c : expected) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(readWholeFile(dir / "build/msgarea.ctl"), crlf);
}

TEST_F(ExampleRun, CommittedTosserFilesAreWhatTheFixtureToolWrites) {
    // The tool is built beside the program, in the build tree's tools/.
    const fs::path tool = fs::path(ARECON_BINARY).parent_path() / "tools/make_fixture";
    ASSERT_TRUE(fs::exists(tool)) << tool << " is not built";
    fs::create_directory(dir / "fresh");
    const CommandResult result = run("'" + tool.string() + "' example fresh");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    for (const char* name : {"IMAIL.CF", "IMAIL.AR"})
        EXPECT_TRUE(sameText(readWholeFile(dir / ("fresh/" + std::string(name))),
                             readWholeFile(sourceDir + "/examples/imail/" + name)))
            << name;
}

TEST_F(ExampleRun, OutputToAFullDeviceEndsWithExitCode3) {
    // Standard error stays where the test reads it; standard output, where
    // the text goes, is the full device.
    setOutputLine("msgareactl /dev/stdout");
    const CommandResult result = run("IMAIL=examples/imail sh -c 'exec build/arecon 2>&1 >/dev/full'");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "arecon: Could not write outfile: /dev/stdout: No space left on device\n");
}

TEST_F(ExampleRun, FailedWriteLeavesTheOldOutputUntouched) {
    writeWholeFile(dir / "build/msgarea.ctl", "the sysop's last good file\r\n");
    // The output outgrows the largest file this run may write: the write
    // fails with "File too large" part-way through.
    const CommandResult result = run("IMAIL=examples/imail sh -c \"trap '' XFSZ; ulimit -f 1; exec build/arecon\"");
    EXPECT_EQ(result.exitCode, 3) << result.output;
    EXPECT_EQ(result.output, "arecon: Could not write outfile: " + dir.path() + "/build/msgarea.ctl: File too large\n");
    EXPECT_EQ(readWholeFile(dir / "build/msgarea.ctl"), "the sysop's last good file\r\n");
    EXPECT_EQ(buildEntries(), (std::vector<std::string>{"ARECON.CTL", "arecon", "msgarea.ctl"}));
}

TEST_F(ExampleRun, ControlFileWithoutOutputLineEndsWithExitCode3) {
    setOutputLine("; no output named");
    const CommandResult result = run("IMAIL=examples/imail build/arecon");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output,
              "arecon: Could not open outfile: no msgareactl command in " + dir.path() + "/build/ARECON.CTL\n");
}

}  // namespace
}  // namespace arecon
