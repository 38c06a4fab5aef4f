// What the BBS beside this system makes of values that the output check
// (output_check.h) cannot see in a line: a path still in the tosser's DOS
// form in a file for the BBS's Unix build, a seen-by address that the BBS
// completes with another zone, and line ends that its build here does not
// read. Found while the areas are written, told once per kind at the end.
#pragma once

#include "convert/areas.h"
#include "convert/progress.h"
#include "ctl/control_file.h"
#include "tosser/tosser_config.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

class FilledValueCheck {
public:
    FilledValueCheck(const ControlSettings& settings, const TosserConfig& config);

    // The area as its template is filled: `path` is what @AREAPATH gives.
    void checkArea(const Area& area, std::string_view path) {
        const Filled& filled = filledOf(area);
        if (checksPaths_ && filled.writesPath && dosForm(path))
            found(dosPaths_, area, path);
        if (filled.seenByZone != noSeenBy) {
            const std::uint8_t number = area.seenByAka == 0 ? 1 : area.seenByAka;
            if (config_.aka(number).zone != filled.seenByZone)
                foundZone(area, number, filled.seenByZone);
        }
    }

    // One message per kind found.
    std::vector<Message> report() const;

    // A drive letter or a backslash: a name the BBS's Unix build looks for
    // as it is written.
    static bool dosForm(std::string_view path) {
        if (path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z'))
            return true;
        return path.find('\\') != std::string_view::npos;
    }

private:
    // A zone number no address has: the template writes no @SEENBY.
    static constexpr std::uint32_t noSeenBy = UINT32_MAX;

    // What a template does with the values looked at here.
    struct Filled {
        bool writesPath = false;
        std::uint32_t seenByZone = noSeenBy;  // the zone the BBS gives @SEENBY
    };
    Filled filledOf(const std::string& text) const;
    const Filled& filledOf(const Area& area) const {
        if (area.block != Area::noBlock)
            return blocks_[area.block];
        return groups_[area.group];
    }

    struct Kind {
        std::size_t count = 0;
        std::string firstTag;
        std::string firstValue;
        std::uint32_t firstZone = 0;  // for a seen-by address: the zone the BBS gives it
    };
    static void found(Kind& kind, const Area& area, std::string_view value) {
        if (kind.count++ == 0) {
            kind.firstTag = area.tag();
            kind.firstValue = value;
        }
    }
    void foundZone(const Area& area, std::uint8_t number, std::uint32_t zone);

    const TosserConfig& config_;
    bool checksPaths_ = false;
    bool crLfByDefault_ = false;
    std::uint32_t primaryZone_ = 0;
    bool judgesSeenBy_ = true;
    std::string controlPath_;
    std::vector<Filled> blocks_;  // per [matcharea block
    std::vector<Filled> groups_;  // per group: its block's or the default's
    Kind dosPaths_;
    Kind otherZones_;
};

}  // namespace arecon
