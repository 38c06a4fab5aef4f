// The last pass: the BBS's message-area control file, templates filled.
#pragma once

#include "convert/areas.h"
#include "convert/progress.h"
#include "ctl/control_file.h"
#include "ctl/output_check.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace arecon {

// What became of the output file.
enum class OutputOutcome {
    replaced,
    unchanged,       // it held the new text already and was left as it was
    standardOutput,  // written through the program's own standard output
    standardError,   // or its standard error, whatever they are
};

// The header every output file begins with.
std::string outputHeader();
// The same three lines for areas.toml, which writes them as comments.
std::string tomlHeaderLines();

// What became of the output file, and what its checks found there.
struct AreaFileWritten {
    OutputOutcome outcome = OutputOutcome::replaced;
    OutputWarnings warnings;
};

// Writes the areas in their order to the file that msgareactl names, which
// the settings hold: the conversion refuses settings without one. Throws
// Failure on any error; the old output file is replaced only after the new
// one was written completely. With dryRunText, the whole text goes there
// instead and no file is touched, and every fault is listed. What the BBS's
// compiler would mangle, and what the BBS makes of the values filled in,
// comes back as one warning per kind.
AreaFileWritten writeAreaFile(const ControlSettings& settings, const SelectedAreas& selected, Progress& progress,
                              std::string* dryRunText = nullptr);

// The @MAXTAG numbers: one counter per group that "groupconversion" names,
// and one for all other groups. Wide enough never to wrap: a counter that
// started again at 0 would give a later area an earlier one's name.
struct TagCounters {
    std::array<std::uint32_t, 256> perGroup{};
    std::uint32_t shared = 0;
};

// The @MAXTAG value of an area of `group`, made in `text`, which is kept
// from area to area so that no area allocates; advances one counter.
std::string_view maxTagValue(const ControlSettings& settings, TagCounters& counters, std::uint8_t group,
                             std::string& text);

}  // namespace arecon
