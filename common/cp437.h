// Code page 437, the PC character set that boards and offline readers
// expect in a packet, and UTF-8, which a Linux user types. The mapping is
// the Unicode consortium's for code page 437, with the packet's own
// exceptions below; no locale or character-set library is involved, so a
// text converts the same everywhere.
#ifndef QUILL_COMMON_CP437_H_
#define QUILL_COMMON_CP437_H_

#include <string>
#include <string_view>

namespace quill {

// A text line converted from UTF-8 to code page 437, when the line is valid
// UTF-8 (strict: no overlong form, no surrogate, nothing above U+10FFFF, no
// sequence cut short) and holds at least one multi-byte character. Returns
// false, with `out` and `unmapped` untouched, for any other line: pure ASCII
// needs nothing, and a line that is not UTF-8 is taken as bytes, as the CP437
// texts of DOS editors are.
//
// Character by character: U+0000-U+007F stay as they are; a character with
// a CP437 byte becomes that byte, except U+03C0 (its byte 0xE3 would end the
// line in a packet), which becomes "?", and U+00A0, which becomes a blank;
// the common typographic characters without one take their plain forms
// (quotes " and ', dashes -, "..." for U+2026, "EUR" for U+20AC); U+FEFF (a
// byte-order mark, invisible) is dropped wherever it stands; anything else
// becomes "?". `unmapped` is set to the number of "?" that stand for a
// character. The converted line is never longer than `line`.
//
// Pure ASCII lines, almost all of them, cost one vector scan.
bool utf8_line_to_cp437(std::string_view line, std::string& out, int& unmapped);

// A code page 437 byte in upper case: a-z, and the small letters whose
// capitals code page 437 has (ü é ä å ç æ ö ñ σ φ); every other byte as it is.
char upper_cp437(char c);

// The UTF-8 form of a CP437 byte: 0x00-0x7F as themselves, 0x80-0xFF as
// their 2 or 3 bytes (0xE3 is U+03C0, 0xFF U+00A0). The view stays valid for
// the whole run.
std::string_view cp437_byte_as_utf8(unsigned char byte);

// Text in code page 437 as UTF-8: each byte from 0x80 up as its character,
// the others as they are.
std::string cp437_as_utf8(std::string_view text);

// A value of a text or packet as a message to the user shows it: in single
// quotes, each byte below 0x20 and 0x7F as ".", so that no byte of it
// reaches a terminal as a control, and, `as_utf8`, each from 0x80 up as its
// character.
std::string quoted_value(std::string_view value, bool as_utf8);

}  // namespace quill

#endif  // QUILL_COMMON_CP437_H_
