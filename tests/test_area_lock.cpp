// IMAIL.AR is read once, under a shared lock held from the first record
// to the last, and the output is made only of what that read kept. A
// tosser that changes the file therefore either waits for the read or
// changes nothing the output is made of.
#include "convert/area_sort.h"
#include "convert/conversion.h"
#include "convert/selection.h"
#include "convert/writer.h"
#include "ctl/control_file.h"
#include "ctl/messages.h"
#include "support/control_settings.h"
#include "support/fixture_areas.h"
#include "support/imail_variable.h"
#include "support/lock_process.h"
#include "support/recording_progress.h"
#include "support/temp_dir.h"
#include "tosser_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace arecon {
namespace {

using fixture::AreaSpec;
using testing::anotherProcessGets;
using testing::area;
using testing::ImailVariable;
using testing::LockingProcess;
using testing::LockKind;
using testing::lockKindName;
using testing::numberedAreas;
using testing::readWholeFile;
using testing::RecordedArea;
using testing::RecordingProgress;
using testing::settingsFrom;
using testing::TempDir;

struct AreaLockTest : ::testing::Test {
    TempDir dir;
    ImailVariable imail;
    RecordingProgress progress;
    ControlSettings settings = settingsFrom("");
    std::string arPath = dir / "IMAIL.AR";

    void SetUp() override { imail.set(dir.path()); }
    void writeTosser(const std::vector<AreaSpec>& areas) { testing::writeTosser(dir.path(), areas); }
};

struct Probe {
    std::int64_t record;
    LockKind kind;
    bool granted;
};

TEST_F(AreaLockTest, WritersAreKeptOutFromTheFirstRecordToTheLastAndLetInAfterwards) {
    writeTosser(numberedAreas(1000));
    // The pass reports each block of 470 records done: after the first
    // read, between the second and the third, and after the last record,
    // after which the pass only returns.
    const std::vector<std::int64_t> probedRecords = {470, 940, 1000};
    const LockKind writers[] = {LockKind::fcntlWrite, LockKind::fcntlWriteFromTheEnd, LockKind::flockExclusive};
    std::vector<Probe> probes;
    progress.onArea = [&](const RecordedArea& shown) {
        if (std::find(probedRecords.begin(), probedRecords.end(), shown.done) == probedRecords.end())
            return;
        for (const LockKind kind : writers)
            probes.push_back({shown.done, kind, anotherProcessGets(arPath, kind)});
        // Readers share the file with the pass.
        probes.push_back({shown.done, LockKind::fcntlRead, !anotherProcessGets(arPath, LockKind::fcntlRead)});
    };
    const SelectedAreas selected = selectAreas(settings, progress);
    ASSERT_EQ(selected.areas.size(), 1000u);
    ASSERT_EQ(probes.size(), probedRecords.size() * 4);
    for (const Probe& probe : probes)
        EXPECT_FALSE(probe.granted) << lockKindName(probe.kind)
                                    << (probe.kind == LockKind::fcntlRead ? " refused" : " granted") << " when "
                                    << probe.record << " records were done";

    for (const LockKind kind : writers)
        EXPECT_TRUE(anotherProcessGets(arPath, kind)) << lockKindName(kind) << " after the pass";
}

// The conversion lets go of the file once the areas are selected: the
// tosser waits for the read, never for the output's writing.
TEST_F(AreaLockTest, TheWritingPassHoldsNoLockOfTheTosser) {
    writeTosser(numberedAreas(10));
    settings.outputPath = dir / "msgarea.ctl";
    std::vector<Probe> probes;
    progress.onArea = [&](const RecordedArea& shown) {
        const bool writing = progress.resets == 1;
        if (!writing)
            return;
        for (const LockKind kind : {LockKind::fcntlWrite, LockKind::flockExclusive})
            probes.push_back({shown.done, kind, anotherProcessGets(arPath, kind)});
    };
    convertAreas(settings, nullptr, progress);
    // Ten areas are one report of the writing pass, made while it writes.
    ASSERT_EQ(probes.size(), 2u);
    for (const Probe& probe : probes)
        EXPECT_TRUE(probe.granted) << lockKindName(probe.kind) << " refused while area " << probe.record
                                   << " was written";
}

TEST_F(AreaLockTest, APassThatFailsLetsGoOfTheFileToo) {
    writeTosser(numberedAreas(1000));
    progress.onArea = [&](const RecordedArea& shown) {
        if (shown.done == 470)
            std::filesystem::resize_file(arPath, 600 * areaRecordSize);
    };
    try {
        selectAreas(settings, progress);
        ADD_FAILURE() << "the pass did not stop";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.id, msgArReadFailed);
    }
    EXPECT_TRUE(anotherProcessGets(arPath, LockKind::fcntlWrite));
    EXPECT_TRUE(anotherProcessGets(arPath, LockKind::flockExclusive));
}

// A tosser in the middle of writing a file keeps the pass out of it,
// rather than have the pass read a half-written file.
TEST_F(AreaLockTest, FileLockedByAWriterWhenThePassStartsStopsIt) {
    struct LockedCase {
        const char* file;
        LockKind kind;
        MessageId id;
    };
    const LockedCase cases[] = {
        {"IMAIL.AR", LockKind::fcntlWrite, msgArOpenFailed},
        {"IMAIL.AR", LockKind::flockExclusive, msgArOpenFailed},
        {"IMAIL.CF", LockKind::fcntlWrite, msgCfOpenFailed},
        {"IMAIL.CF", LockKind::flockExclusive, msgCfOpenFailed},
    };
    writeTosser(numberedAreas(3));
    for (const LockedCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", " + lockKindName(c.kind));
        {
            LockingProcess tosser(dir / c.file, c.kind);
            ASSERT_TRUE(tosser.locked());
            RecordingProgress watched;
            try {
                selectAreas(settings, watched);
                ADD_FAILURE() << "the pass did not stop";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.id, c.id);
            }
            EXPECT_TRUE(watched.areas.empty());
        }
        RecordingProgress watched;
        EXPECT_EQ(selectAreas(settings, watched).areas.size(), 3u);
    }
}

// What a tosser may do to its files once the pass has let go of them.
struct Disturbance {
    const char* name;
    void (*apply)(const TempDir& tosser);
};

void writeRecordAt(int fd, std::int64_t number, const AreaSpec& record) {
    const auto bytes = fixture::encodeAreaRecord(record);
    const auto offset = static_cast<off_t>(number) * static_cast<off_t>(areaRecordSize);
    if (::pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write a record in place");
}

// The areas every conversion below starts from: unsorted, in several
// groups, with records the selection leaves out among them.
std::vector<AreaSpec> tosserAreas() {
    std::vector<AreaSpec> areas = {
        area("ZULU", 2, 0x02), area("PASS.THRU", 1, 0x8F), area("ALPHA", 1, 0x91),  area("GONE", 1, 0x02, 0x21),
        area("MIKE", 3, 0xA2), area("BRAVO", 2, 0x81),     area("HUDSON", 3, 0x93),
    };
    for (std::size_t i = 0; i < areas.size(); ++i) {
        areas[i].description = "About " + areas[i].tag;
        areas[i].path = "/msg/" + areas[i].tag;
        areas[i].originAka = static_cast<std::uint8_t>(i % 3 + 1);
        areas[i].seenByAka = static_cast<std::uint8_t>(3 - i % 3);
    }
    return areas;
}

// The same number of records, every one changed: kept ones renamed and
// moved, left-out ones made convertible.
AreaSpec changedArea(std::size_t i) {
    AreaSpec made = area("CHANGED" + std::to_string(i), static_cast<std::uint8_t>(9 - i), 0x01);
    made.description = "Changed";
    made.path = "/elsewhere/" + std::to_string(i);
    return made;
}

const Disturbance disturbances[] = {
    {"ReplacedByRenameAndRewrittenInPlace",
     [](const TempDir& tosser) {
         // The tosser's usual update: a new file written beside the old and
         // renamed over it, here with every area gone or passed through.
         const int old = ::open((tosser / "IMAIL.AR").c_str(), O_RDWR);
         if (old < 0)
             throw std::runtime_error("cannot open IMAIL.AR");
         // The pass let go of the file; a writer gets it at once.
         if (::flock(old, LOCK_EX | LOCK_NB) != 0)
             throw std::runtime_error("IMAIL.AR still locked");
         std::vector<AreaSpec> replacement = tosserAreas();
         for (std::size_t i = 0; i < replacement.size(); ++i) {
             replacement[i].typeByte = i % 2 ? 0x8F : 0x02;
             replacement[i].areaFlags = i % 2 ? 0x01 : 0x21;
         }
         const std::string fresh = tosser / "fresh";
         std::filesystem::create_directory(fresh);
         fixture::writeTosserDirectory(fresh, fixture::encodeTosserConfig(5, 0, {}), replacement);
         std::filesystem::rename(fresh + "/IMAIL.AR", tosser / "IMAIL.AR");
         // And the old file, still open, rewritten where it lies.
         for (std::size_t i = 0; i < tosserAreas().size(); ++i)
             writeRecordAt(old, static_cast<std::int64_t>(i), changedArea(i));
         ::close(old);
     }},
    {"RewrittenInPlaceAndGrown",
     [](const TempDir& tosser) {
         const int fd = ::open((tosser / "IMAIL.AR").c_str(), O_RDWR);
         if (fd < 0)
             throw std::runtime_error("cannot open IMAIL.AR");
         for (std::size_t i = 0; i < tosserAreas().size() + 5; ++i)
             writeRecordAt(fd, static_cast<std::int64_t>(i), changedArea(i));
         ::close(fd);
     }},
    {"TruncatedAndRefilled",
     [](const TempDir& tosser) {
         std::filesystem::resize_file(tosser / "IMAIL.AR", 0);
         const int fd = ::open((tosser / "IMAIL.AR").c_str(), O_RDWR);
         if (fd < 0)
             throw std::runtime_error("cannot open IMAIL.AR");
         writeRecordAt(fd, 0, changedArea(0));
         ::close(fd);
     }},
    {"AddressesChanged",
     [](const TempDir& tosser) {
         fixture::writeFile(tosser / "IMAIL.CF",
                            fixture::encodeTosserConfig(5, 1, {{9, 9, 9, 9}, {8, 8, 8, 8}, {7, 7, 7, 7}}));
     }},
    {"TosserFilesRemoved",
     [](const TempDir& tosser) {
         std::filesystem::remove(tosser / "IMAIL.AR");
         std::filesystem::remove(tosser / "IMAIL.CF");
     }},
};

// The tags of the output's areas, in order.
std::vector<std::string> outputTags(const std::string& output) {
    std::vector<std::string> tags;
    for (std::size_t at = output.find("MsgArea "); at != std::string::npos; at = output.find("MsgArea ", at)) {
        at += 8;
        tags.push_back(output.substr(at, output.find('\r', at) - at));
    }
    return tags;
}

struct ConversionTest : ::testing::Test {
    TempDir dir;
    ImailVariable imail;
    std::string outputPath = dir / "out.ctl";
    RecordingProgress ignored;
    ControlSettings settings = readControlText("msgareactl " + outputPath +
                                                   "\nsortby tag\n"
                                                   "[matcharea default]\n"
                                                   "MsgArea @AREATAG\n"
                                                   "  Desc @AREADESC\n"
                                                   "  Path @AREAPATH\n"
                                                   "  Style @STORAGETYPE @AREATYPE\n"
                                                   "  Origin @ORIGIN @MATRIX @SEENBY\n"
                                                   "  Tag @MAXTAG\n"
                                                   "End MsgArea\n"
                                                   "[endmatch]\n",
                                               ignored);

    void SetUp() override {
        imail.set(dir.path());
        writeTosserFiles();
    }
    void writeTosserFiles() {
        const auto config = fixture::encodeTosserConfig(5, 0, {{2, 240, 1, 0}, {2, 240, 2, 5}, {1, 100, 3, 0}});
        fixture::writeTosserDirectory(dir.path(), config, tosserAreas());
    }

    // The conversion's passes, one after the other, with the tosser at
    // work between the read and the rest.
    std::string convert(const Disturbance* disturbance) {
        std::filesystem::remove(outputPath);
        RecordingProgress progress;
        SelectedAreas selected = selectAreas(settings, progress);
        if (disturbance)
            disturbance->apply(dir);
        sortAreas(selected.areas, settings.sortMode, progress);
        writeAreaFile(settings, selected, progress);
        return readWholeFile(outputPath);
    }

    // A new conversion, its output or the failure it ended with.
    std::string convertAgain() {
        try {
            return convert(nullptr);
        } catch (const Failure& failure) {
            return failure.text;
        }
    }
};

TEST_F(ConversionTest, ChangesAfterTheReadDoNotReachTheOutput) {
    const std::string undisturbed = convert(nullptr);
    ASSERT_EQ(outputTags(undisturbed), (std::vector<std::string>{"ALPHA", "BRAVO", "MIKE", "ZULU"})) << undisturbed;
    ASSERT_NE(undisturbed.find("MsgArea MIKE\r\n  Desc About MIKE\r\n  Path /msg/MIKE\r\n  Style Squish Net\r\n"
                               "  Origin 1 2:240/2.5 240/2\r\n"),
              std::string::npos)
        << undisturbed;

    for (const Disturbance& disturbance : disturbances) {
        SCOPED_TRACE(disturbance.name);
        writeTosserFiles();
        ASSERT_EQ(convert(nullptr), undisturbed);
        EXPECT_EQ(convert(&disturbance), undisturbed);
        // Read again, the changed files give another output: the one above
        // came from the read alone.
        EXPECT_NE(convertAgain(), undisturbed);
    }
}

}  // namespace
}  // namespace arecon
