#include "convert/selection.h"

#include "ctl/messages.h"
#include "tosser/area_record.h"
#include "tosser/tosser_file.h"
#include "tosser/tosser_files.h"
#include "util/ascii.h"
#include "util/path.h"
#include "util/process_text.h"
#include "util/work_thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace arecon {

namespace {

constexpr std::uint8_t expectedVersionMajor = 5;
// At most about a mebibyte of records per read.
constexpr std::size_t recordsPerBlock = 470;

std::vector<const Pattern*> exclusionPatterns(const ControlSettings& settings) {
    std::vector<const Pattern*> patterns;
    for (const Pattern& pattern : settings.excludedAreas)
        patterns.push_back(&pattern);
    return patterns;
}

std::vector<const Pattern*> blockPatterns(const ControlSettings& settings) {
    std::vector<const Pattern*> patterns;
    for (const AreaTemplate& block : settings.areaTemplates)
        patterns.push_back(&block.pattern);
    return patterns;
}

std::string tosserConfigPath() {
    const std::optional<std::string> imail = environmentValue("IMAIL");
    if (!imail)
        failNoImailVariable();
    // Set but empty would name IMAIL.CF at the root, a file no tosser keeps.
    if (imail->empty())
        failEmptyImailVariable();
    // The name is the tosser's own, as a message names the file when it is
    // missing; it is found in any case.
    return joinPath(*imail, std::string(tosserConfigName()));
}

// A directory that is missing, or no directory, is told as such: the
// file's own error would only say that nothing is found at its path.
std::string tosserConfigOpenDetail(const std::string& path, const Error& error) {
    const std::string directory = directoryOf(path);
    if (error.is(ENOTDIR))
        return notADirectoryDetail(directory);
    if (error.is(ENOENT) && !directory.empty() && !entryExists(directory))
        return noSuchDirectoryDetail(directory);
    return fileDetail(path, error);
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
        failTosserConfigOpen(tosserConfigOpenDetail(tosser.configName(), error));
    // An empty file holds no version to compare: it is no other version's.
    if (config.bytesHeld == 0)
        failTosserConfigEmpty(tosser.configName());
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

// Patterns are held in upper case and compared with the tags as stored, so
// one written for a tag in lower case never takes it, and nothing else
// would say why. Only patterns that took no area are looked at, against
// the areas kept that have a lower-case letter in their tag: those are the
// tags such a pattern could have meant. A system whose patterns all took
// areas, or whose tags are all upper case, pays one look at each tag.
void warnOfPatternsInAnotherCase(const ControlSettings& settings, const SelectedAreas& selected, Progress& progress) {
    std::vector<bool> blockTookArea(settings.areaTemplates.size(), false);
    for (const Area& area : selected.areas)
        if (area.block != Area::noBlock)
            blockTookArea[area.block] = true;
    const auto exclusionUnused = [&](std::size_t i) {
        return i >= selected.exclusionsUsed.size() || !selected.exclusionsUsed[i];
    };
    bool anyUnused = std::find(blockTookArea.begin(), blockTookArea.end(), false) != blockTookArea.end();
    for (std::size_t i = 0; i < settings.excludedAreas.size() && !anyUnused; ++i)
        anyUnused = exclusionUnused(i);
    if (!anyUnused)
        return;
    std::vector<const Area*> lowerCase;
    for (const Area& area : selected.areas) {
        const std::string_view tag = area.tag();
        if (std::any_of(tag.begin(), tag.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            lowerCase.push_back(&area);
    }
    if (lowerCase.empty())
        return;
    // The first tag the pattern takes in upper case.
    const auto takenInUpperCase = [&](const Pattern& pattern) -> const Area* {
        for (const Area* area : lowerCase)
            if (matchPattern(pattern, asciiUpperCased(area->tag())))
                return area;
        return nullptr;
    };
    const auto tell = [&](std::string_view command, const Pattern& pattern, const Area& area) {
        const ControlNote note = patternInAnotherCase(command, pattern.text, area.tag());
        progress.message(controlFileWarning(note.what, pattern.line),
                         controlFileNoteDetail(settings.path, note.detail));
    };
    for (std::size_t i = 0; i < settings.excludedAreas.size(); ++i) {
        if (!exclusionUnused(i))
            continue;
        // A kept area cannot match an exclusion as stored.
        if (const Area* area = takenInUpperCase(settings.excludedAreas[i]))
            tell("excludearea", settings.excludedAreas[i], *area);
    }
    for (std::size_t i = 0; i < settings.areaTemplates.size(); ++i) {
        if (blockTookArea[i])
            continue;
        const Pattern& pattern = settings.areaTemplates[i].pattern;
        const Area* area = takenInUpperCase(pattern);
        if (!area)
            continue;
        // A later block's pattern may match tags as stored that an earlier
        // block took.
        const bool matchesAsStored = std::any_of(selected.areas.begin(), selected.areas.end(),
                                                 [&](const Area& kept) { return matchPattern(pattern, kept.tag()); });
        if (!matchesAsStored)
            tell("[matcharea", pattern, *area);
    }
}

}  // namespace

AreaRules::AreaRules(const ControlSettings& settings)
    : settings_(settings), patterns_(exclusionPatterns(settings), blockPatterns(settings)) {}

bool AreaRules::keep(const AreaRecord& area, std::vector<bool>* exclusionsUsed, std::uint32_t& block) {
    block = Area::noBlock;
    if (!convertibleStorage(area.typeByte))
        return false;
    if (settings_.excludedGroup[area.group])
        return false;
    const PatternSet::Verdict verdict = patterns_.match(area.tag);
    if (verdict.first != PatternSet::none) {
        if (exclusionsUsed)
            (*exclusionsUsed)[verdict.first] = true;
        return false;
    }
    if (autoAdded(area) && !settings_.convertAutoAdded)
        return false;
    // The tosser keeps a deleted area's record until the file is packed;
    // converting it would bring the area back to the BBS.
    if (deleted(area))
        return false;
    block = verdict.second;
    return true;
}

bool keepArea(const ControlSettings& settings, const AreaRecord& area, std::vector<bool>* exclusionsUsed) {
    AreaRules rules(settings);
    std::uint32_t block = Area::noBlock;
    return rules.keep(area, exclusionsUsed, block);
}

namespace {

// Where a walk over a stretch of records stopped.
struct StretchEnd {
    std::int64_t judged = 0;  // the record after the last one judged
    bool complete = false;    // false: a read came short at `judged`
    Error error;              // why, where a read failed
};

// Judges records [first, end) into `into`, a block per read, calling
// blockDone after each block with the last record judged; a false answer
// stops the walk there.
template <typename BlockDone>
StretchEnd judgeRecords(const ControlSettings& settings, const TosserSource& tosser, std::int64_t first,
                        std::int64_t end, SelectedAreas& into, BlockDone&& blockDone) {
    // Each record is judged and kept from the bytes of one read. The block
    // is no larger than the stretch: a small file costs no mebibyte.
    const auto blockRecords = static_cast<std::size_t>(std::min<std::int64_t>(end - first, recordsPerBlock));
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(blockRecords * areaRecordSize);
    AreaRules rules(settings);
    // Room for every record kept: only what is kept is ever touched.
    into.areas.reserve(into.areas.size() + static_cast<std::size_t>(end - first));
    into.exclusionsUsed.assign(settings.excludedAreas.size(), false);
    for (std::int64_t at = first; at < end; at += static_cast<std::int64_t>(recordsPerBlock)) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(end - at, recordsPerBlock));
        std::size_t got = 0;
        const Error error = tosser.readRecords(at, wanted, block.get(), got);
        AreaRecord area;
        for (std::size_t i = 0; i < got; ++i) {
            area = decodeAreaRecord(
                std::span<const std::uint8_t, areaRecordSize>(block.get() + i * areaRecordSize, areaRecordSize));
            std::uint32_t chosen = Area::noBlock;
            if (rules.keep(area, &into.exclusionsUsed, chosen))
                into.add(area, static_cast<std::int32_t>(at + static_cast<std::int64_t>(i)), chosen);
        }
        // What was judged is told, also when the block came short.
        const std::int64_t judged = at + static_cast<std::int64_t>(got);
        const bool goOn = got == 0 || blockDone(judged, area);
        if (got < wanted)
            return {judged, false, error};
        if (!goOn)
            return {judged, true, {}};
    }
    return {end, true, {}};
}

SelectedAreas selectFrom(const ControlSettings& settings, TosserSource& tosser, Progress& progress) {
    SelectedAreas selected;
    selected.tosserConfig = loadTosserConfig(tosser, progress);
    selected.tosserConfigFile = tosser.configIdentity();
    selected.tosserConfigPath = tosser.configName();
    warnOfCaseTwins(selected.tosserConfigPath, "IMAIL.CF", progress);

    progress.action(action::readingAreaFile);
    if (const Error error = tosser.openAreas())
        failAreaFileOpen(fileDetail(tosser.areaName(), error));
    selected.areaFile = tosser.areaIdentity();
    selected.areaPath = tosser.areaName();
    warnOfCaseTwins(selected.areaPath, "IMAIL.AR", progress);
    // A tosser that died while writing, or another program's file: the
    // records before the fragment still convert.
    if (tosser.trailingBytes() > 0)
        progress.message(partialRecordWarning(), partialRecordDetail(tosser.areaName(), tosser.trailingBytes()));

    const std::int64_t count = tosser.recordCount();
    // A large run's second half of the file is read and judged by a second
    // thread while the first half is, each into areas of its own, joined in
    // file order after: reading and judging are most of a large run, and
    // the halves need nothing of each other.
    const std::int64_t half = secondThreadPays(static_cast<std::size_t>(count)) ? count / 2 : count;
    selected.areas.reserve(static_cast<std::size_t>(count));

    // The second half, when there is one. Only this thread talks to the
    // panel: it counts the other's records in with its own.
    SelectedAreas second;
    StretchEnd secondEnd{half, true, {}};
    std::atomic<std::int64_t> secondJudged{0};
    struct Shown {
        std::string tag;
        std::uint8_t typeByte = 0;
        std::uint8_t group = 0;
    } secondLast;
    std::exception_ptr secondFailed;
    std::jthread helper;
    if (half < count) {
        helper = startWorkThread([&](std::stop_token stop) {
            try {
                secondEnd = judgeRecords(settings, tosser, half, count, second,
                                         [&](std::int64_t judged, const AreaRecord& last) {
                                             // The last block is told by the pass's final report,
                                             // with the file's last record: the count shown
                                             // before it stays below the whole.
                                             if (judged < count)
                                                 secondJudged.store(judged - half, std::memory_order_relaxed);
                                             else
                                                 secondLast = {std::string(last.tag), last.typeByte, last.group};
                                             return !stop.stop_requested();
                                         });
            } catch (...) {
                secondFailed = std::current_exception();
            }
        });
    }
    // The panel follows the pass a block at a time.
    const StretchEnd firstEnd =
        judgeRecords(settings, tosser, 0, half, selected, [&](std::int64_t judged, const AreaRecord& last) {
            progress.areasDone(judged + secondJudged.load(std::memory_order_relaxed), count,
                               {last.tag, storageTypeName(last.typeByte), last.group});
            return true;
        });
    if (helper.joinable()) {
        if (!firstEnd.complete)
            helper.request_stop();
        helper.join();
    }
    if (secondFailed)
        std::rethrow_exception(secondFailed);
    // The first record that could not be read stops the pass, as one
    // walk from the start would have stopped there.
    if (!firstEnd.complete)
        failAreaFileRead(tosser.areaName(), firstEnd.judged, firstEnd.error);
    if (!secondEnd.complete)
        failAreaFileRead(tosser.areaName(), secondEnd.judged, secondEnd.error);
    if (half < count) {
        selected.join(std::move(second));
        progress.areasDone(count, count, {secondLast.tag, storageTypeName(secondLast.typeByte), secondLast.group});
    }
    selected.recordCount = count;
    warnOfPatternsInAnotherCase(settings, selected, progress);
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
