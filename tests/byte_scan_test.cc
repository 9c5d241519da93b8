#include "common/byte_scan.h"

#include <gtest/gtest.h>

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

TEST(ByteScan, CopyToSeparatorCopiesUpToTheFirstSeparatorOnly) {
  for (const ScanLevel level : available_scan_levels()) {
    const auto copy_to_separator = byte_scans(level).copy_to_separator;
    for (std::size_t skew = 0; skew < 4; ++skew) {
      for (std::size_t length = 0; length <= 200; ++length) {
        for (std::size_t place = 0; place <= length; ++place) {  // length: no separator
          std::string source(skew + length, 'a');
          for (std::size_t i = 0; i < length; ++i) source[skew + i] = static_cast<char>('a' + i % 26);
          if (place < length) source[skew + place] = kSep;
          // A second separator after the first must not matter.
          if (place + 1 < length) source[skew + place + 1] = kSep;
          std::string out(length + kCopyOverrun + 16, '#');
          const char* from = source.data() + skew;
          bool high = false;
          const std::size_t copied = copy_to_separator(from, from + length, out.data(), kSep, high);
          ASSERT_FALSE(high) << level_name(level);
          ASSERT_EQ(place, copied) << level_name(level) << ", length " << length << ", skew " << skew;
          ASSERT_EQ(0, std::memcmp(out.data(), from, copied)) << level_name(level);
          ASSERT_EQ(std::string(16, '#'), out.substr(copied + kCopyOverrun, 16)) << level_name(level);
        }
      }
    }
  }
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
    {"find_unprintable", &ByteScans::find_unprintable,
     [](unsigned char byte) { return byte < 0x20 || byte >= 0x7F; }, false},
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

// Every bit of the map against the rule, a last word that is not full
// with zeros for the bytes missing, and no word written past it; and the
// copy to a separator tells a high byte before it, and only before it.
TEST(ByteScan, MapsAndTheHighBytesOfACopy) {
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
      char out[kCopyOverrun + 400];
      bool high = false;
      const std::size_t copied = scans.copy_to_separator(text.from, text.from + text.length, out, kSep, high);
      bool want_high = false;
      for (std::size_t i = 0; i < copied; ++i)
        want_high = want_high || static_cast<unsigned char>(text.from[i]) >= 0x80;
      ASSERT_EQ(want_high, high) << level_name(level) << ", " << text;
    });
  }
}

}  // namespace
}  // namespace quill
