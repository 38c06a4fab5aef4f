// ARECON.CTL: the commands and template blocks that steer a conversion.
#pragma once

#include "arecon/str_list.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace arecon {

struct ControlSettings {
    std::array<std::optional<std::string>, 256> groupConversion;
    std::array<std::uint16_t, 256> tagCounter{};
    std::uint16_t defaultTagCounter = 0;
    std::array<std::optional<std::string>, 256> groupPrefix;
    std::array<std::optional<std::string>, 256> groupSuffix;
    std::array<std::optional<std::string>, 256> groupTemplate;
    std::array<std::optional<std::string>, 256> acsKey;
    std::array<std::optional<std::string>, 256> userText;
    StrList areaTemplates;  // text1 pattern (upper case), text2 template
    std::optional<std::string> defaultTemplate;
    StrList excludedAreas;  // text1 pattern (upper case)
    std::array<bool, 256> excludedGroup{};
    bool convertAutoAdded = false;
    std::uint8_t sortMode = 3;  // 0 tag, 1 group, 2 grouptag, 3 none
    std::int16_t counterLength = 0;
    std::optional<std::string> outputPath;
};

enum class CtlResult : std::uint8_t {
    ctlOk = 0,
    ctlOpenFailed = 1,
    ctlIllegalCommand = 2,
    ctlNoMemory = 3,
    ctlMissingEndMatch = 4,
    ctlBufferOverflow = 5,
    ctlNoDefaultBlock = 6,
};

struct CtlOutcome {
    CtlResult result = CtlResult::ctlOk;
    std::uint16_t lineNumber = 0;  // lines read outside blocks
    int systemError = 0;           // errno of a failed open
};

using WarningSink = std::function<void(std::string_view)>;

// Parses control-file bytes as the file reader would see them on disk.
[[nodiscard]] CtlOutcome readControlText(std::string_view bytes, ControlSettings& settings, const WarningSink& warn);
// Opens and reads the file at path.
[[nodiscard]] CtlOutcome readControlFile(const std::string& path, ControlSettings& settings, const WarningSink& warn);

// Helpers of the command layer, exposed for tests.
void trimLineEnd(std::string& line);
// Number conversion: leading white space, one sign, digits; cut to 16 bits
// and taken as signed.
std::int16_t convertNumber(std::string_view text);

}  // namespace arecon
