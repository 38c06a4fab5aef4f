#include "arecon/writer.h"

#include "arecon/identity.h"
#include "arecon/messages.h"
#include "arecon/output_check.h"
#include "tosser/area_types.h"
#include "util/atomic_file.h"
#include "util/file_error.h"
#include "util/io.h"

#include <algorithm>
#include <cstdint>
#include <charconv>
#include <cstring>

namespace arecon {

namespace {

// Output is gathered and handed to the system in pieces of about this size.
constexpr std::size_t outputChunk = std::size_t{1} << 18;

// An area that names no address (AKA number 0) gets the system's primary
// address for @MATRIX and @SEENBY: the BBS's Origin line needs an address
// that starts with a digit, and an empty value would shift the seen-by
// address into the primary's place or leave the keyword without one.
// @ORIGIN keeps the plain number minus one (-1), as it always has.
constexpr std::uint8_t primaryAka = 1;

// The files a run reads, which its output must never overwrite.
struct InputFiles {
    std::vector<FileIdentity> identities;
    std::vector<std::string> names;

    InputFiles(const ControlSettings& settings, const SelectedAreas& selected) {
        add(settings.controlFile, "ARECON.CTL");
        add(selected.configFile, "IMAIL.CF");
        add(selected.areaFile, "IMAIL.AR");
    }
    void add(const std::optional<FileIdentity>& identity, const char* name) {
        if (!identity) return;
        identities.push_back(*identity);
        names.emplace_back(name);
    }
};

// The output file as the BBS reads it. For the DOS and OS/2 builds every line
// feed, from whatever text it comes, is written as carriage return and line
// feed; the Unix build wants the line feeds as they are.
class TextOutput {
public:
    // With `kept`, the text is gathered there and no file is touched.
    TextOutput(const std::string& path, const InputFiles& inputs, LineEnds lineEnds, OutputCheck& check,
               std::string* kept)
        : path_(path), kept_(kept), lineBreak_(breakOf(lineEnds)), check_(check) {
        if (!kept_) {
            if (const int error = file_.open(path, inputs.identities)) {
                const std::string reason = error == refusedInputFile
                                               ? "the same file as " + inputs.names[file_.refusedInput()]
                                               : errorText(error);
                failWithDetail(fileDetail(path, reason), msgOutfileOpenFailed, reason.c_str());
            }
        }
        // A text kept whole grows as it needs: most are small.
        if (!kept_) pending_.reserve(outputChunk + outputChunk / 4);
    }

    void append(std::string_view text) {
        while (!text.empty()) {
            const void* found = std::memchr(text.data(), '\n', text.size());
            if (!found) {
                pending_.append(text);
                return;
            }
            const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
            pending_.append(text.data(), length);
            check_.checkLine(std::string_view(pending_).substr(lineStart_));
            pending_.append(lineBreak_);
            lineStart_ = pending_.size();
            text.remove_prefix(length + 1);
        }
    }

    // Called where a line has just ended, so that every line is checked
    // whole.
    void flushWhenFull() {
        if (!kept_ && pending_.size() >= outputChunk) flush();
    }

    void commit() {
        if (kept_) {
            *kept_ = std::move(pending_);
            return;
        }
        flush();
        if (const int error = file_.commit()) writeFailed(error);
    }

private:
    static std::string_view breakOf(LineEnds lineEnds) { return lineEnds == LineEnds::lf ? "\n" : "\r\n"; }

    void flush() {
        if (const int error = file_.write(pending_)) writeFailed(error);
        pending_.clear();
        lineStart_ = 0;
    }

    [[noreturn]] void writeFailed(int error) const {
        failWithDetail(fileDetail(path_, error), msgOutfileWriteFailed, path_.c_str(),
                       errorText(error).c_str());
    }

    const std::string& path_;
    std::string* kept_;
    const std::string_view lineBreak_;
    OutputCheck& check_;
    AtomicFile file_;
    std::string pending_;
    std::size_t lineStart_ = 0;  // in pending_
};

// A short text of numbers and separators, built without the C library's
// formatting.
struct NumberText {
    std::array<char, 48> text{};
    std::size_t length = 0;

    NumberText& add(long value) {
        const auto [end, error] = std::to_chars(text.data() + length, text.data() + text.size(), value);
        if (error == std::errc{}) length = static_cast<std::size_t>(end - text.data());
        return *this;
    }
    NumberText& put(char separator) {
        if (length < text.size()) text[length++] = separator;
        return *this;
    }
    std::string_view view() const { return {text.data(), length}; }
};

// blocksUsed: one flag per [matcharea block, marked when it is chosen.
const Template& chooseTemplate(const ControlSettings& settings, const Area& area, std::vector<bool>& blocksUsed) {
    const std::string_view tag = area.tag();
    for (std::size_t i = 0; i < settings.areaTemplates.size(); ++i) {
        if (matchPattern(settings.areaTemplates[i].pattern, tag)) {
            blocksUsed[i] = true;
            return settings.areaTemplates[i].body;
        }
    }
    if (const auto& byGroup = settings.groupTemplate[area.group]) return *byGroup;
    static const Template none;
    return settings.defaultTemplate ? *settings.defaultTemplate : none;
}

AkaAddress addressOf(const TosserConfig& config, std::uint8_t number) {
    return config.aka(number == 0 ? primaryAka : number);
}

void writeGroupText(TextOutput& out, const std::optional<std::string>& text) {
    if (!text) return;
    out.append(*text);
    out.append("\n\n");
}

std::string_view optionalText(const std::optional<std::string>& text) {
    return text ? std::string_view{*text} : std::string_view{};
}

}  // namespace

std::string outputHeader() {
    return "; Maximus Message Area Setup\n; Created by ARECON 1.01 \n; " + std::string(programCopyright) + "\n\n";
}

std::string maxTagValue(const ControlSettings& settings, TagCounters& counters, std::uint8_t group) {
    std::uint32_t value = 0;
    std::string result;
    if (const auto& prefix = settings.groupConversion[group]) {
        value = counters.perGroup[group]++;
        result = *prefix;
    } else {
        value = counters.shared++;
    }
    // "%.*d": at least counterLength digits, and none at all for 0 when
    // no counterlength was set.
    // The number was printed into 16 bytes, so a long counterlength gives
    // at most fifteen characters.
    constexpr std::size_t kept = 15;
    const auto precision = static_cast<std::size_t>(std::max<int>(settings.counterLength, 0));
    std::array<char, 10> digits{};
    std::size_t length = 0;
    if (value != 0 || precision != 0)
        length = static_cast<std::size_t>(std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr -
                                          digits.data());
    const std::size_t zeros = std::min(precision > length ? precision - length : 0, kept);
    result.append(zeros, '0');
    result.append(digits.data(), std::min(length, kept - zeros));
    // "MsgArea" with no name gives an area the BBS accepts and nobody can
    // select; a lone prefix ("L") stays, as existing setups use those names.
    if (result.empty()) result.push_back('0');
    return result;
}

std::vector<std::string> writeControlFile(const ControlSettings& settings, const SelectedAreas& selected,
                                          Progress& progress, std::string* dryRunText) {
    progress.action("Writing CTL file");
    progress.resetProgress();

    if (!settings.outputPath)
        failWithDetail("the control file has no msgareactl command", msgOutfileOpenFailed,
                       "no msgareactl line in ARECON.CTL");
    // A dry run is for looking: it lists every fault, and every pattern
    // that took no area (a typo, or lower case for tags in upper case).
    const bool dryRun = dryRunText != nullptr;
    OutputCheck check(dryRun ? SIZE_MAX : OutputCheck::listedPerKind);
    std::vector<bool> blocksUsed(settings.areaTemplates.size(), false);
    TextOutput out(*settings.outputPath, InputFiles(settings, selected), settings.lineEnds, check, dryRunText);
    out.append(outputHeader());

    TagCounters counters;
    FilledText filled;
    const std::vector<Area>& areas = selected.areas;
    const auto total = static_cast<std::int64_t>(areas.size());
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const Area& area = areas[i];
        const std::string_view tag = area.tag();
        progress.areaDone(static_cast<std::int64_t>(i), total, {tag, area.typeByte, area.group});

        // A group's closing text is charged to its last area, its opening
        // text to its first.
        if (i == 0 || area.group != areas[i - 1].group) {
            if (i > 0) writeGroupText(out, settings.groupSuffix[areas[i - 1].group]);
            check.setArea(tag);
            writeGroupText(out, settings.groupPrefix[area.group]);
        } else {
            check.setArea(tag);
        }

        NumberText origin;
        origin.add(static_cast<int>(area.originAka) - 1);
        check.checkAddresses(selected.config, area.originAka == 0 ? primaryAka : area.originAka,
                             area.seenByAka == 0 ? primaryAka : area.seenByAka);
        const AkaAddress primary = addressOf(selected.config, area.originAka);
        NumberText matrix;
        matrix.add(primary.zone).put(':').add(primary.net).put('/').add(primary.node).put('.').add(primary.point);
        const AkaAddress seen = addressOf(selected.config, area.seenByAka);
        NumberText seenBy;
        seenBy.add(seen.net).put('/').add(seen.node);
        const std::string maxTag = maxTagValue(settings, counters, area.group);

        const MacroValues values = {
            area.path(),
            maxTag,
            area.description(),
            tag,
            tag,
            storageMacroText(area.typeByte),
            areaTypeMacroText(area.typeByte),
            origin.view(),
            matrix.view(),
            seenBy.view(),
            optionalText(settings.acsKey[area.group]),
            optionalText(settings.userText[area.group]),
        };
        fillTemplate(chooseTemplate(settings, area, blocksUsed), values, filled);
        for (std::size_t k = 0; k < filled.count; ++k) out.append(filled.pieces[k]);
        out.append("\n");
        if (i + 1 == areas.size()) writeGroupText(out, settings.groupSuffix[area.group]);
        out.flushWhenFull();
    }
    out.commit();
    std::vector<std::string> details = check.report(progress);
    if (dryRun) {
        for (std::size_t i = 0; i < settings.excludedAreas.size(); ++i)
            if (i < selected.exclusionsUsed.size() && !selected.exclusionsUsed[i])
                details.push_back("excludearea " + settings.excludedAreas[i].text + " matched no area");
        for (std::size_t i = 0; i < settings.areaTemplates.size(); ++i)
            if (!blocksUsed[i])
                details.push_back("[matcharea " + settings.areaTemplates[i].pattern.text + "] matched no area");
    }
    return details;
}

}  // namespace arecon
