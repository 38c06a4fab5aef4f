// The whole conversion on one input:
//
//   control file  SEPARATOR  IMAIL.CF bytes  SEPARATOR  IMAIL.AR bytes
//
// (a missing section is a missing file).
//
// Most inputs run the passes in memory, as the program chains them: the
// control file's text, the selection over the tosser's bytes, the sort,
// and the writer's whole text kept in a string. There:
//   success: the text starts with the header;
//   failure: a Failure with a message;
//   always:  each pass reports its areas in order and within their count.
//
// One input in fileShare, chosen by a hash of its bytes so that a rerun
// takes the same path, runs the program itself on files: the panel on a
// cell grid, the output in a directory of its own that holds a previous
// output before every run. After each such run:
//   exit 0: the output replaced the previous one and starts with its header;
//   exit 3: a message stands on the panel's message line and the previous
//           output is untouched;
//   always: the cursor was given back and nothing else is left in the
//           output directory (no temporary file).
// Anything else aborts.
#include "app/driver.h"
#include "convert/conversion.h"
#include "convert/selection.h"
#include "convert/writer.h"
#include "ctl/control_file.h"
#include "ctl/messages.h"
#include "screen/console/cell_grid.h"
#include "support/tosser_bytes.h"
#include "tosser/area_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view separator = "\n=8<=\n";
using arecon::areaRecordSize;
// Enough records for every path through selection, sort and writer (a
// one-digit counter wraps after ten areas; the largest seed holds 15); more
// only make each run slower.
constexpr std::size_t maxAreaBytes = 16 * areaRecordSize + areaRecordSize - 1;
// Enough for a few commands and blocks of each kind (the largest seed's
// control file has 1,775 bytes): long control files are the control-file
// fuzzer's, and here their reading would take most of every run.
constexpr std::size_t maxControlBytes = 2048;
constexpr std::string_view previousOutput = "; the previous output\r\n";
// The program's own files are slow to make and to replace: they are what
// a share of the inputs is for. One in 64 still gives a campaign of ten
// million runs some 150,000 runs on files.
constexpr std::size_t fileShare = 64;

[[noreturn]] void violation(const char* what, int exitCode, const arecon::CellGrid& grid) {
    std::fprintf(stderr, "conversion run broke a rule: %s (exit code %d)\n", what, exitCode);
    for (int row = 0; row < grid.size().rows; ++row)
        std::fprintf(stderr, "|%s|\n", grid.rowBytes(row).c_str());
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
        const std::filesystem::path base = ::access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm")
                                                                           : std::filesystem::temp_directory_path();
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
    if (fd < 0)
        return bytes;
    char chunk[8192];
    ssize_t n = 0;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

std::vector<std::string> entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename());
    return names;
}

void removeEntries(const std::string& directory) {
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        std::filesystem::remove_all(entry.path());
}

// The writer's header as the chosen format and line ends give it: the
// next generation's areas.toml has its lines as comments.
std::string headerWith(arecon::OutputFormat format, arecon::LineEnds lineEnds) {
    std::string header;
    if (format == arecon::OutputFormat::toml) {
        const std::string lines = arecon::tomlHeaderLines();
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = std::min(lines.find('\n', at), lines.size());
            header.append("# ").append(lines, at, end - at).push_back('\n');
            at = end + 1;
        }
    } else {
        header = arecon::outputHeader();
    }
    if (lineEnds == arecon::LineEnds::crlf) {
        for (std::size_t at = header.find('\n'); at != std::string::npos; at = header.find('\n', at + 2))
            header.insert(at, 1, '\r');
    }
    return header;
}

// What the passes tell, checked as it comes: each pass that counts its
// areas reports every one of them, in order, before the next pass starts.
class CheckedProgress final : public arecon::Progress {
public:
    void action(std::string_view text) override { require(!text.empty(), "an empty action"); }
    void startCount() override {
        requireAllReported();
        reported_ = 0;
        total_ = -1;
    }
    void areasDone(std::int64_t done, std::int64_t total, const arecon::AreaShown&) override {
        require(done > reported_ && done <= total, "areas reported out of order or beyond their count");
        require(total_ < 0 || total == total_, "a pass's count changed while it ran");
        reported_ = done;
        total_ = total;
    }
    void message(std::string_view text, std::string_view) override { require(!text.empty(), "an empty message"); }
    std::int64_t reported() const { return reported_; }
    void requireAllReported() const { require(total_ < 0 || reported_ == total_, "areas walked but not reported"); }

    static void require(bool condition, const char* what) {
        if (condition)
            return;
        std::fprintf(stderr, "in-memory conversion broke a rule: %s\n", what);
        std::abort();
    }

private:
    std::int64_t reported_ = 0;
    std::int64_t total_ = -1;  // the count of the pass in hand, once it reported
};

// The passes as the program chains them, on the bytes themselves.
void convertInMemory(std::string_view control, const std::vector<std::string_view>& sections) {
    CheckedProgress progress;
    try {
        const arecon::ControlSettings settings = arecon::readControlText(control, progress);
        auto tosser =
            std::make_unique<arecon::TosserBytes>(sections.size() >= 2 ? std::optional(sections[1]) : std::nullopt,
                                                  sections.size() >= 3 ? std::optional(sections[2]) : std::nullopt);
        std::string text;
        const arecon::ConversionResult converted = arecon::convertAreas(settings, std::move(tosser), progress, &text);
        CheckedProgress::require(progress.reported() == static_cast<std::int64_t>(converted.count),
                                 "areas written but not reported");
        for (const arecon::Message& warning : converted.warnings.messages)
            CheckedProgress::require(!warning.text.empty(), "an empty message");
        CheckedProgress::require(text.starts_with(headerWith(settings.format, settings.lineEnds)),
                                 "output without its header");
    } catch (const arecon::Failure& failure) {
        CheckedProgress::require(!failure.text.empty(), "a failure without a message");
    }
}

void convertOnFiles(std::string control, const std::vector<std::string_view>& sections) {
    Workspace& ws = workspace();
    control += "\nmsgareactl " + ws.outputPath + "\n";
    writeBytes(ws.root + "/ARECON.CTL", control);

    removeEntries(ws.tosser);
    if (sections.size() >= 2)
        writeBytes(ws.tosser + "/IMAIL.CF", sections[1]);
    if (sections.size() >= 3)
        writeBytes(ws.tosser + "/IMAIL.AR", sections[2]);

    removeEntries(ws.outputDirectory);
    writeBytes(ws.outputPath, previousOutput);

    arecon::CellGrid grid(arecon::ScreenSize{80, 25});
    // The control file lies in the root, as beside the program.
    arecon::RunOptions options;
    options.programDirectory = ws.root;
    options.console = &grid;
    options.out = options.err = [](std::string_view) {};
    const int exitCode = arecon::exitStatusOf(arecon::runArecon(options));

    const std::string output = readBytes(ws.outputPath);
    if (exitCode == 0) {
        // The input's own format and lineends commands, if any, chose the
        // header and the line ends.
        bool headed = false;
        for (const arecon::OutputFormat format : {arecon::OutputFormat::ctl, arecon::OutputFormat::toml})
            for (const arecon::LineEnds lineEnds : {arecon::LineEnds::crlf, arecon::LineEnds::lf})
                headed = headed || output.starts_with(headerWith(format, lineEnds));
        if (!headed)
            violation("exit 0 without a new output file", exitCode, grid);
        if (grid.rowBytes(14).compare(18, 5, "Done!") != 0)
            violation("exit 0 without Done!", exitCode, grid);
    } else if (exitCode == 3) {
        if (grid.rowBytes(15).find_first_not_of(' ', 18) == std::string::npos)
            violation("exit 3 without a message", exitCode, grid);
        if (output != previousOutput)
            violation("exit 3 changed the previous output", exitCode, grid);
    } else {
        violation("exit code other than 0 and 3", exitCode, grid);
    }
    if (!grid.cursorVisible())
        violation("cursor not given back", exitCode, grid);
    const auto left = entriesOf(ws.outputDirectory);
    if (left.size() != 1 || left[0] != "msgarea.ctl")
        violation("files left beside the output", exitCode, grid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> sections;
    std::size_t at = 0;
    while (sections.size() < 2) {
        const std::size_t found = input.find(separator, at);
        if (found == std::string_view::npos)
            break;
        sections.push_back(input.substr(at, found - at));
        at = found + separator.size();
    }
    sections.push_back(input.substr(at));
    if (sections[0].size() > maxControlBytes)
        return -1;
    if (sections.size() == 3 && sections[2].size() > maxAreaBytes)
        return -1;

    // The output must go where the check looks whatever the input asks
    // for: a last msgareactl line wins, and nothing after a Ctrl-Z is ever
    // read, so the input is cut there and the line appended.
    std::string control(sections[0].substr(0, sections[0].find('\x1a')));
    if (std::hash<std::string_view>{}(input) % fileShare == 0) {
        convertOnFiles(std::move(control), sections);
    } else {
        control += "\nmsgareactl msgarea.ctl\n";
        convertInMemory(control, sections);
    }
    return 0;
}
