#include "tosser/area_file.h"

#include "support/temp_dir.h"
#include "tosser_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace arecon {
namespace {

using testing::TempDir;

// Records whose every byte tells its record number and position, so a
// read from the wrong place cannot pass for the right one.
std::vector<std::uint8_t> numberedRecords(std::size_t records, std::size_t extraBytes = 0) {
    std::vector<std::uint8_t> bytes(records * areaRecordSize + extraBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i / areaRecordSize) * 37 + i % 251);
    return bytes;
}

bool holdsRecord(const std::array<std::uint8_t, areaRecordSize>& buffer, const std::vector<std::uint8_t>& file,
                 std::size_t record) {
    return std::equal(buffer.begin(), buffer.end(), file.begin() + static_cast<std::ptrdiff_t>(record * areaRecordSize));
}

// An area file of the given bytes, written and opened for one test.
struct OpenedAreaFile : ::testing::Test {
    TempDir dir;
    AreaFile file;
    std::int32_t count = -1;

    void open(const std::vector<std::uint8_t>& bytes) {
        fixture::writeFile(dir / "IMAIL.AR", bytes);
        ASSERT_EQ(openAreaFile(dir / "IMAIL.AR", count, file), 0);
    }
};

TEST_F(OpenedAreaFile, CountsWholeRecordsOnlyAndReadsThemInOrder) {
    const auto bytes = numberedRecords(3, 100);
    ASSERT_NO_FATAL_FAILURE(open(bytes));
    EXPECT_EQ(count, 3);
    std::array<std::uint8_t, areaRecordSize> buffer{};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(readAreaRecords(file, buffer.data(), -1, 1), 0);
        EXPECT_TRUE(holdsRecord(buffer, bytes, i)) << "record " << i;
    }
    // The 100 bytes after the last whole record are no record.
    EXPECT_EQ(readAreaRecords(file, buffer.data(), -1, 1), 1);
}

TEST_F(OpenedAreaFile, ReadsARecordByItsNumber) {
    const auto bytes = numberedRecords(7);
    ASSERT_NO_FATAL_FAILURE(open(bytes));
    ASSERT_EQ(count, 7);
    std::array<std::uint8_t, areaRecordSize> buffer{};
    for (const std::int32_t n : {5, 0, 6, 2}) {
        ASSERT_EQ(readAreaRecords(file, buffer.data(), n, 1), 0);
        EXPECT_TRUE(holdsRecord(buffer, bytes, static_cast<std::size_t>(n))) << "record " << n;
    }
    // After a positioned read the sequence goes on from there.
    ASSERT_EQ(readAreaRecords(file, buffer.data(), -1, 1), 0);
    EXPECT_TRUE(holdsRecord(buffer, bytes, 3));
    // Several records in one read.
    std::vector<std::uint8_t> two(2 * areaRecordSize);
    ASSERT_EQ(readAreaRecords(file, two.data(), 4, 2), 0);
    EXPECT_TRUE(std::equal(two.begin(), two.end(), bytes.begin() + 4 * areaRecordSize));
}

TEST_F(OpenedAreaFile, EmptyFileHoldsNoRecords) {
    ASSERT_NO_FATAL_FAILURE(open({}));
    EXPECT_EQ(count, 0);
    std::array<std::uint8_t, areaRecordSize> buffer{};
    EXPECT_EQ(readAreaRecords(file, buffer.data(), -1, 1), 1);
}

TEST_F(OpenedAreaFile, ShortOrFailedReadsAreReported) {
    ASSERT_NO_FATAL_FAILURE(open(numberedRecords(3)));
    ASSERT_EQ(count, 3);
    // The file shrinks while it is open: the last record comes back short.
    std::filesystem::resize_file(dir / "IMAIL.AR", 2 * areaRecordSize + 10);
    std::array<std::uint8_t, areaRecordSize> buffer{};
    EXPECT_EQ(readAreaRecords(file, buffer.data(), 2, 1), 1);
    EXPECT_EQ(readAreaRecords(file, buffer.data(), 1, 1), 0);
    EXPECT_EQ(readAreaRecords(file, buffer.data(), 9, 1), 1);   // past the end
    EXPECT_EQ(readAreaRecords(file, buffer.data(), -2, 1), 1);  // no such position
    closeAreaFile(file);
    EXPECT_EQ(readAreaRecords(file, buffer.data(), 0, 1), 1);   // closed
}

TEST_F(OpenedAreaFile, HeadOfARecordIsReadInPlaceOfTheWholeRecord) {
    const auto bytes = numberedRecords(4);
    ASSERT_NO_FATAL_FAILURE(open(bytes));
    ASSERT_EQ(count, 4);
    std::array<std::uint8_t, areaRecordSize> buffer{};
    for (const std::int32_t n : {3, 0, 2}) {
        buffer.fill(0xEE);
        ASSERT_EQ(readAreaRecordHead(file, buffer.data(), n, areaRecordHeadSize), 0) << "record " << n;
        const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(n) * areaRecordSize;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + areaRecordHeadSize, start)) << "record " << n;
        // Nothing past the head is touched.
        EXPECT_EQ(buffer[areaRecordHeadSize], 0xEE) << "record " << n;
        EXPECT_TRUE(areaRecordPresent(file, n));
    }
    // The file position belongs to the sequential reads and stays.
    ASSERT_EQ(readAreaRecords(file, buffer.data(), -1, 1), 0);
    EXPECT_TRUE(holdsRecord(buffer, bytes, 0));
    // A whole record through the same call.
    ASSERT_EQ(readAreaRecordHead(file, buffer.data(), 1, areaRecordSize), 0);
    EXPECT_TRUE(holdsRecord(buffer, bytes, 1));
    EXPECT_EQ(readAreaRecordHead(file, buffer.data(), 1, areaRecordSize + 1), 1);  // more than a record
    EXPECT_EQ(readAreaRecordHead(file, buffer.data(), 4, areaRecordHeadSize), 1);  // past the end
    EXPECT_EQ(readAreaRecordHead(file, buffer.data(), -1, areaRecordHeadSize), 1);
    EXPECT_FALSE(areaRecordPresent(file, 4));
    EXPECT_FALSE(areaRecordPresent(file, -1));
}

// The file shrinks while it is open. A head that is still there is not
// enough: the record must still be whole, as a read of all of it would
// require.
TEST_F(OpenedAreaFile, HeadOfARecordCutShortIsRefused) {
    ASSERT_NO_FATAL_FAILURE(open(numberedRecords(3)));
    ASSERT_EQ(count, 3);
    std::filesystem::resize_file(dir / "IMAIL.AR", 2 * areaRecordSize + areaRecordSize - 1);
    std::array<std::uint8_t, areaRecordSize> buffer{};
    EXPECT_EQ(readAreaRecordHead(file, buffer.data(), 2, areaRecordHeadSize), 1);
    EXPECT_FALSE(areaRecordPresent(file, 2));
    EXPECT_EQ(readAreaRecordHead(file, buffer.data(), 1, areaRecordHeadSize), 0);
    EXPECT_TRUE(areaRecordPresent(file, 1));
    std::filesystem::resize_file(dir / "IMAIL.AR", areaRecordSize + 10);
    EXPECT_EQ(readAreaRecordHead(file, buffer.data(), 1, areaRecordHeadSize), 1);
    closeAreaFile(file);
    EXPECT_EQ(readAreaRecordHead(file, buffer.data(), 0, areaRecordHeadSize), 1);
    EXPECT_FALSE(areaRecordPresent(file, 0));
}

TEST(AreaFile, FilesThatCannotBeOpenedGiveResult1) {
    TempDir dir;
    std::filesystem::create_directory(dir / "IMAIL.AR");
    AreaFile file;
    std::int32_t count = 0;
    EXPECT_EQ(openAreaFile(dir / "missing.ar", count, file), 1);
    EXPECT_EQ(openAreaFile(dir / "IMAIL.AR", count, file), 1);  // a directory
    EXPECT_EQ(file.fd, -1);
    ASSERT_EQ(::mkfifo((dir / "fifo.ar").c_str(), 0600), 0);
    EXPECT_EQ(openAreaFile(dir / "fifo.ar", count, file), 1);  // refused, not waited for
}

TEST(AreaFile, ReadOnlyFileOpens) {
    TempDir dir;
    fixture::writeFile(dir / "IMAIL.AR", numberedRecords(2));
    std::filesystem::permissions(dir / "IMAIL.AR", std::filesystem::perms::owner_read);
    AreaFile file;
    std::int32_t count = 0;
    ASSERT_EQ(openAreaFile(dir / "IMAIL.AR", count, file), 0);
    EXPECT_EQ(count, 2);
}

TEST(AreaFile, FoundWhateverTheCaseOfItsName) {
    TempDir dir;
    fixture::writeFile(dir / "IMAIL.AR", numberedRecords(1));
    AreaFile file;
    std::int32_t count = 0;
    ASSERT_EQ(openAreaFile(dir / "imail.ar", count, file), 0);
    EXPECT_EQ(count, 1);
}

// Runs a child process that holds path locked for writing (with an fcntl
// record lock) until told to let go.
class WriterProcess {
public:
    explicit WriterProcess(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);  // so that the parent's close reads as the end
            const int fd = ::open(path.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 'y' : 'n';
            [[maybe_unused]] auto w = ::write(ready[1], &ok, 1);
            char c;
            [[maybe_unused]] auto r = ::read(release_[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char ok = 'n';
        [[maybe_unused]] auto r = ::read(ready[0], &ok, 1);
        ::close(ready[0]);
        locked_ = ok == 'y';
    }
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;
    ~WriterProcess() { letGo(); }
    bool locked() const { return locked_; }
    void letGo() {
        if (pid_ <= 0) return;
        ::close(release_[1]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool locked_ = false;
};

TEST(AreaFile, FileLockedForWritingByAnotherProcessDoesNotOpen) {
    TempDir dir;
    fixture::writeFile(dir / "IMAIL.AR", numberedRecords(2));
    AreaFile file;
    std::int32_t count = 0;
    {
        WriterProcess writer(dir / "IMAIL.AR");
        ASSERT_TRUE(writer.locked());
        EXPECT_EQ(openAreaFile(dir / "IMAIL.AR", count, file), 1);
        EXPECT_EQ(file.fd, -1);
    }
    // Once the writer lets go, the file opens.
    EXPECT_EQ(openAreaFile(dir / "IMAIL.AR", count, file), 0);
}

TEST(AreaFile, FileHeldWithAnExclusiveFlockDoesNotOpen) {
    TempDir dir;
    fixture::writeFile(dir / "IMAIL.AR", numberedRecords(2));
    // A separate open file description stands for the other process.
    const int other = ::open((dir / "IMAIL.AR").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    AreaFile file;
    std::int32_t count = 0;
    EXPECT_EQ(openAreaFile(dir / "IMAIL.AR", count, file), 1);
    ::close(other);
    EXPECT_EQ(openAreaFile(dir / "IMAIL.AR", count, file), 0);
}

TEST(AreaFile, ReadersDoNotShutOutOneAnother) {
    TempDir dir;
    fixture::writeFile(dir / "IMAIL.AR", numberedRecords(2));
    AreaFile first;
    AreaFile second;
    std::int32_t count = 0;
    EXPECT_EQ(openAreaFile(dir / "IMAIL.AR", count, first), 0);
    EXPECT_EQ(openAreaFile(dir / "IMAIL.AR", count, second), 0);
}

TEST(AreaFile, ClosingReleasesTheDescriptor) {
    TempDir dir;
    fixture::writeFile(dir / "IMAIL.AR", numberedRecords(1));
    int fd = -1;
    {
        AreaFile file;
        std::int32_t count = 0;
        ASSERT_EQ(openAreaFile(dir / "IMAIL.AR", count, file), 0);
        fd = file.fd;
        ASSERT_GE(fd, 0);
    }
    errno = 0;
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);

    AreaFile file;
    std::int32_t count = 0;
    ASSERT_EQ(openAreaFile(dir / "IMAIL.AR", count, file), 0);
    fd = file.fd;
    closeAreaFile(file);
    EXPECT_EQ(file.fd, -1);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

}  // namespace
}  // namespace arecon
