/*
 * Checks how the tosser's config record is decoded from a block of bytes and read from a file.
 * Blocks are either encoded by the fixture or filled by hand at chosen offsets, then go through
 * decodeTosserConfig directly or through a file in a temporary directory and readTosserConfig. A
 * read that fails must return its error and leave the caller's config as it was, which is why the
 * config starts out with marker values. Files that are short, empty or too long still read as one
 * record.
 */
#include "support/error_checks.h"
#include "support/imail_variable.h"
#include "support/lock_process.h"
#include "support/temp_dir.h"
#include "tosser/tosser_config.h"
#include "tosser_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <span>
#include <vector>

namespace arecon {
namespace {

using testing::ImailVariable;
using testing::LockingProcess;
using testing::LockKind;
using testing::lockKindName;
using testing::TempDir;

// The span has a fixed size and doesn't check the vector, so the block must hold at least
// tosserConfigSize bytes.
TosserConfig decoded(const std::vector<std::uint8_t>& block) {
    return decodeTosserConfig(std::span<const std::uint8_t, tosserConfigSize>(block.data(), tosserConfigSize));
}

// A config that no read leaves behind, to see whether a read touched it.
TosserConfig untouched() {
    // 0xEE is neither a version that these tests write nor the zero of a missing byte, so it can
    // remain only if nothing was stored.
    TosserConfig config;
    config.versionMajor = 0xEE;
    config.versionMinor = 0xEE;
    config.akas[0] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
    return config;
}

// gtest builds a new fixture object for each test, so no test sees another's files or config.
struct TosserConfigTest : ::testing::Test {
    TempDir dir;
    TosserConfig config = untouched();
};

TEST_F(TosserConfigTest, ReadsTheRecordFoundUnderItsUpperCaseName) {
    fixture::writeFile(dir / "IMAIL.CF",
                       fixture::encodeTosserConfig(5, 10, {{2, 240, 1, 0}, {0x1234, 0xABCD, 0xFFFF, 7}}));
    // The path is asked for in lower case while the file on disk is in upper case. A result equal
    // to 0 means no error.
    ASSERT_EQ(readTosserConfig(dir / "imail.cf", config), 0);
    EXPECT_EQ(config.versionMajor, 5);
    EXPECT_EQ(config.versionMinor, 10);
    EXPECT_EQ(config.aka(1), (AkaAddress{2, 240, 1, 0}));
    EXPECT_EQ(config.aka(2), (AkaAddress{0x1234, 0xABCD, 0xFFFF, 7}));
    EXPECT_EQ(config.aka(3), AkaAddress{});
}

// Entry n starts at 41 + 8 * (n - 1) and holds zone, net, node and point as two bytes each. Every
// byte of the first two entries is given its own offset as its value, so a shifted or swapped read
// shows at once: the first zone is bytes 41 and 42, low one first, 42 * 256 + 41.
TEST_F(TosserConfigTest, AkaEntriesAreLittleEndianAtTheirOffsets) {
    std::vector<std::uint8_t> block(tosserConfigSize, 0);
    block[2] = 5;
    for (std::size_t i = 41; i <= 56; ++i)
        block[i] = static_cast<std::uint8_t>(i);
    // The entry of number 255: 41 + 2032 = 2073.
    const std::size_t last = 41 + 8 * 254;
    for (std::size_t i = 0; i < 8; ++i)
        block[last + i] = static_cast<std::uint8_t>(0xF0 + i);
    // Bytes just outside the table must not leak into its first or last entry.
    block[40] = 0x99;
    block[last + 8] = 0x99;

    const TosserConfig decodedConfig = decoded(block);
    fixture::writeFile(dir / "imail.cf", block);
    ASSERT_EQ(readTosserConfig(dir / "imail.cf", config), 0);
    // The block decoded in memory and the one read from a file must agree. The cast gives both
    // pointers one type, which the braced list needs.
    for (const TosserConfig* c : {&decodedConfig, static_cast<const TosserConfig*>(&config)}) {
        EXPECT_EQ(c->aka(1), (AkaAddress{42 * 256 + 41, 44 * 256 + 43, 46 * 256 + 45, 48 * 256 + 47}));  // 41..48
        EXPECT_EQ(c->aka(2), (AkaAddress{50 * 256 + 49, 52 * 256 + 51, 54 * 256 + 53, 56 * 256 + 55}));  // 49..56
        // Bytes 0xF0 to 0xF7 in pairs, the second of each pair being the high one.
        EXPECT_EQ(c->aka(255), (AkaAddress{0xF1F0, 0xF3F2, 0xF5F4, 0xF7F6}));
    }
}

TEST_F(TosserConfigTest, VersionComesFromBytesTwoAndThree) {
    std::vector<std::uint8_t> block(tosserConfigSize, 0);
    // The neighbours hold 9, so a version taken from one byte too early or too late would not
    // match.
    block[0] = 9;
    block[1] = 9;
    block[2] = 5;
    block[3] = 70;
    block[4] = 9;
    const TosserConfig c = decoded(block);
    EXPECT_EQ(c.versionMajor, 5);
    EXPECT_EQ(c.versionMinor, 70);
}

// Number 0 names no address; the table itself starts with number 1.
TEST_F(TosserConfigTest, AkaNumberZeroNamesNone) {
    const TosserConfig c = decoded(fixture::encodeTosserConfig(5, 0, {{2, 240, 1, 0}}));
    EXPECT_EQ(c.aka(0), AkaAddress{});
    EXPECT_EQ(c.aka(1), (AkaAddress{2, 240, 1, 0}));
}

TEST_F(TosserConfigTest, ShortFileReadsWithTheRestAsZeros) {
    // 45 bytes: the version and the first AKA's zone and net, no more.
    std::vector<std::uint8_t> bytes(45, 0xAA);
    bytes[2] = 5;
    bytes[3] = 1;
    fixture::writeFile(dir / "IMAIL.CF", bytes);
    ASSERT_EQ(readTosserConfig(dir / "IMAIL.CF", config), 0);
    EXPECT_EQ(config.versionMajor, 5);
    EXPECT_EQ(config.versionMinor, 1);
    // Offsets 41 to 44 are the last four bytes of the file, which gives zone and net; node and
    // point lie past its end and are zero.
    EXPECT_EQ(config.aka(1), (AkaAddress{0xAAAA, 0xAAAA, 0, 0}));
    // bytesHeld is the only trace that the zeros were filled in and not read.
    EXPECT_EQ(config.bytesHeld, 45u);
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int n = 2; n <= 255; ++n)
        ASSERT_EQ(config.aka(static_cast<std::uint8_t>(n)), AkaAddress{}) << "AKA " << n;
}

TEST_F(TosserConfigTest, EmptyFileReadsAsVersionZero) {
    fixture::writeFile(dir / "IMAIL.CF", std::string());
    ASSERT_EQ(readTosserConfig(dir / "IMAIL.CF", config), 0);
    EXPECT_EQ(config.versionMajor, 0);
    EXPECT_EQ(config.versionMinor, 0);
    EXPECT_EQ(config.aka(1), AkaAddress{});
    EXPECT_EQ(config.bytesHeld, 0u);
}

// Bytes after the record are no part of it.
TEST_F(TosserConfigTest, LongerFileReadsItsFirstRecordOnly) {
    auto bytes = fixture::encodeTosserConfig(5, 2, {{1, 2, 3, 4}});
    // A second record's worth of 0x77 follows. If any of it were decoded, the last AKA would no
    // longer be zero.
    bytes.resize(2 * tosserConfigSize, 0x77);
    fixture::writeFile(dir / "IMAIL.CF", bytes);
    ASSERT_EQ(readTosserConfig(dir / "IMAIL.CF", config), 0);
    EXPECT_EQ(config.versionMinor, 2);
    EXPECT_EQ(config.aka(1), (AkaAddress{1, 2, 3, 4}));
    EXPECT_EQ(config.aka(255), AkaAddress{});
    // Counts the bytes of the record, not the size of the file, which is twice that.
    EXPECT_EQ(config.bytesHeld, tosserConfigSize);
}

TEST_F(TosserConfigTest, FilesThatCannotBeReadGiveTheirErrorAndLeaveTheConfig) {
    fixture::writeFile(dir / "plain", std::string("not a directory"));
    std::filesystem::create_directory(dir / "cfdir");
    std::filesystem::create_directory(dir / "cfdir/IMAIL.CF");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain open
    // would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo.cf").c_str(), 0600), 0);
    struct ReadCase {
        std::string path;
        Error error;
    };
    // Built by appending: GCC 12 warns falsely of a long temporary added to.
    std::string tooLongName(5000, 'x');
    tooLongName += "/imail.cf";
    std::string tooLongPart = dir.path() + "/";
    tooLongPart.append(300, 'y').append("/imail.cf");
    const ReadCase cases[] = {
        {dir / "missing/imail.cf", systemError(ENOENT)},  // no such directory
        {dir / "imail.cf", systemError(ENOENT)},          // no such file in it
        {dir / "plain/imail.cf", systemError(ENOTDIR)},   // a file where a directory belongs
        {dir / "cfdir/imail.cf", systemError(EISDIR)},
        {dir / "fifo.cf", refused(Refusal::notRegularFile)},  // refused, not waited for
        {tooLongName, systemError(ENAMETOOLONG)},
        {tooLongPart, systemError(ENAMETOOLONG)},
    };
    for (const ReadCase& c : cases) {
        // Set anew for each case, so that every failure is checked against its own markers. The
        // messages cut the path to 80 characters because of the two long ones.
        config = untouched();
        EXPECT_EQ(readTosserConfig(c.path, config), c.error) << c.path.substr(0, 80);
        EXPECT_EQ(config.versionMajor, 0xEE) << c.path.substr(0, 80);
        EXPECT_EQ(config.aka(1), untouched().aka(1)) << c.path.substr(0, 80);
    }
}

// The path given is all that is read: IMAIL plays no part at this level.
TEST_F(TosserConfigTest, ReadsThePathGivenWhateverImailSays) {
    // The two files differ only in the minor version, 3 here and 4 in the other directory, which
    // tells them apart.
    fixture::writeFile(dir / "IMAIL.CF", fixture::encodeTosserConfig(5, 3, {}));
    std::filesystem::create_directory(dir / "other");
    fixture::writeFile(dir / "other/IMAIL.CF", fixture::encodeTosserConfig(5, 4, {}));
    ImailVariable imail;
    imail.unset();
    ASSERT_EQ(readTosserConfig(dir / "imail.cf", config), 0);
    EXPECT_EQ(config.versionMinor, 3);
    imail.set(dir / "other");
    ASSERT_EQ(readTosserConfig(dir / "imail.cf", config), 0);
    EXPECT_EQ(config.versionMinor, 3);
}

TEST_F(TosserConfigTest, FileLockedForWritingIsNotRead) {
    fixture::writeFile(dir / "IMAIL.CF", fixture::encodeTosserConfig(5, 0, {}));
    // The lock must be another process's: an fcntl lock of this process's
    // own could never conflict.
    for (const LockKind kind : {LockKind::fcntlWrite, LockKind::flockExclusive}) {
        {
            // The lock is held only for this inner block. The read after it must succeed, which
            // shows that the refusal came from the lock and not from the file.
            LockingProcess tosser(dir / "IMAIL.CF", kind);
            // Without the lock in place the check below would prove nothing, so the test stops
            // here.
            ASSERT_TRUE(tosser.locked()) << lockKindName(kind);
            config = untouched();
            EXPECT_EQ(readTosserConfig(dir / "IMAIL.CF", config), EWOULDBLOCK) << lockKindName(kind);
            EXPECT_EQ(config.versionMajor, 0xEE) << lockKindName(kind);
        }
        EXPECT_EQ(readTosserConfig(dir / "IMAIL.CF", config), 0) << lockKindName(kind);
        EXPECT_EQ(config.versionMajor, 5);
    }
}

}  // namespace
}  // namespace arecon
