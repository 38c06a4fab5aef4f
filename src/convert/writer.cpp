#include "convert/writer.h"

#include "convert/filled_value_check.h"
#include "convert/output_target.h"
#include "convert/program_notice.h"
#include "ctl/messages.h"
#include "ctl/output_check.h"
#include "maximus/ng_area_plan.h"
#include "maximus/ng_areas.h"
#include "tosser/area_record.h"
#include "util/ascii.h"
#include "util/atomic_file.h"
#include "util/io.h"
#include "util/open_file.h"
#include "util/path.h"
#include "util/phase_times.h"
#include "util/unique_fd.h"
#include "util/work_thread.h"
#include "util/write_behind.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace arecon {

namespace {

// Output is gathered and handed to the system in pieces of about this size.
constexpr std::size_t outputChunk = std::size_t{1} << 18;
// The watcher is told how far the pass has come after this many areas.
constexpr std::size_t areasPerReport = 512;

// An area that names no address (AKA number 0) gets the system's primary
// address for @MATRIX and @SEENBY: the BBS's Origin line needs an address
// that starts with a digit, and an empty value would shift the seen-by
// address into the primary's place or leave the keyword without one.
// @ORIGIN keeps the plain number minus one (-1), as it always has.
constexpr std::uint8_t primaryAka = 1;

// The sysop's own areas that includefile names, read as every input is:
// a regular file, reached by links only where their owners may lead the
// run there.
struct IncludedFile {
    std::string bytes;
    std::optional<FileIdentity> identity;
    std::string path;  // absolute
};

IncludedFile readIncludedFile(const ControlSettings& settings) {
    IncludedFile included;
    if (!settings.includeFile)
        return included;
    const ControlSettings::IncludeFile& named = *settings.includeFile;
    const Result<OpenFile> file = openFollowingOwnedLinks(named.path, OpenFor::reading);
    if (!file)
        failIncludeFileOpen(settings.path, named.line, named.path, file.error());
    if (const Error error = readToEnd(file->fd.get(), included.bytes))
        failIncludeFileOpen(settings.path, named.line, named.path, withPath(error, named.path));
    included.identity = identityOf(file->fd.get(), file->status);
    included.path = absolutePath(named.path);
    return included;
}

// The files a run reads, which its output must never overwrite.
struct InputFiles {
    std::vector<RunInput> files;

    InputFiles(const ControlSettings& settings, const SelectedAreas& selected, const IncludedFile& included) {
        add(settings.controlFile, "ARECON.CTL");
        for (const ControlSettings::ControlName& name : settings.controlNames)
            if (settings.controlFile)
                files.push_back({*settings.controlFile, "ARECON.CTL", name.path, name.anyCase});
        add(selected.tosserConfigFile, "IMAIL.CF", selected.tosserConfigPath);
        add(selected.areaFile, "IMAIL.AR", selected.areaPath);
        if (included.identity)
            files.push_back({*included.identity, "includefile", included.path, false});
    }
    void add(const std::optional<FileIdentity>& identity, const char* name, const std::string& path = {}) {
        if (identity)
            files.push_back({*identity, name, path, !path.empty()});
    }
};

// The output file as the BBS reads it. For the DOS and OS/2 builds every line
// feed, from whatever text it comes, is written as carriage return and line
// feed; the Unix build wants the line feeds as they are.
class TextOutput {
public:
    // With `kept`, the text is gathered there and no file is touched.
    // With `writingThread`, full buffers are written on a thread of their
    // own.
    TextOutput(const std::string& path, const InputFiles& inputs, LineEnds lineEnds, OutputCheck& check,
               std::string* kept, bool writingThread)
        : path_(path), kept_(kept), lineBreak_(lineBreakOf(lineEnds)), check_(check) {
        if (!kept_) {
            Result<OutputTarget> target = chooseOutputTarget(path, inputs.files);
            if (!target)
                failOutputOpenHeld(path, target.error());
            if (const StreamTarget* direct = std::get_if<StreamTarget>(&*target))
                stream_ = direct->stream;
            if (const Error error = openOutputTarget(file_, std::move(*target), path, inputs.files))
                failOutputOpenHeld(path, error);
            file_.tellCommitSteps([](AtomicFile::CommitStep step) {
                // What each step ends, as the benchmark names it.
                constexpr const char* ended[] = {"write", "compare", "fsync", "rename"};
                markPhase(ended[static_cast<std::size_t>(step)]);
            });
        }
        // A text kept whole grows as it needs: most are small.
        makeRoom(kept_ ? 0 : outputChunk + outputChunk / 4);
        if (!kept_ && writingThread) {
            behind_.emplace([this](std::string_view bytes) { return file_.write(bytes); });
            spare_ = std::make_unique_for_overwrite<char[]>(capacity_);
            spareCapacity_ = capacity_;
        }
    }

    // Text of any origin: its line feeds become the output's line breaks,
    // and each line is checked as it ends.
    void appendText(std::string_view text) {
        while (!text.empty()) {
            const void* found = std::memchr(text.data(), '\n', text.size());
            const std::size_t length =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
            put(text.substr(0, length));
            if (!found)
                return;
            check_.checkLine(written().substr(lineStart_));
            put(lineBreak_);
            lineStart_ = size_;
            text.remove_prefix(length + 1);
        }
    }

    // A planned template, its slots filled with values that hold neither
    // '@' nor a line feed: copied, and only the lines that took a value
    // are checked.
    void appendPlanned(const TemplatePlan& plan, const MacroValues& values) {
        std::size_t most = plan.text.size();
        for (const MacroName& entry : macroTable)
            most += entry.occurrences * values[entry.macro].size();
        makeRoom(most);
        const auto copy = [this, &plan](const TemplatePlan::Step& step, std::string_view bytes) {
            const std::size_t base = size_;
            put(bytes);
            if (step.closesValueLine) {
                const std::string_view line(data_.get() + lineStart_, base + step.firstBreak - lineStart_);
                if (step.closesStatement)
                    check_.checkLine(line);
                else
                    check_.checkLength(line.size());
            }
            for (std::uint32_t k = step.staticLinesBegin; k < step.staticLinesEnd; ++k)
                check_.checkStaticLine(plan.staticLines[k]);
            if (step.lastLineStart != TemplatePlan::noBreak)
                lineStart_ = base + step.lastLineStart;
        };
        walkPlan(plan, values, copy, [this](std::string_view value) { put(value); });
    }

    // Bytes as they are, unchecked: the sysop's own file, and the tables
    // of areas.toml, whose lines end as they were made.
    void appendRaw(std::string_view bytes) { put(bytes); }

    // Called where a line has just ended, so that every line is checked
    // whole.
    void flushWhenFull() {
        if (!kept_ && size_ >= outputChunk)
            flush();
    }

    OutputOutcome commit() {
        if (kept_) {
            kept_->assign(data_.get(), size_);
            return OutputOutcome::replaced;
        }
        flush();
        if (behind_) {
            if (const Error error = behind_->finish())
                writeFailed(error);
        }
        if (const Error error = file_.commit())
            writeFailed(error);
        if (stream_ == StreamTarget::Stream::standardOutput)
            return OutputOutcome::standardOutput;
        if (stream_ == StreamTarget::Stream::standardError)
            return OutputOutcome::standardError;
        return file_.keptUnchanged() ? OutputOutcome::unchanged : OutputOutcome::replaced;
    }

private:
    std::string_view written() const { return {data_.get(), size_}; }

    // Room for `more` bytes after those held; put() relies on it.
    void makeRoom(std::size_t more) {
        if (size_ + more <= capacity_)
            return;
        const std::size_t capacity = std::max({size_ + more, 2 * capacity_, std::size_t{4096}});
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0)
            std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = capacity;
    }

    void put(std::string_view bytes) {
        makeRoom(bytes.size());
        if (!bytes.empty())
            std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }

    // With the writing thread, the full buffer goes to it and the other
    // one, written by now, is filled next.
    void flush() {
        if (behind_) {
            if (const Error error = behind_->hand(written()))
                writeFailed(error);
            std::swap(data_, spare_);
            std::swap(capacity_, spareCapacity_);
        } else if (const Error error = file_.write(written())) {
            writeFailed(error);
        }
        size_ = 0;
        lineStart_ = 0;
    }

    // A temporary that could not be made is told once the text differs
    // from the old file's, as the open's error it is.
    [[noreturn]] void writeFailed(const Error& error) const {
        if (file_.temporaryNotMade())
            failOutputOpenHeld(path_, error);
        failOutputWrite(path_, error);
    }

    const std::string& path_;
    std::string* kept_;
    const std::string_view lineBreak_;
    OutputCheck& check_;
    AtomicFile file_;
    // Set when the output is written as it is, not replaced.
    std::optional<StreamTarget::Stream> stream_;
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t lineStart_ = 0;      // in data_
    std::unique_ptr<char[]> spare_;  // being written, or free
    std::size_t spareCapacity_ = 0;
    // Last, so that it is stopped before the buffers and the file go.
    std::optional<WriteBehind> behind_;
};

// A short text of numbers and separators, built without the C library's
// formatting.
struct NumberText {
    std::array<char, 48> text{};
    std::size_t length = 0;

    NumberText& add(long value) {
        const auto [end, error] = std::to_chars(text.data() + length, text.data() + text.size(), value);
        if (error == std::errc{})
            length = static_cast<std::size_t>(end - text.data());
        return *this;
    }
    NumberText& put(char separator) {
        if (length < text.size())
            text[length++] = separator;
        return *this;
    }
    std::string_view view() const { return {text.data(), length}; }
};

AkaAddress addressOf(const TosserConfig& config, std::uint8_t number) {
    return config.aka(number == 0 ? primaryAka : number);
}

// What an AKA number gives the macros, made once per number rather than
// per area.
struct AkaTexts {
    NumberText origin;  // @ORIGIN: the plain number minus one
    NumberText matrix;  // @MATRIX: zone:net/node.point, and @FULLSEENBY
    NumberText seenBy;  // @SEENBY: net/node
};

std::vector<AkaTexts> akaTextsOf(const TosserConfig& config) {
    std::vector<AkaTexts> texts(256);
    for (std::size_t number = 0; number < texts.size(); ++number) {
        AkaTexts& of = texts[number];
        of.origin.add(static_cast<long>(number) - 1);
        const AkaAddress address = addressOf(config, static_cast<std::uint8_t>(number));
        of.matrix.add(address.zone).put(':').add(address.net).put('/').add(address.node).put('.').add(address.point);
        of.seenBy.add(address.net).put('/').add(address.node);
    }
    return texts;
}

// The template was chosen with the area, by the selection's patterns.
const Template& templateOf(const ControlSettings& settings, const Area& area) {
    if (area.block != Area::noBlock)
        return settings.areaTemplates[area.block].body;
    if (const auto& byGroup = settings.groupTemplate[area.group])
        return *byGroup;
    static const Template none;
    return settings.defaultTemplate ? *settings.defaultTemplate : none;
}

void writeGroupText(TextOutput& out, const std::optional<std::string>& text) {
    if (!text)
        return;
    out.appendText(*text);
    out.appendText("\n\n");
}

std::string_view optionalText(const std::optional<std::string>& text) {
    return text ? std::string_view{*text} : std::string_view{};
}

// A planned template filled with `values`, as text.
void appendFilled(std::string& text, const TemplatePlan& plan, const MacroValues& values) {
    walkPlan(
        plan, values, [&text](const TemplatePlan::Step&, std::string_view bytes) { text.append(bytes); },
        [&text](std::string_view value) { text.append(value); });
}

// The output's text for the next generation: each area's filled template
// and each group text translated into the tables of areas.toml as it is
// written, and what the BBS would make of them told through the output
// check.
class AreasToml final : public maximus::NgAreaWriter::Listener {
public:
    AreasToml(TextOutput& out, OutputCheck& check, const TosserConfig& config, LineEnds lineEnds)
        : out_(out), check_(check), writer_(lineBreakOf(lineEnds)) {
        const AkaAddress first = config.aka(primaryAka);
        first_ = {first.zone, first.net, first.node, first.point};
        check_.forAreasToml();
    }

    // The header's lines as comments.
    void header(std::string_view lines) {
        writer_.appendComments(lines, tables_);
        flush();
    }
    void text(std::string_view text) {
        writer_.translate(text, tables_, *this);
        flush();
    }
    // An area's template filled by its plan with `values`. Where the
    // template's table has a plan of its own that holds for them, the table
    // is made from the values; otherwise the filled lines are translated.
    void planned(const Template& filled, const MacroValues& values) {
        maximus::NgAreaPlan* const plan = planOf(filled);
        if (!plan || !plan->fits(values.all()) || !writer_.translate(*plan, values.all(), tables_, *this)) {
            filledText_.clear();
            appendFilled(filledText_, filled.plan, values);
            writer_.translate(filledText_, tables_, *this);
        }
        // Handed on many areas at a time: a copy of each area's table on
        // its own cost the translation a tenth of its time.
        if (tables_.size() >= tablesHandedOn)
            flush();
    }
    void finish() {
        writer_.finish(tables_, *this);
        flush();
    }

    void statement(const maximus::Line& line) override { check_.checkReadStatement(line); }

    void area(const maximus::NgArea& area) override {
        if (area.path.empty())
            check_.found(OutputFault::noPath, {});
        else if (!maximus::absoluteNgPath(area.path))
            check_.found(OutputFault::relativePath, area.path);
        if (area.path.size() > maximus::longestNgName)
            check_.found(OutputFault::longPath, std::to_string(area.path.size()) + " characters");
        if (area.fullNameLength() > maximus::longestNgName)
            check_.found(OutputFault::longFullName, std::to_string(area.fullNameLength()) + " characters");
        if (const std::size_t bytes = area.textBytes(); bytes > maximus::areaTextLimit)
            check_.found(OutputFault::longTexts, std::to_string(bytes) + " bytes");
        if (!area.primary.empty() && ownAddresses(area))
            check_.found(OutputFault::ownAddresses, check_.listsMore(OutputFault::ownAddresses)
                                                        ? std::string(area.primary) + " " + std::string(area.seenBy)
                                                        : std::string());
    }

private:
    static constexpr std::size_t tablesHandedOn = std::size_t{1} << 16;

    void flush() {
        out_.appendRaw(tables_);
        tables_.clear();
    }

    // The values that lie in the settings, the tosser's fixed words or the
    // texts of its addresses for the whole run.
    static constexpr std::uint16_t lastingSlots = [] {
        std::uint16_t slots = 0;
        for (const Macro macro : {Macro::storageType, Macro::areaType, Macro::origin, Macro::matrix, Macro::seenBy,
                                  Macro::acsKey, Macro::user, Macro::fullSeenBy})
            slots = static_cast<std::uint16_t>(slots | (1u << static_cast<unsigned>(macro)));
        return slots;
    }();

    // The plan of a template's [[area]], made the first time; none where
    // the template is not one the plan can describe. Areas of one template
    // come in runs: the last one's is at hand.
    maximus::NgAreaPlan* planOf(const Template& filled) {
        if (&filled == lastTemplate_)
            return last_;
        auto found = plans_.find(&filled);
        if (found == plans_.end()) {
            // The plan keeps the fill, which keeps the template: both last
            // for the whole run.
            const auto fill = [&filled](std::span<const std::string_view> slots) {
                MacroValues values;
                for (std::size_t slot = 0; slot < macroCount; ++slot)
                    values[static_cast<Macro>(slot)] = slots[slot];
                std::string text;
                appendFilled(text, filled.plan, values);
                return text;
            };
            std::optional<maximus::NgAreaPlan> made = maximus::NgAreaPlan::make(macroCount, fill, lastingSlots);
            found = plans_.emplace(&filled, std::move(made)).first;
        }
        lastTemplate_ = &filled;
        last_ = found->second ? &*found->second : nullptr;
        return last_;
    }

    // The areas of one address give the same two words: judged once a run
    // of them.
    bool ownAddresses(const maximus::NgArea& area) {
        if (area.primary != lastPrimary_ || area.seenBy != lastSeenBy_) {
            lastPrimary_ = area.primary;
            lastSeenBy_ = area.seenBy;
            lastOwn_ =
                !maximus::sameAddress(area.primary, first_, false) || !maximus::sameAddress(area.seenBy, first_, true);
        }
        return lastOwn_;
    }

    TextOutput& out_;
    OutputCheck& check_;
    maximus::NgAreaWriter writer_;
    maximus::NgAddress first_;
    std::map<const Template*, std::optional<maximus::NgAreaPlan>> plans_;
    const Template* lastTemplate_ = nullptr;
    maximus::NgAreaPlan* last_ = nullptr;
    std::string filledText_;
    std::string lastPrimary_, lastSeenBy_;
    bool lastOwn_ = false;
    std::string tables_;
};

// Fills each area's template into the output, in the order of the areas:
// the @MAXTAG counters run on from one area to the next.
class AreaFiller {
public:
    AreaFiller(const ControlSettings& settings, const TosserConfig& config)
        : settings_(settings), akaTexts_(akaTextsOf(config)) {
        const bool plainPaths =
            std::ranges::all_of(settings.pathMaps, [](const PathMap& map) { return plainValue(map.to); });
        for (std::size_t group = 0; group < plainGroup_.size(); ++group) {
            const auto g = static_cast<std::uint8_t>(group);
            plainGroup_[group] = plainPaths && plainValue(optionalText(settings.groupConversion[g])) &&
                                 plainValue(optionalText(settings.acsKey[g])) &&
                                 plainValue(optionalText(settings.userText[g]));
        }
    }

    // With `toml`, the area's filled template is translated into areas.toml
    // instead.
    void write(TextOutput& out, OutputCheck& check, const Area& area, FilledValueCheck& valueCheck, AreasToml* toml) {
        const MacroValues values = valuesOf(area);
        valueCheck.checkArea(area, values[Macro::areaPath]);
        const Template& chosen = templateOf(settings_, area);
        for (const EmptiedStatement& statement : chosen.emptied)
            if (leftEmpty(statement, values))
                check.statementLeftEmpty(statement.keyword, macroTable[static_cast<std::size_t>(statement.first)].name);
        // Two ways to fill a template, one meaning: the plan is the
        // substitutions' result worked out once, and holds whenever the
        // template has no '@' that spells no macro and no value holds an
        // '@' or a line feed (numbers and the tosser's fixed words never
        // do). Otherwise the substitutions are made one after the other,
        // as defined, and the result written as any other text.
        if (chosen.planned && chosen.plan.lineEnds == settings_.lineEnds && plainGroup_[area.group] &&
            plainValue(area.allTexts()) && plainValue(values[Macro::storageType]) &&
            plainValue(values[Macro::areaType])) {
            if (toml)
                toml->planned(chosen, values);
            else
                out.appendPlanned(chosen.plan, values);
            return;
        }
        std::string filled = substituteMacros(chosen.text, values);
        filled.push_back('\n');
        if (toml)
            toml->text(filled);
        else
            out.appendText(filled);
    }

private:
    MacroValues valuesOf(const Area& area) {
        MacroValues values;
        values[Macro::areaPath] = mappedPath(settings_.pathMaps, area.path(), path_);
        values[Macro::maxTag] = maxTagValue(settings_, counters_, area.group, maxTag_);
        values[Macro::areaDesc] = area.description();
        values[Macro::areaTag] = area.tag();
        values[Macro::storageType] = storageMacroText(area.typeByte);
        values[Macro::areaType] = areaTypeMacroText(area.typeByte);
        values[Macro::origin] = akaTexts_[area.originAka].origin.view();
        values[Macro::matrix] = akaTexts_[area.originAka].matrix.view();
        values[Macro::seenBy] = akaTexts_[area.seenByAka].seenBy.view();
        values[Macro::acsKey] = optionalText(settings_.acsKey[area.group]);
        values[Macro::user] = optionalText(settings_.userText[area.group]);
        values[Macro::fullSeenBy] = akaTexts_[area.seenByAka].matrix.view();
        return values;
    }

    const ControlSettings& settings_;
    const std::vector<AkaTexts> akaTexts_;
    // Whether a group's own values (the @MAXTAG prefix, the access key and
    // the user text) and the paths' maps can go into a plan's slot as they
    // are.
    std::array<bool, 256> plainGroup_{};
    TagCounters counters_;
    std::string maxTag_;  // the last @MAXTAG, kept to reuse its buffer
    std::string path_;    // the last mapped @AREAPATH, the same
};

// A byte below 32 or of 127 in a tosser's text would reach the BBS's file
// as it is: a line feed or a carriage return there starts a statement of
// the text's choosing (whoever writes IMAIL.AR could add an area or an ACS
// line), and the other control bytes are a terminal's commands to whoever
// looks at the file. Each is written as a blank; the line stays one line.
bool isControlByte(unsigned char c) {
    return c < 32 || c == 127;
}

// Whether text holds one, eight bytes at a time, as it runs over every
// area's texts.
bool holdsControlByte(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        const std::uint64_t word = wordAt(text.data() + i);
        if (holdsByteBelow(word, 32) || holdsByte(word, 127))
            return true;
    }
    for (; i < text.size(); ++i)
        if (isControlByte(static_cast<unsigned char>(text[i])))
            return true;
    return false;
}

// The texts in which control bytes were blanked, for the warning.
enum BlankedField : std::uint8_t { blankedTag = 1, blankedDescription = 2, blankedPath = 4 };

std::uint8_t blankControlBytes(char* text, std::size_t size, BlankedField field) {
    std::uint8_t blanked = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (isControlByte(static_cast<unsigned char>(text[i]))) {
            text[i] = ' ';
            blanked = field;
        }
    }
    return blanked;
}

void tellBlanked(OutputCheck& check, std::uint8_t fields) {
    if (fields & blankedTag)
        check.blankedControlBytes("tag");
    if (fields & blankedDescription)
        check.blankedControlBytes("description");
    if (fields & blankedPath)
        check.blankedControlBytes("path");
}

// The next areas to write, their texts copied side by side. In sorted
// order the areas' texts lie scattered over the selection's storage, and
// the filling waited on memory for each area in turn; copied a batch at a
// time, the texts are fetched together (at 262,144 areas the write took a
// quarter less time, the same at 2,000). The copy is where the control
// bytes of the texts are blanked, once per area.
class AreaBatch {
public:
    static constexpr std::size_t size = 256;

    // Takes areas [first, first + size), or up to the last.
    void gather(const std::vector<Area>& areas, std::size_t first) {
        const auto begin = areas.begin() + static_cast<std::ptrdiff_t>(first);
        batch_.assign(begin, begin + static_cast<std::ptrdiff_t>(std::min(size, areas.size() - first)));
        std::size_t bytes = 0;
        for (const Area& area : batch_)
            bytes += area.allTexts().size();
        texts_.resize(bytes);
        char* at = texts_.data();
        for (Area& area : batch_) {
            const std::string_view texts = area.allTexts();
            if (!texts.empty())
                std::memcpy(at, texts.data(), texts.size());
            area.texts = at;
            at += texts.size();
        }
        // The batch's texts are searched as one: they hardly ever hold a
        // control byte, and one search of the whole is cheaper than one
        // per area (at 262,144 areas those took a third more writing).
        blanked_.assign(batch_.size(), 0);
        if (holdsControlByte(texts_)) {
            for (std::size_t k = 0; k < batch_.size(); ++k) {
                const Area& area = batch_[k];
                char* const tag = texts_.data() + (area.texts - texts_.data());
                char* const description = tag + area.tagLength;
                char* const path = description + area.descriptionLength;
                blanked_[k] = blankControlBytes(tag, area.tagLength, blankedTag) |
                              blankControlBytes(description, area.descriptionLength, blankedDescription) |
                              blankControlBytes(path, area.pathLength, blankedPath);
            }
        }
        first_ = first;
    }

    // Area `index` of the whole list, one of those gathered.
    const Area& at(std::size_t index) const { return batch_[index - first_]; }
    // Its texts that held control bytes, as BlankedField bits.
    std::uint8_t blankedFields(std::size_t index) const { return blanked_[index - first_]; }

private:
    std::vector<Area> batch_;
    std::string texts_;
    std::vector<std::uint8_t> blanked_;
    std::size_t first_ = 0;
};

void writeIncluded(TextOutput& out, const IncludedFile& included, LineEnds lineEnds) {
    if (included.bytes.empty())
        return;
    out.appendRaw(included.bytes);
    // What follows begins a line of its own.
    if (included.bytes.back() != '\n')
        out.appendRaw(lineBreakOf(lineEnds));
}

}  // namespace

std::string outputHeader() {
    return "; Maximus Message Area Setup\n; " + std::string(programCreatedBy) + "\n; " + std::string(programCopyright) +
           "\n\n";
}

std::string tomlHeaderLines() {
    return "Maximus Message Area Setup\n" + std::string(programCreatedBy) + "\n" + std::string(programCopyright);
}

std::string_view maxTagValue(const ControlSettings& settings, TagCounters& counters, std::uint8_t group,
                             std::string& text) {
    std::uint32_t value = 0;
    text.clear();
    if (const auto& prefix = settings.groupConversion[group]) {
        value = counters.perGroup[group]++;
        text = *prefix;
    } else {
        value = counters.shared++;
    }
    // "%.*d": at least counterLength digits, and none at all for 0 when
    // no counterlength was set.
    const auto precision = static_cast<std::size_t>(std::max<int>(settings.counterLength, 0));
    std::array<char, 10> digits{};
    std::size_t length = 0;
    if (value != 0 || precision != 0)
        length = static_cast<std::size_t>(std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr -
                                          digits.data());
    if (precision > length)
        text.append(precision - length, '0');
    text.append(digits.data(), length);
    // "MsgArea" with no name gives an area the BBS accepts and nobody can
    // select; a lone prefix ("L") stays, as existing setups use those names.
    if (text.empty())
        text.push_back('0');
    return text;
}

AreaFileWritten writeAreaFile(const ControlSettings& settings, const SelectedAreas& selected, Progress& progress,
                              std::string* dryRunText) {
    progress.action(action::writingAreaFile);
    progress.startCount();

    // A dry run is for looking: it lists every fault.
    OutputCheck check(dryRunText ? SIZE_MAX : OutputCheck::listedPerKind);
    const IncludedFile included = readIncludedFile(settings);
    TextOutput out(settings.outputPath.value(), InputFiles(settings, selected, included), settings.lineEnds, check,
                   dryRunText, secondThreadPays(selected.areas.size()));
    std::optional<AreasToml> toml;
    if (settings.format == OutputFormat::toml) {
        toml.emplace(out, check, selected.tosserConfig, settings.lineEnds);
        toml->header(tomlHeaderLines());
        if (!included.bytes.empty())
            out.appendRaw(lineBreakOf(settings.lineEnds));
    } else {
        out.appendText(outputHeader());
    }
    writeIncluded(out, included, settings.lineEnds);
    const auto groupText = [&](const std::optional<std::string>& text) {
        if (toml && text)
            toml->text(*text);
        else
            writeGroupText(out, text);
    };

    const std::vector<Area>& areas = selected.areas;
    check.expectAreas(areas.size());
    AreaFiller filler(settings, selected.tosserConfig);
    FilledValueCheck valueCheck(settings, selected.tosserConfig);
    const auto total = static_cast<std::int64_t>(areas.size());
    AreaBatch batch;
    // An area without a tag is named by its record in every message.
    std::string emptyTag;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (i % AreaBatch::size == 0)
            batch.gather(areas, i);
        const Area& area = batch.at(i);
        std::string_view tag = area.tag();
        if (tag.empty())
            tag = emptyTag = emptyTagName(area.recordNumber);

        // A group's closing text is charged to its last area, its opening
        // text to its first.
        if (i == 0 || area.group != areas[i - 1].group) {
            if (i > 0)
                groupText(settings.groupSuffix[areas[i - 1].group]);
            check.setArea(tag);
            groupText(settings.groupPrefix[area.group]);
        } else {
            check.setArea(tag);
        }
        if (const std::uint8_t fields = batch.blankedFields(i))
            tellBlanked(check, fields);

        if (!toml) {
            const std::uint8_t origin = area.originAka == 0 ? primaryAka : area.originAka;
            const std::uint8_t seenBy = area.seenByAka == 0 ? primaryAka : area.seenByAka;
            check.checkAddresses(origin, selected.tosserConfig.aka(origin) == AkaAddress{}, seenBy,
                                 selected.tosserConfig.aka(seenBy) == AkaAddress{});
        }
        filler.write(out, check, area, valueCheck, toml ? &*toml : nullptr);
        if (i + 1 == areas.size())
            groupText(settings.groupSuffix[area.group]);
        out.flushWhenFull();
        if ((i + 1) % areasPerReport == 0 || i + 1 == areas.size())
            progress.areasDone(static_cast<std::int64_t>(i + 1), total,
                               {tag, storageTypeName(area.typeByte), area.group});
    }
    if (toml)
        toml->finish();
    AreaFileWritten written;
    written.outcome = out.commit();
    written.warnings = check.report();
    for (Message& message : valueCheck.report())
        written.warnings.messages.push_back(std::move(message));
    return written;
}

}  // namespace arecon
