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

// The first `separator` in [from, to), or nothing: memchr, but quicker for
// the short distances between the lines of a packet.
const char* find_separator(const char* from, const char* to, char separator);

// The first byte in [from, to) that is not a NUL, or `to`.
const char* skip_nuls(const char* from, const char* to);

// The first byte in [from, to) below 0x20 or equal to 0x7F: the bytes that
// the console does not show as they are. `to` when there is none.
const char* find_control_byte(const char* from, const char* to);

}  // namespace quill

#endif  // QUILL_COMMON_BYTE_SCAN_H_
