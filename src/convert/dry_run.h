// What a run would change in the current output file, told by area: an
// area is known by the name after `MsgArea`, and its text runs to its
// `End MsgArea` line (or to the next area).
#pragma once

#include "convert/conversion.h"
#include "ctl/control_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

// The line ends the new text would bring to a current file that has lines
// ending otherwise: every such line changes, though no area does.
enum class LineEndsChange : std::uint8_t { none, toCrLf, toLf };

struct AreaChanges {
    std::vector<std::string> added;    // in the new text's order
    std::vector<std::string> removed;  // in the current file's order
    std::vector<std::string> changed;  // same name, other text; new order
    LineEndsChange lineEnds = LineEndsChange::none;
};

AreaChanges compareAreas(std::string_view currentText, std::string_view newText);
// The same for the next generation's areas.toml: an area is its [[area]]
// table, known by its full name (KEY.NAME in a division) and compared by
// its keys' values as the BBS reads them, so a file of the same tables
// written otherwise (the BBS's own) changes only the areas that differ.
AreaChanges compareAreaTables(std::string_view currentText, std::string_view newText);

// The current output file's bytes; empty when there is none yet. Throws
// Failure when it exists but cannot be read.
std::string readCurrentOutput(const std::string& path);

// What a dry run tells of the conversion whose text it kept, added to the
// conversion's result: every pattern that took no area (a typo, or lower
// case for tags in upper case), what the text would change in the current
// output file as the summary and a line per area, and as failures what
// would stop the run: illegal commands read past, and unless `allowEmpty`
// no area for an output that holds some. Throws Failure when the current
// output file cannot be read; what was added before stays.
void addDryRunReport(const ControlSettings& settings, std::string_view text, bool allowEmpty, ConversionResult& result);

}  // namespace arecon
