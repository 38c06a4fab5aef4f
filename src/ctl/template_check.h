// The templates and group texts held against the statements the BBS's area
// compiler knows, once when the control file is read: a misspelt word in a
// template is lost in every area it is written for, without a word from
// the compiler that a sysop would connect with the template.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

// One thing the BBS would not compile as written.
struct TemplateNote {
    unsigned line = 0;    // the physical line of the control file
    std::string summary;  // for the panel, with the line
    std::string detail;   // the word, and what the BBS does with it
};

// What @ACSKEY and @USER give in some of the areas a template can be
// written for, and the groups of those areas.
struct GroupValues {
    std::string acsKey;
    std::string user;
    std::vector<std::uint8_t> groups;
};

// `text` is a template as read, its first line at `firstLine` of the
// control file. `values` holds one entry per pair of @ACSKEY and @USER
// values among the groups the template can reach; it matters only where
// those macros stand. A template without a MsgArea line (a tag list, say)
// is not the BBS's and is not judged.
std::vector<TemplateNote> checkTemplate(std::string_view text, unsigned firstLine,
                                        const std::vector<GroupValues>& values);

// A group's prefix or suffix text, written between areas as it stands.
std::vector<TemplateNote> checkGroupText(std::string_view text, unsigned line);

// A group's suffix that ends a division its prefix did not begin: the BBS
// refuses the MsgDivisionEnd. `prefix` is empty when the group has none.
std::vector<TemplateNote> checkDivisionPair(std::string_view prefix, std::string_view suffix, unsigned suffixLine);

}  // namespace arecon
