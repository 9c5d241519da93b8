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

// Copies [from, to) to `out` as far as the first `separator` and answers
// how many bytes it copied (to - from when there is none): the search and
// the copy of a packet's body line in one pass. It may also write up to
// kCopyOverrun bytes after those, so `out` needs that much more room.
// Whether a byte from 0x80 up was among those copied is added to `high`.
inline constexpr std::size_t kCopyOverrun = 64;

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
  // The first byte in [from, to) that is no printable ASCII (0x20-0x7E), or
  // `to`: what a line printed as it is must not hold.
  const char* (*find_unprintable)(const char* from, const char* to);
  std::size_t (*copy_to_separator)(const char* from, const char* to, char* out, char separator, bool& high);
  // Marks the bytes below 0x20 (the controls, among them every byte a
  // text's line rule looks at) and those from 0x80 up of the `count` bytes,
  // in one map of one bit a byte: bit i of word w stands for byte 64 w + i.
  // A last word that is not full has zeros for the bytes missing.
  void (*map_bytes)(const char* bytes, std::size_t count, std::uint64_t* marks);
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
inline const char* find_unprintable(const char* from, const char* to) {
  return kBestScans->find_unprintable(from, to);
}
inline std::size_t copy_to_separator(const char* from, const char* to, char* out, char separator,
                                     bool& high) {
  return kBestScans->copy_to_separator(from, to, out, separator, high);
}
inline void map_bytes(const char* bytes, std::size_t count, std::uint64_t* marks) {
  kBestScans->map_bytes(bytes, count, marks);
}

}  // namespace quill

#endif  // QUILL_COMMON_BYTE_SCAN_H_
