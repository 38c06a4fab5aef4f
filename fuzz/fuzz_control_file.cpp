// The control-file reader on arbitrary bytes. Besides the sanitizers'
// checks, every settings object that the reader hands back as read must
// hold what the language allows: anything else is a parsing fault that
// would only show later, in the output.
#include "arecon/control_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using arecon::ControlSettings;
using arecon::CtlResult;

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "control-file invariant broken: %s\n", what);
    std::abort();
}

constexpr std::size_t blockTextLimit = 15360;

bool hasLowerCaseLetter(std::string_view text) {
    for (const char c : text)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

bool isWord(std::string_view text) { return !text.empty() && text.find(' ') == std::string_view::npos; }

void checkSettings(const ControlSettings& settings, const arecon::CtlOutcome& outcome, std::size_t lineCount) {
    require(outcome.lineNumber <= lineCount || lineCount > 65535, "line number beyond the lines given");
    require(settings.sortMode <= 3, "sort mode out of range");
    require(settings.counterLength >= 0 && settings.counterLength <= 6, "counter length out of range");
    if (outcome.result == CtlResult::ctlOk) require(settings.defaultTemplate.has_value(), "read without a default block");
    if (settings.defaultTemplate) require(settings.defaultTemplate->size() <= blockTextLimit, "default block too long");

    for (const arecon::StrNode* node = settings.excludedAreas.first(); node; node = node->next.get()) {
        require(isWord(node->text1), "excluded pattern is not one word");
        require(!hasLowerCaseLetter(node->text1), "excluded pattern not in upper case");
        require(node->text2.empty() && node->text3.empty(), "excluded pattern carries more texts");
    }
    for (const arecon::StrNode* node = settings.areaTemplates.first(); node; node = node->next.get()) {
        require(!hasLowerCaseLetter(node->text1), "template pattern not in upper case");
        require(node->text2.size() <= blockTextLimit, "pattern block too long");
    }
    for (int group = 0; group < 256; ++group) {
        if (settings.groupTemplate[group]) require(settings.groupTemplate[group]->size() <= blockTextLimit, "group block too long");
        if (settings.acsKey[group]) require(isWord(*settings.acsKey[group]), "acs key is not one word");
        if (settings.userText[group]) require(isWord(*settings.userText[group]), "user text is not one word");
        if (settings.groupConversion[group])
            require(settings.groupConversion[group]->find(' ') == std::string::npos, "tag prefix holds a blank");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t lineCount = 1;
    for (const char c : bytes)
        if (c == '\n') ++lineCount;
    // Physical lines longer than one read arrive as several lines.
    lineCount += size / 255;

    ControlSettings settings;
    const arecon::CtlOutcome outcome = arecon::readControlText(bytes, settings, [](std::string_view warning) {
        require(warning.size() <= 255, "warning longer than the message line");
    });
    require(outcome.result != CtlResult::ctlOpenFailed && outcome.result != CtlResult::ctlNoMemory,
            "result that only a file or memory can give");
    checkSettings(settings, outcome, lineCount);
    return 0;
}
