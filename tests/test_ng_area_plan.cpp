// The plan of a template's [[area]] against the translation of the filled
// template, line by line, which is what the plan stands for: wherever the
// plan takes the values, the table, the statements and the keys told must
// be the very ones the translation gives.
#include "maximus/ng_area_plan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace arecon::maximus {
namespace {

constexpr std::size_t slots = 10;

// A template's slots are written @0 to @9.
std::string filled(const std::string& text, std::span<const std::string_view> values) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '@' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
            result.append(values[static_cast<std::size_t>(text[i + 1] - '0')]);
            ++i;
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

// Everything the writer tells, written down.
class Recorder final : public NgAreaWriter::Listener {
public:
    void statement(const Line& line) override {
        std::string_view arguments = line.arguments;
        told += "statement " + std::to_string(static_cast<int>(line.statement)) + " [" +
                std::string(nextWord(arguments)) + "]\n";
    }
    void area(const NgArea& area) override {
        told += "area";
        for (const std::string_view NgArea::*key : NgAreaPlan::plannedKeys)
            told += " [" + std::string(area.*key) + "]";
        told += " [" + std::string(area.division) + "] " + std::to_string(area.textBytes()) + "\n";
    }
    std::string told;
};

struct Translated {
    std::string out;
    std::string told;
    bool byPlan = false;
};

// The template translated in a division, after an area of its own, as a
// writer meets it.
Translated translate(const std::string& text, std::span<const std::string_view> values, NgAreaPlan* plan) {
    NgAreaWriter writer("\n");
    Recorder recorder;
    Translated result;
    writer.translate("MsgDivisionBegin outer Normal . Outer\nMsgDivisionBegin inner Normal . Inner\n", result.out,
                     recorder);
    if (plan)
        result.byPlan = plan->fits(values) && writer.translate(*plan, values, result.out, recorder);
    if (!result.byPlan)
        writer.translate(filled(text, values) + "\n", result.out, recorder);
    writer.finish(result.out, recorder);
    result.told = std::move(recorder.told);
    return result;
}

std::optional<NgAreaPlan> planOf(const std::string& text) {
    // No value here lasts: each set is a set of strings of its own.
    return NgAreaPlan::make(
        slots, [text](std::span<const std::string_view> values) { return filled(text, values) + "\n"; }, 0);
}

void expectSameAsTheTranslation(const std::string& text, const std::vector<std::string>& owned, bool& byPlan) {
    const std::vector<std::string_view> values(owned.begin(), owned.end());
    std::optional<NgAreaPlan> plan = planOf(text);
    const Translated expected = translate(text, values, nullptr);
    const Translated got = translate(text, values, plan ? &*plan : nullptr);
    std::string shown;
    for (std::size_t k = 0; k < owned.size(); ++k)
        shown += " @" + std::to_string(k) + "=[" + owned[k] + "]";
    ASSERT_EQ(got.out, expected.out) << text << "\nvalues:" << shown;
    ASSERT_EQ(got.told, expected.told) << text << "\nvalues:" << shown;
    byPlan = got.byPlan;
}

// Values of every kind the plan tells apart, and of bytes it must carry.
const std::vector<std::string> valuePool = {
    "",
    "word",
    "21:4/100.0",
    "4/100",
    ".",
    "two words",
    " lead",
    "trail ",
    "\tboth\t",
    "a;b",
    "50%",
    "tab\there",
    "C:\\MAX\\MSG\\FIDO",
    "quo\"te",
    "\xE9t\xE9",
    "cr\r",
    "\r",
    "  ",
    "Max",
    "Days",
    "Squish",
    "*.MSG",
    "1",
    "x0",
    "-3",
    "+12x",
    "a longer text with blanks",
    "longer;text%with cuts",
    "0123456789abcdef",
    ";",
    "%",
    "\x01",
    "mid\rdle",
    "Pub HiBit",
    "Normal/A",
};

const std::vector<std::string> insideLines = {
    "  ACS @1",
    "Path @2",
    "Path /var/spool/@3",
    "Tag @3",
    "Desc @4",
    "Desc about @4 here",
    "Description @4;x",
    "Origin @5 @6 @4",
    "Origin @5 @6",
    "Origin 1:2/3 @5 text",
    "\tOwner @7",
    "MenuName @8 @9",
    "Barricade @8 @3",
    "Style @8 @9 Pub",
    "Style Pvt",
    "Renum Max @7",
    "Renum Days 30",
    "Renum @7 5",
    "AttachPath @9",
    "Override x y @2",
    "; a note @4",
    "Tag%@3",
    "Desc @4 % cut",
    "Tag @3@9",
    "Path\t@2 @1",
    "App @0",
    "Desc",
    "Renum  Days\t@7",
    "Origin . . @4",
    "Barricade menu",
    // Two values in one word, each of which alone reads as the plan has
    // it, and together may not: two empty ones leave the words' blank
    // first, or an empty one leaves an Origin's word beginning with the
    // other.
    "Desc @4@9 tail",
    "Origin @9@5 @6 text",
};

TEST(NgAreaPlan, RandomTemplatesAndValuesGiveWhatTheirTranslationGives) {
    std::mt19937 random(3904);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    int planned = 0, cases = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        if (random() % 4 == 0)
            text += "; before the area @4\n";
        text += pick({"MsgArea @0", "MsgArea X@0", "MsgArea @0 @1", "MsgArea\t@3", "MsgArea name"}) + "\n";
        for (int k = static_cast<int>(random() % 9); k > 0; --k)
            text += pick(insideLines) + "\n";
        // Now and then an area the template leaves open, or two.
        if (random() % 10 != 0)
            text += pick({"End MsgArea", "End", "  end"}) + "\n";
        if (random() % 12 == 0)
            text += "MsgArea second\nEnd\n";
        for (int set = 0; set < 5; ++set) {
            std::vector<std::string> values(slots);
            for (std::string& value : values)
                value = random() % 3 == 0   ? pick(valuePool)
                        : random() % 4 == 0 ? std::string()
                                            : "v" + std::to_string(random() % 100);
            bool byPlan = false;
            expectSameAsTheTranslation(text, values, byPlan);
            planned += byPlan;
            ++cases;
        }
    }
    // The comparison means something only where the plan was taken.
    EXPECT_GT(planned, cases / 5);
}

// Where a value goes decides whether the plan can take it: each row is
// held against the translation, and says whether the plan took it.
TEST(NgAreaPlan, TakesTheValuesItReadsAsTheTranslationDoes) {
    const struct {
        const char* text;
        std::vector<std::string> values;
        bool byPlan;
    } cases[] = {
        // The common area: every value a word or a description's text.
        {"MsgArea @0\nDesc @4\nTag @3\nPath @2\nEnd",
         {"N1", "", "C:\\MSG\\A", "FIDO.TAG", "Fido: \"chat\" 100%"},
         true},
        // A blank in a word the key is: the words move.
        {"MsgArea @0\nTag @3\nEnd", {"N1", "", "", "two words"}, false},
        // A blank after the word the key is: nothing moves.
        {"MsgArea @0\nBarricade menu @3 @4\nEnd", {"N1", "", "", "file", "two words"}, true},
        // An empty value moves the words after it.
        {"MsgArea @0\nBarricade @1 @3\nEnd", {"N1", "", "", "file"}, false},
        {"MsgArea @0\nACS @1\nEnd", {"N1", ""}, true},
        // A cut ends an area's statement, but not its description.
        {"MsgArea @0\nTag @3\nEnd", {"N1", "", "", "a;b"}, false},
        {"MsgArea @0\nDesc @4\nEnd", {"N1", "", "", "", "a;b%c"}, true},
        // A description's leading and trailing blanks are dropped.
        {"MsgArea @0\nDesc @4\nEnd", {"N1", "", "", "", " text "}, false},
        {"MsgArea @0\nDesc [@4]\nEnd", {"N1", "", "", "", " text "}, true},
        // Origin takes addresses only: a word that begins as none refuses
        // the line, and the keys are no longer the values.
        {"MsgArea @0\nOrigin @5 @6 Our BBS\nEnd", {"N1", "", "", "", "", "21:4/100.0", "4/100"}, true},
        {"MsgArea @0\nOrigin @5 @6 Our BBS\nEnd", {"N1", "", "", "", "", "Normal", "4/100"}, false},
        // Elsewhere how a value begins is not read.
        {"MsgArea @0\nOrigin 1:2/3 4/5 @5\nEnd", {"N1", "", "", "", "", "Normal"}, true},
        // Renum's limit is the number its word begins with.
        {"MsgArea @0\nRenum Max @7\nRenum Days @8\nEnd", {"N1", "", "", "", "", "", "", "+12x", "-3"}, true},
        // Which limit is set is a value's: no plan.
        {"MsgArea @0\nRenum @7 5\nEnd", {"N1", "", "", "", "", "", "", "Max"}, false},
        // A value as a line's first word: no plan.
        {"MsgArea @0\n@8 @3\nEnd", {"N1", "", "", "TAG", "", "", "", "", "Tag"}, false},
        // Two values of other kinds in one line were never tried together.
        {"MsgArea @0\nStyle @8 @9\nEnd", {"N1", "", "", "", "", "", "", "", "", ""}, false},
        {"MsgArea @0\nStyle @8 @9\nEnd", {"N1", "", "", "", "", "", "", "", "Pub", ""}, true},
        // A carriage return at a line's end is half its line break.
        {"MsgArea @0\nTag @3\nEnd", {"N1", "", "", "TAG\r"}, false},
        // An area the template leaves open, or a second one: no plan.
        {"MsgArea @0\nTag @3", {"N1", "", "", "TAG"}, false},
        {"MsgArea @0\nEnd\nMsgArea @1\nEnd", {"N1", "N2"}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> values = c.values;
        values.resize(slots, "v");
        bool byPlan = false;
        expectSameAsTheTranslation(c.text, values, byPlan);
        EXPECT_EQ(byPlan, c.byPlan) << c.text;
    }
}

// The kinds the plan tells a value by, each at the edges and inside.
TEST(NgAreaPlan, AValueIsKnownByWhatCanMoveTheWordsAroundIt) {
    const struct {
        const char* value;
        std::uint8_t kind;
    } cases[] = {
        {"", ngEmpty},
        {"1:2/3", 0},
        {".", 0},
        {"word", ngNotAddress},
        {"1 2", ngInnerBlank},
        {"1\t2", ngInnerBlank},
        {"1;2", ngCut},
        {"1%", ngCut},
        {" 1", ngLeadingBlank},
        {"1\t", ngTrailingBlank},
        {"\t a b \t", ngLeadingBlank | ngInnerBlank | ngTrailingBlank | ngNotAddress},
        {"   ", ngNeverPlanned},
        {"1\r", ngNeverPlanned},
        // A control byte is taken for a blank, which can only keep a value from
        // the plan.
        {"1\r2", ngInnerBlank},
        {"0123456789 abcdef", ngInnerBlank},
        {"0123456789abcdef;", ngCut},
        {"0123456789abcdefg", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ngValueKind(c.value), c.kind) << '"' << c.value << '"';
}

}  // namespace
}  // namespace arecon::maximus
