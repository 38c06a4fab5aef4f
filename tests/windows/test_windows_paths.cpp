// Paths in every form Windows has: drive letters, \\server\share\, the
// \\?\ namespace and names longer than the old limit of 260 characters.
// Each keeps its form through the path functions, and a file is written,
// replaced, found and read under each form the test's own Windows holds.
#include "convert/output_target.h"
#include "support/error_checks.h"
#include "util/atomic_file.h"
#include "util/io.h"
#include "util/open_file.h"
#include "util/path.h"
#include "util/system_path_windows.h"
#include "util/unique_fd.h"
#include "util/windows_api.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {
namespace {

namespace fs = std::filesystem;

// A path with the length of its root in characters, and the folder and name it must be split into.
struct PathCase {
    const char* path;
    std::size_t root;
    const char* directory;
    const char* name;
};

const PathCase pathCases[] = {
    {"C:\\IMAIL\\imail.cf", 3, "C:\\IMAIL", "imail.cf"},
    {"C:\\imail.cf", 3, "C:\\", "imail.cf"},
    {"C:imail.cf", 2, "C:", "imail.cf"},
    {"\\IMAIL\\imail.cf", 1, "\\IMAIL", "imail.cf"},
    {"IMAIL/imail.cf", 0, "IMAIL", "imail.cf"},
    {"imail.cf", 0, "", "imail.cf"},
    {"\\\\server\\share\\IMAIL\\imail.cf", 15, "\\\\server\\share\\IMAIL", "imail.cf"},
    {"\\\\server\\share\\imail.cf", 15, "\\\\server\\share\\", "imail.cf"},
    {"//server/share/imail.cf", 15, "//server/share/", "imail.cf"},
    {"\\\\?\\C:\\IMAIL\\imail.cf", 7, "\\\\?\\C:\\IMAIL", "imail.cf"},
    {"\\\\?\\C:\\imail.cf", 7, "\\\\?\\C:\\", "imail.cf"},
    {"\\\\?\\UNC\\server\\share\\IMAIL\\imail.cf", 21, "\\\\?\\UNC\\server\\share\\IMAIL", "imail.cf"},
    {"\\\\?\\unc\\server\\share\\imail.cf", 21, "\\\\?\\unc\\server\\share\\", "imail.cf"},
    {"\\\\?\\Volume{0b1c}\\IMAIL\\imail.cf", 17, "\\\\?\\Volume{0b1c}\\IMAIL", "imail.cf"},
};

TEST(PathForms, RootFolderAndNameKeepTheirForm) {
    for (const PathCase& c : pathCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(rootLength(c.path), c.root);
        EXPECT_EQ(directoryOf(c.path), c.directory);
        EXPECT_EQ(fileNameOf(c.path), c.name);
    }
}

TEST(PathForms, JoinsUseBackslashesAndNoSlashEntersTheSystemNamespace) {
    const struct {
        const char* directory;
        const char* name;
        const char* joined;
    } cases[] = {
        {"C:\\IMAIL", "imail.cf", "C:\\IMAIL\\imail.cf"},
        {"C:\\IMAIL\\", "imail.cf", "C:\\IMAIL\\imail.cf"},
        {"C:/IMAIL/", "imail.cf", "C:/IMAIL/imail.cf"},
        {"C:", "imail.cf", "C:imail.cf"},
        {"", "imail.cf", "imail.cf"},
        {"\\\\server\\share", "IMAIL.CF", "\\\\server\\share\\IMAIL.CF"},
        {"\\\\?\\C:\\IMAIL", "imail.cf", "\\\\?\\C:\\IMAIL\\imail.cf"},
        {"\\\\?\\C:\\IMAIL", "sub/imail.cf", "\\\\?\\C:\\IMAIL\\sub\\imail.cf"},
        {"\\\\?\\UNC\\server\\share\\", "imail.cf", "\\\\?\\UNC\\server\\share\\imail.cf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + " + " + c.name);
        EXPECT_EQ(joinPath(c.directory, c.name), c.joined);
    }
}

TEST(PathForms, AbsolutePathsKeepTheirPrefixes) {
    const struct {
        const char* path;
        const char* absolute;
    } cases[] = {
        {"\\\\?\\C:\\IMAIL\\imail.cf", "\\\\?\\C:\\IMAIL\\imail.cf"},
        {"\\\\?\\UNC\\server\\share\\imail.cf", "\\\\?\\UNC\\server\\share\\imail.cf"},
        {"\\\\server\\share\\IMAIL\\..\\imail.cf", "\\\\server\\share\\imail.cf"},
        {"\\\\server\\share\\IMAIL/./imail.cf", "\\\\server\\share\\IMAIL\\imail.cf"},
        {"C:\\IMAIL\\..\\MAX\\.\\msgarea.ctl", "C:\\MAX\\msgarea.ctl"},
        {"C:/IMAIL/imail.cf", "C:\\IMAIL\\imail.cf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(absolutePath(c.path), c.absolute);
    }
    // A relative name is made absolute against the working folder, with
    // its drive letter and backslashes.
    const std::string relative = absolutePath("IMAIL/imail.cf");
    // Three characters are a drive letter, a colon and a backslash, so the test expects its
    // working folder on a drive and not on a share.
    EXPECT_EQ(rootLength(relative), 3u) << relative;
    EXPECT_TRUE(relative.ends_with("\\IMAIL\\imail.cf")) << relative;
}

TEST(PathForms, AColonPastTheDriveNamesAStreamAndIsRefused) {
    // On NTFS a colon after a file name leads to a second stream of that file, so msgarea.ctl:x
    // would write into msgarea.ctl out of sight. The colon of a folder, as in C:\MAX:1, is caught
    // as well.
    for (const char* path : {"C:\\MAX\\msgarea.ctl:hidden", "msgarea.ctl:x", "C:\\MAX:1\\msgarea.ctl",
                             "\\\\?\\C:\\MAX\\a:b", "\\\\server\\share\\a:b"}) {
        // The reading side and the writing side must both refuse the name, each by its own
        // function.
        EXPECT_TRUE(holdsStreamColon(path)) << path;
        EXPECT_EQ(openRegularFile(path, OpenFor::reading).error(), Refusal::unrepresentableName) << path;
        EXPECT_EQ(chooseOutputTarget(path, {}).error(), Refusal::unrepresentableName) << path;
    }
    for (const char* path : {"C:\\MAX\\msgarea.ctl", "C:msgarea.ctl", "\\\\?\\C:\\MAX\\msgarea.ctl", "msgarea.ctl",
                             "\\\\?\\UNC\\server\\share\\msgarea.ctl"})
        EXPECT_FALSE(holdsStreamColon(path)) << path;
}

TEST(PathForms, DevicesAreKnownInEveryFolder) {
    // Only the last part of the path counts, so a folder named CON does not matter. An extension
    // or a colon at the end changes nothing, but the name before it must match whole: console and
    // COM10 are ordinary names.
    const struct {
        const char* path;
        DeviceName device;
    } cases[] = {
        {"CON", DeviceName::other},
        {"C:\\MAX\\con.ctl", DeviceName::other},
        {"aux", DeviceName::other},
        {"COM1:", DeviceName::other},
        {"build\\LPT9.txt", DeviceName::other},
        {"NUL", DeviceName::nul},
        {"C:\\MAX\\nul.ctl", DeviceName::nul},
        {"\\\\.\\NUL", DeviceName::nul},
        {"\\\\.\\COM3", DeviceName::other},
        {"console.ctl", DeviceName::none},
        {"COM10", DeviceName::none},
        {"C:\\CON\\msgarea.ctl", DeviceName::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deviceNameOf(c.path), c.device) << c.path;
    // The control file named CON is no file to read, whatever standard
    // input is: refused in words, never opened.
    EXPECT_EQ(openRegularFile("CON", OpenFor::reading).error(), Refusal::notRegularFile);
}

// Removes a tree by its \\?\ name, which the C++ library of this
// toolchain does not take.
void removeTree(const std::wstring& path) {
    // The path must carry no backslash at its end, as the pattern adds one. A path that does not
    // exist gives an invalid search handle, and nothing is done.
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Without this the recursion would enter the folder itself again and, by "..", its
            // parent, and delete what lies outside the tree.
            if (name == L"." || name == L"..")
                continue;
            // RemoveDirectoryW takes only an empty folder, so each subfolder is cleared and
            // removed before its parent.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path + L"\\" + name);
            else
                ::DeleteFileW((path + L"\\" + name).c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(path.c_str());
}

// The names come back in the case the folder holds them. A folder that cannot be searched gives an
// empty list, which a test expecting a name then shows.
std::vector<std::wstring> namesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (std::wstring_view(found.cFileName) != L"." && std::wstring_view(found.cFileName) != L"..")
            names.emplace_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

// A folder of the test's own with a path longer than the old limit.
class LongPath : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / (L"arecon-paths-" + std::to_wstring(::GetCurrentProcessId()));
        // The prefix lifts the old length limit for the calls below. It also switches off the
        // resolving of relative paths, so the path is made absolute first.
        std::wstring deep = L"\\\\?\\" + fs::absolute(base_).native();
        // Only the base folder may be there already, left by an earlier run with the same process
        // id.
        ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
        // Each turn adds 41 characters and creates one level, since CreateDirectoryW does not make
        // missing parents. From a base of 60 characters six turns are needed: 265 after the fifth,
        // 306 after the sixth.
        while (deep.size() < 300) {
            deep += L"\\" + std::wstring(40, L'd');
            ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr)) << ::GetLastError();
        }
        // Cuts off the four characters of \\?\, so the code under test gets a long path in its
        // ordinary form.
        folder_ = narrowName(deep.substr(4));
    }
    // The tree is too deep for ordinary names, so it is removed by its prefixed one.
    void TearDown() override { removeTree(L"\\\\?\\" + fs::absolute(base_).native()); }

    fs::path base_;
    std::string folder_;  // without the prefix
};

TEST_F(LongPath, TheSystemIsGivenThePrefixedFormOnlyWhereTheNameIsLong) {
    const std::string longName = joinPath(folder_, "msgarea.ctl");
    ASSERT_GT(longName.size(), 300u);
    // The prefix is added for the system call only, and the path the program works with stays as
    // it was.
    EXPECT_EQ(systemPath(longName), L"\\\\?\\" + wideName(longName));
    EXPECT_EQ(systemPath("C:\\MAX\\msgarea.ctl"), L"C:\\MAX\\msgarea.ctl");
    // A path that already has the prefix does not get a second one, but its slash must be turned,
    // as the system no longer does it there.
    EXPECT_EQ(systemPath("\\\\?\\C:\\MAX/msgarea.ctl"), L"\\\\?\\C:\\MAX\\msgarea.ctl");
    const std::string longShare = "\\\\server\\share\\" + std::string(300, 'x');
    EXPECT_EQ(systemPath(longShare), L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'x'));
}

TEST_F(LongPath, AFileIsReplacedFoundAndReadInEachForm) {
    // Both forms lead to one file, the second in capitals. The first write creates it and the
    // other three replace it, each with a text that differs from the one before.
    for (const std::string& file : {joinPath(folder_, "msgarea.ctl"), joinPath("\\\\?\\" + folder_, "MSGAREA.CTL")}) {
        SCOPED_TRACE(file);
        for (const char* text : {"first", "second"}) {
            AtomicFile output;
            ASSERT_EQ(openOutputFile(output, file), 0);
            ASSERT_EQ(output.write(text), 0);
            ASSERT_EQ(output.commit(), 0);
            const Result<OpenFile> input = openRegularFile(file, OpenFor::reading);
            ASSERT_TRUE(input) << input.error().systemCode;
            std::string bytes;
            ASSERT_EQ(readToEnd(input->fd.get(), bytes), 0);
            EXPECT_EQ(bytes, text);
        }
        EXPECT_TRUE(entryExists(file));
        // Found as the folder holds it: the file was first made as msgarea.ctl.
        EXPECT_EQ(fileNameOf(findFileAnyCase(file)), "msgarea.ctl");
        // The lookup may correct the name's case but must give back the folder as it was asked
        // for, with its prefix if it had one.
        EXPECT_EQ(directoryOf(findFileAnyCase(file)), directoryOf(file));
    }
    // The replacements under the capital name must leave one entry, still spelled as it was first
    // made, and no temporary beside it.
    EXPECT_EQ(namesIn(L"\\\\?\\" + wideName(folder_)), std::vector<std::wstring>{L"msgarea.ctl"});
}

}  // namespace
}  // namespace arecon
