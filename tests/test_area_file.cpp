#include "support/error_checks.h"
#include "support/lock_process.h"
#include "support/temp_dir.h"
#include "tosser/area_file.h"
#include "tosser_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <vector>

namespace arecon {
namespace {

using testing::anotherProcessGets;
using testing::LockingProcess;
using testing::LockKind;
using testing::lockKindName;
using testing::TempDir;

// Records whose every byte tells its record number and position, so a
// read from the wrong place cannot pass for the right one.
std::vector<std::uint8_t> numberedRecords(std::size_t records, std::size_t extraBytes = 0) {
    std::vector<std::uint8_t> bytes(records * areaRecordSize + extraBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i / areaRecordSize) * 37 + i % 251);
    return bytes;
}

// Whether buffer holds `count` records of file, starting at record `first`.
bool holdsRecords(const std::uint8_t* buffer, const std::vector<std::uint8_t>& file, std::size_t first,
                  std::size_t count = 1) {
    return std::equal(buffer, buffer + count * areaRecordSize,
                      file.begin() + static_cast<std::ptrdiff_t>(first * areaRecordSize));
}

// How many records arrive whole; no read in these tests fails.
std::size_t wholeRecords(const AreaFile& file, std::int64_t first, std::size_t count, std::uint8_t* buffer) {
    std::size_t whole = 0;
    const Error error = file.readRecords(first, count, buffer, whole);
    EXPECT_FALSE(error) << error;
    return whole;
}

// The descriptors of this process open on path, and how each was opened:
// the AreaFile shows neither, yet whether it keeps one, and whether it
// could write through it, is what another process sees.
std::vector<int> accessModesOn(const std::string& path) {
    const auto target = std::filesystem::canonical(path);
    std::vector<int> modes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto points = std::filesystem::read_symlink(entry.path(), error);
        if (error || points != target)
            continue;
        const int fd = std::stoi(entry.path().filename().string());
        modes.push_back(::fcntl(fd, F_GETFL) & O_ACCMODE);
    }
    return modes;
}

// An area file of the given bytes, written and opened for one test.
struct OpenedAreaFile : ::testing::Test {
    TempDir dir;
    AreaFile file;
    std::string path = dir / "IMAIL.AR";

    void open(const std::vector<std::uint8_t>& bytes) {
        fixture::writeFile(path, bytes);
        ASSERT_EQ(file.open(path), 0);
    }
};

TEST_F(OpenedAreaFile, CountsWholeRecordsOnlyAndReadsThemInOrder) {
    const auto bytes = numberedRecords(3, 100);
    ASSERT_NO_FATAL_FAILURE(open(bytes));
    EXPECT_EQ(file.recordCount(), 3);
    EXPECT_EQ(file.trailingBytes(), 100);
    std::vector<std::uint8_t> buffer(3 * areaRecordSize);
    ASSERT_EQ(wholeRecords(file, 0, 3, buffer.data()), 3u);
    EXPECT_TRUE(holdsRecords(buffer.data(), bytes, 0, 3));
    // The 100 bytes after the last whole record are no record.
    EXPECT_EQ(wholeRecords(file, 3, 1, buffer.data()), 0u);
    // A read that runs into them keeps the whole records before.
    std::fill(buffer.begin(), buffer.end(), 0);
    EXPECT_EQ(wholeRecords(file, 2, 2, buffer.data()), 1u);
    EXPECT_TRUE(holdsRecords(buffer.data(), bytes, 2));
}

TEST_F(OpenedAreaFile, ReadsRecordsFromAnyPlaceInAnyOrder) {
    const auto bytes = numberedRecords(7);
    ASSERT_NO_FATAL_FAILURE(open(bytes));
    ASSERT_EQ(file.recordCount(), 7);
    std::array<std::uint8_t, areaRecordSize> buffer{};
    for (const std::int64_t n : {5, 0, 6, 2}) {
        ASSERT_EQ(wholeRecords(file, n, 1, buffer.data()), 1u) << "record " << n;
        EXPECT_TRUE(holdsRecords(buffer.data(), bytes, static_cast<std::size_t>(n))) << "record " << n;
    }
    std::vector<std::uint8_t> two(2 * areaRecordSize);
    ASSERT_EQ(wholeRecords(file, 4, 2, two.data()), 2u);
    EXPECT_TRUE(holdsRecords(two.data(), bytes, 4, 2));
}

// Far more than one system call hands over at a time: every byte must still
// come, in its place.
TEST_F(OpenedAreaFile, LargeReadsArriveWhole) {
    const auto bytes = numberedRecords(1000, 7);
    ASSERT_NO_FATAL_FAILURE(open(bytes));
    std::vector<std::uint8_t> buffer(1000 * areaRecordSize);
    ASSERT_EQ(wholeRecords(file, 0, 1000, buffer.data()), 1000u);
    EXPECT_TRUE(holdsRecords(buffer.data(), bytes, 0, 1000));
    ASSERT_EQ(wholeRecords(file, 470, 530, buffer.data()), 530u);
    EXPECT_TRUE(holdsRecords(buffer.data(), bytes, 470, 530));
}

TEST_F(OpenedAreaFile, EmptyFileHoldsNoRecords) {
    ASSERT_NO_FATAL_FAILURE(open({}));
    EXPECT_EQ(file.recordCount(), 0);
    EXPECT_EQ(file.trailingBytes(), 0);
    std::array<std::uint8_t, areaRecordSize> buffer{};
    EXPECT_EQ(wholeRecords(file, 0, 1, buffer.data()), 0u);
}

// The file shrinks while it is open: only records still whole in it count,
// whatever the count taken at the open said.
TEST_F(OpenedAreaFile, RecordsTheFileNoLongerHoldsWholeDoNotCount) {
    struct ShrinkCase {
        std::uintmax_t size;
        std::int64_t first;
        std::size_t count;
        std::size_t arrived;
    };
    const ShrinkCase cases[] = {
        {2 * areaRecordSize + 10, 2, 1, 0}, {2 * areaRecordSize + 10, 1, 1, 1},
        {2 * areaRecordSize + 10, 0, 3, 2}, {3 * areaRecordSize - 1, 2, 1, 0},  // one byte short of whole
        {3 * areaRecordSize - 1, 1, 2, 1},  {areaRecordSize + 10, 1, 1, 0},
        {areaRecordSize + 10, 0, 3, 1},     {0, 0, 3, 0},
    };
    const auto bytes = numberedRecords(3);
    for (const ShrinkCase& c : cases) {
        ASSERT_NO_FATAL_FAILURE(open(bytes));
        std::filesystem::resize_file(path, c.size);
        std::vector<std::uint8_t> buffer(c.count * areaRecordSize);
        const std::size_t arrived = wholeRecords(file, c.first, c.count, buffer.data());
        EXPECT_EQ(arrived, c.arrived) << "size " << c.size << ", records " << c.first << " + " << c.count;
        if (arrived == c.arrived) {
            EXPECT_TRUE(holdsRecords(buffer.data(), bytes, static_cast<std::size_t>(c.first), arrived));
        }
        EXPECT_EQ(file.recordCount(), 3) << "the count is the one taken at the open";
    }
}

TEST_F(OpenedAreaFile, CountStaysAsItWasAtTheOpenWhenTheFileGrows) {
    ASSERT_NO_FATAL_FAILURE(open(numberedRecords(2)));
    std::filesystem::resize_file(path, 5 * areaRecordSize + 3);
    EXPECT_EQ(file.recordCount(), 2);
    EXPECT_EQ(file.trailingBytes(), 0);
}

TEST_F(OpenedAreaFile, PlacesOutsideTheFileGiveNothing) {
    ASSERT_NO_FATAL_FAILURE(open(numberedRecords(3)));
    std::array<std::uint8_t, areaRecordSize> buffer{};
    EXPECT_EQ(wholeRecords(file, 9, 1, buffer.data()), 0u);   // past the end
    EXPECT_EQ(wholeRecords(file, -2, 1, buffer.data()), 0u);  // no such place
    EXPECT_EQ(wholeRecords(file, 0, 0, buffer.data()), 0u);
}

TEST(AreaFile, FileNeverOpenedGivesNothing) {
    const AreaFile file;
    EXPECT_EQ(file.recordCount(), 0);
    std::array<std::uint8_t, areaRecordSize> buffer{};
    EXPECT_EQ(wholeRecords(file, 0, 1, buffer.data()), 0u);
}

TEST(AreaFile, FilesThatCannotBeOpenedGiveTheirError) {
    TempDir dir;
    const auto good = numberedRecords(2);
    fixture::writeFile(dir / "GOOD.AR", good);
    fixture::writeFile(dir / "plain", std::string("not a directory"));
    std::filesystem::create_directory(dir / "IMAIL.AR");
    ASSERT_EQ(::mkfifo((dir / "fifo.ar").c_str(), 0600), 0);
    struct OpenCase {
        std::string path;
        Error error;
    };
    const OpenCase cases[] = {
        {dir / "missing.ar", systemError(ENOENT)},           {dir / "IMAIL.AR", systemError(EISDIR)},
        {dir / "fifo.ar", refused(Refusal::notRegularFile)},  // refused, not waited for
        {dir / "plain/IMAIL.AR", systemError(ENOTDIR)},      {dir / std::string(300, 'y'), systemError(ENAMETOOLONG)},
    };
    for (const OpenCase& c : cases) {
        // What an earlier open of the same object counted must not outlive
        // the failed one.
        AreaFile file;
        ASSERT_EQ(file.open(dir / "GOOD.AR"), 0);
        EXPECT_EQ(file.open(c.path), c.error) << c.path.substr(0, 80);
        EXPECT_EQ(file.recordCount(), 0) << c.path.substr(0, 80);
        EXPECT_EQ(file.trailingBytes(), 0) << c.path.substr(0, 80);
        std::array<std::uint8_t, areaRecordSize> buffer{};
        EXPECT_EQ(wholeRecords(file, 0, 1, buffer.data()), 0u) << c.path.substr(0, 80);
        EXPECT_TRUE(accessModesOn(dir / "GOOD.AR").empty()) << c.path.substr(0, 80);
    }
}

// The sysop may make the file read-only; and the program, which never
// writes it, must not hold it open for writing (root could, whatever the
// permissions say).
TEST(AreaFile, OpensForReadingOnly) {
    TempDir dir;
    fixture::writeFile(dir / "IMAIL.AR", numberedRecords(2));
    std::filesystem::permissions(dir / "IMAIL.AR", std::filesystem::perms::owner_read);
    AreaFile file;
    ASSERT_EQ(file.open(dir / "IMAIL.AR"), 0);
    EXPECT_EQ(file.recordCount(), 2);
    EXPECT_EQ(accessModesOn(dir / "IMAIL.AR"), std::vector<int>{O_RDONLY});
}

TEST(AreaFile, FoundWhateverTheCaseOfItsName) {
    TempDir dir;
    const auto bytes = numberedRecords(1);
    fixture::writeFile(dir / "IMAIL.AR", bytes);
    AreaFile file;
    ASSERT_EQ(file.open(dir / "imail.ar"), 0);
    EXPECT_EQ(file.recordCount(), 1);
    std::array<std::uint8_t, areaRecordSize> buffer{};
    ASSERT_EQ(wholeRecords(file, 0, 1, buffer.data()), 1u);
    EXPECT_TRUE(holdsRecords(buffer.data(), bytes, 0));
}

TEST(AreaFile, FileLockedForWritingByAnotherProcessDoesNotOpen) {
    for (const LockKind kind : {LockKind::fcntlWrite, LockKind::flockExclusive}) {
        TempDir dir;
        const std::string path = dir / "IMAIL.AR";
        fixture::writeFile(path, numberedRecords(2));
        {
            LockingProcess writer(path, kind);
            ASSERT_TRUE(writer.locked()) << lockKindName(kind);
            AreaFile file;
            EXPECT_EQ(file.open(path), EWOULDBLOCK) << lockKindName(kind);
            EXPECT_EQ(file.recordCount(), 0) << lockKindName(kind);
        }
        // Once the writer lets go, the file opens.
        AreaFile file;
        EXPECT_EQ(file.open(path), 0) << lockKindName(kind);
    }
}

// flock locks belong to an open file description, so another one in this
// same process stands for a writer too.
TEST(AreaFile, FileHeldWithAnExclusiveFlockInThisProcessDoesNotOpen) {
    TempDir dir;
    fixture::writeFile(dir / "IMAIL.AR", numberedRecords(2));
    const int other = ::open((dir / "IMAIL.AR").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    AreaFile file;
    EXPECT_EQ(file.open(dir / "IMAIL.AR"), EWOULDBLOCK);
    ::close(other);
    EXPECT_EQ(file.open(dir / "IMAIL.AR"), 0);
}

// A refused open must leave the writer alone: no lock kept that would now
// keep the writer's next attempt out, nothing read past its lock.
TEST(AreaFile, OpenRefusedForALockHoldsNothing) {
    for (const LockKind kind : {LockKind::fcntlWrite, LockKind::flockExclusive}) {
        TempDir dir;
        const std::string path = dir / "IMAIL.AR";
        fixture::writeFile(path, numberedRecords(2));
        AreaFile file;
        {
            LockingProcess writer(path, kind);
            ASSERT_TRUE(writer.locked()) << lockKindName(kind);
            ASSERT_EQ(file.open(path), EWOULDBLOCK) << lockKindName(kind);
            std::array<std::uint8_t, areaRecordSize> buffer{};
            EXPECT_EQ(wholeRecords(file, 0, 1, buffer.data()), 0u) << lockKindName(kind);
        }
        EXPECT_TRUE(accessModesOn(path).empty()) << lockKindName(kind);
        EXPECT_TRUE(anotherProcessGets(path, LockKind::fcntlWrite)) << lockKindName(kind);
        EXPECT_TRUE(anotherProcessGets(path, LockKind::flockExclusive)) << lockKindName(kind);
    }
}

TEST(AreaFile, HoldsOffWritersButNotReadersWhileOpen) {
    TempDir dir;
    const std::string path = dir / "IMAIL.AR";
    fixture::writeFile(path, numberedRecords(2));
    {
        AreaFile file;
        ASSERT_EQ(file.open(path), 0);
        EXPECT_FALSE(anotherProcessGets(path, LockKind::fcntlWrite));
        EXPECT_FALSE(anotherProcessGets(path, LockKind::flockExclusive));
        EXPECT_TRUE(anotherProcessGets(path, LockKind::fcntlRead));
        EXPECT_TRUE(anotherProcessGets(path, LockKind::flockShared));
        // Nor does a second reader in this process shut it out.
        AreaFile second;
        EXPECT_EQ(second.open(path), 0);
    }
    EXPECT_TRUE(anotherProcessGets(path, LockKind::fcntlWrite));
    EXPECT_TRUE(anotherProcessGets(path, LockKind::flockExclusive));
}

TEST(AreaFile, LetsGoOfTheFileWhenDestroyedOrOpenedAgain) {
    TempDir dir;
    fixture::writeFile(dir / "A.AR", numberedRecords(1));
    fixture::writeFile(dir / "B.AR", numberedRecords(1));
    {
        AreaFile file;
        ASSERT_EQ(file.open(dir / "A.AR"), 0);
        EXPECT_EQ(accessModesOn(dir / "A.AR").size(), 1u);
        ASSERT_EQ(file.open(dir / "B.AR"), 0);
        EXPECT_TRUE(accessModesOn(dir / "A.AR").empty());
        EXPECT_TRUE(anotherProcessGets(dir / "A.AR", LockKind::fcntlWrite));
        EXPECT_EQ(accessModesOn(dir / "B.AR").size(), 1u);
    }
    EXPECT_TRUE(accessModesOn(dir / "B.AR").empty());
}

// Record numbers travel as 32-bit signed values, while the offsets of the
// last records lie far beyond 32 bits. Sparse files stand for files that
// big.
TEST(AreaFile, LargestCountableFileOpensAndOneRecordMoreIsRefused) {
    TempDir dir;
    const std::string path = dir / "IMAIL.AR";
    const auto record = numberedRecords(1);
    const std::int64_t last = INT32_MAX - 1;
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const auto offset = static_cast<off_t>(last) * static_cast<off_t>(areaRecordSize);
        const ssize_t written = ::pwrite(fd, record.data(), record.size(), offset);
        const int error = errno;
        ::close(fd);
        if (written < 0 && (error == EFBIG || error == EINVAL))
            GTEST_SKIP() << "this file system holds no file of " << offset << " bytes";
        ASSERT_EQ(written, static_cast<ssize_t>(record.size())) << std::strerror(error);
    }
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(INT32_MAX) * areaRecordSize + 5);
    {
        AreaFile file;
        ASSERT_EQ(file.open(path), 0);
        EXPECT_EQ(file.recordCount(), INT32_MAX);
        EXPECT_EQ(file.trailingBytes(), 5);
        std::array<std::uint8_t, areaRecordSize> buffer{};
        ASSERT_EQ(wholeRecords(file, last, 1, buffer.data()), 1u);
        EXPECT_TRUE(holdsRecords(buffer.data(), record, 0));
    }
    std::filesystem::resize_file(path, (static_cast<std::uintmax_t>(INT32_MAX) + 1) * areaRecordSize);
    AreaFile file;
    EXPECT_EQ(file.open(path), EFBIG);
    EXPECT_EQ(file.recordCount(), 0);
}

}  // namespace
}  // namespace arecon
