#include "arecon/writer.h"

#include "arecon/messages.h"
#include "arecon/output_file.h"
#include "arecon/patterns.h"
#include "tosser/area_file.h"
#include "tosser/tosser_config.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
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

// The output file as the BBS reads it: a DOS text file, so every line feed,
// from whatever text it comes, is written as carriage return and line feed.
struct TextOutput {
    OutputFile& file;
    const std::string& path;
    StatusScreen& screen;
    std::string pending;

    void append(std::string_view text) {
        while (!text.empty()) {
            const void* found = std::memchr(text.data(), '\n', text.size());
            if (!found) {
                pending.append(text);
                return;
            }
            const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
            pending.append(text.data(), length);
            pending.append("\r\n", 2);
            text.remove_prefix(length + 1);
        }
    }

    void flush() {
        if (const int error = writeOutputFile(file, pending))
            fatalError(screen, msgOutfileWriteFailed, path.c_str(), std::strerror(error));
        pending.clear();
    }

    void flushWhenFull() {
        if (pending.size() >= outputChunk) flush();
    }
};

bool replaceFirst(std::string& text, std::string_view macro, std::string_view value) {
    const auto position = text.find(macro);
    if (position == std::string::npos) return false;
    text.replace(position, macro.size(), value);
    return true;
}

const std::string& chooseTemplate(const ControlSettings& settings, const AreaRecord& area) {
    for (const StrNode* node = settings.areaTemplates.first(); node; node = node->next.get())
        if (matchPattern(node->text1, area.tag)) return node->text2;
    if (const auto& byGroup = settings.groupTemplate[area.group]) return *byGroup;
    static const std::string none;
    return settings.defaultTemplate ? *settings.defaultTemplate : none;
}

AkaAddress addressOf(const Selection& selection, std::uint8_t number) {
    if (!selection.config) return {};
    return selection.config->aka(number == 0 ? primaryAka : number);
}

bool parseRecordNumber(const std::string& text, std::int32_t& number) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return !text.empty() && error == std::errc{} && stop == end && number >= 0;
}

std::string_view storageText(const AreaRecord& area) { return storageType(area) == 1 ? "*.MSG" : "Squish"; }

std::string_view areaTypeText(const AreaRecord& area) {
    switch (areaType(area)) {
        case 0x90: return "Local";
        case 0xA0: return "Net";
        default: return "Echo";
    }
}

void writeGroupText(TextOutput& out, const std::optional<std::string>& text) {
    if (!text) return;
    out.append(*text);
    out.append("\n\n");
}

}  // namespace

std::string substituteMacro(std::string_view text, std::string_view macro, std::string_view value) {
    std::string result(text);
    replaceFirst(result, macro, value);
    return result;
}

std::string maxTagValue(ControlSettings& settings, const AreaRecord& area) {
    std::uint16_t value = 0;
    std::string result;
    if (const auto& prefix = settings.groupConversion[area.group]) {
        value = settings.tagCounter[area.group]++;
        result = *prefix;
    } else {
        value = settings.defaultTagCounter++;
    }
    // "%.*d": at least counterLength digits, and none at all for 0 when
    // no counterlength was set.
    char digits[16];
    const int precision = std::max<int>(settings.counterLength, 0);
    const int length = std::snprintf(digits, sizeof digits, "%.*d", precision, static_cast<int>(value));
    if (length > 0) result.append(digits, static_cast<std::size_t>(std::min<int>(length, sizeof digits - 1)));
    return result;
}

void writeControlFile(ControlSettings& settings, const Selection& selection, StatusScreen& screen) {
    showAction(screen, "Writing CTL file");
    resetProgress(screen);

    AreaFile areaFile;
    std::int32_t recordCount = 0;
    if (openAreaFile(selection.tosserPath, recordCount, areaFile) != 0) fatalError(screen, msgArOpenFailed);

    if (!settings.outputPath) fatalError(screen, msgOutfileOpenFailed, "no msgareactl line in ARECON.CTL");
    const std::string& outputPath = *settings.outputPath;
    OutputFile file;
    if (const int error = openOutputFile(outputPath, file))
        fatalError(screen, msgOutfileOpenFailed, std::strerror(error));

    TextOutput out{file, outputPath, screen, {}};
    out.pending.reserve(outputChunk + outputChunk / 4);
    out.append("; Maximus Message Area Setup\n; Created by ARECON 1.01 \n; ");
    out.append(panelCopyright);
    out.append("\n\n");

    std::array<std::uint8_t, areaRecordSize> raw{};
    AreaRecord area;
    std::string filled;
    unsigned previousGroup = 256;  // no group: nothing written yet
    std::int32_t done = 0;
    for (const StrNode* node = selection.areaList.first(); node; node = node->next.get(), ++done) {
        std::int32_t recordNumber = -1;
        if (!parseRecordNumber(node->text3, recordNumber) ||
            readAreaRecords(areaFile, raw.data(), recordNumber, 1) != 0)
            fatalError(screen, msgArReadFailed, static_cast<long>(recordNumber));
        decodeAreaRecord(raw, area);
        updateArea(screen, selection.areaCount, done, area);

        const std::string& chosen = chooseTemplate(settings, area);

        if (area.group != previousGroup) {
            if (previousGroup != 256) writeGroupText(out, settings.groupSuffix[previousGroup]);
            writeGroupText(out, settings.groupPrefix[area.group]);
            previousGroup = area.group;
        }

        char origin[16];
        char matrix[32];
        char seenBy[16];
        std::snprintf(origin, sizeof origin, "%d", static_cast<int>(area.originAka) - 1);
        const AkaAddress primary = addressOf(selection, area.originAka);
        std::snprintf(matrix, sizeof matrix, "%u:%u/%u.%u", unsigned{primary.zone}, unsigned{primary.net},
                      unsigned{primary.node}, unsigned{primary.point});
        const AkaAddress seen = addressOf(selection, area.seenByAka);
        std::snprintf(seenBy, sizeof seenBy, "%u/%u", unsigned{seen.net}, unsigned{seen.node});
        const std::string maxTag = maxTagValue(settings, area);
        const auto& acsKey = settings.acsKey[area.group];
        const auto& user = settings.userText[area.group];

        filled.assign(chosen);
        replaceFirst(filled, "@AREAPATH", area.path);
        replaceFirst(filled, "@MAXTAG", maxTag);
        replaceFirst(filled, "@AREADESC", area.description);
        replaceFirst(filled, "@AREATAG", area.tag);
        replaceFirst(filled, "@AREATAG", area.tag);
        replaceFirst(filled, "@STORAGETYPE", storageText(area));
        replaceFirst(filled, "@AREATYPE", areaTypeText(area));
        replaceFirst(filled, "@ORIGIN", origin);
        replaceFirst(filled, "@MATRIX", matrix);
        replaceFirst(filled, "@SEENBY", seenBy);
        replaceFirst(filled, "@ACSKEY", acsKey ? std::string_view{*acsKey} : std::string_view{});
        replaceFirst(filled, "@USER", user ? std::string_view{*user} : std::string_view{});

        out.append(filled);
        out.append("\n");
        if (!node->next) writeGroupText(out, settings.groupSuffix[area.group]);
        out.flushWhenFull();
    }
    out.flush();
    if (const int error = commitOutputFile(file))
        fatalError(screen, msgOutfileWriteFailed, outputPath.c_str(), std::strerror(error));
    closeAreaFile(areaFile);
}

}  // namespace arecon
