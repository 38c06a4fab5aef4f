// The warnings: what a run goes on past, told on the panel's message line
// and, with its detail, on a line of its own.
#include "arecon/messages.h"

#include "util/path.h"

namespace arecon {

std::string controlFileWarning(std::string_view what, unsigned line) {
    return "Warning: " + std::string(what) + " in ARECON.CTL (line " + std::to_string(line) + ")";
}

// Where in the file, as compilers say it.
std::string controlFileNoteDetail(std::string_view path, unsigned line, std::string_view detail) {
    return std::string(path) + ":" + std::to_string(line) + ": " + std::string(detail);
}

std::string partialRecordWarning() { return "Warning: IMAIL.AR ends in a partial record"; }

std::string caseTwinWarning(std::string_view file) {
    return "Warning: two " + std::string(file) + " files differ only in case";
}

std::string caseTwinDetail(const std::string& used, const std::string& other) {
    return fileDetail(used, "read; " + absolutePath(other) + " also exists and is not");
}

std::string partialRecordDetail(const std::string& path, std::int64_t trailingBytes) {
    return fileDetail(path, std::to_string(trailingBytes) + " bytes after the last whole record are ignored");
}

std::string noAreaConvertedWarning() { return "Warning: no area converted"; }

std::string noAreaConvertedDetail(std::int64_t records) {
    return "no area of " + std::to_string(records) + " in IMAIL.AR was kept; the output holds only its header";
}

std::string outputFaultWarning(std::size_t count, std::string_view kinds, std::string_view firstTag) {
    return "Warning: " + std::to_string(count) + " " + std::string(kinds) + ", first in " + std::string(firstTag);
}

std::string moreOutputFaults(std::size_t count) { return "  ... and " + std::to_string(count) + " more"; }

std::string unusedExclusion(std::string_view pattern) {
    return "excludearea " + std::string(pattern) + " matched no area";
}

std::string unusedMatchBlock(std::string_view pattern) {
    return "[matcharea " + std::string(pattern) + "] matched no area";
}

}  // namespace arecon
