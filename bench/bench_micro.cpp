// Micro-benchmarks of the two per-area inner loops: the wildcard matcher,
// which runs once per pattern and area in both passes, and the filling of
// one area's template.
#include "convert/writer.h"
#include "ctl/control_file.h"
#include "ctl/patterns.h"
#include "tosser/area_record.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using arecon::matchPattern;

struct PatternCase {
    const char* name;
    std::string pattern;
    std::string subject;
};

// A star, then one set of the lower-case letters written over and over so
// that the whole pattern is 484 characters long, then 'B', against a
// 50-character tag it misses. A matcher that interprets the text reads the
// whole set again for every tag character; the compiled set is one lookup.
std::string longSetPattern() {
    std::string pattern = "*[";
    for (std::size_t i = 0; pattern.size() < 484 - 2; ++i)
        pattern += static_cast<char>('a' + i % 26);
    return pattern + "]B";
}

// Typical patterns of a control file against tags of a large system, and
// the adversarial ones: many stars before a letter the subject lacks make a
// plain backtracking matcher take exponential time.
const std::vector<PatternCase>& patternCases() {
    static const std::vector<PatternCase> cases = {
        {"literal_hit", "NETMAIL", "NETMAIL"},
        {"prefix_star_hit", "FIDO*", "FIDO_GENERAL_0012345"},
        {"prefix_star_miss", "FIDO*", "LINUX.TECH_0012345"},
        {"suffix_star_miss", "*.LOCAL", "FIDO_GENERAL_0012345"},
        {"infix_stars_hit", "*SYSOP*", "R24.SYSOP_0012345"},
        {"set_and_star", "[A-F]*_[0-9]*", "DOS_GAMES_0012345"},
        {"question_marks", "???.*_00?????", "FSX.CHAT_0012345"},
        {"many_stars_50A", "*A*A*A*A*A*A*A*A*A*A*B", std::string(50, 'A')},
        {"many_stars_50A_hit", "*A*A*A*A*A*A*A*A*A*A*B", std::string(49, 'A') + "B"},
        {"star_runs_50A", "**********A**********B", std::string(50, 'A')},
        {"many_questions_50A", "*??????????????????????????B", std::string(50, 'A')},
        {"sets_50A", "*[A-Z]*[A-Z]*[A-Z]*[A-Z]*[A-Z]*B", std::string(50, 'A')},
        {"set_484", longSetPattern(), "FIDO_GENERAL_DISCUSSION_AND_CHAT_FOR_ALL_001234567"},
    };
    return cases;
}

// The pattern is compiled once, as when the control file is read; only the
// matching is timed.
void matchOne(benchmark::State& state, const PatternCase& c) {
    const arecon::Pattern pattern = arecon::compilePattern(c.pattern);
    const std::string_view subject = c.subject;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern.elements.data());
        benchmark::DoNotOptimize(subject.data());
        bool matched = matchPattern(pattern, subject);
        benchmark::DoNotOptimize(matched);
    }
}

// A Maximus area of the usual shape, twelve lines, every macro once and
// @AREATAG twice.
const char* const maximusTemplate =
    "MsgArea @MAXTAG\n"
    "        ACS     @ACSKEY\n"
    "        Desc    @AREADESC\n"
    "        Style   @STORAGETYPE @AREATYPE Pub HiBit\n"
    "        Tag     @AREATAG\n"
    "        Path    @AREAPATH\n"
    "        Origin  @MATRIX @SEENBY\n"
    "        Renum   Max @USER\n"
    "        AttachPath Normal\n"
    "        Barricade MESSAGE @AREATAG\n"
    "        Override . Msg_Reply Sysop @ORIGIN\n"
    "End MsgArea\n";

arecon::AreaRecord benchRecord() {
    arecon::AreaRecord area;
    area.tag = "FIDO_GENERAL_0012345";
    area.description = "FIDO GENERAL discussion, area 12345";
    area.path = "C:\\MAX\\MSG\\FID0012345";
    area.group = 3;
    area.originAka = 1;
    area.seenByAka = 1;
    area.typeByte = 0x02;
    area.areaFlags = 0x01;
    return area;
}

// The values and the @MAXTAG value of one area, and the template's plan
// filled with them into a buffer kept from area to area, as the writer
// does; the template is planned once, as the control file's reader does.
void fillTemplate(benchmark::State& state) {
    arecon::ControlSettings settings;
    settings.groupConversion.set(3, "F");
    settings.counterLength = 3;
    settings.acsKey.set(3, "Normal");
    settings.userText.set(3, "500");
    const arecon::AreaRecord area = benchRecord();
    const arecon::Template chosen = arecon::makeTemplate(maximusTemplate);
    arecon::TagCounters counters;
    std::string maxTag;
    std::string filled;
    std::size_t bytes = 0;
    for (auto _ : state) {
        arecon::MacroValues values;
        values[arecon::Macro::areaPath] = area.path;
        values[arecon::Macro::maxTag] = arecon::maxTagValue(settings, counters, area.group, maxTag);
        values[arecon::Macro::areaDesc] = area.description;
        values[arecon::Macro::areaTag] = area.tag;
        values[arecon::Macro::storageType] = "Squish";
        values[arecon::Macro::areaType] = "Echo";
        values[arecon::Macro::origin] = "0";
        values[arecon::Macro::matrix] = "2:240/1.0";
        values[arecon::Macro::seenBy] = "240/1";
        values[arecon::Macro::acsKey] = *settings.acsKey[3];
        values[arecon::Macro::user] = *settings.userText[3];
        filled.clear();
        arecon::walkPlan(
            chosen.plan, values, [&](const arecon::TemplatePlan::Step&, std::string_view bytes) { filled += bytes; },
            [&](std::string_view value) { filled += value; });
        bytes += filled.size();
        benchmark::DoNotOptimize(filled.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations());
}

void maxTag(benchmark::State& state) {
    arecon::ControlSettings settings;
    settings.groupConversion.set(3, "F");
    settings.counterLength = 3;
    const arecon::AreaRecord area = benchRecord();
    arecon::TagCounters counters;
    std::string text;
    for (auto _ : state) {
        const std::string_view value = arecon::maxTagValue(settings, counters, area.group, text);
        benchmark::DoNotOptimize(value.data());
    }
}

const bool registered = [] {
    for (const PatternCase& c : patternCases())
        benchmark::RegisterBenchmark((std::string("matchPattern/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { matchOne(state, c); });
    benchmark::RegisterBenchmark("fillTemplate/maximus12lines", fillTemplate);
    benchmark::RegisterBenchmark("maxTagValue", maxTag);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
