/*
 * Reduces each template once to two facts, whether it writes the area path and which zone the BBS
 * gives its seen-by address, so that checking an area is only a lookup and a comparison. What the
 * areas show is gathered per kind as a count and the first example. The report reads those totals,
 * so it belongs after the last area is checked.
 */
#include "convert/filled_value_check.h"

#include "ctl/messages.h"
#include "ctl/native_line_ends.h"

namespace arecon {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

FilledValueCheck::FilledValueCheck(const ControlSettings& settings, const TosserConfig& config)
    : config_(config),
      checksPaths_(settings.lineEnds == LineEnds::lf),
      crLfByDefault_(settings.lineEndsByDefault && settings.lineEnds == LineEnds::crlf &&
                     nativeLineEnds() == LineEnds::lf),
      primaryZone_(config.aka(1).zone),
      // The next generation takes every area's addresses from its own
      // settings: areas.toml holds no seen-by address to judge.
      judgesSeenBy_(settings.format != OutputFormat::toml),
      controlPath_(settings.path) {
    // Kept in the order of areaTemplates, because an area's block number indexes this list.
    for (const AreaTemplate& block : settings.areaTemplates)
        blocks_.push_back(filledOf(block.body.text));
    const Filled byDefault = settings.defaultTemplate ? filledOf(settings.defaultTemplate->text) : Filled{};
    // Each of the 256 groups gets an entry, so an area's group indexes directly; with neither an
    // own nor a default template it judges nothing.
    for (unsigned group = 0; group < 256; ++group) {
        const auto& own = settings.groupTemplate[static_cast<std::uint8_t>(group)];
        groups_.push_back(own ? filledOf(own->text) : byDefault);
    }
}

// Only the first @SEENBY is filled. A partial address is completed from
// the system's main address, zone included, unless a zone is written
// before it ("21:@SEENBY"). Without a main address in IMAIL.CF there is
// nothing to judge that by.
FilledValueCheck::Filled FilledValueCheck::filledOf(const std::string& text) const {
    Filled filled;
    filled.writesPath = text.find("@AREAPATH") != std::string::npos;
    const std::size_t at = text.find("@SEENBY");
    if (at == std::string::npos || !judgesSeenBy_)
        return filled;
    std::size_t digits = at;
    if (digits > 0 && text[digits - 1] == ':') {
        --digits;
        while (digits > 0 && isDigit(text[digits - 1]))
            --digits;
    }
    // For "21:@SEENBY", at is 3 and digits ends at 0, which gives zone 21. A colon without digits
    // before it leaves the main address's zone to apply.
    if (digits + 1 < at) {
        std::uint32_t zone = 0;
        // Stopping once past 65535 keeps a long run of digits from wrapping round or reaching
        // noSeenBy.
        for (std::size_t k = digits; k + 1 < at && zone <= 65535; ++k)
            zone = zone * 10 + static_cast<std::uint32_t>(text[k] - '0');
        filled.seenByZone = zone;
    } else if (config_.aka(1) != AkaAddress{}) {
        filled.seenByZone = primaryZone_;
    }
    return filled;
}

void FilledValueCheck::foundZone(const Area& area, std::uint8_t number, std::uint32_t zone) {
    if (otherZones_.count == 0) {
        const AkaAddress address = config_.aka(number);
        otherZones_.firstValue = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                                 std::to_string(address.node) + "." + std::to_string(address.point);
        otherZones_.firstTag = area.tag();
        // The zone the BBS would give; the address's own zone is already in firstValue.
        otherZones_.firstZone = zone;
    }
    ++otherZones_.count;
}

// The line end message depends on the settings alone, so it comes even when no area was checked.
std::vector<Message> FilledValueCheck::report() const {
    std::vector<Message> messages;
    if (crLfByDefault_)
        messages.push_back({crLfByDefaultWarning(), crLfByDefaultDetail(controlPath_)});
    if (dosPaths_.count > 0)
        messages.push_back({dosPathsWarning(dosPaths_.count),
                            dosPathsDetail(dosPaths_.count, dosPaths_.firstTag, dosPaths_.firstValue)});
    if (otherZones_.count > 0)
        messages.push_back(
            {otherZoneWarning(otherZones_.count),
             otherZoneDetail(otherZones_.count, otherZones_.firstZone, otherZones_.firstTag, otherZones_.firstValue)});
    return messages;
}

}  // namespace arecon
