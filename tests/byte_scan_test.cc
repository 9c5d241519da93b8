#include "common/byte_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace quill {
namespace {

constexpr char kSep = '\xE3';

// Every length across the vector widths, with the separator at every place
// or nowhere, from every alignment: what is copied and counted is what
// memchr and memcpy would give, and nothing is written past the room
// promised.
const char* level_name(ScanLevel level) {
  switch (level) {
    case ScanLevel::kBytewise: return "bytewise";
    case ScanLevel::kSse2: return "SSE2";
    case ScanLevel::kAvx2: return "AVX2";
  }
  return "?";
}

TEST(ByteScan, EveryLevelThisMachineRunsIsTested) {
  // x86-64 processors all run SSE2; this one may run AVX2 as well.
  const auto levels = available_scan_levels();
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(ScanLevel::kBytewise, levels.front());
#if defined(__x86_64__)
  EXPECT_GE(levels.size(), 2u);
#endif
  for (const ScanLevel level : levels) std::printf("scans tested at level %s\n", level_name(level));
}

// Bytes at and around the edges of each rule, and high bytes, which a
// signed comparison would take for control bytes.
constexpr unsigned char kPlanted[] = {0x00, 0x0A, 0x0D, 0x1A, 0x1F, 0x20, 0x23, 0x7E, 0x7F, 0x80, 0xE3, 0xFF};

struct Text {
  const char* from;
  std::size_t length;
  std::size_t skew;
  std::size_t place;  // of the planted byte; `length` when none is planted
  unsigned char planted;
};

std::ostream& operator<<(std::ostream& out, const Text& text) {
  return out << "length " << text.length << ", skew " << text.skew << ", byte 0x" << std::hex
             << static_cast<int>(text.planted) << std::dec << " at " << text.place;
}

// Calls `check` for every length up to 100 and some around 128 and 256
// (the short, whole-vector, four-vector and overlapping-tail paths) from
// alignments on both sides of 8, 16 and 32, with each planted byte at every
// place and again as the last byte, so that the first of two is the one
// wanted. The background is printable text, or NULs. The bytes around the
// text would stop any scan, so one that looks past either end is caught.
template <typename Check>
void for_each_text(bool nul_background, Check check) {
  constexpr std::size_t kMargin = 64;
  alignas(64) char buffer[kMargin + 32 + 260 + kMargin];
  // Every length up to 100, then around the rounds of four vectors.
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 100; ++length) lengths.push_back(length);
  for (const std::size_t length : {127, 128, 129, 160, 191, 255, 256, 257}) lengths.push_back(length);
  const char outside = nul_background ? 'x' : '\0';
  const auto background = [&](std::size_t i) {
    return nul_background ? '\0' : static_cast<char>(0x20 + i % 95);
  };
  for (const unsigned char planted : kPlanted) {
    for (const std::size_t skew : {0, 1, 7, 8, 15, 16, 31}) {
      for (const std::size_t length : lengths) {
        std::memset(buffer, outside, sizeof buffer);
        char* const from = buffer + kMargin + skew;
        for (std::size_t i = 0; i < length; ++i) from[i] = background(i);
        for (std::size_t place = 0; place <= length; ++place) {
          if (place < length) from[place] = from[length - 1] = static_cast<char>(planted);
          check(Text{from, length, skew, place, planted});
          if (::testing::Test::HasFatalFailure()) return;
          if (place < length) {
            from[place] = background(place);
            from[length - 1] = background(length - 1);
          }
        }
      }
    }
  }
}

// The scans with two bounds only; find_either is tried for the pair the
// writer seeks with.
struct Finder {
  const char* name;
  const char* (*ByteScans::*find)(const char* from, const char* to);
  bool (*stops_at)(unsigned char byte);
  bool nul_background;
};

constexpr Finder kFinders[] = {
    {"find_control_byte", &ByteScans::find_control_byte,
     [](unsigned char byte) { return byte < 0x20 || byte == 0x7F; }, false},
    {"skip_nuls", &ByteScans::skip_nuls, [](unsigned char byte) { return byte != 0x00; }, true},
    {"find_high_byte", &ByteScans::find_high_byte, [](unsigned char byte) { return byte >= 0x80; }, false},
};

// Each finder, at each level, answers what a walk byte by byte under its
// rule answers.
TEST(ByteScan, FindersStopWhereTheByteRuleDoes) {
  for (const ScanLevel level : available_scan_levels()) {
    const ByteScans& scans = byte_scans(level);
    for (const Finder& finder : kFinders) {
      for_each_text(finder.nul_background, [&](const Text& text) {
        std::size_t want = 0;
        while (want < text.length && !finder.stops_at(static_cast<unsigned char>(text.from[want]))) ++want;
        const char* found = (scans.*finder.find)(text.from, text.from + text.length);
        ASSERT_EQ(static_cast<std::ptrdiff_t>(want), found - text.from)
            << level_name(level) << " " << finder.name << ": " << text;
      });
    }
    for_each_text(false, [&](const Text& text) {
      std::size_t want = 0;
      while (want < text.length && text.from[want] != '#' && text.from[want] != 0x1A) ++want;
      const char* found = scans.find_either(text.from, text.from + text.length, '#', 0x1A);
      ASSERT_EQ(static_cast<std::ptrdiff_t>(want), found - text.from)
          << level_name(level) << " find_either: " << text;
    });
  }
}

// Each of the three marks of a header line's 64 bytes against its byte.
TEST(ByteScan, WordMarks) {
  for (const ScanLevel level : available_scan_levels()) {
    for_each_text(false, [&](const Text& text) {
      if (text.length < 64) return;
      const WordMarks marks = byte_scans(level).mark_words(text.from);
      WordMarks want{0, 0, 0};
      for (std::size_t i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (text.from[i] == ' ') want.blanks |= bit;
        if (text.from[i] == ':') want.colons |= bit;
        if (text.from[i] == '=') want.equals |= bit;
      }
      ASSERT_EQ(want.blanks, marks.blanks) << level_name(level) << ", " << text;
      ASSERT_EQ(want.colons, marks.colons) << level_name(level) << ", " << text;
      ASSERT_EQ(want.equals, marks.equals) << level_name(level) << ", " << text;
    });
  }
}

// Every bit of the map against the rule, a last word that is not full
// with zeros for the bytes missing, and no word written past it; a block's
// two maps, controls and high bytes apart, against the same rule.
TEST(ByteScan, MapsOfControlsAndHighBytes) {
  for (const ScanLevel level : available_scan_levels()) {
    const ByteScans& scans = byte_scans(level);
    for_each_text(false, [&](const Text& text) {
      constexpr std::uint64_t kUntouched = 0x5555555555555555;
      std::uint64_t marks[6] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
      scans.map_bytes(text.from, text.length, marks);
      const std::size_t words = (text.length + 63) / 64;
      for (std::size_t word = 0; word < words; ++word) {
        std::uint64_t want = 0;
        for (std::size_t i = 0; i < 64 && 64 * word + i < text.length; ++i) {
          const auto byte = static_cast<unsigned char>(text.from[64 * word + i]);
          if (byte < 0x20 || byte >= 0x80) want |= std::uint64_t{1} << i;
        }
        ASSERT_EQ(want, marks[word]) << level_name(level) << " word " << word << ", " << text;
      }
      ASSERT_EQ(kUntouched, marks[words]) << text;
      if (text.length < 128) return;
      std::uint64_t block_controls[2];
      std::uint64_t block_highs[2];
      scans.map_block(text.from, ByteMaps{block_controls, block_highs});
      for (std::size_t word = 0; word < 2; ++word) {
        std::uint64_t want_controls = 0;
        std::uint64_t want_highs = 0;
        for (std::size_t i = 0; i < 64; ++i) {
          const auto byte = static_cast<unsigned char>(text.from[64 * word + i]);
          if (byte < 0x20) want_controls |= std::uint64_t{1} << i;
          if (byte >= 0x80) want_highs |= std::uint64_t{1} << i;
        }
        ASSERT_EQ(want_controls, block_controls[word])
            << level_name(level) << " block word " << word << ", " << text;
        ASSERT_EQ(want_highs, block_highs[word])
            << level_name(level) << " block word " << word << ", " << text;
      }
    });
  }
}

// ---- The body-line copy ------------------------------------------------------------

// The copy a byte at a time, by its rules as they read.
LineCopy copied_by_the_rules(LineCopy copy, const LineRules& rules) {
  while (copy.in != copy.end) {
    const auto byte = static_cast<unsigned char>(*copy.in);
    if (byte == static_cast<unsigned char>(rules.separator)) {
      if (rules.one_line) return copy;
      *copy.out++ = '\r';
      *copy.out++ = '\n';
      copy.ended = copy.out;
      copy.line_start = ++copy.in;
      if (copy.in != copy.end && *copy.in == rules.unless) return copy;
    } else if (rules.highs != nullptr && byte >= 0x80) {
      const ByteForm& form = rules.highs[byte - 0x80];
      for (std::size_t i = 0; i < form.size; ++i) *copy.out++ = form.bytes[i];
      ++copy.in;
    } else {
      *copy.out++ = *copy.in++;
    }
  }
  return copy;
}

// Forms of one, two and three bytes, each telling its byte.
const ByteForm* test_forms() {
  static const auto kForms = [] {
    std::array<ByteForm, 128> forms{};
    for (std::size_t i = 0; i < forms.size(); ++i) {
      const char byte = static_cast<char>(0x80 + i);
      forms[i] = ByteForm{{'<', byte, '>'}, static_cast<std::uint8_t>(1 + i % 3)};
    }
    return forms;
  }();
  return kForms.data();
}

// Texts of every length to 300, and a few long enough for many units in a
// row, from every alignment of a Vec, made of plain bytes, separators
// (alone and in runs), high bytes, "#" and NULs,
// each copied under each set of rules at every level: what each level
// writes, where it stops and what it says of the lines are what the rules
// give, and it writes nothing past the room it asks for. The text lies in
// memory of its own length, so that a read past either end is caught
// under AddressSanitizer.
TEST(ByteScan, CopyLinesDoesWhatTheRulesSay) {
  constexpr char kPlain[] = {'a', 'b', ' ', '#', '\0', '\x7F', '\x82', '\xE3', '\xFF'};
  struct Rules {
    const char* label;
    char separator;
    bool highs;
    bool one_line;
  };
  constexpr Rules kRules[] = {
      {"separators only", kSep, false, false},
      {"high bytes as their forms", kSep, true, false},
      {"a separator below 0x80, high bytes as their forms", '\n', true, false},
      {"one line", kSep, true, true},
  };
  std::uint32_t random = 12345;
  const auto next = [&random] {
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return random;
  };
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 300; ++length) lengths.push_back(length);
  for (const std::size_t length : {511, 640, 1000}) lengths.push_back(length);
  for (const std::size_t length : lengths) {
    for (std::size_t round = 0; round < 6; ++round) {
      std::string text(length, 'x');
      // Some texts mostly plain, some thick with the bytes that matter.
      for (char& c : text) {
        c = next() % (round < 3 ? 16 : 3) == 0 ? kPlain[next() % std::size(kPlain)]
                                               : static_cast<char>('c' + next() % 20);
      }
      for (const Rules& r : kRules) {
        std::vector<char> in(text.begin(), text.end());
        const std::size_t room = 3 * length + kCopyOverrun;
        for (const ScanLevel level : available_scan_levels()) {
          const std::size_t skew = next() % 32;
          std::vector<char> want(skew + room + 16, '=');
          std::vector<char> got(want);
          const LineRules rules{r.separator, '#', r.highs ? test_forms() : nullptr, r.one_line};
          LineCopy copy{in.data(), in.data() + in.size(), got.data() + skew, got.data() + skew, in.data()};
          const LineCopy model = copied_by_the_rules(
              LineCopy{in.data(), in.data() + in.size(), want.data() + skew, want.data() + skew, in.data()},
              rules);
          const auto where = [&] {
            return std::string(level_name(level)) + ", " + r.label + ", length " + std::to_string(length) +
                   ", round " + std::to_string(round);
          };
          byte_scans(level).copy_lines(copy, rules);
          ASSERT_EQ(model.in - in.data(), copy.in - in.data()) << where();
          ASSERT_EQ(model.out - want.data(), copy.out - got.data()) << where();
          ASSERT_EQ(model.ended - want.data(), copy.ended - got.data()) << where();
          ASSERT_EQ(model.line_start - in.data(), copy.line_start - in.data()) << where();
          ASSERT_EQ(std::string(want.data() + skew, model.out), std::string(got.data() + skew, copy.out))
              << where();
          ASSERT_EQ(std::string(16, '='), std::string(got.end() - 16, got.end())) << where();
        }
      }
    }
  }
}

}  // namespace
}  // namespace quill
