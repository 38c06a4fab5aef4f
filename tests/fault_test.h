// A program directory (the program, its control file), a tosser directory
// and an output directory holding the output of an earlier run, for tests
// of the finished program when the world around it fails.
#pragma once

#include "app/driver.h"
#include "support/directory_entries.h"
#include "support/program_layout.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "tosser_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace arecon::testing {

namespace fs = std::filesystem;

inline constexpr std::string_view previousOutput = "; the output of the last run\r\n";

// A program directory (the program, its control file), a tosser directory
// and an output directory holding the output of an earlier run.
struct FaultTest : ::testing::Test {
    TempDir dir;
    std::string program = placeProgram(dir.path());
    std::string tosser = dir / "imail";
    std::string outputDirectory = dir / "out";
    std::string output = outputDirectory + "/msgarea.ctl";

    void SetUp() override {
        // Readable for the unprivileged runs; the test's own files stay
        // the test's.
        fs::permissions(dir.path(),
                        fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        writeTosser(tosser, someAreas());
        fs::create_directory(outputDirectory);
        writeWholeFile(output, std::string(previousOutput));
        writeControl(output);
    }

    void writeControl(const std::string& outputPath) {
        writeWholeFile(dir / "ARECON.CTL",
                       "msgareactl " + outputPath + "\n[matcharea default]\nMsgArea @AREATAG\n[endmatch]\n");
    }

    // An in-process run of the program as if it lay in the test directory.
    RunOptions inDirectory(TextConsole& console) {
        RunOptions options;
        options.programDirectory = dir.path();
        options.console = &console;
        options.out = options.err = [](std::string_view) {};
        return options;
    }

    ProgramRun run() { return run(tosser); }
    ProgramRun run(const std::string& imail, bool unprivileged = false, std::function<void(pid_t)> whileRunning = {}) {
        ProgramOptions options;
        options.imail = imail;
        options.unprivileged = unprivileged;
        options.whileRunning = std::move(whileRunning);
        return run(options);
    }
    ProgramRun run(ProgramOptions options) {
        if (!options.imail)
            options.imail = tosser;
        return runProgram(program, options);
    }

    // Exit code 3 with one line on standard error: the message's head (the
    // panel's message without the system's reason), then the detail that
    // says where and why; nothing on standard output, no crash, the
    // previous output as it was and nothing left beside it.
    void expectFailedCleanly(const ProgramRun& result, const std::string& head, const std::string& detail = "") {
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.err, "arecon: " + head + (detail.empty() ? "" : ": " + detail) + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readWholeFile(output), previousOutput);
        EXPECT_EQ(entriesOf(outputDirectory), std::vector<std::string>{"msgarea.ctl"});
    }
};

}  // namespace arecon::testing
