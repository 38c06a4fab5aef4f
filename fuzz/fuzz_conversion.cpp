// The whole conversion, in-process, on files made from one input:
//
//   control file  SEPARATOR  IMAIL.CF bytes  SEPARATOR  IMAIL.AR bytes
//
// (a missing section is a missing file). The panel is drawn on a cell grid
// and the output goes to a directory of its own that holds a previous
// output before every run. After each run:
//   exit 0: the output replaced the previous one and starts with its header;
//   exit 3: a message stands on the panel's message line and the previous
//           output is untouched;
//   always: the cursor was given back and nothing else is left in the
//           output directory (no temporary file).
// Anything else aborts.
#include "arecon/driver.h"
#include "screen/console/cell_grid.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view separator = "\n=8<=\n";
constexpr std::size_t areaRecordSize = 2228;
// Enough records for every path through selection, sort and writer; more
// only make each run slower.
constexpr std::size_t maxAreaBytes = 20 * areaRecordSize + areaRecordSize - 1;
constexpr std::string_view previousOutput = "; the previous output\r\n";
constexpr std::string_view outputHeader = "; Maximus Message Area Setup\r\n; Created by ARECON 1.01 \r\n";

[[noreturn]] void violation(const char* what, int exitCode, const arecon::CellGrid& grid) {
    std::fprintf(stderr, "conversion run broke a rule: %s (exit code %d)\n", what, exitCode);
    for (int row = 0; row < grid.size().rows; ++row) std::fprintf(stderr, "|%s|\n", grid.rowBytes(row).c_str());
    std::abort();
}

struct Workspace {
    std::string root;
    std::string tosser;
    std::string outputDirectory;
    std::string outputPath;

    Workspace() {
        // In memory where the system has it: the writer syncs its output to
        // the disk, which on a busy disk costs more than the whole run.
        const std::filesystem::path base =
            ::access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
        std::string pattern = (base / "arecon-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        root = pattern;
        tosser = root + "/imail";
        outputDirectory = root + "/out";
        outputPath = outputDirectory + "/msgarea.ctl";
        std::filesystem::create_directory(tosser);
        std::filesystem::create_directory(outputDirectory);
        ::setenv("IMAIL", tosser.c_str(), 1);
    }
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Workspace& workspace() {
    static Workspace instance;
    return instance;
}

void writeBytes(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::string readBytes(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char chunk[8192];
    ssize_t n = 0;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

std::vector<std::string> entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    return names;
}

void removeEntries(const std::string& directory) {
    for (const auto& entry : std::filesystem::directory_iterator(directory)) std::filesystem::remove_all(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> sections;
    std::size_t at = 0;
    while (sections.size() < 2) {
        const std::size_t found = input.find(separator, at);
        if (found == std::string_view::npos) break;
        sections.push_back(input.substr(at, found - at));
        at = found + separator.size();
    }
    sections.push_back(input.substr(at));
    if (sections.size() == 3 && sections[2].size() > maxAreaBytes) return -1;

    Workspace& ws = workspace();

    // The output must go to the workspace whatever the input asks for: a
    // last msgareactl line wins, and nothing after a Ctrl-Z is ever read,
    // so the input is cut there and the line appended.
    std::string control(sections[0].substr(0, sections[0].find('\x1a')));
    control += "\nmsgareactl " + ws.outputPath + "\n";
    writeBytes(ws.root + "/ARECON.CTL", control);

    removeEntries(ws.tosser);
    if (sections.size() >= 2) writeBytes(ws.tosser + "/IMAIL.CF", sections[1]);
    if (sections.size() >= 3) writeBytes(ws.tosser + "/IMAIL.AR", sections[2]);

    removeEntries(ws.outputDirectory);
    writeBytes(ws.outputPath, previousOutput);

    arecon::CellGrid grid(arecon::ScreenSize{80, 25});
    // The control file lies in the root, as beside the program.
    arecon::RunOptions options;
    options.programDirectory = ws.root;
    options.console = &grid;
    options.out = options.err = [](std::string_view) {};
    const int exitCode = arecon::runArecon(options);

    const std::string output = readBytes(ws.outputPath);
    if (exitCode == 0) {
        if (output.compare(0, outputHeader.size(), outputHeader) != 0) violation("exit 0 without a new output file", exitCode, grid);
        if (grid.rowBytes(14).compare(18, 5, "Done!") != 0) violation("exit 0 without Done!", exitCode, grid);
    } else if (exitCode == 3) {
        if (grid.rowBytes(15).find_first_not_of(' ', 18) == std::string::npos) violation("exit 3 without a message", exitCode, grid);
        if (output != previousOutput) violation("exit 3 changed the previous output", exitCode, grid);
    } else {
        violation("exit code other than 0 and 3", exitCode, grid);
    }
    if (!grid.cursorVisible()) violation("cursor not given back", exitCode, grid);
    const auto left = entriesOf(ws.outputDirectory);
    if (left.size() != 1 || left[0] != "msgarea.ctl") violation("files left beside the output", exitCode, grid);
    return 0;
}
