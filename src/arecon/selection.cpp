#include "arecon/selection.h"

#include "arecon/messages.h"
#include "tosser/area_file.h"
#include "tosser/area_types.h"
#include "util/path.h"

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

namespace arecon {

namespace {

constexpr std::uint8_t expectedVersionMajor = 5;
// About a mebibyte of records per read.
constexpr std::size_t recordsPerBlock = 470;

bool excludedByPattern(const std::vector<Pattern>& patterns, std::string_view tag, std::vector<bool>* used) {
    const auto found = std::find_if(patterns.begin(), patterns.end(),
                                    [tag](const Pattern& pattern) { return matchPattern(pattern, tag); });
    if (found == patterns.end()) return false;
    if (used) (*used)[static_cast<std::size_t>(found - patterns.begin())] = true;
    return true;
}

// The tosser layer says EINVAL for anything that is not a regular file.
std::string tosserFileDetail(const std::string& path, int error) {
    const std::string onDisk = findFileAnyCase(path);
    return error == EINVAL ? fileDetail(onDisk, std::string("not a regular file")) : fileDetail(onDisk, error);
}

std::string configPath() {
    const char* imail = std::getenv("IMAIL");
    if (!imail) failWithDetail("set IMAIL to the tosser's directory", msgNoImailVariable);
    // The separator is always added: a doubled one is harmless here.
    return std::string(imail) + "/imail.cf";
}

TosserConfig loadTosserConfig(const std::string& path, std::optional<FileIdentity>& identity) {
    TosserConfig config;
    FileIdentity read;
    if (const int error = readTosserConfig(path, config, &read))
        failWithDetail(tosserFileDetail(path, error), msgCfOpenFailed);
    // Only the major part tells an incompatible layout; every 5.xx is read.
    if (config.versionMajor != expectedVersionMajor)
        failWithDetail(fileDetail(findFileAnyCase(path), std::string("written by another version of Imail")),
                       msgWrongStructVersion, int{expectedVersionMajor}, int{config.versionMajor},
                       int{config.versionMinor});
    identity = read;
    return config;
}

}  // namespace

bool keepArea(const ControlSettings& settings, const AreaRecord& area, std::vector<bool>* exclusionsUsed) {
    if (!convertibleStorage(area.typeByte)) return false;
    if (settings.excludedGroup[area.group]) return false;
    if (excludedByPattern(settings.excludedAreas, area.tag, exclusionsUsed)) return false;
    if (autoAdded(area) && !settings.convertAutoAdded) return false;
    // The tosser keeps a deleted area's record until the file is packed;
    // converting it would bring the area back to the BBS.
    if (deleted(area)) return false;
    return true;
}

SelectedAreas selectAreas(const ControlSettings& settings, Progress& progress) {
    SelectedAreas selected;
    selected.exclusionsUsed.assign(settings.excludedAreas.size(), false);
    progress.action("Checking imail.cf");
    std::string path = configPath();
    selected.config = loadTosserConfig(path, selected.configFile);

    // imail.cf becomes imail.ar.
    path.replace(path.size() - 2, 2, "ar");
    progress.action("Reading IMAIL.AR");
    AreaFile file;
    if (const int error = file.open(path)) failWithDetail(tosserFileDetail(path, error), msgArOpenFailed);
    selected.areaFile = file.identity();
    // A tosser that died while writing, or another program's file: the
    // records before the fragment still convert.
    if (file.trailingBytes() > 0)
        progress.warning("Warning: IMAIL.AR ends in a partial record",
                         fileDetail(findFileAnyCase(path), std::to_string(file.trailingBytes()) +
                                                               " bytes after the last whole record are ignored"));

    // Each record is judged and kept from the bytes of one read; the file
    // stays open, and locked, until every record has been read.
    const std::int64_t count = file.recordCount();
    std::vector<std::uint8_t> block(recordsPerBlock * areaRecordSize);
    for (std::int64_t first = 0; first < count; first += static_cast<std::int64_t>(recordsPerBlock)) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(count - first, recordsPerBlock));
        const std::size_t got = file.readRecords(first, wanted, block.data());
        for (std::size_t i = 0; i < wanted; ++i) {
            const std::int64_t number = first + static_cast<std::int64_t>(i);
            if (i >= got)
                failWithDetail(fileDetail(findFileAnyCase(path), "record " + std::to_string(number) +
                                                                   " could not be read whole (the file shrank or a "
                                                                   "read failed)"),
                               msgArReadFailed, static_cast<long>(number));
            const AreaRecord area = decodeAreaRecord(
                std::span<const std::uint8_t, areaRecordSize>(block.data() + i * areaRecordSize, areaRecordSize));
            progress.areaDone(number, count, {area.tag, area.typeByte, area.group});
            if (keepArea(settings, area, &selected.exclusionsUsed)) selected.add(area, static_cast<std::int32_t>(number));
        }
    }
    selected.recordCount = count;
    if (selected.areas.empty())
        progress.warning("Warning: no area converted",
                         "no area of " + std::to_string(count) + " in IMAIL.AR was kept; the output holds only its header");
    return selected;
}

}  // namespace arecon
