/*
 * Turns a code page 437 byte into something a terminal can print, by direct lookup in one of two
 * constant tables indexed by the byte's value. One table holds UTF-8 sequences of varying length,
 * the other a single ASCII character per byte. The two must stay aligned, since appendGlyph picks
 * between them with the same index.
 */
#include "screen/console/cp437.h"

#include <array>

namespace arecon {

namespace {

// Row by row, 16 bytes a line. The control range shows the glyphs the PC's
// character generator draws for those bytes.
constexpr std::array<std::string_view, 256> utf8Glyphs = {
    " ", "☺", "☻",  "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪", "♫", "☼",       // 0x00
    "►", "◄", "↕",  "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟",  "↔", "▲", "▼",       // 0x10
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",",  "-", ".", "/",       // 0x20
    "0", "1", "2",  "3", "4", "5", "6", "7", "8", "9", ":", ";", "<",  "=", ">", "?",       // 0x30
    "@", "A", "B",  "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",  "M", "N", "O",       // 0x40
    "P", "Q", "R",  "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",       // 0x50
    "`", "a", "b",  "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",  "m", "n", "o",       // 0x60
    "p", "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z", "{", "|",  "}", "~", "⌂",       // 0x70
    "Ç", "ü", "é",  "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î",  "ì", "Ä", "Å",       // 0x80
    "É", "æ", "Æ",  "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£",  "¥", "₧", "ƒ",       // 0x90
    "á", "í", "ó",  "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼",  "¡", "«", "»",       // 0xA0
    "░", "▒", "▓",  "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜", "╛", "┐",       // 0xB0
    "└", "┴", "┬",  "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠",  "═", "╬", "╧",       // 0xC0
    "╨", "╤", "╥",  "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄",  "▌", "▐", "▀",       // 0xD0
    "α", "ß", "Γ",  "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞",  "φ", "ε", "∩",       // 0xE0
    "≡", "±", "≥",  "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ",  "²", "■", "\u00A0",  // 0xF0
};

// Each literal covers 32 bytes, twice a row of the table above, and an escaped quote or backslash
// counts as one character. Byte 0xDB is index 219 = 6 * 32 + 27, so '█' becomes '#'.
constexpr std::string_view asciiGlyphs =
    " oo******oo*****><|!PS-|^v><L-^v"   // 0x00
    " !\"#$%&'()*+,-./0123456789:;<=>?"  // 0x20
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"  // 0x40
    "`abcdefghijklmnopqrstuvwxyz{|}~^"   // 0x60
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 0x80
    "aiounNao?--%%!<>..#|++++++|+++++"   // 0xA0
    "++++-++++++++-+++++++++++++#####"   // 0xC0
    "asGpSsutFTOd8fen=+><()/~o..vn2# ";  // 0xE0
static_assert(asciiGlyphs.size() == 256);

}  // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view cp437Utf8(std::uint8_t byte) {
    return utf8Glyphs[byte];
}

char cp437Ascii(std::uint8_t byte) {
    return asciiGlyphs[byte];
}

// Adds to what `out` already holds: one to three bytes with UTF-8, exactly one otherwise, so its
// length is no count of screen columns.
void appendGlyph(std::string& out, std::uint8_t byte, bool utf8) {
    if (utf8)
        out.append(utf8Glyphs[byte]);
    else
        out.push_back(asciiGlyphs[byte]);
}

}  // namespace arecon
