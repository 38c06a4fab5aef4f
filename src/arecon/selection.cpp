#include "arecon/selection.h"

#include "arecon/messages.h"
#include "arecon/patterns.h"
#include "tosser/area_file.h"
#include "tosser/area_record.h"

#include <array>
#include <cstdio>

namespace arecon {

namespace {

constexpr std::uint8_t expectedVersionMajor = 5;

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
        if (matchPattern(node->text1, tag)) return true;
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

    std::array<std::uint8_t, areaRecordSize> raw{};
    AreaRecord area;
    for (std::int32_t i = 0; i < count; ++i) {
        // A record that cannot be read whole is never judged on stale bytes.
        if (readAreaRecords(file, raw.data(), -1, 1) != 0) fatalError(screen, msgArReadFailed, long{i});
        decodeAreaRecord(raw, area);
        updateArea(screen, count, i, area);
        if (!keepArea(settings, area)) continue;

        char group[8];
        char record[16];
        std::snprintf(group, sizeof group, "%.3u", static_cast<unsigned>(area.group));
        std::snprintf(record, sizeof record, "%.4u", static_cast<unsigned>(i));
        if (!listAppend(selection.areaList, area.tag, group, record)) fatalError(screen, msgNoMemory);
        ++selection.areaCount;
    }
    closeAreaFile(file);
    return selection;
}

}  // namespace arecon
