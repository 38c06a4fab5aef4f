#include "arecon/selection.h"

#include "arecon/messages.h"
#include "screen/console/cell_grid.h"
#include "support/imail_variable.h"
#include "support/temp_dir.h"
#include "tosser_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

namespace arecon {
namespace {

using testing::TempDir;
using fixture::AreaSpec;

using testing::ImailVariable;

struct Kept {
    std::string tag, group, record;
    bool operator==(const Kept&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Kept& k) {
    return out << "{" << k.tag << ", " << k.group << ", " << k.record << "}";
}

std::vector<Kept> kept(const Selection& selection) {
    std::vector<Kept> result;
    for (const StrNode* node = selection.areaList.first(); node; node = node->next.get())
        result.push_back({node->text1, node->text2, node->text3});
    return result;
}

// The value shown on a panel row, between its label and the frame.
std::string panelValue(const CellGrid& grid, int row) {
    std::string text = grid.rowBytes(row).substr(18, 56);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

AreaSpec area(std::string tag, std::uint8_t group = 1, std::uint8_t typeByte = 0x02, std::uint8_t flags = 0x01) {
    AreaSpec made;
    made.tag = std::move(tag);
    made.group = group;
    made.typeByte = typeByte;
    made.areaFlags = flags;
    return made;
}

struct SelectionTest : ::testing::Test {
    TempDir dir;
    ImailVariable imail;
    CellGrid grid{ScreenSize{80, 25}};
    StatusScreen screen;
    ControlSettings settings;

    void SetUp() override {
        setupPanel(screen, grid, panelTitle, panelCopyright);
        imail.set(dir.path());
    }
    void writeTosser(const std::vector<AreaSpec>& areas, std::uint8_t major = 5, std::uint8_t minor = 0) {
        fixture::writeTosserDirectory(dir.path(), fixture::encodeTosserConfig(major, minor, {{2, 240, 1, 0}}), areas);
    }
    std::vector<Kept> select() {
        const Selection selection = selectAreas(settings, screen);
        EXPECT_EQ(selection.areaCount, static_cast<std::int32_t>(kept(selection).size()));
        return kept(selection);
    }
    std::string message() const { return panelValue(grid, 15); }
    std::string action() const { return panelValue(grid, 14); }
    // Runs the pass expecting it to end the run with message id.
    void expectFatal(MessageId id, const std::string& text) {
        try {
            selectAreas(settings, screen);
            ADD_FAILURE() << "the pass did not end the run";
        } catch (const FatalExit& exit) {
            EXPECT_EQ(exit.id, id);
        }
        EXPECT_EQ(message(), text);
        EXPECT_TRUE(grid.cursorVisible());
    }
};

TEST_F(SelectionTest, KeepsOnlyMsgAndSquishAreasInFileOrder) {
    writeTosser({area("LOCAL.MSG", 1, 0x91), area("NET.SQUISH", 1, 0xA2), area("HUDSON", 1, 0x93),
                 area("ECHO.SQUISH", 1, 0x02), area("JAM", 1, 0x04), area("PASSTHRU", 1, 0x8F),
                 area("NONE", 1, 0x00), area("FIVE", 1, 0x05), area("ECHO.MSG", 1, 0x81)});
    EXPECT_EQ(select(), (std::vector<Kept>{{"LOCAL.MSG", "001", "0000"},
                                           {"NET.SQUISH", "001", "0001"},
                                           {"ECHO.SQUISH", "001", "0003"},
                                           {"ECHO.MSG", "001", "0008"}}));
}

TEST_F(SelectionTest, ExcludedGroupsAreLeftOut) {
    writeTosser({area("G0", 0), area("G7", 7), area("G8", 8), area("G200", 200), area("G255", 255)});
    settings.excludedGroup[0] = true;  // what a group word without digits gives
    settings.excludedGroup[7] = true;
    EXPECT_EQ(select(), (std::vector<Kept>{{"G8", "008", "0002"}, {"G200", "200", "0003"}, {"G255", "255", "0004"}}));
}

TEST_F(SelectionTest, ExcludedTagPatternsLeaveMatchingAreasOut) {
    writeTosser({area("JUNK1"), area("JUNKX"), area("NET.LOCAL"), area("net.local"), area("ECHO"), area("JUNK12")});
    ASSERT_TRUE(listAppend(settings.excludedAreas, "JUNK[0-9"));  // as the reader leaves "JUNK[0-9]"
    ASSERT_TRUE(listAppend(settings.excludedAreas, "*.LOCAL"));
    // Patterns compare bytes exactly: the lower-case tag stays.
    EXPECT_EQ(select(), (std::vector<Kept>{
                            {"JUNKX", "001", "0001"}, {"net.local", "001", "0003"}, {"ECHO", "001", "0004"},
                            {"JUNK12", "001", "0005"}}));
}

TEST_F(SelectionTest, EmptyPatternListExcludesNothing) {
    writeTosser({area("A"), area("B")});
    EXPECT_EQ(select().size(), 2u);
}

TEST_F(SelectionTest, AutoAddedAreasNeedConvertAutoAdded) {
    writeTosser({area("AUTO40", 1, 0x02, 0x40), area("AUTOC0", 1, 0x02, 0xC0), area("PLAIN", 1, 0x02, 0x01),
                 area("AUTOHUDSON", 1, 0x03, 0x41), area("AUTOGROUP9", 9, 0x01, 0x41)});
    settings.excludedGroup[9] = true;
    EXPECT_EQ(select(), (std::vector<Kept>{{"PLAIN", "001", "0002"}}));

    settings.convertAutoAdded = true;
    // The other tests still apply to auto-added areas.
    EXPECT_EQ(select(), (std::vector<Kept>{
                            {"AUTO40", "001", "0000"}, {"AUTOC0", "001", "0001"}, {"PLAIN", "001", "0002"}}));
}

TEST_F(SelectionTest, DeletedAreasAreSkippedWhateverTheSettings) {
    writeTosser({area("KEPT", 1, 0x02, 0x01), area("DELETED", 1, 0x02, 0x20), area("DELETED.AUTO", 1, 0x02, 0x61),
                 area("ALLBITS", 1, 0x02, 0xBF), area("LAST.DELETED", 3, 0x91, 0x21)});
    settings.convertAutoAdded = true;
    EXPECT_EQ(select(), (std::vector<Kept>{{"KEPT", "001", "0000"}}));
    // Skipped records are still shown while the pass walks them.
    EXPECT_EQ(panelValue(grid, 10), "LAST.DELETED");
    EXPECT_EQ(panelValue(grid, 11), "SDM");
    EXPECT_EQ(panelValue(grid, 12), "003");
}

TEST_F(SelectionTest, TextsCarryGroupAndRecordNumber) {
    // 12345 empty records (storage type 0, never kept) as a sparse file,
    // then the records that count.
    writeTosser({});
    const std::string arPath = dir / "IMAIL.AR";
    std::filesystem::resize_file(arPath, 12345 * areaRecordSize);
    {
        std::ofstream out(arPath, std::ios::binary | std::ios::app);
        for (const AreaSpec& made : {area("BIG", 200), area("NEXT", 7)}) {
            const auto bytes = fixture::encodeAreaRecord(made);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    EXPECT_EQ(select(), (std::vector<Kept>{{"BIG", "200", "12345"}, {"NEXT", "007", "12346"}}));
}

TEST_F(SelectionTest, ShortRecordNumbersHaveFourDigits) {
    std::vector<AreaSpec> areas;
    for (int i = 0; i < 13; ++i) areas.push_back(area("A" + std::to_string(i), 0, i == 12 ? 0x02 : 0x00));
    writeTosser(areas);
    EXPECT_EQ(select(), (std::vector<Kept>{{"A12", "000", "0012"}}));
}

TEST_F(SelectionTest, TagsAreKeptAsStored) {
    writeTosser({area("mixed.Case"), area(std::string(50, 'L'))});
    EXPECT_EQ(select(), (std::vector<Kept>{{"mixed.Case", "001", "0000"}, {std::string(50, 'L'), "001", "0001"}}));
}

TEST_F(SelectionTest, LeavesTheConfigAndTheAreaFilesPathBehind) {
    writeTosser({area("A")}, 5, 10);
    const Selection selection = selectAreas(settings, screen);
    EXPECT_EQ(selection.tosserPath, dir.path() + "/imail.ar");
    ASSERT_NE(selection.config, nullptr);
    EXPECT_EQ(selection.config->versionMinor(), 10);
    EXPECT_EQ(selection.config->aka(1).net, 240);
    EXPECT_EQ(action(), "Reading IMAIL.AR");
}

TEST_F(SelectionTest, FilesFoundUnderEitherCase) {
    // The fixture writes upper-case names, as DOS does; lower case too.
    writeTosser({area("UPPER")});
    EXPECT_EQ(select().size(), 1u);
    std::filesystem::rename(dir / "IMAIL.CF", dir / "imail.cf");
    std::filesystem::rename(dir / "IMAIL.AR", dir / "Imail.Ar");
    EXPECT_EQ(select().size(), 1u);
}

TEST_F(SelectionTest, EmptyOrTinyAreaFileSelectsNothing) {
    writeTosser({});
    EXPECT_TRUE(select().empty());
    fixture::writeFile(dir / "IMAIL.AR", std::string(areaRecordSize - 1, '\x02'));
    EXPECT_TRUE(select().empty());
}

TEST_F(SelectionTest, AcceptsEveryStructureVersion5) {
    for (const std::uint8_t minor : {0, 99}) {
        writeTosser({area("A")}, 5, minor);
        EXPECT_EQ(select().size(), 1u) << "5." << int{minor};
    }
}

TEST_F(SelectionTest, RefusesOtherStructureVersions) {
    struct VersionCase {
        std::uint8_t major, minor;
        const char* text;
    };
    const VersionCase cases[] = {
        {4, 7, "Error: wrong struct version (expected 5.xx, got 4.07)"},
        {4, 70, "Error: wrong struct version (expected 5.xx, got 4.70)"},
        {6, 0, "Error: wrong struct version (expected 5.xx, got 6.00)"},
        {0, 0, "Error: wrong struct version (expected 5.xx, got 0.00)"},
    };
    for (const VersionCase& c : cases) {
        writeTosser({area("A")}, c.major, c.minor);
        expectFatal(msgWrongStructVersion, c.text);
    }
}

TEST_F(SelectionTest, ImailNotSet) {
    imail.unset();
    expectFatal(msgNoImailVariable, "Error: IMAIL environment variable not set");
    EXPECT_EQ(action(), "Checking imail.cf");
}

TEST_F(SelectionTest, ImailCfMissing) {
    writeTosser({area("A")});
    std::filesystem::remove(dir / "IMAIL.CF");
    expectFatal(msgCfOpenFailed, "Error: could not open IMAIL.CF");
}

TEST_F(SelectionTest, ImailArMissing) {
    writeTosser({area("A")});
    std::filesystem::remove(dir / "IMAIL.AR");
    expectFatal(msgArOpenFailed, "Error: could not open IMAIL.AR");
    EXPECT_EQ(action(), "Reading IMAIL.AR");
}

// A screen that runs an action when the panel shows a given area tag, to
// change the area file half-way through the pass.
class TriggerGrid : public CellGrid {
public:
    TriggerGrid(std::string tag, std::function<void()> action)
        : CellGrid(ScreenSize{80, 25}), tag_(std::move(tag)), action_(std::move(action)) {}
    void writeText(std::string_view text, int row, int column) override {
        CellGrid::writeText(text, row, column);
        if (row == 10 && action_ && text.substr(0, text.find_last_not_of(' ') + 1) == tag_) {
            action_();
            action_ = nullptr;
        }
    }

private:
    std::string tag_;
    std::function<void()> action_;
};

TEST_F(SelectionTest, AreaFileThatShrinksEndsTheRunNamingTheRecord) {
    writeTosser({area("A"), area("B"), area("C"), area("D")});
    const std::string arPath = dir / "IMAIL.AR";
    TriggerGrid shrinking("B", [&arPath] { std::filesystem::resize_file(arPath, 2 * areaRecordSize + 100); });
    StatusScreen shrinkingScreen;
    setupPanel(shrinkingScreen, shrinking, panelTitle, panelCopyright);
    try {
        selectAreas(settings, shrinkingScreen);
        ADD_FAILURE() << "the pass did not end the run";
    } catch (const FatalExit& exit) {
        EXPECT_EQ(exit.id, msgArReadFailed);
    }
    EXPECT_EQ(panelValue(shrinking, 15), "Error: could not read IMAIL.AR (record 2)");
    // The record that could not be read was never shown as if it were C.
    EXPECT_EQ(panelValue(shrinking, 10), "B");
}

// Records are read many at a time; a shrink must still end the pass at the
// first record the file no longer holds whole, whether that record was
// read already with the ones before it or is still to be read.
TEST_F(SelectionTest, AreaFileThatShrinksFarIntoTheFileEndsAtTheFirstMissingRecord) {
    struct ShrinkCase {
        int shownWhenShrinking;
        std::uintmax_t newSize;
        long firstMissing;
    };
    const ShrinkCase cases[] = {
        {70, 80 * areaRecordSize + 100, 80},       // inside records read together
        {30, 70 * areaRecordSize + 5, 70},         // inside records still to be read
        {10, 64 * areaRecordSize, 64},             // exactly where a read would begin
        {100, 140 * areaRecordSize - 1, 139},      // the last record loses its last byte
    };
    for (const ShrinkCase& c : cases) {
        std::vector<AreaSpec> areas;
        for (int i = 0; i < 140; ++i) areas.push_back(area("AREA" + std::to_string(i)));
        writeTosser(areas);
        const std::string arPath = dir / "IMAIL.AR";
        TriggerGrid shrinking("AREA" + std::to_string(c.shownWhenShrinking),
                              [&arPath, &c] { std::filesystem::resize_file(arPath, c.newSize); });
        StatusScreen shrinkingScreen;
        setupPanel(shrinkingScreen, shrinking, panelTitle, panelCopyright);
        try {
            selectAreas(settings, shrinkingScreen);
            ADD_FAILURE() << "the pass did not end the run, record " << c.firstMissing;
        } catch (const FatalExit& exit) {
            EXPECT_EQ(exit.id, msgArReadFailed);
        }
        EXPECT_EQ(panelValue(shrinking, 15), "Error: could not read IMAIL.AR (record " +
                                                 std::to_string(c.firstMissing) + ")");
        EXPECT_EQ(panelValue(shrinking, 10), "AREA" + std::to_string(c.firstMissing - 1));
    }
}

TEST_F(SelectionTest, ManyRecordsAreAllJudgedInFileOrder) {
    // More records than one read takes, and not a multiple of it.
    std::vector<AreaSpec> areas;
    std::vector<Kept> expected;
    for (int i = 0; i < 201; ++i) {
        const bool keep = i % 3 != 0;
        areas.push_back(area("AREA" + std::to_string(i), static_cast<std::uint8_t>(i % 7), keep ? 0x02 : 0x00));
        char record[8];
        std::snprintf(record, sizeof record, "%.4d", i);
        if (keep) expected.push_back({"AREA" + std::to_string(i), "00" + std::to_string(i % 7), record});
    }
    writeTosser(areas);
    EXPECT_EQ(select(), expected);
    EXPECT_EQ(panelValue(grid, 10), "AREA200");
}

}  // namespace
}  // namespace arecon
