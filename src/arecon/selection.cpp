#include "arecon/selection.h"

#include "arecon/messages.h"
#include "tosser/area_types.h"
#include "tosser/tosser_files.h"
#include "util/path.h"
#include "util/process_text.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace arecon {

namespace {

constexpr std::uint8_t expectedVersionMajor = 5;
// At most about a mebibyte of records per read.
constexpr std::size_t recordsPerBlock = 470;

std::vector<const Pattern*> exclusionPatterns(const ControlSettings& settings) {
    std::vector<const Pattern*> patterns;
    for (const Pattern& pattern : settings.excludedAreas) patterns.push_back(&pattern);
    return patterns;
}

std::vector<const Pattern*> blockPatterns(const ControlSettings& settings) {
    std::vector<const Pattern*> patterns;
    for (const AreaTemplate& block : settings.areaTemplates) patterns.push_back(&block.pattern);
    return patterns;
}

std::string tosserConfigPath() {
    const std::optional<std::string> imail = environmentValue("IMAIL");
    if (!imail) failNoImailVariable();
    // Set but empty would name imail.cf at the root, a file no tosser keeps.
    if (imail->empty()) failEmptyImailVariable();
    // The separator is always added: a doubled one is harmless here.
    return *imail + "/imail.cf";
}

// A file written by hand beside the tosser's own, in another case, would
// be read silently instead of it, or be silently passed over.
void warnOfCaseTwins(const std::string& used, std::string_view file, Progress& progress) {
    for (const std::string& other : otherNamesAnyCase(used))
        progress.message(caseTwinWarning(file), caseTwinDetail(used, other));
}

TosserConfig loadTosserConfig(TosserSource& tosser, Progress& progress) {
    TosserConfig config;
    if (const Error error = tosser.readConfig(config))
        failTosserConfigOpen(fileDetail(tosser.configName(), error));
    // An empty file holds no version to compare: it is no other version's.
    if (config.bytesHeld == 0) failTosserConfigEmpty(tosser.configName());
    // A cut file is read as far as it goes, as a partial record of the area
    // file is, but not in silence: the addresses it lacks read as 0:0/0.0.
    if (config.bytesHeld < tosserConfigSize)
        progress.message(shortTosserConfigWarning(tosserConfigSize - config.bytesHeld),
                         shortTosserConfigDetail(tosser.configName(), config.bytesHeld, tosserConfigSize));
    // Only the major part tells an incompatible layout; every 5.xx is read.
    if (config.versionMajor != expectedVersionMajor)
        failWrongStructVersion(tosser.configName(), int{expectedVersionMajor}, int{config.versionMajor},
                               int{config.versionMinor});
    return config;
}

}  // namespace

AreaRules::AreaRules(const ControlSettings& settings)
    : settings_(settings), patterns_(exclusionPatterns(settings), blockPatterns(settings)) {}

bool AreaRules::keep(const AreaRecord& area, std::vector<bool>* exclusionsUsed, std::uint32_t& block) {
    block = Area::noBlock;
    if (!convertibleStorage(area.typeByte)) return false;
    if (settings_.excludedGroup[area.group]) return false;
    const PatternSet::Verdict verdict = patterns_.match(area.tag);
    if (verdict.first != PatternSet::none) {
        if (exclusionsUsed) (*exclusionsUsed)[verdict.first] = true;
        return false;
    }
    if (autoAdded(area) && !settings_.convertAutoAdded) return false;
    // The tosser keeps a deleted area's record until the file is packed;
    // converting it would bring the area back to the BBS.
    if (deleted(area)) return false;
    block = verdict.second;
    return true;
}

bool keepArea(const ControlSettings& settings, const AreaRecord& area, std::vector<bool>* exclusionsUsed) {
    AreaRules rules(settings);
    std::uint32_t block = Area::noBlock;
    return rules.keep(area, exclusionsUsed, block);
}

namespace {

SelectedAreas selectFrom(const ControlSettings& settings, TosserSource& tosser, Progress& progress) {
    SelectedAreas selected;
    selected.exclusionsUsed.assign(settings.excludedAreas.size(), false);
    selected.tosserConfig = loadTosserConfig(tosser, progress);
    selected.tosserConfigFile = tosser.configIdentity();
    selected.tosserConfigPath = tosser.configName();
    warnOfCaseTwins(selected.tosserConfigPath, "IMAIL.CF", progress);

    progress.action(action::readingAreaFile);
    if (const Error error = tosser.openAreas()) failAreaFileOpen(fileDetail(tosser.areaName(), error));
    selected.areaFile = tosser.areaIdentity();
    selected.areaPath = tosser.areaName();
    warnOfCaseTwins(selected.areaPath, "IMAIL.AR", progress);
    // A tosser that died while writing, or another program's file: the
    // records before the fragment still convert.
    if (tosser.trailingBytes() > 0)
        progress.message(partialRecordWarning(), partialRecordDetail(tosser.areaName(), tosser.trailingBytes()));

    // Each record is judged and kept from the bytes of one read. The block
    // is no larger than the file: a small one costs no mebibyte.
    const std::int64_t count = tosser.recordCount();
    const auto blockRecords = static_cast<std::size_t>(std::min<std::int64_t>(count, recordsPerBlock));
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(blockRecords * areaRecordSize);
    AreaRules rules(settings);
    for (std::int64_t first = 0; first < count; first += static_cast<std::int64_t>(recordsPerBlock)) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(count - first, recordsPerBlock));
        std::size_t got = 0;
        const Error error = tosser.readRecords(first, wanted, block.get(), got);
        AreaRecord area;
        for (std::size_t i = 0; i < got; ++i) {
            area = decodeAreaRecord(
                std::span<const std::uint8_t, areaRecordSize>(block.get() + i * areaRecordSize, areaRecordSize));
            std::uint32_t chosen = Area::noBlock;
            if (rules.keep(area, &selected.exclusionsUsed, chosen))
                selected.add(area, static_cast<std::int32_t>(first + static_cast<std::int64_t>(i)), chosen);
        }
        // The panel follows the pass a block at a time; what was judged is
        // shown, also when the block came short.
        const std::int64_t judged = first + static_cast<std::int64_t>(got);
        if (got > 0) progress.areasDone(judged, count, {area.tag, storageTypeName(area.typeByte), area.group});
        if (got < wanted) failAreaFileRead(tosser.areaName(), judged, error);
    }
    selected.recordCount = count;
    if (selected.areas.empty())
        progress.message(noAreaConvertedWarning(), noAreaConvertedDetail(count));
    return selected;
}

}  // namespace

SelectedAreas selectAreas(const ControlSettings& settings, Progress& progress) {
    // Shown before IMAIL is looked at, as the failure to find it belongs
    // to this step.
    progress.action(action::checkingTosserConfig);
    TosserFiles files(tosserConfigPath());
    return selectFrom(settings, files, progress);
}

SelectedAreas selectAreas(const ControlSettings& settings, TosserSource& tosser, Progress& progress) {
    progress.action(action::checkingTosserConfig);
    return selectFrom(settings, tosser, progress);
}

}  // namespace arecon
