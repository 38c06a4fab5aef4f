#include "arecon/writer.h"

#include "arecon/messages.h"
#include "arecon/output_file.h"
#include "arecon/patterns.h"
#include "tosser/area_file.h"
#include "tosser/tosser_config.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <span>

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

// The substitutions, in the order they are made: each replaces the first
// occurrence left in the text, so @AREATAG twice replaces the first two.
constexpr std::array<std::string_view, 12> macroNames = {
    "@AREAPATH", "@MAXTAG",  "@AREADESC", "@AREATAG", "@AREATAG", "@STORAGETYPE",
    "@AREATYPE", "@ORIGIN",  "@MATRIX",   "@SEENBY",  "@ACSKEY",  "@USER",
};
using MacroValues = std::array<std::string_view, macroNames.size()>;

// One pass over the template, the same text as the substitutions one after
// another whenever no value holds an '@' and every '@' of the template
// starts a macro: no name begins another, so each substitution can then
// only find a macro the template itself wrote, the first one still there.
// False (with `filled` unspecified) otherwise.
bool fillInOnePass(std::string& filled, std::string_view chosen, const MacroValues& values) {
    for (const std::string_view value : values)
        if (value.find('@') != std::string_view::npos) return false;
    std::array<bool, macroNames.size()> used{};
    filled.clear();
    while (!chosen.empty()) {
        const auto at = chosen.find('@');
        filled.append(chosen.substr(0, at));
        if (at == std::string_view::npos) break;
        chosen.remove_prefix(at);
        std::size_t macro = 0;
        while (macro < macroNames.size() && !chosen.starts_with(macroNames[macro])) ++macro;
        if (macro == macroNames.size()) return false;
        // A repeated macro takes the next of its substitutions, if any is left.
        std::size_t slot = macro;
        while (slot < macroNames.size() && (macroNames[slot] != macroNames[macro] || used[slot])) ++slot;
        if (slot < macroNames.size()) {
            used[slot] = true;
            filled.append(values[slot]);
        } else {
            filled.append(macroNames[macro]);
        }
        chosen.remove_prefix(macroNames[macro].size());
    }
    return true;
}

void fillTemplate(std::string& filled, const std::string& chosen, const MacroValues& values) {
    if (fillInOnePass(filled, chosen, values)) return;
    filled.assign(chosen);
    for (std::size_t i = 0; i < macroNames.size(); ++i) replaceFirst(filled, macroNames[i], values[i]);
}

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

const std::string& chooseTemplate(const ControlSettings& settings, const AreaRecord& area) {
    for (const StrNode* node = settings.areaTemplates.first(); node; node = node->next.get())
        if (matchPattern(compilePattern(node->text1), area.tag)) return node->text2;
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

void prefetch(const StrNode* node) {
#if defined(__GNUC__)
    if (node) __builtin_prefetch(&node->text3);
#else
    static_cast<void>(node);
#endif
}

// The areas come in sorted order, one record from here and one from there:
// most of a record is the unused tail of its path's field, so only the
// head is read unless the path runs on past it.
bool readArea(AreaFile& file, std::array<std::uint8_t, areaRecordSize>& raw, std::int32_t recordNumber,
              AreaRecord& area) {
    if (readAreaRecordHead(file, raw.data(), recordNumber, areaRecordHeadSize) != 0) return false;
    if (decodeAreaRecordHead(std::span<const std::uint8_t>(raw.data(), areaRecordHeadSize), area)) return true;
    if (readAreaRecords(file, raw.data(), recordNumber, 1) != 0) return false;
    decodeAreaRecord(raw, area);
    return true;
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
    // The number was printed into 16 bytes, so a long counterlength gives
    // at most fifteen characters.
    constexpr std::size_t kept = 15;
    const auto precision = static_cast<std::size_t>(std::max<int>(settings.counterLength, 0));
    std::array<char, 8> digits{};
    std::size_t length = 0;
    if (value != 0 || precision != 0)
        length = static_cast<std::size_t>(std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr -
                                          digits.data());
    const std::size_t zeros = std::min(precision > length ? precision - length : 0, kept);
    result.append(zeros, '0');
    result.append(digits.data(), std::min(length, kept - zeros));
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
        // Sorted, the list jumps around the heap: the next node is fetched
        // while this area is written.
        prefetch(node->next.get());
        std::int32_t recordNumber = -1;
        if (!parseRecordNumber(node->text3, recordNumber) || !readArea(areaFile, raw, recordNumber, area))
            fatalError(screen, msgArReadFailed, static_cast<long>(recordNumber));
        updateArea(screen, selection.areaCount, done, area);

        const std::string& chosen = chooseTemplate(settings, area);

        if (area.group != previousGroup) {
            if (previousGroup != 256) writeGroupText(out, settings.groupSuffix[previousGroup]);
            writeGroupText(out, settings.groupPrefix[area.group]);
            previousGroup = area.group;
        }

        NumberText origin;
        origin.add(static_cast<int>(area.originAka) - 1);
        const AkaAddress primary = addressOf(selection, area.originAka);
        NumberText matrix;
        matrix.add(primary.zone).put(':').add(primary.net).put('/').add(primary.node).put('.').add(primary.point);
        const AkaAddress seen = addressOf(selection, area.seenByAka);
        NumberText seenBy;
        seenBy.add(seen.net).put('/').add(seen.node);
        const std::string maxTag = maxTagValue(settings, area);
        const auto& acsKey = settings.acsKey[area.group];
        const auto& user = settings.userText[area.group];

        const MacroValues values = {
            area.path,
            maxTag,
            area.description,
            area.tag,
            area.tag,
            storageText(area),
            areaTypeText(area),
            origin.view(),
            matrix.view(),
            seenBy.view(),
            acsKey ? std::string_view{*acsKey} : std::string_view{},
            user ? std::string_view{*user} : std::string_view{},
        };
        fillTemplate(filled, chosen, values);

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
