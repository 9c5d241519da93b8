// Scans over byte ranges that the reading and printing paths make for
// every byte: what a line, a text or a field holds is found here, many
// bytes at a time where the processor allows.
//
// Each scan is written once (byte_scan_level.inc) and compiled for each
// level of vector instructions: one byte at a time, SSE2 (16 bytes) and
// AVX2 (32 bytes). The best level the processor runs is chosen once, when
// the program starts; the tests run every level the machine has.
#ifndef QUILL_COMMON_BYTE_SCAN_H_
#define QUILL_COMMON_BYTE_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace quill {

// The body-line copy of a listing: the bytes of [in, end) copied to `out`,
// each Vec of them looked at once, for the marked bytes: each separator,
// and with `highs` every byte from 0x80 up. A separator is written as the
// line end CR LF, a byte from 0x80 up as its form in `highs` (indexed by
// the byte less 0x80); every other byte as it is.
//
// The copy stops at `end`; with `one_line` at the first separator, writing
// nothing for it; else after a line end when the next byte (before `end`)
// is `unless`. It may write up to kCopyOverrun bytes after what it
// copies, and takes at most three bytes for one, so `out` needs room for
// three bytes each and that much more.
inline constexpr std::size_t kCopyOverrun = 64;

// How a byte from 0x80 up is written: `size` bytes of `bytes`.
struct ByteForm {
  char bytes[3];
  std::uint8_t size;
};

struct LineRules {
  char separator;
  char unless;
  const ByteForm* highs;  // nullptr: only separators are marked
  bool one_line;
};

// Where a copy is, and where it stopped.
struct LineCopy {
  const char* in;          // the next byte to copy
  const char* end;         // the end of the bytes to copy
  char* out;               // where the next byte goes
  char* ended;             // after the last line end written; the caller sets it
  const char* line_start;  // the first byte of the line under way; the caller sets it
};

// A block's bytes below 0x20 and those from 0x80 up, apart, one bit a
// byte: bit i of word w stands for byte 64 w + i.
struct ByteMaps {
  std::uint64_t* controls;
  std::uint64_t* highs;
};

// Of the 64 bytes of a short text, the blanks, the ":" and the "=", one
// bit a byte each: what the words of a header line are made of.
struct WordMarks {
  std::uint64_t blanks;
  std::uint64_t colons;
  std::uint64_t equals;
};

// ---- The levels ---------------------------------------------------------------

enum class ScanLevel { kBytewise, kSse2, kAvx2 };

// Every scan at one level.
struct ByteScans {
  // The first byte in [from, to) that is `a` or `b`, or `to`.
  const char* (*find_either)(const char* from, const char* to, char a, char b);
  // The first byte in [from, to) that is not a NUL, or `to`.
  const char* (*skip_nuls)(const char* from, const char* to);
  // The first byte in [from, to) below 0x20 or equal to 0x7F: the bytes
  // that the console does not show as they are. `to` when there is none.
  const char* (*find_control_byte)(const char* from, const char* to);
  // The first byte in [from, to) from 0x80 up, or `to`.
  const char* (*find_high_byte)(const char* from, const char* to);
  void (*copy_lines)(LineCopy& copy, const LineRules& rules);
  // Marks the bytes below 0x20 (the controls, among them every byte a
  // text's line rule looks at) and those from 0x80 up of the `count` bytes,
  // in one map of one bit a byte: bit i of word w stands for byte 64 w + i.
  // A last word that is not full has zeros for the bytes missing.
  void (*map_bytes)(const char* bytes, std::size_t count, std::uint64_t* marks);
  // The two maps of a 128-byte block.
  void (*map_block)(const char* block, ByteMaps maps);
  // The word marks of the 64 bytes at `bytes`.
  WordMarks (*mark_words)(const char* bytes);
};

// The levels this processor runs, the best last.
std::span<const ScanLevel> available_scan_levels();
const ByteScans& byte_scans(ScanLevel level);

// The best level, chosen when the program starts.
extern const ByteScans* const kBestScans;

inline const char* find_either(const char* from, const char* to, char a, char b) {
  return kBestScans->find_either(from, to, a, b);
}
inline const char* skip_nuls(const char* from, const char* to) { return kBestScans->skip_nuls(from, to); }
inline const char* find_control_byte(const char* from, const char* to) {
  return kBestScans->find_control_byte(from, to);
}
inline const char* find_high_byte(const char* from, const char* to) {
  return kBestScans->find_high_byte(from, to);
}
inline void copy_lines(LineCopy& copy, const LineRules& rules) { kBestScans->copy_lines(copy, rules); }
inline void map_bytes(const char* bytes, std::size_t count, std::uint64_t* marks) {
  kBestScans->map_bytes(bytes, count, marks);
}
inline void map_block(const char* block, ByteMaps maps) { kBestScans->map_block(block, maps); }
inline WordMarks mark_words(const char* bytes) { return kBestScans->mark_words(bytes); }

}  // namespace quill

#endif  // QUILL_COMMON_BYTE_SCAN_H_
