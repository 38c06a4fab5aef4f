#include "maximus/ng_areas.h"

#include "maximus/ng_area_plan.h"
#include "util/ascii.h"
#include "util/text_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>

namespace arecon::maximus {

namespace {

// The bytes the BBS's writer escapes, and how.
constexpr std::array<char, 256> escapes = [] {
    std::array<char, 256> table{};
    table['\\'] = '\\';
    table['"'] = '"';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\r'] = 'r';
    return table;
}();

std::string_view trimEnd(std::string_view text) {
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return trimEnd(text);
}

// The number a word begins with, as the compiler converts it (a sign,
// then digits): none gives 0.
long leadingNumber(std::string_view word) {
    if (word.starts_with('+'))
        word.remove_prefix(1);
    long value = 0;
    std::from_chars(word.data(), word.data() + word.size(), value);
    return value;
}

bool isStorageWord(std::string_view word) {
    return equalsIgnoringAsciiCase(word, "Squish") || equalsIgnoringAsciiCase(word, "*.MSG") ||
           equalsIgnoringAsciiCase(word, "SDM");
}

std::optional<std::uint32_t> digits(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Whether a word of eight bytes holds one below 32, a quote or a
// backslash: only those can need an escape.
bool mayNeedEscape(std::uint64_t word) {
    return holdsByteBelow(word, 32) || holdsByte(word, '"') || holdsByte(word, '\\');
}

// Copies `text` to `at` with its escapes, and moves `at` past it; room
// for twice the text is there. A text of eight bytes or more that needs
// no escape, as most do, is found so eight bytes at a time (the last
// eight read again where they overlap) and copied whole; from the first
// eight that may need one (DOS paths hold a backslash in every area), a
// byte at a time.
void escapeInto(char*& at, std::string_view text) {
    const char* from = text.data();
    const char* const end = from + text.size();
    // Eight bytes that need no escape are stored as they were read.
    for (; end - from >= 8; from += 8, at += 8) {
        const std::uint64_t word = wordAt(from);
        if (mayNeedEscape(word))
            break;
        std::memcpy(at, &word, 8);
    }
    // The last few of a text of eight or more: its last eight, read again
    // where they overlap those stored, may need none either.
    if (end - from < 8 && from != end && text.size() >= 8) {
        const std::uint64_t last = wordAt(end - 8);
        if (!mayNeedEscape(last)) {
            std::memcpy(at - (8 - (end - from)), &last, 8);
            at += end - from;
            return;
        }
    }
    // A short text that needs none is copied whole.
    if (text.size() < 8) {
        char needed = 0;
        for (const char* c = from; c < end; ++c)
            needed |= escapes[static_cast<unsigned char>(*c)];
        if (needed == 0) {
            copyBytes(at, text);
            return;
        }
    }
    for (; from < end; ++from) {
        const char escape = escapes[static_cast<unsigned char>(*from)];
        if (escape == 0) {
            *at++ = *from;
        } else {
            *at++ = '\\';
            *at++ = escape;
        }
    }
}

void put(char*& at, std::string_view text) {
    copyBytes(at, text);
}

// A key's start, `name = "`, kept in a piece of known size: copied whole
// with no call of the library, the room after it taking the rest.
struct KeyStart {
    std::array<char, 16> text{};
    std::size_t size = 0;
};

constexpr KeyStart keyStart(std::string_view name) {
    KeyStart start;
    for (const char c : name)
        start.text[start.size++] = c;
    for (const char c : std::string_view(" = \""))
        start.text[start.size++] = c;
    return start;
}

// The storage the old compiler takes without a word, which areas.toml says.
constexpr std::string_view storageWord = "\"Squish\"";
// The two numbers' keys take the name, " = " and 24 bytes each.
constexpr std::size_t numberKeys = 2 * (16 + 24);

constexpr std::array<KeyStart, tableTexts.size()> areaKeys = {
    keyStart("name"),     keyStart("description"), keyStart("acs"),       keyStart("menu"),
    keyStart("division"), keyStart("tag"),         keyStart("path"),      keyStart("owner"),
    keyStart("origin"),   keyStart("attach_path"), keyStart("barricade"),
};

// The text between the quotes.
void appendEscaped(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.resize(start + 2 * text.size());
    char* at = out.data() + start;
    escapeInto(at, text);
    out.resize(static_cast<std::size_t>(at - out.data()));
}

}  // namespace

void appendTomlString(std::string& out, std::string_view text) {
    out.push_back('"');
    appendEscaped(out, text);
    out.push_back('"');
}

std::string readTomlString(std::string_view quoted) {
    std::string text;
    for (std::size_t i = 1; i < quoted.size(); ++i) {
        char c = quoted[i];
        if (c == '"')
            break;
        if (c == '\\') {
            if (++i == quoted.size())
                break;
            switch (quoted[i]) {
            case '\\': c = '\\'; break;
            case '"': c = '"'; break;
            case 't': c = '\t'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            default:
                // The backslash is dropped and the byte after it read
                // as any other.
                --i;
                continue;
            }
        }
        text.push_back(c);
    }
    return text;
}

std::size_t NgArea::textBytes() const {
    const auto kept = [](std::size_t length) { return std::min(length, longestNgName) + 1; };
    return kept(fullNameLength()) + kept(path.size()) + acs.size() + tag.size() + description.size() + origin.size() +
           menu.size() + barricade.size() + attachPath.size() + 7;
}

bool sameAddress(std::string_view written, const NgAddress& address, bool seenBy) {
    if (written == ".")
        return true;
    NgAddress read = address;
    read.point = 0;
    std::string_view rest = written;
    if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
        const auto zone = digits(rest.substr(0, colon));
        if (!zone)
            return false;
        read.zone = *zone;
        rest.remove_prefix(colon + 1);
    }
    std::string_view point;
    if (const std::size_t dot = rest.find('.'); dot != std::string_view::npos) {
        point = rest.substr(dot + 1);
        rest = rest.substr(0, dot);
    }
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
        const auto net = digits(rest.substr(0, slash));
        if (!net)
            return false;
        read.net = *net;
        rest.remove_prefix(slash + 1);
    }
    if (!rest.empty()) {
        const auto node = digits(rest);
        if (!node)
            return false;
        read.node = *node;
    }
    if (!point.empty()) {
        const auto number = digits(point);
        if (!number)
            return false;
        read.point = *number;
    }
    return read.zone == address.zone && read.net == address.net && read.node == address.node &&
           (seenBy || read.point == address.point);
}

std::vector<NgDropped> droppedByAreasToml(std::string_view templateText) {
    std::vector<NgDropped> dropped;
    bool inside = false;
    unsigned number = 0;
    for (std::string_view text = templateText; !text.empty(); ++number) {
        std::string_view line = takeTextLine(text);
        const Line read = classify(line, inside ? Place::inside : Place::outside);
        switch (read.statement) {
        case Statement::msgArea: inside = true; break;
        case Statement::end: inside = false; break;
        case Statement::override:
            dropped.push_back({number, read.statement, read.keyword, trimEnd(read.arguments)});
            break;
        case Statement::menuName:
        case Statement::barricade: {
            std::string_view arguments = read.arguments;
            const std::string_view first = nextWord(arguments);
            if (!first.empty() && !arguments.empty())
                dropped.push_back({number, read.statement, read.keyword, first});
            break;
        }
        default: break;
        }
    }
    return dropped;
}

void NgAreaWriter::translate(std::string_view text, std::string& out, Listener& listener) {
    while (!text.empty())
        line(takeLine(text), out, listener);
    if (inArea_)
        keepArea();
}

bool NgAreaWriter::translate(const NgAreaPlan& plan, std::span<const std::string_view> values, std::string& out,
                             Listener& listener) {
    static_assert(NgAreaPlan::keyCount <= std::tuple_size_v<decltype(joined_)>);
    if (inArea_)
        return false;
    area_ = NgArea{};
    for (std::size_t k = 0; k < NgAreaPlan::keyCount; ++k)
        area_.*NgAreaPlan::plannedKeys[k] = plan.text(plan.keys()[k], values, joined_[k]);
    area_.division = key_;
    inArea_ = true;
    steady_ = plan.lastingTexts();
    static const StatementForm* const msgAreaForm = statementNamed("MsgArea");
    Line opened;
    opened.statement = Statement::msgArea;
    opened.form = msgAreaForm;
    opened.arguments = opened.writtenArguments = area_.name;
    listener.statement(opened);
    endArea(out, listener);
    return true;
}

void NgAreaWriter::keepArea() {
    // Every text of the area: the keys a plan gives, and the division.
    const auto keep = [](std::string_view& text, std::string& copy) {
        // A view of the copy already is one no later text can end.
        if (text.data() == copy.data())
            return;
        copy.assign(text);
        text = copy;
    };
    static_assert(NgAreaPlan::keyCount + 1 <= std::tuple_size_v<decltype(kept_)>);
    for (std::size_t k = 0; k < NgAreaPlan::keyCount; ++k)
        keep(area_.*NgAreaPlan::plannedKeys[k], kept_[k]);
    keep(area_.division, kept_[NgAreaPlan::keyCount]);
}

void NgAreaWriter::finish(std::string& out, Listener& listener) {
    if (inArea_)
        endArea(out, listener);
}

void NgAreaWriter::appendComments(std::string_view lines, std::string& out) const {
    while (!lines.empty()) {
        const std::string_view comment = takeLine(lines);
        out.append(comment.empty() ? "#" : "# ").append(comment).append(lineBreak_);
    }
}

void NgAreaWriter::line(std::string_view text, std::string& out, Listener& listener) {
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    apply(classify(text, inArea_ ? Place::inside : Place::outside), out, listener);
}

void NgAreaWriter::apply(const Line& read, std::string& out, Listener& listener) {
    if (!inArea_) {
        switch (read.statement) {
        case Statement::msgArea: {
            listener.statement(read);
            std::string_view arguments = read.arguments;
            area_ = NgArea{};
            area_.name = nextWord(arguments);
            area_.division = key_;
            inArea_ = true;
            return;
        }
        case Statement::divisionBegin:
            listener.statement(read);
            beginDivision(read, out);
            return;
        case Statement::divisionEnd:
            listener.statement(read);
            // One without a begin is refused by the compiler, and the
            // template check has said so.
            if (divisionEnds_.empty())
                return;
            divisionEnds_.pop_back();
            key_.resize(divisionEnds_.empty() ? 0 : divisionEnds_.back());
            return;
        default: return;
        }
    }
    std::string_view arguments = read.arguments;
    const auto firstWord = [&arguments] { return nextWord(arguments); };
    // Of two equal statements the last counts, as it does in the compiler.
    switch (read.statement) {
    case Statement::end: endArea(out, listener); return;
    case Statement::acs: area_.acs = firstWord(); return;
    case Statement::path: area_.path = firstWord(); return;
    case Statement::tag: area_.tag = firstWord(); return;
    case Statement::owner: area_.owner = firstWord(); return;
    case Statement::attachPath: area_.attachPath = firstWord(); return;
    // A description is the area's own text, which may hold the ';' or
    // '%' that only the old compiler cuts at.
    case Statement::desc: area_.description = trimEnd(read.writtenArguments); return;
    case Statement::origin: {
        area_.origin = area_.primary = area_.seenBy = {};
        // Refused by the compiler without two addresses.
        if (judgeArguments(read) != ArgumentsFault::none)
            return;
        std::string_view written = read.writtenArguments;
        area_.primary = nextWord(written);
        area_.seenBy = nextWord(written);
        area_.origin = trimEnd(written);
        return;
    }
    case Statement::menuName:
    case Statement::barricade: {
        firstWord();
        (read.statement == Statement::menuName ? area_.menu : area_.barricade) = firstWord();
        return;
    }
    case Statement::style: area_.style = arguments; return;
    case Statement::renum: {
        const std::string_view form = firstWord();
        const std::string_view number = firstWord();
        if (equalsIgnoringAsciiCase(form, "Max"))
            area_.renumMax = number;
        if (equalsIgnoringAsciiCase(form, "Days"))
            area_.renumDays = number;
        return;
    }
    default:
        // Override, App and what the compiler does not know: nothing
        // the new file holds.
        return;
    }
}

void NgAreaWriter::beginDivision(const Line& read, std::string& out) {
    std::string_view arguments = read.arguments;
    const std::string_view name = nextWord(arguments);
    const std::string_view acs = nextWord(arguments);
    const std::string_view display = nextWord(arguments);
    if (!key_.empty())
        key_.push_back('.');
    key_.append(name);
    divisionEnds_.push_back(key_.size());
    // A group's areas met in several runs (sorted by tag, say) begin its
    // division each time. The BBS builds its areas division by division,
    // a table at a time, so that one key is given one table, the first.
    if (!divisionKeys_.insert(key_).second)
        return;
    out.append(lineBreak_).append("[[division]]").append(lineBreak_);
    key(out, "name = \"", name);
    key(out, "key = \"", key_);
    key(out, "description = \"", trimEnd(arguments));
    key(out, "acs = \"", acs);
    key(out, "display_file = \"", display == "." ? std::string_view{} : display);
    key(out, "level", static_cast<long>(divisionEnds_.size() - 1));
}

void NgAreaWriter::endArea(std::string& out, Listener& listener) {
    inArea_ = false;
    // Written into room made for the most the table can take, every byte
    // of its values escaped: the table of every area is made here.
    std::array<std::string_view, tableTexts.size()> texts;
    for (std::size_t k = 0; k < texts.size(); ++k)
        texts[k] = area_.*tableTexts[k];
    const bool crlf = lineBreak_.size() == 2;
    const auto lineBreak = [crlf](char*& at) {
        if (crlf)
            *at++ = '\r';
        *at++ = '\n';
    };
    std::size_t most = 5 * lineBreak_.size() + 8 + storageWord.size() + 3 * area_.style.size() + 64 + numberKeys;
    for (const std::string_view value : texts)
        most += areaKeys[0].text.size() + 2 * value.size() + 1 + lineBreak_.size();
    const std::size_t begin = out.size();
    out.resize(begin + most);
    char* at = out.data() + begin;
    lineBreak(at);
    put(at, "[[area]]");
    lineBreak(at);
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // A text that lies where it lay for the last area, of a template's
        // own words or a value of the settings, is the same text: its line
        // is copied as it was made then.
        const bool steady = steady_ & (1u << k);
        if (steady && !made_[k].empty() && texts[k].data() == madeOf_[k].data() &&
            texts[k].size() == madeOf_[k].size()) {
            copyBytes(at, made_[k]);
            continue;
        }
        char* const line = at;
        std::memcpy(at, areaKeys[k].text.data(), areaKeys[k].text.size());
        at += areaKeys[k].size;
        escapeInto(at, texts[k]);
        *at++ = '"';
        lineBreak(at);
        if (steady) {
            made_[k].assign(line, at);
            madeOf_[k] = texts[k];
        }
    }
    steady_ = 0;
    // The style and the limits come in runs of equal ones, a template's
    // areas after one another: the lines last made of them are kept.
    if (tail_.empty() || area_.style != tailStyle_ || area_.renumMax != tailMax_ || area_.renumDays != tailDays_)
        makeTail();
    copyBytes(at, tail_);
    out.resize(static_cast<std::size_t>(at - out.data()));
    listener.area(area_);
}

// The style line and the limits' lines of the area, kept as made.
void NgAreaWriter::makeTail() {
    const auto lineBreak = [this](char*& at) { copyBytes(at, lineBreak_); };
    tailStyle_.assign(area_.style);
    tailMax_.assign(area_.renumMax);
    tailDays_.assign(area_.renumDays);
    tail_.resize(3 * lineBreak_.size() + 64 + 3 * area_.style.size() + numberKeys);
    char* end = tail_.data();
    // The storage the old compiler takes without a word: the new BBS
    // would take the same, but the file says it.
    put(end, "style = [");
    std::string_view words = area_.style;
    bool storage = false;
    for (std::string_view rest = words, word = nextWord(rest); !word.empty(); word = nextWord(rest))
        storage = storage || isStorageWord(word);
    bool first = true;
    if (!storage) {
        put(end, storageWord);
        first = false;
    }
    for (std::string_view word = nextWord(words); !word.empty(); word = nextWord(words)) {
        if (!first)
            put(end, ", ");
        first = false;
        *end++ = '"';
        escapeInto(end, word);
        *end++ = '"';
    }
    *end++ = ']';
    lineBreak(end);
    for (const auto& [name, word] : {std::pair{std::string_view("renum_max = "), area_.renumMax},
                                     std::pair{std::string_view("renum_days = "), area_.renumDays}}) {
        put(end, name);
        end = std::to_chars(end, end + 24, leadingNumber(word)).ptr;
        lineBreak(end);
    }
    tail_.resize(static_cast<std::size_t>(end - tail_.data()));
}

void NgAreaWriter::key(std::string& out, std::string_view start, std::string_view value) const {
    out.append(start);
    appendEscaped(out, value);
    out.push_back('"');
    out.append(lineBreak_);
}

void NgAreaWriter::key(std::string& out, std::string_view name, long value) const {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(name).append(" = ").append(digits.data(), static_cast<std::size_t>(end - digits.data()));
    out.append(lineBreak_);
}

std::vector<NgAreaTable> readAreaTables(std::string_view text) {
    std::vector<NgAreaTable> tables;
    std::map<std::string, std::string> keys;
    bool inArea = false;
    const auto close = [&] {
        if (!inArea)
            return;
        const auto valueOf = [&keys](const char* key) {
            const auto found = keys.find(key);
            return found == keys.end() ? std::string() : found->second;
        };
        const std::string division = valueOf("division");
        const std::string name = valueOf("name");
        tables.push_back({division.empty() ? name : division + "." + name, {keys.begin(), keys.end()}});
        keys.clear();
        inArea = false;
    };
    while (!text.empty()) {
        std::string_view line = takeTextLine(text);
        line = trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            close();
            std::string_view header = line.substr(0, line.find('#'));
            header = trim(header);
            if (header.starts_with("[[") && header.ends_with("]]"))
                inArea = trim(header.substr(2, header.size() - 4)) == "area";
            continue;
        }
        if (!inArea)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string name(trim(line.substr(0, equals)));
        const std::string_view value = trim(line.substr(equals + 1));
        std::string read;
        if (value.starts_with('"')) {
            read = readTomlString(value);
        } else if (value.starts_with('[')) {
            // An array of strings: its strings, one blank between.
            for (std::size_t at = value.find('"'); at != std::string_view::npos;) {
                std::size_t quote = at + 1;
                while (quote < value.size() && value[quote] != '"')
                    quote += value[quote] == '\\' ? 2 : 1;
                if (!read.empty())
                    read.push_back(' ');
                read += readTomlString(value.substr(at, quote + 1 - at));
                at = quote < value.size() ? value.find('"', quote + 1) : std::string_view::npos;
            }
        } else {
            read = trim(value.substr(0, value.find('#')));
        }
        keys[name] = std::move(read);  // of two equal keys the last counts
    }
    close();
    return tables;
}

}  // namespace arecon::maximus
