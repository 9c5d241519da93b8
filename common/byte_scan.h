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
#include <span>

namespace quill {

// The first CR, LF, NUL or 0x1A in [from, to): the bytes that a text's
// line rule looks at. `to` when there is none.
const char* find_line_byte(const char* from, const char* to);

// The first byte in [from, to) that is `a` or `b`, or `to`.
const char* find_either(const char* from, const char* to, char a, char b);

// The first byte in [from, to) that is not a NUL, or `to`.
const char* skip_nuls(const char* from, const char* to);

// The first byte in [from, to) below 0x20 or equal to 0x7F: the bytes that
// the console does not show as they are. `to` when there is none.
const char* find_control_byte(const char* from, const char* to);

// The first byte in [from, to) from 0x80 up, or `to`.
const char* find_high_byte(const char* from, const char* to);

// Copies [from, to) to `out` as far as the first `separator` and answers
// how many bytes it copied (to - from when there is none): the search and
// the copy of a packet's body line in one pass. It may also write up to
// kCopyOverrun bytes after those, so `out` needs that much more room.
inline constexpr std::size_t kCopyOverrun = 64;
std::size_t copy_to_separator(const char* from, const char* to, char* out, char separator);

// ---- The levels, for the tests ----------------------------------------------

enum class ScanLevel { kBytewise, kSse2, kAvx2 };

// Every scan above at one level.
struct ByteScans {
  const char* (*find_line_byte)(const char* from, const char* to);
  const char* (*find_either)(const char* from, const char* to, char a, char b);
  const char* (*skip_nuls)(const char* from, const char* to);
  const char* (*find_control_byte)(const char* from, const char* to);
  const char* (*find_high_byte)(const char* from, const char* to);
  std::size_t (*copy_to_separator)(const char* from, const char* to, char* out, char separator);
};

// The levels this processor runs, the best last.
std::span<const ScanLevel> available_scan_levels();
const ByteScans& byte_scans(ScanLevel level);

}  // namespace quill

#endif  // QUILL_COMMON_BYTE_SCAN_H_
