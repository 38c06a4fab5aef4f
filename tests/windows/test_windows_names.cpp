// Names beyond ASCII in the Windows build: kept as UTF-8 inside, handed to
// the system as UTF-16, whatever the system's code pages.
#include "app/command_line.h"
#include "app/driver.h"
#include "convert/output_target.h"
#include "support/error_checks.h"
#include "util/atomic_file.h"
#include "util/io.h"
#include "util/open_file.h"
#include "util/path.h"
#include "util/process_text.h"
#include "util/unique_fd.h"
#include "util/windows_api.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace arecon {
namespace {

namespace fs = std::filesystem;

// One name in the Windows code page 1252 and one that no ANSI code page of
// Western Europe holds.
const char* const names[] = {
    "Donn\xc3\xa9"
    "es",
    "\xd0\x94\xd0\xbe\xd0\xbc"};  // Données, Дом

// Each test runs once for each name, inside a folder that carries the name, so the folder's path
// is beyond ASCII as well as the file's.
class NamedFolder : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // Built from wide strings throughout, so that the folder gets its right name whatever the
        // ANSI code page is.
        folder_ = fs::temp_directory_path() /
                  (L"arecon-names-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + wideName(GetParam()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // The path as the code under test takes it, in UTF-8. folder_ keeps the system's form for the
    // calls of the C++ library.
    std::string folder() const { return narrowName(folder_.native()); }

    fs::path folder_;
};

TEST_P(NamedFolder, PathsKeepTheNameWhole) {
    const std::string name = GetParam();
    const std::string file = joinPath(folder(), name + ".ctl");
    EXPECT_EQ(file, folder() + "\\" + name + ".ctl");
    EXPECT_EQ(directoryOf(file), folder());
    EXPECT_EQ(absolutePath(file), file);
    // Two ways to one name: the whole UTF-8 path converted at once, and the wide parts joined by
    // the library.
    EXPECT_EQ(wideName(file), (folder_ / (wideName(name) + L".ctl")).native());
    EXPECT_FALSE(entryExists(file));
    // The folder is found only if its name reaches the system unharmed, which the missing file
    // above could not show.
    EXPECT_TRUE(entryExists(folder()));
}

TEST_P(NamedFolder, AFileIsWrittenReadAndReplacedUnderTheName) {
    const std::string name = GetParam();
    // With the Cyrillic name this file mixes two scripts, which neither code page 1251 nor 1252
    // can hold together.
    const std::string file = joinPath(folder(), name + " \xc3\xa9.ctl");
    // The first turn creates the file and the second replaces it. The input of the first turn must
    // be closed by then, as an open handle on the target would make the commit fail.
    for (const char* text : {"first", "second"}) {
        AtomicFile output;
        ASSERT_EQ(openOutputFile(output, file), 0);
        ASSERT_EQ(output.write(text), 0);
        ASSERT_EQ(output.commit(), 0);
        const Result<OpenFile> input = openRegularFile(file, OpenFor::reading);
        ASSERT_TRUE(input) << input.error();
        std::string bytes;
        ASSERT_EQ(readToEnd(input->fd.get(), bytes), 0);
        EXPECT_EQ(bytes, text);
    }
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        EXPECT_EQ(entry.path().filename().native(), wideName(name + " \xc3\xa9.ctl"));
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_P(NamedFolder, TheEnvironmentIsReadAsTheSystemKeepsIt) {
    const std::string value = folder() + "\\" + GetParam();
    // Set by the system call, which the C runtime's own copy of the environment does not follow.
    // environmentValue has to ask the system to see it.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ARECON_TEST_NAME", wideName(value).c_str()));
    EXPECT_EQ(environmentValue("ARECON_TEST_NAME"), value);
    ::SetEnvironmentVariableW(L"ARECON_TEST_NAME", nullptr);
    // A variable that is not set must come back as no value, which differs from an empty one.
    EXPECT_EQ(environmentValue("ARECON_TEST_NAME"), std::nullopt);
}

TEST_P(NamedFolder, TheControlFileIsLookedForBesideTheProgramThenInProgramData) {
    const std::string name = GetParam();
    const std::string programData = joinPath(folder(), "ProgramData");
    fs::create_directories(folder_ / L"ProgramData" / L"ARECON");
    // The system's own value comes back for the tests after this one.
    struct Restore {
        // Read here, before the variable is changed below. As a local object it restores the value
        // even when an ASSERT leaves the test early, and removes the variable if there was none.
        std::optional<std::string> value = environmentValue("ProgramData");
        ~Restore() { ::SetEnvironmentVariableW(L"ProgramData", value ? wideName(*value).c_str() : nullptr); }
    } restore;
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ProgramData", wideName(programData).c_str()));
    EXPECT_EQ(configurationDirectory(), programData + "\\ARECON");
    const std::string program = joinPath(folder(), name);
    fs::create_directories(wideName(program));
    const std::string shared = programData + "\\ARECON\\arecon.ctl";
    {
        AtomicFile file;
        // A commit with nothing written leaves an empty file, and that is enough for the lookup to
        // find.
        ASSERT_EQ(openOutputFile(file, shared), 0);
        ASSERT_EQ(file.commit(), 0);
    }
    ControlLookup lookup = findControlFile(std::nullopt, program, configurationDirectory());
    EXPECT_TRUE(lookup.found);
    EXPECT_EQ(lookup.path, shared);
    // The program's folder is tried first and has no file yet, so both places are listed, in the
    // order they were tried.
    EXPECT_EQ(lookup.tried, (std::vector<std::string>{program + "\\ARECON.CTL", shared}));
    {
        AtomicFile file;
        ASSERT_EQ(openOutputFile(file, program + "\\ARECON.CTL"), 0);
        ASSERT_EQ(file.commit(), 0);
    }
    lookup = findControlFile(std::nullopt, program, configurationDirectory());
    // Now both files exist, and the one beside the program must win.
    EXPECT_EQ(lookup.path, program + "\\ARECON.CTL");
    EXPECT_EQ(helpText().find("/usr"), std::string::npos);
    // The help text names the shared path from the current environment, so it has to be asked for
    // before restore puts the old value back.
    EXPECT_NE(helpText().find(shared), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Names, NamedFolder, ::testing::ValuesIn(names),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names must be plain ASCII, so the parameter itself cannot
                             // serve. A third entry in names would need a name of its own here,
                             // since two equal ones are refused.
                             return info.index == 0 ? std::string("Latin") : std::string("Cyrillic");
                         });

TEST(WideNames, BytesThatAreNoUtf8AreTakenInTheAnsiCodePage) {
    // The literal is split because a hexadecimal escape takes in all the hex digits that follow
    // it: joined, it would read as \xa9e.
    EXPECT_EQ(wideName("Donn\xc3\xa9"
                       "es"),
              L"Donn\u00e9es");
    EXPECT_EQ(narrowName(L"\u0414\u043e\u043c"), "\xd0\x94\xd0\xbe\xd0\xbc");
    std::wstring ansi(4, L'\0');
    ASSERT_EQ(::MultiByteToWideChar(CP_ACP, 0, "Caf\xe9", 4, ansi.data(), 4), 4);
    // In UTF-8 the byte E9 opens a sequence of three bytes, so alone at the end it is invalid. The
    // expected text comes from the system's conversion, so no particular code page is assumed.
    EXPECT_EQ(wideName("Caf\xe9"), ansi);
}

TEST(HelpText, SpeaksOfWindowsAndAnswersTheSlashQuestionMark) {
    const std::string help = helpText();
    for (const char* expected : {"IMAIL", "folder", "arecon.exe", "/?"})
        EXPECT_NE(help.find(expected), std::string::npos) << expected;
    for (const char* unexpected : {"symbolic link", "/usr/local", "directory"})
        EXPECT_EQ(help.find(unexpected), std::string::npos) << unexpected;
    for (const char* asked : {"/?", "-?"}) {
        EXPECT_EQ(parseCommandLine({"arecon", asked}).action, CommandAction::help) << asked;
        // The request for help counts after another option too, not only as the first argument.
        EXPECT_EQ(parseCommandLine({"arecon", "-n", asked}).action, CommandAction::help) << asked;
    }
    EXPECT_EQ(parseCommandLine({"arecon", "/x"}).action, CommandAction::usageError);
}

}  // namespace
}  // namespace arecon
