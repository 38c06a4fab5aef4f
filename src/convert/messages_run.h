// What a run tells beyond the panel: its summary, a dry run's list of
// changes, and the refusal of a command line. The passes' own messages are
// in ctl/messages.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

// The run's summary on standard output.
struct AreaChanges;
// A dry run's summary line, then its areas one a line, each marked added,
// removed or changed.
std::string describeChanges(const AreaChanges& changes, const std::string& path);
std::vector<std::string> listChanges(const AreaChanges& changes);
std::string areasWritten(std::size_t count, const std::string& path);
// The summary of a run whose output already held the new text.
std::string areasUnchanged(std::size_t count, const std::string& path);
std::string controlFileUsed(const std::string& path);
// What ends a dry run that found illegal commands, and its detail.
std::string illegalCommandsFound(unsigned count);
std::string illegalCommandsFoundDetail(unsigned firstLine);

// The command line's refusals, and the lines that tell one.
std::string optionTakesNoArgument(std::string_view longName);
std::string optionRequiresArgument(std::string_view longName);
std::string optionRequiresArgument(char shortName);
std::string unknownOption(char shortName);
std::string unknownOption(std::string_view spelled);
std::string unexpectedOperand(std::string_view operand);
std::string usageErrorText(const std::string& problem);

}  // namespace arecon
