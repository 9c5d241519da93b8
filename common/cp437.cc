#include "common/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/byte_scan.h"
#include "common/packet.h"
#include "common/text.h"

namespace quill {
namespace {

// The characters of bytes 0x80-0xFF, as the Unicode consortium maps them in
// VENDORS/MICSFT/PC/CP437.TXT. Every one lies in the Basic Multilingual Plane.
constexpr char16_t kHighBytes[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

constexpr char32_t code_point_of(unsigned char byte) { return byte < 0x80 ? byte : kHighBytes[byte - 0x80]; }

struct Utf8Form {
  char bytes[3];
  unsigned char size;
};

constexpr Utf8Form utf8_form(char32_t c) {
  if (c < 0x80) return {{static_cast<char>(c)}, 1};
  if (c < 0x800) return {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))}, 2};
  return {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
           static_cast<char>(0x80 | (c & 0x3F))},
          3};
}

constexpr auto kUtf8Forms = [] {
  std::array<Utf8Form, 256> forms{};
  for (int b = 0; b < 256; ++b) forms[b] = utf8_form(code_point_of(static_cast<unsigned char>(b)));
  return forms;
}();

// Characters written in another form than their CP437 byte, or in place of
// one they lack. Looked up before kByCodePoint, so that U+00A0 becomes a
// plain blank, which every reader takes as one, rather than 0xFF.
struct Substitute {
  char32_t code;
  std::string_view text;
};
// U+FEFF, a byte-order mark that texts joined with cat carry into their
// middle, is invisible: it becomes nothing, so that a line it begins is the
// line it hides.
constexpr Substitute kSubstitutes[] = {
    {0x00A0, " "},  {0x2018, "'"}, {0x2019, "'"}, {0x201A, "'"},   {0x201C, "\""},  {0x201D, "\""},
    {0x201E, "\""}, {0x2013, "-"}, {0x2014, "-"}, {0x2026, "..."}, {0x20AC, "EUR"}, {0xFEFF, ""},
};

struct ByteOf {
  char16_t code;
  unsigned char byte;
};

// The high bytes by their characters, for the way back. The line separator
// is left out: written inside a line, it would end the line in the packet.
constexpr auto kByCodePoint = [] {
  std::array<ByteOf, 127> table{};
  std::size_t n = 0;
  for (int b = 0x80; b < 0x100; ++b) {
    if (static_cast<char>(b) == kLineSeparator) continue;
    table[n++] = {kHighBytes[b - 0x80], static_cast<unsigned char>(b)};
  }
  std::sort(table.begin(), table.end(), [](ByteOf a, ByteOf b) { return a.code < b.code; });
  return table;
}();

void append_cp437(char32_t code, std::string& out, int& unmapped) {
  for (const Substitute& s : kSubstitutes) {
    if (s.code == code) {
      out.append(s.text);
      return;
    }
  }
  const auto* found = std::lower_bound(kByCodePoint.begin(), kByCodePoint.end(), code,
                                       [](ByteOf entry, char32_t c) { return entry.code < c; });
  if (found != kByCodePoint.end() && found->code == code) {
    out.push_back(static_cast<char>(found->byte));
    return;
  }
  out.push_back('?');
  ++unmapped;
}

// The character of the strict UTF-8 sequence starting at `at` (on a byte
// 0x80-0xFF), and the sequence's length; a length of 0 when there is none.
struct Decoded {
  char32_t code;
  std::size_t size;
};

Decoded decode_utf8(std::string_view s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  Decoded d{};
  char32_t least;  // below it, the sequence would be an overlong form
  if (lead >= 0xC0 && lead < 0xE0) {
    d = {lead & 0x1Fu, 2};
    least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    d = {lead & 0x0Fu, 3};
    least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    d = {lead & 0x07u, 4};
    least = 0x10000;
  } else {
    return {};  // a continuation byte without a lead, or no lead of UTF-8 at all
  }
  if (s.size() - at < d.size) return {};
  for (std::size_t i = 1; i < d.size; ++i) {
    const auto next = static_cast<unsigned char>(s[at + i]);
    if ((next & 0xC0) != 0x80) return {};
    d.code = (d.code << 6) | (next & 0x3Fu);
  }
  if (d.code < least || d.code > 0x10FFFF || (d.code >= 0xD800 && d.code <= 0xDFFF)) return {};
  return d;
}

}  // namespace

bool utf8_line_to_cp437(std::string_view line, std::string& out, int& unmapped) {
  const char* const end = line.data() + line.size();
  std::size_t at = static_cast<std::size_t>(find_high_byte(line.data(), end) - line.data());
  if (at == line.size()) return false;
  // From here on the line has a high byte, so it either fails as UTF-8 or
  // holds a multi-byte character.
  std::string converted;
  converted.reserve(line.size());
  converted.append(line.substr(0, at));
  int count = 0;
  while (at < line.size()) {
    if (static_cast<unsigned char>(line[at]) < 0x80) {
      converted.push_back(line[at++]);
      continue;
    }
    const Decoded d = decode_utf8(line, at);
    if (d.size == 0) return false;
    append_cp437(d.code, converted, count);
    at += d.size;
  }
  out = std::move(converted);
  unmapped = count;
  return true;
}

char upper_cp437(char c) {
  // The small letters whose capitals code page 437 has.
  static constexpr std::pair<unsigned char, unsigned char> kCapitals[] = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x87, 0x80},  // ü é ä å ç
      {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0xE5, 0xE4}, {0xED, 0xE8},  // æ ö ñ σ φ
  };
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x80) return upper_ascii(c);
  for (const auto& [small, capital] : kCapitals) {
    if (small == byte) return static_cast<char>(capital);
  }
  return c;
}

std::string_view cp437_byte_as_utf8(unsigned char byte) {
  const Utf8Form& form = kUtf8Forms[byte];
  return {form.bytes, form.size};
}

std::string cp437_as_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) out.append(cp437_byte_as_utf8(static_cast<unsigned char>(c)));
  return out;
}

std::string quoted_value(std::string_view value, bool as_utf8) {
  std::string shown = "'";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown.push_back('.');
    } else if (byte >= 0x80 && as_utf8) {
      shown.append(cp437_byte_as_utf8(byte));
    } else {
      shown.push_back(c);
    }
  }
  shown.push_back('\'');
  return shown;
}

}  // namespace quill
