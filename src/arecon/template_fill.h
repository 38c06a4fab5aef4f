// Templates and the filling of their macros.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

// The substitutions, in the order they are made: each replaces the first
// occurrence left in the text, so @AREATAG twice replaces the first two.
inline constexpr std::array<std::string_view, 12> macroNames = {
    "@AREAPATH", "@MAXTAG",  "@AREADESC", "@AREATAG", "@AREATAG", "@STORAGETYPE",
    "@AREATYPE", "@ORIGIN",  "@MATRIX",   "@SEENBY",  "@ACSKEY",  "@USER",
};
// A template as the control file gave it, with its '@' signs found once:
// every macro starts at one. For each sign, the macro the template itself
// spells from there, if any; and for each macro name, where the template
// spells it.
struct Template {
    struct Sign {
        std::uint32_t offset;
        std::int32_t macro;  // index into macroNames of the first of its name, or -1
    };
    std::string text;
    std::vector<Sign> signs;
    std::array<std::vector<std::uint32_t>, macroNames.size()> spelled;  // offsets, by first index of a name
    bool hasStraySign = false;  // a sign that spells no name
};

Template makeTemplate(std::string text);

using MacroValues = std::array<std::string_view, macroNames.size()>;

// The filled text, as pieces of the template and of the values in order;
// valid while both are.
struct FilledText {
    static constexpr std::size_t maxPieces = 2 * macroNames.size() + 1;
    std::array<std::string_view, maxPieces> pieces;
    std::size_t count = 0;

    std::string joined() const;
};

// The text that the twelve substitutions, made one after the other on the
// whole text, would give: a value that holds '@', or a macro formed where
// a value meets the text around it, is found as it would be there.
void fillTemplate(const Template& chosen, const MacroValues& values, FilledText& filled);

}  // namespace arecon
