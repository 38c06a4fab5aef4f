#include "tosser/tosser_config.h"

#include "support/imail_variable.h"
#include "support/temp_dir.h"
#include "tosser_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace arecon {
namespace {

using testing::TempDir;

using testing::ImailVariable;

struct Outcome {
    ConfigResult result;
    std::string path;
    std::uint8_t major = 0xEE;
    std::uint8_t minor = 0xEE;
    std::unique_ptr<TosserConfig> config;
};

Outcome read(std::string path = {}) {
    Outcome o;
    o.path = std::move(path);
    o.result = readTosserConfig(o.path, o.major, o.minor, o.config);
    return o;
}

struct TosserConfigTest : ::testing::Test {
    TempDir dir;
    ImailVariable imail;
};

TEST_F(TosserConfigTest, ImailNotSetGivesResult1AndTouchesNothing) {
    imail.unset();
    const Outcome o = read();
    EXPECT_EQ(o.result, ConfigResult::noImailVariable);
    EXPECT_EQ(o.path, "");
    EXPECT_EQ(o.config, nullptr);
    EXPECT_EQ(o.major, 0xEE);
    EXPECT_EQ(o.minor, 0xEE);
}

TEST_F(TosserConfigTest, ReadsTheRecordFoundUnderItsUpperCaseName) {
    fixture::writeFile(dir / "IMAIL.CF", fixture::encodeTosserConfig(5, 10, {{2, 240, 1, 0}, {0x1234, 0xABCD, 0xFFFF, 7}}));
    imail.set(dir.path());
    const Outcome o = read();
    ASSERT_EQ(o.result, ConfigResult::ok);
    EXPECT_EQ(o.path, dir.path() + "/imail.cf");
    EXPECT_EQ(o.major, 5);
    EXPECT_EQ(o.minor, 10);
    ASSERT_NE(o.config, nullptr);
    EXPECT_EQ(o.config->versionMajor(), 5);
    EXPECT_EQ(o.config->versionMinor(), 10);
    const AkaAddress first = o.config->aka(1);
    EXPECT_EQ(first.zone, 2);
    EXPECT_EQ(first.net, 240);
    EXPECT_EQ(first.node, 1);
    EXPECT_EQ(first.point, 0);
    const AkaAddress second = o.config->aka(2);
    EXPECT_EQ(second.zone, 0x1234);
    EXPECT_EQ(second.net, 0xABCD);
    EXPECT_EQ(second.node, 0xFFFF);
    EXPECT_EQ(second.point, 7);
}

TEST_F(TosserConfigTest, AkaEntriesAreLittleEndianAtTheirOffsets) {
    std::vector<std::uint8_t> block(tosserConfigSize, 0);
    block[2] = 5;
    for (std::size_t i = 41; i <= 56; ++i) block[i] = static_cast<std::uint8_t>(i);
    const std::size_t last = 41 + 8 * 254;
    for (std::size_t i = 0; i < 8; ++i) block[last + i] = static_cast<std::uint8_t>(0xF0 + i);
    fixture::writeFile(dir / "imail.cf", block);
    imail.set(dir.path());
    const Outcome o = read();
    ASSERT_EQ(o.result, ConfigResult::ok);
    const AkaAddress one = o.config->aka(1);  // bytes 41..48
    EXPECT_EQ(one.zone, 42 * 256 + 41);
    EXPECT_EQ(one.net, 44 * 256 + 43);
    EXPECT_EQ(one.node, 46 * 256 + 45);
    EXPECT_EQ(one.point, 48 * 256 + 47);
    const AkaAddress two = o.config->aka(2);  // bytes 49..56
    EXPECT_EQ(two.zone, 50 * 256 + 49);
    EXPECT_EQ(two.point, 56 * 256 + 55);
    const AkaAddress top = o.config->aka(255);
    EXPECT_EQ(top.zone, 0xF1F0);
    EXPECT_EQ(top.point, 0xF7F6);
}

TEST_F(TosserConfigTest, TrailingSeparatorInImailIsHarmless) {
    fixture::writeFile(dir / "IMAIL.CF", fixture::encodeTosserConfig(5, 0, {}));
    imail.set(dir.path() + "/");
    const Outcome o = read();
    ASSERT_EQ(o.result, ConfigResult::ok);
    EXPECT_EQ(o.path, dir.path() + "//imail.cf");
}

TEST_F(TosserConfigTest, ShortFileReadsWithTheRestAsZeros) {
    // 45 bytes: the version and the first AKA's zone and net, no more.
    std::vector<std::uint8_t> bytes(45, 0xAA);
    bytes[2] = 5;
    bytes[3] = 1;
    fixture::writeFile(dir / "IMAIL.CF", bytes);
    imail.set(dir.path());
    const Outcome o = read();
    ASSERT_EQ(o.result, ConfigResult::ok);
    EXPECT_EQ(o.major, 5);
    EXPECT_EQ(o.minor, 1);
    const AkaAddress one = o.config->aka(1);
    EXPECT_EQ(one.zone, 0xAAAA);
    EXPECT_EQ(one.net, 0xAAAA);
    EXPECT_EQ(one.node, 0);
    EXPECT_EQ(one.point, 0);
    for (std::size_t i = 45; i < tosserConfigSize; ++i) ASSERT_EQ(o.config->raw[i], 0) << "byte " << i;
}

TEST_F(TosserConfigTest, EmptyFileReadsAsVersionZero) {
    fixture::writeFile(dir / "IMAIL.CF", std::string());
    imail.set(dir.path());
    const Outcome o = read();
    ASSERT_EQ(o.result, ConfigResult::ok);
    EXPECT_EQ(o.major, 0);
    EXPECT_EQ(o.minor, 0);
}

TEST_F(TosserConfigTest, FilesThatCannotBeReadGiveResult3) {
    fixture::writeFile(dir / "plain", std::string("not a directory"));
    std::filesystem::create_directory(dir / "cfdir");
    std::filesystem::create_directory(dir / "cfdir/IMAIL.CF");
    const std::string cases[] = {
        dir / "missing",         // no such directory
        dir.path(),              // no IMAIL.CF in it
        dir / "plain",           // IMAIL names a file
        dir / "cfdir",           // IMAIL.CF is a directory
        std::string(5000, 'x'),  // far beyond any path length
        dir.path() + "/" + std::string(300, 'y'),
    };
    for (const std::string& value : cases) {
        imail.set(value);
        const Outcome o = read();
        EXPECT_EQ(o.result, ConfigResult::openFailed) << value.substr(0, 80);
        EXPECT_EQ(o.config, nullptr);
    }
}

TEST_F(TosserConfigTest, EmptyImailNamesTheRootDirectory) {
    imail.set("");
    std::string path;
    std::uint8_t major = 0, minor = 0;
    std::unique_ptr<TosserConfig> config;
    const ConfigResult result = readTosserConfig(path, major, minor, config);
    EXPECT_EQ(path, "/imail.cf");
    if (!std::filesystem::exists("/imail.cf") && !std::filesystem::exists("/IMAIL.CF")) {
        EXPECT_EQ(result, ConfigResult::openFailed);
    }
}

TEST_F(TosserConfigTest, PathAlreadySetIsUsedWithoutImail) {
    fixture::writeFile(dir / "IMAIL.CF", fixture::encodeTosserConfig(5, 3, {}));
    imail.unset();
    const Outcome o = read(dir / "imail.cf");
    ASSERT_EQ(o.result, ConfigResult::ok);
    EXPECT_EQ(o.path, dir / "imail.cf");
    EXPECT_EQ(o.minor, 3);
}

TEST_F(TosserConfigTest, FileLockedForWritingGivesResult3) {
    fixture::writeFile(dir / "IMAIL.CF", fixture::encodeTosserConfig(5, 0, {}));
    imail.set(dir.path());
    // A separate open file description stands for the tosser writing it.
    const int other = ::open((dir / "IMAIL.CF").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(read().result, ConfigResult::openFailed);
    ::close(other);
    EXPECT_EQ(read().result, ConfigResult::ok);
}

}  // namespace
}  // namespace arecon
