#include "arecon/selection.h"

#include "arecon/messages.h"
#include "arecon/patterns.h"
#include "tosser/area_file.h"
#include "tosser/area_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <vector>

namespace arecon {

namespace {

constexpr std::uint8_t expectedVersionMajor = 5;
constexpr std::int32_t recordsPerRead = 64;

void loadTosserConfig(Selection& selection, StatusScreen& screen) {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    switch (readTosserConfig(selection.tosserPath, major, minor, selection.config)) {
        case ConfigResult::ok: break;
        case ConfigResult::noImailVariable: fatalError(screen, msgNoImailVariable);
        case ConfigResult::noMemory: fatalError(screen, msgNoMemory);
        case ConfigResult::openFailed: fatalError(screen, msgCfOpenFailed);
    }
    // Only the major part tells an incompatible layout; every 5.xx is read.
    if (major != expectedVersionMajor)
        fatalError(screen, msgWrongStructVersion, int{expectedVersionMajor}, int{major}, int{minor});
}

bool excludedByPattern(const StrList& patterns, const std::string& tag) {
    for (const StrNode* node = patterns.first(); node; node = node->next.get())
        if (matchPattern(compilePattern(node->text1), tag)) return true;
    return false;
}

bool keepArea(const ControlSettings& settings, const AreaRecord& area) {
    const std::uint8_t storage = storageType(area);
    if (storage != 1 && storage != 2) return false;
    if (settings.excludedGroup[area.group]) return false;
    if (excludedByPattern(settings.excludedAreas, area.tag)) return false;
    if (autoAdded(area) && !settings.convertAutoAdded) return false;
    // The tosser keeps a deleted area's record until the file is packed;
    // converting it would bring the area back to the BBS.
    if (deleted(area)) return false;
    return true;
}

// "%.4u" of a record number, which is never negative: at least four digits.
std::string_view recordText(std::int32_t number, std::array<char, 16>& text) {
    std::array<char, 12> digits{};
    const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    const auto length = static_cast<std::size_t>(end - digits.data());
    const std::size_t zeros = length < 4 ? 4 - length : 0;
    std::fill_n(text.data(), zeros, '0');
    std::copy_n(digits.data(), length, text.data() + zeros);
    return {text.data(), zeros + length};
}

}  // namespace

Selection selectAreas(const ControlSettings& settings, StatusScreen& screen) {
    Selection selection;
    showAction(screen, "Checking imail.cf");
    loadTosserConfig(selection, screen);

    // imail.cf becomes imail.ar; the writer opens the area file through
    // the same path.
    std::string& path = selection.tosserPath;
    if (path.size() >= 2) path.replace(path.size() - 2, 2, "ar");

    showAction(screen, "Reading IMAIL.AR");
    AreaFile file;
    std::int32_t count = 0;
    if (openAreaFile(path, count, file) != 0) fatalError(screen, msgArOpenFailed);

    // Records are read a block at a time; the file may still shrink while
    // the pass runs, so each record is judged only while the file holds it
    // whole, and a block that comes back short is read again one record at
    // a time to find the first record missing.
    std::vector<std::uint8_t> block(std::size_t{recordsPerRead} * areaRecordSize);
    std::int32_t blockFirst = 0;
    std::int32_t blockRecords = 0;
    AreaRecord area;
    for (std::int32_t i = 0; i < count; ++i) {
        if (i == blockFirst + blockRecords) {
            blockFirst = i;
            blockRecords = std::min(recordsPerRead, count - i);
            if (readAreaRecords(file, block.data(), -1, blockRecords) != 0) {
                blockRecords = 1;
                if (readAreaRecords(file, block.data(), i, 1) != 0) fatalError(screen, msgArReadFailed, long{i});
            }
        } else if (!areaRecordPresent(file, i)) {
            fatalError(screen, msgArReadFailed, long{i});
        }
        const std::size_t offset = static_cast<std::size_t>(i - blockFirst) * areaRecordSize;
        decodeAreaRecord(std::span<const std::uint8_t, areaRecordSize>(block.data() + offset, areaRecordSize), area);
        updateArea(screen, count, i, area);
        if (!keepArea(settings, area)) continue;

        // "%.3u" of a byte: always three digits.
        const char group[3] = {static_cast<char>('0' + area.group / 100),
                               static_cast<char>('0' + area.group / 10 % 10), static_cast<char>('0' + area.group % 10)};
        std::array<char, 16> record{};
        if (!listAppend(selection.areaList, area.tag, std::string_view(group, sizeof group), recordText(i, record)))
            fatalError(screen, msgNoMemory);
        ++selection.areaCount;
    }
    closeAreaFile(file);
    return selection;
}

}  // namespace arecon
