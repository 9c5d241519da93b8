// Scans over byte ranges that the reading and printing paths make once per
// byte: what a line, a text or a field holds is found here, many bytes at a
// time where the processor allows (AVX2, else SSE2, else one by one; chosen
// once, when the program starts).
#ifndef QUILL_COMMON_BYTE_SCAN_H_
#define QUILL_COMMON_BYTE_SCAN_H_

#include <cstddef>
#include <cstdint>

namespace quill {

// The first CR, LF, NUL or 0x1A in [from, to): the bytes that a text's
// line rules look at. `to` when there is none.
const char* find_line_byte(const char* from, const char* to);

// Marks every CR, LF, NUL and 0x1A of the `count` bytes in `bits`: bit i of
// word w stands for byte 64 w + i. A last word that is not full has zeros
// for the bytes missing.
void map_line_bytes(const char* bytes, std::size_t count, std::uint64_t* bits);

// Copies [from, to) to `out` as far as the first `separator` and answers
// how many bytes it copied (to - from when there is none): the search and
// the copy of a packet's body line in one pass. It may also write up to
// kCopyOverrun bytes after those, so `out` needs that much more room.
constexpr std::size_t kCopyOverrun = 64;
std::size_t copy_to_separator(const char* from, const char* to, char* out, char separator);

// The first byte in [from, to) that is not a NUL, or `to`.
const char* skip_nuls(const char* from, const char* to);

// The first byte in [from, to) below 0x20 or equal to 0x7F: the bytes that
// the console does not show as they are. `to` when there is none.
const char* find_control_byte(const char* from, const char* to);

}  // namespace quill

#endif  // QUILL_COMMON_BYTE_SCAN_H_
