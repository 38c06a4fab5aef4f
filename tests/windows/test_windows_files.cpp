// The Windows build's files: the tosser's opened with the share modes that
// keep writers out, the output replaced as a whole, reads at an offset,
// the errors told as the POSIX build tells them, and the program's own
// directory.
#include "app/driver.h"
#include "convert/output_target.h"
#include "ctl/control_file.h"
#include "ctl/messages.h"
#include "support/directory_entries.h"
#include "support/error_checks.h"
#include "support/recording_progress.h"
#include "tosser/tosser_file.h"
#include "util/atomic_file.h"
#include "util/file_identity.h"
#include "util/io.h"
#include "util/open_file.h"
#include "util/path.h"
#include "util/path_walk.h"
#include "util/temporary_file.h"
#include "util/windows_api.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace arecon {
namespace {

namespace fs = std::filesystem;
using testing::entriesOf;

// A fresh directory in the system's temporary one (a drive letter and
// backslashes), removed afterwards unless the test failed.
class WindowsTempDir {
public:
    // The process id keeps test programs running at the same time apart, and the counter keeps
    // apart the directories of one program: the first ends in -0, the next in -1.
    WindowsTempDir() {
        static int made = 0;
        path_ = (fs::temp_directory_path() /
                 ("arecon-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(made++)))
                    .string();
        fs::create_directories(path_);
    }
    ~WindowsTempDir() {
        if (::testing::Test::HasFailure())
            return;
        // With an error_code, remove_all reports a failure instead of throwing. An exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would remove the directory while the original still works in it.
    WindowsTempDir(const WindowsTempDir&) = delete;
    WindowsTempDir& operator=(const WindowsTempDir&) = delete;
    // The name is appended as it stands and nothing is created, so it may hold further folders, as
    // "missing\\IMAIL.AR" does in a test below.
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Opened in binary so that CR LF and Ctrl-Z come back as stored. A file that cannot be opened
// reads as an empty string.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the file is closed again when the statement ends. A handle left
// open here would upset the share mode checks that follow in the tests.
void writeWhole(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Another opener of the same file, as another process would hold it: the
// share modes are checked handle by handle.
struct Holder {
    // INVALID_HANDLE_VALUE when the system refused the open. Some tests want just that, so the
    // constructor reports nothing itself.
    HANDLE handle;
    // OPEN_EXISTING never creates the file, so a mistyped path shows as an invalid handle and not
    // as a new empty file.
    Holder(const std::string& path, DWORD access, DWORD share)
        : handle(::CreateFileW(wideName(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr)) {}
    ~Holder() {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
};

// FILE_SHARE_DELETE covers renaming too: Windows grants either one only while every open handle on
// the file shares deletion.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What the other opener asks for and what it leaves to others. An empty Error in expected means
// that both can hold the file at once.
struct HolderCase {
    const char* name;
    DWORD access;
    DWORD share;
    Error expected;  // what opening the tosser's file then returns
};

class TosserFileBesideAnotherOpener : public ::testing::TestWithParam<HolderCase> {};

// The other opener must come first, since this test is about what openLockedForReading meets.
// Windows checks both ways: the access asked for against the share modes already granted, and the
// share mode asked for against the access already held.
TEST_P(TosserFileBesideAnotherOpener, OpensOnlyWhileNobodyWrites) {
    WindowsTempDir dir;
    const std::string path = dir / "IMAIL.AR";
    writeWhole(path, "records");
    const HolderCase& c = GetParam();
    const Holder other(path, c.access, c.share);
    ASSERT_NE(other.handle, INVALID_HANDLE_VALUE) << ::GetLastError();
    const Result<OpenFile> opened = openLockedForReading(path);
    EXPECT_EQ(opened.error(), c.expected);
    // An empty Error converts to false, so the result must hold a file in exactly the cases that
    // expect no error.
    EXPECT_EQ(static_cast<bool>(opened), !c.expected);
}

// The refusals have two causes. The two openers with GENERIC_WRITE share reading, but the tosser's
// open does not share writing with them. The last one only reads, but its share mode of 0 lets
// nobody else in.
INSTANTIATE_TEST_SUITE_P(
    Openers, TosserFileBesideAnotherOpener,
    ::testing::Values(HolderCase{"AReaderLikeItself", GENERIC_READ, FILE_SHARE_READ, {}},
                      HolderCase{"AReaderThatSharesEverything", GENERIC_READ, shareAll, {}},
                      HolderCase{"AWriterThatSharesEverything", GENERIC_WRITE, shareAll, systemError(EWOULDBLOCK)},
                      HolderCase{"ATosserWritingItsFile", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, systemError(EWOULDBLOCK)},
                      HolderCase{"AReaderThatSharesNothing", GENERIC_READ, 0, systemError(EWOULDBLOCK)}),
    [](const ::testing::TestParamInfo<HolderCase>& info) { return std::string(info.param.name); });

TEST(TosserFile, WhileOpenNoWriterGetsInButReadersDo) {
    WindowsTempDir dir;
    const std::string path = dir / "IMAIL.CF";
    writeWhole(path, "config");
    Result<OpenFile> opened = openLockedForReading(path);
    ASSERT_TRUE(opened) << opened.error();
    {
        // This writer shares everything, so only the share mode of the handle in opened can be
        // what refuses it.
        const Holder writer(path, GENERIC_WRITE, shareAll);
        EXPECT_EQ(writer.handle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    // This reader stays open to the end of the test. It has to share writing, or it would itself
    // keep out writerAfterwards once the tosser's handle is gone.
    const Holder reader(path, GENERIC_READ, shareAll);
    EXPECT_NE(reader.handle, INVALID_HANDLE_VALUE);
    // Closing the descriptor is all it takes to let writers in again: the lock is the handle's
    // share mode, with no separate unlock.
    opened->fd.reset();
    const Holder writerAfterwards(path, GENERIC_WRITE, shareAll);
    EXPECT_NE(writerAfterwards.handle, INVALID_HANDLE_VALUE);
}

TEST(TosserFile, WhatIsNoFileIsRefusedWithThePosixBuildsErrors) {
    WindowsTempDir dir;
    fs::create_directory(dir / "IMAIL.AR");
    writeWhole(dir / "IMAIL.CF", "config");
    struct Case {
        std::string path;
        Error expected;
    };
    // A missing file and a missing folder are two different errors in Windows but both must come
    // out as ENOENT. NUL can be opened yet is no regular file, and imail.cf must open although the
    // file was written as IMAIL.CF.
    for (const Case& c : {Case{dir / "IMAIL.AR", systemError(EISDIR)}, Case{dir / "MISSING.AR", systemError(ENOENT)},
                          Case{dir / "missing\\IMAIL.AR", systemError(ENOENT)},
                          Case{"NUL", refused(Refusal::notRegularFile)}, Case{dir / "imail.cf", {}}}) {
        EXPECT_EQ(openLockedForReading(c.path).error(), c.expected) << c.path;
    }
}

TEST(Io, ReadsAtOffsetsAndToTheEndWithNoByteTranslated) {
    WindowsTempDir dir;
    std::string bytes;
    // The pattern repeats every 251 bytes, a prime, so a block read from the wrong place does not
    // look right by chance: a slip of 4096 bytes moves the pattern by 80.
    for (int i = 0; i < 200000; ++i)
        bytes.push_back(static_cast<char>(i * 7 % 251));
    bytes += "\r\n\x1a\n";  // no line end or end-of-file byte is translated
    writeWhole(dir / "data", bytes);
    const Result<OpenFile> opened = openLockedForReading(dir / "data");
    ASSERT_TRUE(opened) << opened.error();
    const UniqueFd& fd = opened->fd;
    std::string whole;
    // In text mode the C runtime would turn CR LF into LF and take 0x1A for the end of the file,
    // so the whole would come back shorter than the 200004 bytes written.
    ASSERT_EQ(readToEnd(fd.get(), whole), 0);
    EXPECT_EQ(whole.size(), bytes.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both texts, some 200000 bytes
    // each.
    EXPECT_TRUE(whole == bytes);
    struct Case {
        std::size_t offset;
        std::size_t size;
    };
    // The expected counts are 10, then 14 (200004 - 199990, less than the 30 asked for), 2, 0 and
    // 70000. Reading past the end is a success with nothing read, and the last case must be filled
    // whole although it is large.
    for (const Case& c :
         {Case{0, 10}, Case{199990, 30}, Case{bytes.size() - 2, 10}, Case{bytes.size() + 5, 4}, Case{65530, 70000}}) {
        std::string buffer(c.size, '\0');
        // None of the cases expects 99 bytes, so a readAt that returned without setting the count
        // would be noticed.
        std::size_t got = 99;
        ASSERT_EQ(readAt(fd.get(), buffer.data(), c.size, static_cast<off_t>(c.offset), got), 0);
        // substr throws when the offset lies beyond the end, hence the empty string for the case
        // at size + 5.
        const std::string expected = c.offset < bytes.size() ? bytes.substr(c.offset, c.size) : std::string();
        EXPECT_EQ(got, expected.size()) << c.offset;
        EXPECT_TRUE(buffer.substr(0, got) == expected) << c.offset;
    }
    std::size_t got = 0;
    char byte = 0;
    EXPECT_EQ(readAt(-1, &byte, 1, 0, got), EBADF);
}

TEST(AtomicFile, ReplacesTheTargetWholeAndLeavesNothingElse) {
    WindowsTempDir dir;
    const std::string target = dir / "MSGAREA.CTL";
    writeWhole(target, "old text\r\n");
    {
        AtomicFile file;
        ASSERT_EQ(openOutputFile(file, target), 0);
        // A temporary path shows that the text goes to a file beside the target first. It is empty
        // only where the output is written directly, as for NUL.
        EXPECT_NE(file.temporaryPath(), "");
        EXPECT_EQ(file.write("new\ntext\n"), 0);
        // A reader sees the old file until the commit.
        EXPECT_EQ(readWhole(target), "old text\r\n");
        ASSERT_EQ(file.commit(), 0);
    }
    // The bare LFs must still be there: AtomicFile writes bytes, and no CR is added on the way.
    EXPECT_EQ(readWhole(target), "new\ntext\n");
    // The temporary must be gone as well, so the target is the only entry left.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"MSGAREA.CTL"});
}

TEST(AtomicFile, AnUncommittedFileLeavesTheTargetAndNoTemporary) {
    WindowsTempDir dir;
    for (const bool existed : {true, false}) {
        const std::string target = dir / "out.ctl";
        if (existed)
            writeWhole(target, "kept");
        {
            // The inner scope ends without a commit, so the destructor has to drop the
            // half-written temporary before the folder is listed.
            AtomicFile file;
            ASSERT_EQ(openOutputFile(file, target), 0);
            ASSERT_EQ(file.write("half"), 0);
        }
        EXPECT_EQ(entriesOf(dir.path()), existed ? std::vector<std::string>{"out.ctl"} : std::vector<std::string>{});
        if (existed) {
            EXPECT_EQ(readWhole(target), "kept");
        }
        // Clears the folder for the second turn, which starts without a target. In that turn there
        // is nothing to remove, and fs::remove then just returns false.
        fs::remove(target);
    }
}

TEST(AtomicFile, RefusesWhatCannotBeReplacedWithItsReason) {
    WindowsTempDir dir;
    const std::string readOnly = dir / "readonly.ctl";
    writeWhole(readOnly, "mine");
    ASSERT_TRUE(::SetFileAttributesW(wideName(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    fs::create_directory(dir / "folder");
    struct Case {
        std::string path;
        Error expected;
    };
    // Each refusal comes from openOutputFile, before a byte is written. The empty path counts as a
    // missing file, and the question mark is a character Windows allows in no file name.
    for (const Case& c : {Case{readOnly, refused(Refusal::readOnly)}, Case{dir / "folder", systemError(EISDIR)},
                          Case{dir / "no\\such\\dir\\out.ctl", systemError(ENOENT)}, Case{"", systemError(ENOENT)},
                          Case{dir / "what?.ctl", refused(Refusal::unrepresentableName)}}) {
        AtomicFile file;
        EXPECT_EQ(openOutputFile(file, c.path), c.expected) << c.path;
    }
    // A refused open must leave the old text alone. The attribute is cleared after this check
    // because Windows does not delete a read-only file by a plain DeleteFileW.
    EXPECT_EQ(readWhole(readOnly), "mine");
    ::SetFileAttributesW(wideName(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
    // Neither a temporary nor the missing folder "no" may have been made by the refused calls.
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"folder", "readonly.ctl"}));
}

TEST(AtomicFile, NulIsWrittenDirectlyAndEveryOtherDeviceNameRefused) {
    WindowsTempDir dir;
    // The name stays the device in any case, with an extension and inside a folder. There is
    // nothing to replace, so no temporary is made, and commit still has to succeed.
    for (const std::string& nul :
         {std::string("NUL"), std::string("nul.ctl"), dir / "Nul", std::string("\\\\.\\NUL")}) {
        AtomicFile file;
        ASSERT_EQ(openOutputFile(file, nul), 0) << nul;
        EXPECT_EQ(file.temporaryPath(), "");
        EXPECT_EQ(file.write("gone"), 0);
        EXPECT_EQ(file.commit(), 0);
    }
    for (const std::string& device : {std::string("CON"), std::string("aux"), dir / "con.ctl", dir / "COM1",
                                      std::string("lpt9.txt"), std::string("PRN "), std::string("\\\\.\\COM1")}) {
        AtomicFile file;
        EXPECT_EQ(openOutputFile(file, device), Refusal::notRegularFile) << device;
    }
    // Neither dir / "Nul" nor dir / "con.ctl" may have become an ordinary file in the folder.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
}

TEST(AtomicFile, AnInputOfTheRunIsRefusedByWhateverNameItIsGiven) {
    WindowsTempDir dir;
    writeWhole(dir / "IMAIL.AR", "records");
    writeWhole(dir / "IMAIL.CF", "config");
    std::vector<RunInput> inputs;
    for (const char* name : {"IMAIL.CF", "IMAIL.AR"}) {
        // This handle is closed at the end of each turn. The refusals below therefore rest on the
        // recorded identity, not on a share mode that still holds the input.
        const Result<OpenFile> opened = openLockedForReading(dir / name);
        ASSERT_TRUE(opened) << opened.error();
        const int fd = opened->fd.get();
        struct stat status {};
        ASSERT_EQ(::fstat(fd, &status), 0);
        inputs.push_back({identityOf(fd, status), name, {}, false});
        // If both identities stayed at their default they would be equal, and the comparisons
        // below would prove nothing about the files.
        EXPECT_NE(inputs.back().identity, FileIdentity{}) << name;
    }
    EXPECT_NE(inputs[0].identity, inputs[1].identity);
    // The three spellings, one in another case and one through "." and "..", lead to the file
    // written as IMAIL.AR. It is the second input, so the error text must name the entry that
    // matched and not simply the first.
    for (const std::string& name : {dir / "IMAIL.AR", dir / "imail.ar", dir.path() + "\\.\\sub\\..\\Imail.Ar"}) {
        fs::create_directories(dir / "sub");
        AtomicFile file;
        const Error error = openOutputFile(file, name, inputs);
        EXPECT_EQ(error, Refusal::inputFile) << name;
        EXPECT_EQ(errorText(error), "the same file as IMAIL.AR") << name;
    }
    // The list refuses only what matches it: an output that is none of the inputs opens as usual.
    // It is never committed, so nothing remains of it.
    AtomicFile other;
    EXPECT_EQ(openOutputFile(other, dir / "MSGAREA.CTL", inputs), 0);
    EXPECT_EQ(readWhole(dir / "IMAIL.AR"), "records");
}

TEST(AtomicFile, DeadRunsTemporariesAreRemovedAndLiveOnesKept) {
    WindowsTempDir dir;
    const std::string target = dir / "msgarea.ctl";
    // A temporary is named by a dot, the target's name, a dot, sixteen hexadecimal digits and
    // ".tmp". The unrelated names each break one part: 0123 has only four digits, and the g in
    // 0123456789abcdeg is no hexadecimal digit.
    const std::string dead = dir / ".msgarea.ctl.0123456789abcdef.tmp";
    const std::string deadOtherCase = dir / ".MSGAREA.CTL.00000000000000ff.tmp";
    const std::string live = dir / ".msgarea.ctl.fedcba9876543210.tmp";
    // Not a temporary of this target: wrong digits, another target, no dot.
    const std::vector<std::string> unrelated = {
        dir / ".msgarea.ctl.0123.tmp", dir / ".msgarea.ctl.0123456789abcdeg.tmp",
        dir / ".other.ctl.0123456789abcdef.tmp", dir / "msgarea.ctl.0123456789abcdef.tmp"};
    for (const std::string& name : {dead, deadOtherCase, live})
        writeWhole(name, "half");
    for (const std::string& name : unrelated)
        writeWhole(name, "other");
    // A live run holds its temporary open for writing and lets no one
    // delete it.
    const Holder running(live, GENERIC_WRITE, FILE_SHARE_READ);
    // Without this handle the live file would look just like the dead ones. Its share mode lacks
    // FILE_SHARE_DELETE, which is what makes the removal fail.
    ASSERT_NE(running.handle, INVALID_HANDLE_VALUE);
    {
        AtomicFile file;
        ASSERT_EQ(openOutputFile(file, target), 0);
        // This run's own temporary is live too while it is written.
        const Result<WalkedPath> walked = walkPath(target, {});
        ASSERT_TRUE(walked) << walked.error();
        // Nothing is left to remove, because openOutputFile has already cleared away the two dead
        // files. The one held by running and this run's own must both survive the second sweep.
        EXPECT_EQ(removeStaleTemporaries(*walked), 0u);
        EXPECT_TRUE(fs::exists(file.temporaryPath()));
        ASSERT_EQ(file.write("new"), 0);
        ASSERT_EQ(file.commit(), 0);
    }
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(deadOtherCase));
    // The holder is still open here. It is declared after dir and so closes before dir's
    // destructor removes the folder.
    EXPECT_TRUE(fs::exists(live));
    for (const std::string& name : unrelated)
        EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_EQ(readWhole(target), "new");
}

TEST(AtomicFile, AnOutputHeldByAnotherProgramIsInUseAtTheRenameAndKeptWhenUnchanged) {
    WindowsTempDir dir;
    const std::string target = dir / "msgarea.ctl";
    writeWhole(target, "old");
    struct Case {
        DWORD access;
        DWORD share;
    };
    // A reader that keeps writers out (a viewer), a writer (the BBS's own
    // editor), a reader that lets writers in but not the rename, and one
    // that lets everyone in, the rename too, as a second run comparing does.
    for (const Case& c : {Case{GENERIC_READ, FILE_SHARE_READ}, Case{GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
                          Case{GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
                          Case{GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        const Holder other(target, c.access, c.share);
        ASSERT_NE(other.handle, INVALID_HANDLE_VALUE);
        {
            // The same text needs the old file only read: kept as it is.
            AtomicFile file;
            // Opening the output must succeed beside all four holders: a conflict may show only at
            // the commit.
            ASSERT_EQ(openOutputFile(file, target), 0) << c.access << " " << c.share;
            ASSERT_EQ(file.write("old"), 0);
            // To compare the texts the commit has to read the old file, even while a program holds
            // it for writing. That works only if the reading handle shares writing in its turn.
            EXPECT_EQ(file.commit(), 0) << c.access << " " << c.share;
            EXPECT_TRUE(file.keptUnchanged());
        }
        AtomicFile file;
        ASSERT_EQ(openOutputFile(file, target), 0) << c.access << " " << c.share;
        ASSERT_EQ(file.write("new"), 0);
        const Error error = file.commit();
        // The fourth holder shares deletion too, and still the commit must end in EBUSY: a share
        // mode that permits the rename is not enough to have an open file replaced.
        EXPECT_EQ(error, EBUSY) << c.access << " " << c.share;
        EXPECT_EQ(errorText(error), "in use by another program");
        // The object is still alive at this point, so the failed commit itself must have removed
        // the temporary, without waiting for the destructor.
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"msgarea.ctl"});
    }
    EXPECT_EQ(readWhole(target), "old");
}

TEST(FileErrors, AreToldInTheWordsOfWindows) {
    struct Case {
        Error error;
        const char* text;
    };
    // Two codes share one text: EWOULDBLOCK, from opening a file that another program holds, and
    // EBUSY, from a rename over one. The user is told the same in both cases.
    for (const Case& c :
         {Case{systemError(EWOULDBLOCK), "in use by another program"},
          Case{systemError(EBUSY), "in use by another program"}, Case{systemError(ENOSPC), "the disk is full"},
          Case{systemError(ENAMETOOLONG), "the name is too long"}, Case{systemError(EBADF), "the handle is invalid"},
          Case{systemError(EIO), "the device could not read or write"}, Case{systemError(EISDIR), "is a folder"},
          Case{refused(Refusal::readOnly), "read-only"}, Case{systemError(ENOENT), "no such file or folder"},
          Case{refused(Refusal::unrepresentableName), "a name the file system cannot hold"}})
        EXPECT_EQ(errorText(c.error), c.text) << c.error;
}

TEST(WindowsErrors, AreToldAsTheErrnoValuesThePosixBuildReports) {
    struct Case {
        DWORD error;
        Error expected;
    };
    // Several system errors fold into one value, as both disk-full codes do into ENOSPC.
    // ERROR_INVALID_NAME becomes a refusal instead of an errno value, and ERROR_SUCCESS must give
    // the empty Error.
    for (const Case& c :
         {Case{ERROR_SUCCESS, {}}, Case{ERROR_FILE_NOT_FOUND, systemError(ENOENT)},
          Case{ERROR_PATH_NOT_FOUND, systemError(ENOENT)}, Case{ERROR_ACCESS_DENIED, systemError(EACCES)},
          Case{ERROR_SHARING_VIOLATION, systemError(EWOULDBLOCK)}, Case{ERROR_LOCK_VIOLATION, systemError(EWOULDBLOCK)},
          Case{ERROR_DISK_FULL, systemError(ENOSPC)}, Case{ERROR_HANDLE_DISK_FULL, systemError(ENOSPC)},
          Case{ERROR_FILE_EXISTS, systemError(EEXIST)}, Case{ERROR_FILENAME_EXCED_RANGE, systemError(ENAMETOOLONG)},
          Case{ERROR_BROKEN_PIPE, systemError(EPIPE)}, Case{ERROR_CRC, systemError(EIO)},
          Case{ERROR_INVALID_NAME, refused(Refusal::unrepresentableName)}})
        EXPECT_EQ(windowsError(c.error), c.expected) << c.error;
}

TEST(ExecutableDirectory, IsWhereTheRunningProgramLies) {
    wchar_t self[MAX_PATH] = {};
    // The call returns 0 on failure. A path too long for the buffer is cut short instead, and
    // would then fail the comparison below.
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::string directory = executableDirectory();
    EXPECT_EQ(fs::path(wideName(directory)), fs::path(self).parent_path());
    EXPECT_NE(directory.find(':'), std::string::npos) << directory;
}

TEST(ControlFileLookup, FindsTheControlFileBesideTheProgramInAnyCase) {
    WindowsTempDir dir;
    writeWhole(dir / "arecon.ctl", "msgareactl out.ctl\n");
    // No path is given, and the folder "etc" is never made, so only the program's folder can
    // supply the file.
    const ControlLookup lookup = findControlFile(std::nullopt, dir.path(), dir / "etc");
    EXPECT_TRUE(lookup.found);
    // Named as the folder holds it.
    EXPECT_EQ(fs::path(lookup.path), fs::path(dir / "arecon.ctl"));
}

// Notepad's "Unicode" and "Unicode big endian": the example with a name of
// Cyrillic letters, one of them the K (U+041A) whose low byte is Ctrl-Z's,
// read as the same text saved as UTF-8 is.
TEST(ControlFile, SavedAsUtf16IsReadAsUtf16) {
    WindowsTempDir dir;
    std::string example = readWhole(std::string(ARECON_SOURCE_DIR) + "/examples/ARECON.CTL");
    const std::string name = "\xd0\x9a\xd0\xb0\xd1\x82\xd0\xb0\xd0\xbb\xd0\xbe\xd0\xb3\\msgarea.ctl";  // Каталог
    // The leading line feed ties the match to the start of a line, so the word inside a comment of
    // the example is passed over.
    const std::size_t line = example.find("\nmsgareactl ");
    ASSERT_NE(line, std::string::npos);
    // Replaces the line from its first character up to, but not including, the next line feed.
    // With line at 100 and the next line feed at 140, those are the 39 characters from 101 on.
    example.replace(line + 1, example.find('\n', line + 1) - line - 1, "msgareactl " + name);
    const std::wstring text = wideName(example);
    for (const bool bigEndian : {false, true}) {
        // The byte order mark U+FEFF: FE FF when the high byte comes first, FF FE when the low one
        // does.
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        // wchar_t has 16 bits in Windows, so each unit gives two bytes. U+041A becomes 04 1A in
        // big endian and 1A 04 in little endian.
        for (const wchar_t c : text) {
            const char high = static_cast<char>(c >> 8);
            const char low = static_cast<char>(c & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        writeWhole(dir / "arecon.ctl", bytes);
        testing::RecordingProgress progress;
        const ControlSettings settings = readControlFile(dir / "arecon.ctl", progress, false);
        EXPECT_EQ(settings.outputPath, name) << bigEndian;
        writeWhole(dir / "utf8.ctl", example);
        const ControlSettings utf8 = readControlFile(dir / "utf8.ctl", progress, false);
        // The same text saved as UTF-8 sets the expected count, so the test need not change when
        // areas are added to the example.
        EXPECT_EQ(settings.areaTemplates.size(), utf8.areaTemplates.size()) << bigEndian;
        // The messages gather over both byte orders and both readings, and not one of these may
        // have reported anything.
        EXPECT_EQ(progress.messages, std::vector<std::string>{}) << bigEndian;
    }
}

}  // namespace
}  // namespace arecon
