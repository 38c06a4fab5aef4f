// The message areas of the BBS's next generation, which reads them at
// start-up from one TOML file (config/areas/msg/areas.toml) instead of a
// compiled MSGAREA.CTL: the area statements a sysop's templates are
// written in, translated line by line as the grammar reads them into the
// file's [[division]] and [[area]] tables, and that file read back.
#pragma once

#include "maximus/msgarea_grammar.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace arecon::maximus {

// Copies `text` to `at` and moves `at` past it, with no call of the
// library: the pieces of a table are a few bytes each, which a call took
// longer to start copying than the copy itself (at 262,144 areas, a fifth
// of the translation's time).
inline void copyBytes(char*& at, std::string_view text) {
    const char* from = text.data();
    std::size_t size = text.size();
    for (; size >= 8; size -= 8, from += 8, at += 8)
        std::memcpy(at, from, 8);
    if (size >= 4) {
        std::memcpy(at, from, 4);
        size -= 4, from += 4, at += 4;
    }
    for (; size > 0; --size)
        *at++ = *from++;
}

// Appends `text` as a basic string that the BBS's parser reads back as
// these very bytes. It knows exactly the escapes \\ \" \t \n \r, drops the
// backslash of any other and ends the string at a bare quote, so nothing
// else is escaped: bytes from 128 up stay as they are, the code page 437
// text its own writer stores raw.
void appendTomlString(std::string& out, std::string_view text);

// A basic string of a line, from its opening quote, read as the BBS reads
// it: the escapes above, another backslash dropped, the string ended at
// the next bare quote (or the line's end).
std::string readTomlString(std::string_view quoted);

// One [[area]] as the translation gives it, each key as the BBS reads it.
// The texts are views of the lines translated, or of the writer's copies
// of them where an area goes on in the next text.
struct NgArea {
    std::string_view name;
    std::string_view description;
    std::string_view acs;
    std::string_view menu;      // MenuName's replacement: the one menu the BBS reads
    std::string_view division;  // the innermost open division's key; empty outside
    std::string_view tag;
    std::string_view path;
    std::string_view owner;
    std::string_view origin;  // the origin line's text, without the addresses
    std::string_view attachPath;
    std::string_view barricade;  // Barricade's file
    std::string_view style;      // the words, as written
    // The words Renum's limits are read from: each is the number its word
    // begins with, as the compiler converts it.
    std::string_view renumMax;
    std::string_view renumDays;
    // The addresses the Origin statement gave, which the new file has no
    // place for; empty without one.
    std::string_view primary;
    std::string_view seenBy;

    // The name the BBS knows the area by: KEY.NAME inside a division.
    std::size_t fullNameLength() const { return division.empty() ? name.size() : division.size() + 1 + name.size(); }
    // The bytes of the texts the BBS keeps for the area, each with its end
    // byte, as it cuts them; more than areaTextLimit stops its whole build.
    std::size_t textBytes() const;
};

// What the BBS makes of names and texts (the full name, an absolute path,
// the joined relative path; and all of an area's texts together).
inline constexpr std::size_t longestNgName = 119;
inline constexpr std::size_t areaTextLimit = 960;

// A path the BBS does not join to its system path.
inline bool absoluteNgPath(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

// Whether an address an Origin statement writes is `zone:net/node.point`,
// as the BBS completes a partial one; `.` stands for that one itself. A
// seen-by address is compared without its point.
struct NgAddress {
    std::uint32_t zone = 0, net = 0, node = 0, point = 0;
};
bool sameAddress(std::string_view written, const NgAddress& address, bool seenBy);

// A statement that the new file has no place for, found in a template: its
// line (0 for the first of the text) and what is lost.
struct NgDropped {
    unsigned line = 0;
    Statement statement = Statement::none;
    std::string_view keyword;  // as written
    std::string_view lost;     // Override's arguments; MenuName's menu; Barricade's menu
};
std::vector<NgDropped> droppedByAreasToml(std::string_view templateText);

class NgAreaPlan;

// The texts of an [[area]] written as strings, in the order of its keys.
inline constexpr std::array<std::string_view NgArea::*, 11> tableTexts = {
    &NgArea::name, &NgArea::description, &NgArea::acs,    &NgArea::menu,       &NgArea::division,  &NgArea::tag,
    &NgArea::path, &NgArea::owner,       &NgArea::origin, &NgArea::attachPath, &NgArea::barricade,
};

// Translates the lines of the output as they are written. Divisions and
// areas may open in one text and close in a later one, as a group's prefix
// and suffix do around its areas.
class NgAreaWriter {
public:
    // Told what the translation met, so that the output's checks see it.
    struct Listener {
        virtual ~Listener() = default;
        // A MsgArea, MsgDivisionBegin or MsgDivisionEnd line as read.
        virtual void statement(const Line& line) = 0;
        // An area, as its table was written.
        virtual void area(const NgArea& area) = 0;
    };

    // Tables end their lines in `lineBreak`.
    explicit NgAreaWriter(std::string_view lineBreak) : lineBreak_(lineBreak) {}

    // The tables that `text` completes, appended to `out`.
    void translate(std::string_view text, std::string& out, Listener& listener);
    // An area of a template whose plan fits these values (NgAreaPlan::fits),
    // as the template filled with them translates; false, with nothing
    // written, where an area is open, which the filled text must go on.
    bool translate(const NgAreaPlan& plan, std::span<const std::string_view> values, std::string& out,
                   Listener& listener);
    // An area the text left open is written as it stands.
    void finish(std::string& out, Listener& listener);

    // `lines` as `#` comments, then the blank line every table follows.
    void appendComments(std::string_view lines, std::string& out) const;

private:
    void line(std::string_view text, std::string& out, Listener& listener);
    void apply(const Line& read, std::string& out, Listener& listener);
    void beginDivision(const Line& read, std::string& out);
    void endArea(std::string& out, Listener& listener);
    void makeTail();
    // Copies the open area's texts, which the next text outlives.
    void keepArea();
    // `start` is the key and " = \"".
    void key(std::string& out, std::string_view start, std::string_view value) const;
    void key(std::string& out, std::string_view name, long value) const;

    std::string_view lineBreak_;
    bool inArea_ = false;
    NgArea area_;
    std::array<std::string, 16> kept_;
    std::array<std::string, 16> joined_;  // a plan's keys of more than one piece
    // An area's last lines, made of these texts.
    std::string tailStyle_, tailMax_, tailDays_, tail_;
    // The key lines of the area's texts that a plan gives from where they
    // lie for the whole run (steady_), as last made, and of which text.
    std::uint16_t steady_ = 0;
    std::array<std::string, tableTexts.size()> made_;
    std::array<std::string_view, tableTexts.size()> madeOf_;
    std::vector<std::size_t> divisionEnds_;  // where each open division's name ends in key_
    std::string key_;                        // the dotted names of the open divisions
    std::set<std::string> divisionKeys_;     // of the tables written
    std::string number_;
};

// The [[area]] tables of an areas.toml, each by its full name (KEY.NAME in
// a division) with its keys and values as the BBS reads them, in the
// file's order; for telling what a run would change. Other tables and
// lines are passed over.
struct NgAreaTable {
    std::string fullName;
    std::vector<std::pair<std::string, std::string>> keys;  // sorted by key
};
std::vector<NgAreaTable> readAreaTables(std::string_view text);

}  // namespace arecon::maximus
