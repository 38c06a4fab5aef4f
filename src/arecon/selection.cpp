#include "arecon/selection.h"

#include "arecon/messages.h"
#include "tosser/area_file.h"
#include "tosser/tosser_config.h"
#include "tosser/area_types.h"
#include "util/path.h"
#include "util/process_text.h"

#include <cerrno>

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

// The tosser layer says EINVAL for anything that is not a regular file.
std::string tosserFileDetail(const std::string& name, int error) {
    return error == EINVAL ? fileDetail(name, std::string("not a regular file")) : fileDetail(name, error);
}

std::string configPath() {
    const std::optional<std::string> imail = environmentValue("IMAIL");
    if (!imail) failWithDetail("set IMAIL to the tosser's directory", msgNoImailVariable);
    // The separator is always added: a doubled one is harmless here.
    return *imail + "/imail.cf";
}

// The files in the directory that IMAIL names, each read once and under
// its shared lock; the area file stays open, and locked, until every
// record has been read.
class TosserFiles final : public TosserSource {
public:
    int readConfig(TosserConfig& config) override {
        configPath_ = configPath();
        FileIdentity identity;
        const int error = readTosserConfig(configPath_, config, &identity);
        if (error == 0) configIdentity_ = identity;
        return error;
    }
    int openAreas(const AreaRecordSource*& areas) override {
        // imail.cf becomes imail.ar.
        areaPath_ = configPath();
        areaPath_.replace(areaPath_.size() - 2, 2, "ar");
        if (const int error = file_.open(areaPath_)) return error;
        areaIdentity_ = file_.identity();
        areas = &file_;
        return 0;
    }
    std::string configName() const override { return findFileAnyCase(configPath_); }
    std::string areaName() const override { return findFileAnyCase(areaPath_); }
    std::optional<FileIdentity> configIdentity() const override { return configIdentity_; }
    std::optional<FileIdentity> areaIdentity() const override { return areaIdentity_; }

private:
    std::string configPath_;
    std::string areaPath_;
    AreaFile file_;
    std::optional<FileIdentity> configIdentity_;
    std::optional<FileIdentity> areaIdentity_;
};

TosserConfig loadTosserConfig(TosserSource& tosser) {
    TosserConfig config;
    if (const int error = tosser.readConfig(config))
        failWithDetail(tosserFileDetail(tosser.configName(), error), msgCfOpenFailed);
    // Only the major part tells an incompatible layout; every 5.xx is read.
    if (config.versionMajor != expectedVersionMajor)
        failWithDetail(fileDetail(tosser.configName(), std::string("written by another version of Imail")),
                       msgWrongStructVersion, int{expectedVersionMajor}, int{config.versionMajor},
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

SelectedAreas selectAreas(const ControlSettings& settings, Progress& progress) {
    TosserFiles files;
    return selectAreas(settings, files, progress);
}

SelectedAreas selectAreas(const ControlSettings& settings, TosserSource& tosser, Progress& progress) {
    SelectedAreas selected;
    selected.exclusionsUsed.assign(settings.excludedAreas.size(), false);
    progress.action("Checking imail.cf");
    selected.config = loadTosserConfig(tosser);
    selected.configFile = tosser.configIdentity();

    progress.action("Reading IMAIL.AR");
    const AreaRecordSource* file = nullptr;
    if (const int error = tosser.openAreas(file))
        failWithDetail(tosserFileDetail(tosser.areaName(), error), msgArOpenFailed);
    selected.areaFile = tosser.areaIdentity();
    // A tosser that died while writing, or another program's file: the
    // records before the fragment still convert.
    if (file->trailingBytes() > 0)
        progress.message("Warning: IMAIL.AR ends in a partial record",
                         fileDetail(tosser.areaName(), std::to_string(file->trailingBytes()) +
                                                          " bytes after the last whole record are ignored"));

    // Each record is judged and kept from the bytes of one read. The block
    // is no larger than the file: a small one costs no mebibyte.
    const std::int64_t count = file->recordCount();
    const auto blockRecords = static_cast<std::size_t>(std::min<std::int64_t>(count, recordsPerBlock));
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(blockRecords * areaRecordSize);
    AreaRules rules(settings);
    for (std::int64_t first = 0; first < count; first += static_cast<std::int64_t>(recordsPerBlock)) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(count - first, recordsPerBlock));
        const std::size_t got = file->readRecords(first, wanted, block.get());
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
        if (got < wanted)
            failWithDetail(fileDetail(tosser.areaName(), "record " + std::to_string(judged) +
                                                             " could not be read whole (the file shrank or a "
                                                             "read failed)"),
                           msgArReadFailed, static_cast<long>(judged));
    }
    selected.recordCount = count;
    if (selected.areas.empty())
        progress.message("Warning: no area converted",
                         "no area of " + std::to_string(count) + " in IMAIL.AR was kept; the output holds only its header");
    return selected;
}

}  // namespace arecon
