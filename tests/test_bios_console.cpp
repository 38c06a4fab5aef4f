#include "ports/dos/bios_console.h"
#include "screen/console/cell_grid.h"
#include "support/panel_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace arecon {
namespace {

// Stray writes are found by comparing with this mark, so a test should not write 0xEE itself as a
// character or attribute: that byte would count as unchanged.
constexpr std::uint8_t untouched = 0xEE;

// A PC as the back-end sees it: a BIOS that answers for a video mode, its
// columns, the font rows of an EGA/VGA (none when 0) and a multitasker's
// buffer segment; a DOS of some version; and the real-mode memory, filled
// with a mark so that every byte the back-end writes shows.
class PcStandIn : public PcServices {
public:
    // The defaults describe a colour text PC with 80 columns and no EGA/VGA answer, for which the
    // console settles on 25 rows.
    std::uint8_t videoMode = 3;
    std::uint8_t columns = 80;
    // Sixteen bits wide because 256 rows do not fit in a byte. The BIOS reply carries the count
    // minus one, which does.
    std::uint16_t fontRows = 0;  // 1 to 256
    std::uint8_t fontHeight = 16;
    // When empty, the 0xFE call leaves ES as the caller loaded it.
    std::optional<std::uint16_t> multitaskerSegment;
    std::uint8_t dosMajor = 6;
    std::uint8_t dosMinor = 22;

    // The highest real-mode address is 0xFFFF * 16 + 0xFFFF = 0x10FFEF, so any segment and offset
    // pair falls inside this vector.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x110000, untouched);
    std::vector<PcRegisters> videoCalls;  // the registers as each call was made
    std::vector<PcRegisters> dosCalls;
    std::vector<DisplayInfo> ioctlBlocks;  // what DS:DX held at each IOCTL
    // Sizes are in bytes, two for each cell, and refused copies are listed too.
    std::vector<std::size_t> copySizes;
    // Once set it stays set, so one check at the end of a test covers all copies made before it.
    bool copyPastSegment = false;
    std::uint16_t cursorType = 0x0607;
    int cursorRow = 0;
    int cursorColumn = 0;

    // The registers carry both request and reply. They are logged before the switch changes them,
    // so tests see what the console asked and not what it was told.
    void videoInterrupt(PcRegisters& r) override {
        videoCalls.push_back(r);
        switch (highByte(r.ax)) {
        // AH takes the columns and AL the mode: 80 columns in mode 3 gives 0x5003.
        case 0x0F: r.ax = wordOf(columns, videoMode); break;
        case 0xFE:
            if (multitaskerSegment)
                r.es = *multitaskerSegment;
            break;
        case 0x11:
            // Only an EGA/VGA BIOS knows the function; an older one
            // leaves every register as it was.
            if (lowByte(r.ax) == 0x30 && fontRows != 0) {
                r.cx = fontHeight;
                // DL holds the last row's number, so 50 rows are reported as 49 and 256 as 255. DH
                // keeps its value. The test for zero above matters, since 0 - 1 would be cut to
                // 255 and read as 256 rows.
                r.dx = wordOf(highByte(r.dx), static_cast<std::uint8_t>(fontRows - 1));
            }
            break;
        case 0x01: cursorType = r.cx; break;
        case 0x02:
            // DH is the row and DL the column, so 0x1403 means row 20, column 3.
            cursorRow = highByte(r.dx);
            cursorColumn = lowByte(r.dx);
            break;
        default: break;
        }
    }
    void dosInterrupt(PcRegisters& r) override {
        dosCalls.push_back(r);
        if (r.ax == 0x3000) {
            // The major version goes in AL and the minor in AH: DOS 6.22 answers 0x1606.
            r.ax = wordOf(dosMinor, dosMajor);
        } else if (r.ax == 0x440C && r.dsDx) {
            // The block is copied during the call because the pointer refers to the caller's
            // memory, which may change or vanish afterwards. A call with a null pointer adds to
            // dosCalls but not to ioctlBlocks.
            DisplayInfo block;
            std::copy(r.dsDx, r.dsDx + block.size(), block.begin());
            ioctlBlocks.push_back(block);
        }
    }
    void copyToMemory(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                      std::size_t count) override {
        copySizes.push_back(count);
        // The sum is computed in size_t, so it does not wrap at 16 bits. A copy that ends exactly
        // at 0x10000 is accepted; one byte more is recorded in the flag and leaves memory alone.
        if (offset + count > 0x10000) {
            copyPastSegment = true;
            return;
        }
        std::copy(bytes, bytes + count, memory.begin() + segment * 16 + offset);
    }

    std::uint8_t byteAt(std::uint16_t segment, std::size_t offset) const { return memory.at(segment * 16u + offset); }
    // A cell is a character byte followed by its attribute byte. Row 1, column 2 on 80 columns
    // lies at (80 + 2) * 2 = 164. The caller must pass the real screen width, or the wrong cell is
    // read.
    Cell cellAt(std::uint16_t segment, int row, int column, int screenColumns) const {
        const std::size_t offset = (static_cast<std::size_t>(row) * screenColumns + column) * 2;
        return Cell{byteAt(segment, offset), byteAt(segment, offset + 1)};
    }
    // The offset counts bytes but the length counts characters: the loop steps over the attribute
    // bytes in between.
    std::string textAt(std::uint16_t segment, std::size_t offset, std::size_t length) const {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(static_cast<char>(byteAt(segment, offset + 2 * i)));
        return text;
    }
};

// startDrawing is not called here, so these are the values left by construction alone, before the
// BIOS has been asked anything.
TEST(BiosConsole, StartsWithTheMonochromeBufferAndItsDisplayInformation) {
    PcStandIn pc;
    BiosConsole console(pc);
    EXPECT_EQ(console.videoSegment(), 0xB000);
    EXPECT_EQ(console.attribute(), 7);
    EXPECT_EQ(console.characterHeight(), 8);
    EXPECT_EQ(console.displayInfo(), (DisplayInfo{0, 0, 14, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 80, 0, 25, 0}));
}

TEST(BiosConsole, QueryModeFindsBufferAndSizeFromTheBiosAnswers) {
    struct Case {
        const char* name;
        std::uint8_t mode, columns;
        std::uint16_t fontRows;
        std::uint8_t fontHeight;
        std::optional<std::uint16_t> multitasker;
        std::uint16_t segment, screenColumns, screenRows;
        std::uint8_t characterHeight;
    };
    const Case cases[] = {
        // Monochrome text keeps 0xB000 and 80x25 whatever else the BIOS says.
        {"monochrome", 7, 90, 43, 14, 0x1234, 0xB000, 80, 25, 8},
        {"colour without EGA/VGA", 3, 80, 0, 16, {}, 0xB800, 80, 25, 8},
        {"40 columns without EGA/VGA", 1, 40, 0, 16, {}, 0xB800, 40, 25, 8},
        {"VGA 25 rows", 3, 80, 25, 16, {}, 0xB800, 80, 25, 16},
        {"EGA 43 rows", 3, 80, 43, 8, {}, 0xB800, 80, 43, 8},
        {"VGA 50 rows", 3, 80, 50, 8, {}, 0xB800, 80, 50, 8},
        {"132 columns", 0x55, 132, 60, 8, {}, 0xB800, 132, 60, 8},
        {"multitasker buffer", 3, 80, 25, 16, 0x1A2B, 0x1A2B, 80, 25, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcStandIn pc;
        pc.videoMode = c.mode;
        pc.columns = c.columns;
        pc.fontRows = c.fontRows;
        pc.fontHeight = c.fontHeight;
        pc.multitaskerSegment = c.multitasker;
        BiosConsole console(pc);
        // Set to something other than 7 first, so that the check for 7 below proves startDrawing
        // resets the attribute.
        console.setAttribute(0x1F);

        const ScreenSize size = console.startDrawing();
        EXPECT_EQ(size.columns, c.screenColumns);
        EXPECT_EQ(size.rows, c.screenRows);
        EXPECT_EQ(console.videoSegment(), c.segment);
        EXPECT_EQ(console.videoMode(), c.mode);
        EXPECT_EQ(console.characterHeight(), c.characterHeight);
        EXPECT_EQ(console.attribute(), 7);
        // Only the low bytes of the two sizes are compared, which is enough while the table stays
        // below 256.
        EXPECT_EQ(console.displayInfo()[14], c.screenColumns);
        EXPECT_EQ(console.displayInfo()[16], c.screenRows);

        ASSERT_FALSE(pc.videoCalls.empty());
        EXPECT_EQ(pc.videoCalls[0].ax, 0x0F00);
        // In mode 7 the console stops after the mode query. The multitasker segment 0x1234 in that
        // case is therefore never requested, and 0xB000 stands.
        if (c.mode == 7) {
            EXPECT_EQ(pc.videoCalls.size(), 1u);
            continue;
        }
        ASSERT_EQ(pc.videoCalls.size(), 3u);
        EXPECT_EQ(pc.videoCalls[1].ax, 0xFE00);
        // ES must hold the default segment before the call: without a multitasker nobody changes
        // it, and 0xB800 comes back as the answer.
        EXPECT_EQ(pc.videoCalls[1].es, 0xB800);
        EXPECT_EQ(pc.videoCalls[1].di, 0);
        EXPECT_EQ(pc.videoCalls[2].ax, 0x1130);
        EXPECT_EQ(pc.videoCalls[2].bx, 0x0100);
        // DX has to be zero beforehand. A BIOS that does not know the function leaves it so, and a
        // leftover value in DL could be taken for a row count.
        EXPECT_EQ(pc.videoCalls[2].dx, 0);
    }
}

TEST(BiosConsole, DisplayInformationHoldsTheSizeLittleEndian) {
    PcStandIn pc;
    pc.columns = 132;
    pc.fontRows = 60;
    BiosConsole console(pc);
    console.startDrawing();
    EXPECT_EQ(console.displayInfo(), (DisplayInfo{0, 0, 14, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 132, 0, 60, 0}));

    // DL 255 is the largest answer: 256 rows need the field's high byte.
    PcStandIn tall;
    tall.fontRows = 256;
    BiosConsole biggest(tall);
    EXPECT_EQ(biggest.startDrawing().rows, 256);
    // 256 is 0x0100, stored low byte first.
    EXPECT_EQ(biggest.displayInfo()[16], 0x00);
    EXPECT_EQ(biggest.displayInfo()[17], 0x01);
}

TEST(BiosConsole, CellsGoToTheSegmentFoundByQueryMode) {
    struct Case {
        std::uint8_t mode;
        std::optional<std::uint16_t> multitasker;
        std::uint16_t segment;
    };
    for (const Case c : {Case{7, {}, 0xB000}, Case{3, {}, 0xB800}, Case{3, 0x1A2B, 0x1A2B}}) {
        SCOPED_TRACE(c.segment);
        PcStandIn pc;
        pc.videoMode = c.mode;
        pc.multitaskerSegment = c.multitasker;
        BiosConsole console(pc);
        console.startDrawing();
        console.setAttribute(0x2F);
        console.writeText("AB", 1, 2);
        EXPECT_EQ(pc.cellAt(c.segment, 1, 2, 80), (Cell{'A', 0x2F}));
        EXPECT_EQ(pc.cellAt(c.segment, 1, 3, 80), (Cell{'B', 0x2F}));
        // Nothing else in memory changed.
        const std::size_t written = c.segment * 16u + (1 * 80 + 2) * 2;
        // Two cells of two bytes each make four changed bytes. A write to any other segment would
        // raise the count.
        EXPECT_EQ(std::count_if(pc.memory.begin(), pc.memory.end(), [](std::uint8_t b) { return b != untouched; }), 4);
        EXPECT_EQ(pc.memory[written], 'A');
    }
}

// Without startDrawing the log holds cursor calls only, which is why the counts begin at one.
TEST(BiosConsole, CursorIsAnUnderlineWhenShownAndOffWhenHidden) {
    PcStandIn pc;
    BiosConsole console(pc);
    console.setCursorVisible(false);
    ASSERT_EQ(pc.videoCalls.size(), 1u);
    EXPECT_EQ(pc.videoCalls[0].ax, 0x0100);
    // Bit 5 of the start line in CH switches the cursor off. CL is left unchecked, as the end line
    // has no effect on a hidden cursor.
    EXPECT_EQ(highByte(pc.videoCalls[0].cx), 0x20);
    console.setCursorVisible(true);
    ASSERT_EQ(pc.videoCalls.size(), 2u);
    EXPECT_EQ(pc.videoCalls[1].ax, 0x0100);
    EXPECT_EQ(pc.videoCalls[1].cx, 0x0607);
}

TEST(BiosConsole, SetCursorPositionKeepsRowColumnAndOffsetAndTellsTheBios) {
    PcStandIn pc;
    pc.columns = 132;
    BiosConsole console(pc);
    console.startDrawing();
    // Drops the calls made by startDrawing, so the counts below cover the cursor alone.
    pc.videoCalls.clear();
    console.setCursorPosition(20, 3);
    EXPECT_EQ(console.cursorRow(), 20);
    EXPECT_EQ(console.cursorColumn(), 3);
    // The offset is in bytes and uses the width reported by the BIOS: (2640 + 3) * 2 = 5286.
    EXPECT_EQ(console.cursorOffset(), (20 * 132 + 3) * 2);
    ASSERT_EQ(pc.videoCalls.size(), 1u);
    EXPECT_EQ(pc.videoCalls[0].ax, 0x0200);
    EXPECT_EQ(pc.videoCalls[0].bx, 0);
    EXPECT_EQ(pc.videoCalls[0].dx, 0x1403);

    // Writing afterwards does not move it.
    console.writeText("text", 2, 2);
    EXPECT_EQ(pc.cursorRow, 20);
    EXPECT_EQ(pc.cursorColumn, 3);
    // The count is still one, so writeText reached memory without any video call.
    EXPECT_EQ(pc.videoCalls.size(), 1u);
}

TEST(BiosConsole, RestoreDisplayMakesTheIoctlOnlyFromDos4On) {
    struct Case {
        std::uint8_t major, minor;
        bool ioctl;
    };
    for (const Case c :
         {Case{3, 30, false}, Case{2, 11, false}, Case{4, 0, true}, Case{5, 0, true}, Case{7, 10, true}}) {
        // The braces turn the bytes into ints; a uint8_t would be streamed as a character.
        SCOPED_TRACE(::testing::Message() << int{c.major} << "." << int{c.minor});
        PcStandIn pc;
        pc.fontRows = 43;
        pc.fontHeight = 8;
        pc.dosMajor = c.major;
        pc.dosMinor = c.minor;
        BiosConsole console(pc);
        // Needed before restoreDisplay, since it brings the 43 rows expected in the IOCTL block
        // below.
        console.startDrawing();
        console.restoreDisplay();

        ASSERT_GE(pc.dosCalls.size(), 1u);
        EXPECT_EQ(pc.dosCalls[0].ax, 0x3000);
        if (!c.ioctl) {
            // Below DOS 4 the version query is the only DOS call made.
            EXPECT_EQ(pc.dosCalls.size(), 1u);
            EXPECT_TRUE(pc.ioctlBlocks.empty());
            continue;
        }
        ASSERT_EQ(pc.dosCalls.size(), 2u);
        EXPECT_EQ(pc.dosCalls[1].ax, 0x440C);
        EXPECT_EQ(pc.dosCalls[1].bx, 0);
        EXPECT_EQ(pc.dosCalls[1].cx, 0x035F);
        ASSERT_EQ(pc.ioctlBlocks.size(), 1u);
        EXPECT_EQ(pc.ioctlBlocks[0], (DisplayInfo{0, 0, 14, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 80, 0, 43, 0}));
    }
}

TEST(BiosConsole, ClearRegionBlanksTheRectangleWithinTheScreenOnly) {
    PcStandIn pc;
    BiosConsole console(pc);
    console.startDrawing();
    console.setAttribute(0x1E);

    // The arguments are left, top, right, bottom, with columns before rows, unlike writeText. Both
    // edges belong to the rectangle, so columns 3 to 5 and rows 2 to 4 give nine blank cells.
    console.clearRegion(3, 2, 5, 4);
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const bool inside = row >= 2 && row <= 4 && column >= 3 && column <= 5;
            const Cell expected = inside ? Cell{' ', 0x1E} : Cell{untouched, untouched};
            EXPECT_EQ(pc.cellAt(0xB800, row, column, 80), expected) << row << "," << column;
        }

    // Left lies before the screen, and right and bottom are one past its last column and row. All
    // three are clipped, leaving exactly the 80 x 25 cells; the checks after the loop look at the
    // bytes on either side of them.
    console.clearRegion(-3, 0, 80, 25);
    for (std::size_t offset = 0; offset < 80 * 25 * 2; offset += 2) {
        ASSERT_EQ(pc.byteAt(0xB800, offset), ' ') << offset;
        ASSERT_EQ(pc.byteAt(0xB800, offset + 1), 0x1E) << offset;
    }
    EXPECT_EQ(pc.byteAt(0xB800, 80 * 25 * 2), untouched);
    EXPECT_EQ(pc.memory[0xB8000 - 1], untouched);
    EXPECT_FALSE(pc.copyPastSegment);
}

TEST(BiosConsole, WriteTextCopiesAtMost200CellsAtOnceAndWritesTheWholeText) {
    PcStandIn pc;
    BiosConsole console(pc);
    console.startDrawing();
    std::string text;
    // The letters repeat every 26 cells, which does not divide 200, so a chunk copied twice or put
    // in another's place would show in the comparison.
    for (int i = 0; i < 450; ++i)
        text.push_back(static_cast<char>('A' + i % 26));
    console.writeText(text, 1, 0);
    // 450 cells go out as 200, 200 and 50, at two bytes each.
    EXPECT_EQ(pc.copySizes, (std::vector<std::size_t>{400, 400, 100}));
    EXPECT_EQ(pc.textAt(0xB800, 80 * 2, 450), text);
    EXPECT_EQ(pc.byteAt(0xB800, (80 + 450) * 2), untouched);
}

TEST(BiosConsole, WriteTextWrapsToTheNextRowAndNeverPassesTheScreen) {
    PcStandIn pc;
    BiosConsole console(pc);
    console.startDrawing();
    console.setAttribute(0x0B);

    // Columns 75 to 79 take A to E, and F to H continue at the start of row 4.
    console.writeText("ABCDEFGH", 3, 75);
    EXPECT_EQ(pc.cellAt(0xB800, 3, 79, 80), (Cell{'E', 0x0B}));
    EXPECT_EQ(pc.cellAt(0xB800, 4, 0, 80), (Cell{'F', 0x0B}));
    EXPECT_EQ(pc.cellAt(0xB800, 4, 2, 80), (Cell{'H', 0x0B}));
    EXPECT_EQ(pc.cellAt(0xB800, 4, 3, 80).character, untouched);

    // On the last row the rest is dropped, however long the text.
    pc.copySizes.clear();
    console.writeText(std::string(255, 'Z'), 24, 70);
    EXPECT_EQ(pc.cellAt(0xB800, 24, 79, 80), (Cell{'Z', 0x0B}));
    EXPECT_EQ(pc.byteAt(0xB800, 80 * 25 * 2), untouched);
    // Only columns 70 to 79 remain on the last row: ten cells, or 20 bytes in one copy.
    EXPECT_EQ(pc.copySizes, std::vector<std::size_t>{20});

    // Off the screen, or nothing to write: no copy at all.
    pc.copySizes.clear();
    console.writeText("X", 25, 0);
    console.writeText("X", 3, 80);
    console.writeText("X", -1, 0);
    console.writeText("", 3, 3);
    EXPECT_TRUE(pc.copySizes.empty());
}

TEST(BiosConsole, WriteTextStaysInsideTheSegmentOfAnOversizedScreen) {
    // 255 columns by 256 rows need more cells than one segment holds.
    PcStandIn big;
    big.columns = 255;
    big.fontRows = 256;
    BiosConsole console(big);
    ASSERT_EQ(console.startDrawing().rows, 256);
    // Row 128 starts at byte 128 * 255 * 2 = 65280, which leaves 256 bytes, or 128 cells, of the
    // segment for a text of 255. Row 255 in the next call starts at 130050, beyond the segment
    // altogether.
    console.writeText(std::string(255, 'Q'), 128, 0);
    console.writeText("Q", 255, 0);
    console.clearRegion(0, 0, 255, 256);
    EXPECT_FALSE(big.copyPastSegment);
    EXPECT_EQ(big.memory[0xB8000 + 0x10000], untouched);
}

TEST(BiosConsole, PanelGivesTheSameCellsAsTheGrid) {
    struct Case {
        std::uint8_t mode, columns;
        std::uint16_t fontRows;
        std::optional<std::uint16_t> multitasker;
        std::uint16_t segment;
        ScreenSize size;
    };
    const Case cases[] = {
        {7, 80, 0, {}, 0xB000, {80, 25}},
        {3, 80, 50, {}, 0xB800, {80, 50}},
        {3, 132, 43, 0x2000, 0x2000, {132, 43}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.columns << "x" << c.size.rows);
        PcStandIn pc;
        pc.videoMode = c.mode;
        pc.columns = c.columns;
        pc.fontRows = c.fontRows;
        pc.multitaskerSegment = c.multitasker;
        BiosConsole console(pc);
        testing::drawPanelSession(console);
        // The grid asks no BIOS, so it is given the size that the console must find by itself.
        CellGrid grid(c.size);
        testing::drawPanelSession(grid);

        testing::expectSameCells(
            grid, [&](int row, int column) { return pc.cellAt(c.segment, row, column, c.size.columns); });
        // This is the first byte behind the last cell; for 132 x 43 it lies at offset 11352.
        EXPECT_EQ(pc.byteAt(c.segment, c.size.columns * c.size.rows * 2u), untouched);
        EXPECT_EQ(pc.cursorRow, grid.cursorRow());
        EXPECT_EQ(pc.cursorColumn, grid.cursorColumn());
        EXPECT_EQ(pc.cursorType, 0x0607);
        // The limit of 200 cells, or 400 bytes, for one copy has to hold for a whole session too.
        EXPECT_FALSE(std::any_of(pc.copySizes.begin(), pc.copySizes.end(), [](std::size_t n) { return n > 400; }));
    }
}

}  // namespace
}  // namespace arecon
