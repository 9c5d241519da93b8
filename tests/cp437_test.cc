/*
 * Checks conversion between UTF-8 and code page 437, plus the helpers that capitalise CP437
 * letters and quote values for display. utf8_line_to_cp437 tells by its result whether it
 * converted a line: on true it replaces both outputs, on false it leaves both as they were. The
 * tests put marker values in the outputs first, so a stray write shows. High bytes are also turned
 * into UTF-8 and sent back through the same function.
 */
#include "common/cp437.h"

#include "tests/test_support.h"

namespace quill {
namespace {

// What a line left as bytes must not touch.
constexpr const char* kOutBefore = "before";
// No count can be -1, so even a 0 stored for a refused line is noticed.
constexpr int kUnmappedBefore = -1;

TEST(Utf8LineToCp437Test, ConvertsUtf8Lines) {
  static const struct {
    const char* label;
    const char* line;
    const char* want;
    int unmapped;
  } cases[] = {
      {"e acute", "é", "\x82", 0},
      {"a name", "Zoé Lefèvre", "Zo\x82 Lef\x8Avre", 0},
      {"first high byte in the second word", "01234567é", "01234567\x82", 0},
      {"first high byte in the tail", "0123456789abcdefé!", "0123456789abcdef\x82!", 0},
      {"first high byte inside a word", "012é3456789",
       "012\x82"
       "3456789",
       0},
      {"box drawing, 3-byte forms", "╔═╗", "\xC9\xCD\xBB", 0},
      {"smart quotes and dashes", "“a” ‘b’ „c‚ 1–2—3", "\"a\" 'b' \"c' 1-2-3", 0},
      {"ellipsis and euro", "wait… 5€", "wait... 5EUR", 0},
      {"no-break space is a blank", "a\u00A0b", "a b", 0},
      {"kana", "か", "?", 1},
      {"pi would end the line", "πr²", "?r\xFD", 1},
      {"a typed ? is not counted", "π?か", "???", 2},
      {"a byte-order mark, dropped", "\uFEFFx", "x", 0},
      {"byte-order marks anywhere", "\uFEFF#TO:B\uFEFF \uFEFF", "#TO:B ", 0},
      {"emoji, a 4-byte form", "ok 😀", "ok ?", 1},
      {"least 2-byte form", "\xC2\x80", "?", 1},
      {"least 3-byte form", "\xE0\xA0\x80", "?", 1},
      {"last before the surrogates", "\xED\x9F\xBF", "?", 1},
      {"least 4-byte form", "\xF0\x90\x80\x80", "?", 1},
      {"the last character", "\xF4\x8F\xBF\xBF", "?", 1},
  };
  for (const auto& c : cases) {
    std::string out = kOutBefore;
    int unmapped = kUnmappedBefore;
    ASSERT_TRUE(utf8_line_to_cp437(c.line, out, unmapped)) << c.label;
    EXPECT_EQ(c.want, out) << c.label;
    EXPECT_EQ(c.unmapped, unmapped) << c.label;
  }
}

// ASCII is refused because its bytes are the same in both encodings. Elsewhere one malformed
// sequence refuses the whole line: in "é caf\x82" the valid é stays unconverted too.
TEST(Utf8LineToCp437Test, LeavesOtherLinesAsBytes) {
  static const struct {
    const char* label;
    const char* line;
  } cases[] = {
      {"empty", ""},
      {"ASCII", "Hello, world"},
      {"ASCII of whole words", "0123456789abcdef"},
      {"a CP437 line", "caf\x82"},
      {"CP437 after UTF-8", "é caf\x82"},
      {"overlong 2-byte form", "\xC0\xAF"},
      {"overlong 3-byte form", "\xE0\x9F\xBF"},
      {"overlong 4-byte form", "\xF0\x8F\xBF\xBF"},
      {"surrogate", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead byte above 0xF7", "\xF9\x80\x80\x80"},
      {"truncated at the end", "caf\xC3"},
      {"truncated 4-byte form at the end", "ok \xF0\x9F\x98"},
      {"truncated inside the line",
       "\xC3"
       "a"},
      {"stray continuation byte",
       "a\x80"
       "b"},
      {"the tail of a 3-byte form", "\x95\x94"},
  };
  for (const auto& c : cases) {
    std::string out = kOutBefore;
    int unmapped = kUnmappedBefore;
    EXPECT_FALSE(utf8_line_to_cp437(c.line, out, unmapped)) << c.label;
    EXPECT_EQ(kOutBefore, out) << c.label;
    EXPECT_EQ(kUnmappedBefore, unmapped) << c.label;
  }
  // A line is a view into a larger buffer: the bytes after its end are not its.
  std::string out = kOutBefore;
  int unmapped = kUnmappedBefore;
  // The view keeps caf and 0xC3; the 0xA9 that would complete an é lies just past its end. Reading
  // beyond the view would find a valid pair and return true.
  EXPECT_FALSE(utf8_line_to_cp437(std::string_view("caf\xC3\xA9").substr(0, 4), out, unmapped));
  EXPECT_EQ(kOutBefore, out);
}

TEST(Cp437ByteAsUtf8Test, HighBytesConvertBack) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string_view form = cp437_byte_as_utf8(static_cast<unsigned char>(b));
    EXPECT_TRUE(form.size() == 2 || form.size() == 3) << b;
    // These two cannot make the round trip: π becomes ? and the no-break space a plain blank.
    // Their forms are compared after the loop instead.
    if (b == 0xE3 || b == 0xFF) continue;
    std::string out;
    int unmapped = kUnmappedBefore;
    ASSERT_TRUE(utf8_line_to_cp437(form, out, unmapped)) << b;
    EXPECT_EQ(std::string(1, static_cast<char>(b)), out) << b;
    EXPECT_EQ(0, unmapped) << b;
  }
  EXPECT_EQ("é", cp437_byte_as_utf8(0x82));
  EXPECT_EQ("╔", cp437_byte_as_utf8(0xC9));
  EXPECT_EQ("π", cp437_byte_as_utf8(0xE3));
  EXPECT_EQ("\u00A0", cp437_byte_as_utf8(0xFF));
  EXPECT_EQ("A", cp437_byte_as_utf8('A'));
}

// No byte of a value reaches a terminal as a control; code page 437 is
// shown as UTF-8 only where asked.
TEST(UpperCp437Test, LettersWithCapitalsInCodePage437) {
  static const struct {
    const char* small;
    const char* capital;
  } cases[] = {
      {"az", "AZ"},
      {"\x81\x82\x84\x86\x87", "\x9A\x90\x8E\x8F\x80"},  // ü é ä å ç
      {"\x91\x94\xA4\xE5\xED", "\x92\x99\xA5\xE4\xE8"},  // æ ö ñ σ φ
      {"\x85\x8A\xA0\xE1", "\x85\x8A\xA0\xE1"},          // à è á ß: no capital there
      {"\x9A\x90\xE3", "\x9A\x90\xE3"},                  // capitals, and the separator
  };
  // A letter without a capital in the code page must come back unchanged, as must one that is
  // already a capital.
  for (const auto& c : cases) {
    std::string upper(c.small);
    for (char& ch : upper) ch = upper_cp437(ch);
    EXPECT_EQ(c.capital, upper) << c.small;
  }
}

TEST(QuotedValueTest, ControlsAsDotsHighBytesAsAsked) {
  // The length is explicit because a plain C string would end at the NUL; the 12 bytes include the
  // final blank.
  const std::string value = std::string("a\x1b[2J\x7f\x00 Zo\x82 ", 12);
  // Escape, 0x7F and NUL become one dot apiece, while 0x82 stays a byte or becomes é as the flag
  // asks.
  EXPECT_EQ("'a.[2J.. Zo\x82 '", quoted_value(value, false));
  EXPECT_EQ("'a.[2J.. Zo\u00e9 '", quoted_value(value, true));
  EXPECT_EQ("''", quoted_value("", true));
}

}  // namespace
}  // namespace quill
