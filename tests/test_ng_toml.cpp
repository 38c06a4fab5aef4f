// The strings of areas.toml, held against the BBS's parser as its facts
// describe it: what is written is read back as the very bytes.
#include "maximus/ng_areas.h"

#include <gtest/gtest.h>

#include <string>

namespace arecon::maximus {
namespace {

// The BBS's writer: exactly these five bytes escaped, nothing else.
std::string escapedByHand(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// Every byte at every place of texts of 1 to 20 bytes, among letters and
// among other bytes that need escapes, so that a word of eight read at
// once can hide none of them.
TEST(NgTomlString, EveryByteAtEveryPlaceIsWrittenAsTheBbsWriterWritesItAndReadBack) {
    for (const char filler : {'a', '\\', '\xE9', ' '}) {
        for (std::size_t length = 1; length <= 20; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                for (int byte = 1; byte < 256; ++byte) {
                    std::string text(length, filler);
                    text[at] = static_cast<char>(byte);
                    std::string written;
                    appendTomlString(written, text);
                    ASSERT_EQ(written, escapedByHand(text)) << "byte " << byte << " at " << at << " of " << length;
                    ASSERT_EQ(readTomlString(written), text) << "byte " << byte << " at " << at << " of " << length;
                }
            }
        }
    }
}

TEST(NgTomlString, TheBbsParserDropsAnUnknownEscapeAndEndsAtABareQuote) {
    const struct {
        const char* written;
        const char* read;
    } cases[] = {
        {R"("C:\MAX\MSG")", "C:MAXMSG"},
        {R"("\u00e9")", "u00e9"},
        {R"("He said "hi" there")", "He said "},
        {R"("a\\b\"c\td\ne\rf")", "a\\b\"c\td\ne\rf"},
        {R"("open)", "open"},
        {R"("trailing\)", "trailing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readTomlString(c.written), c.read) << c.written;
}

}  // namespace
}  // namespace arecon::maximus
