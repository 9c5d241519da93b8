#include "common/byte_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILL_X86 1
#endif

#include <cstring>

namespace quill {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEndOfText = 0x1A;

bool is_line_byte(char c) { return c == kCR || c == kLF || c == '\0' || c == kEndOfText; }

bool is_control_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

const char* find_line_byte_bytewise(const char* from, const char* to) {
  while (from < to && !is_line_byte(*from)) ++from;
  return from;
}

void map_line_bytes_bytewise(const char* bytes, std::size_t count, std::uint64_t* bits) {
  for (std::size_t word = 0; word * 64 < count; ++word) {
    std::uint64_t mask = 0;
    const std::size_t in_word = count - word * 64 < 64 ? count - word * 64 : 64;
    for (std::size_t i = 0; i < in_word; ++i) {
      if (is_line_byte(bytes[word * 64 + i])) mask |= std::uint64_t{1} << i;
    }
    bits[word] = mask;
  }
}

const char* skip_nuls_bytewise(const char* from, const char* to) {
  while (from < to && *from == '\0') ++from;
  return from;
}

std::size_t copy_to_separator_bytewise(const char* from, const char* to, char* out, char separator) {
  const void* found = std::memchr(from, separator, static_cast<std::size_t>(to - from));
  const std::size_t count = static_cast<std::size_t>((found != nullptr ? static_cast<const char*>(found) : to) - from);
  std::memcpy(out, from, count);
  return count;
}

const char* find_control_byte_bytewise(const char* from, const char* to) {
  while (from < to && !is_control_byte(*from)) ++from;
  return from;
}

#if defined(QUILL_X86)

// The four line bytes are all below 0x20, which ordinary text holds few
// of: one comparison per vector finds the vectors to look at more closely.

const char* find_line_byte_sse2(const char* from, const char* to) {
  const __m128i highest_control = _mm_set1_epi8(0x1F);
  while (to - from >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(bytes, highest_control), bytes);
    if (_mm_movemask_epi8(controls) != 0) {
      const __m128i wanted = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCR)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kLF))),
          _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kEndOfText))));
      const int mask = _mm_movemask_epi8(wanted);
      if (mask != 0) return from + __builtin_ctz(static_cast<unsigned>(mask));
    }
    from += 16;
  }
  return find_line_byte_bytewise(from, to);
}

__attribute__((target("avx2"))) const char* find_line_byte_avx2(const char* from, const char* to) {
  const __m256i highest_control = _mm256_set1_epi8(0x1F);
  while (to - from >= 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i controls = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, highest_control), bytes);
    if (_mm256_movemask_epi8(controls) != 0) {
      const __m256i wanted =
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kCR)),
                                          _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kLF))),
                          _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()),
                                          _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kEndOfText))));
      const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(wanted));
      if (mask != 0) return from + __builtin_ctz(mask);
    }
    from += 32;
  }
  return find_line_byte_sse2(from, to);
}

std::uint64_t line_mask_sse2(const char* at) {
  std::uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
    const __m128i wanted = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCR)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kLF))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kEndOfText))));
    mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(wanted))) << (16 * part);
  }
  return mask;
}

void map_line_bytes_sse2(const char* bytes, std::size_t count, std::uint64_t* bits) {
  const std::size_t whole = count / 64;
  for (std::size_t word = 0; word < whole; ++word) bits[word] = line_mask_sse2(bytes + 64 * word);
  if (count % 64 != 0) map_line_bytes_bytewise(bytes + 64 * whole, count % 64, bits + whole);
}

__attribute__((target("avx2"))) void map_line_bytes_avx2(const char* bytes, std::size_t count,
                                                         std::uint64_t* bits) {
  const std::size_t whole = count / 64;
  const __m256i cr = _mm256_set1_epi8(kCR);
  const __m256i lf = _mm256_set1_epi8(kLF);
  const __m256i eot = _mm256_set1_epi8(kEndOfText);
  const __m256i nul = _mm256_setzero_si256();
  const __m256i highest_control = _mm256_set1_epi8(0x1F);
  for (std::size_t word = 0; word < whole; ++word) {
    const char* at = bytes + 64 * word;
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    // Long lines leave many stretches without any control byte.
    const __m256i controls = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(low, highest_control), low),
                                             _mm256_cmpeq_epi8(_mm256_min_epu8(high, highest_control), high));
    if (_mm256_testz_si256(controls, controls)) {
      bits[word] = 0;
      continue;
    }
    const __m256i low_wanted =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(low, lf)),
                        _mm256_or_si256(_mm256_cmpeq_epi8(low, nul), _mm256_cmpeq_epi8(low, eot)));
    const __m256i high_wanted =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(high, cr), _mm256_cmpeq_epi8(high, lf)),
                        _mm256_or_si256(_mm256_cmpeq_epi8(high, nul), _mm256_cmpeq_epi8(high, eot)));
    bits[word] = static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low_wanted))) |
                 static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high_wanted))) << 32;
  }
  if (count % 64 != 0) map_line_bytes_bytewise(bytes + 64 * whole, count % 64, bits + whole);
}

// Each round stores its whole vectors before it looks at them: the stores
// past the separator are the room the caller leaves.
std::size_t copy_to_separator_sse2(const char* from, const char* to, char* out, char separator) {
  const __m128i wanted = _mm_set1_epi8(separator);
  const char* at = from;
  while (to - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (at - from)), bytes);
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted));
    if (mask != 0) return static_cast<std::size_t>(at - from) + __builtin_ctz(static_cast<unsigned>(mask));
    at += 16;
  }
  return static_cast<std::size_t>(at - from) + copy_to_separator_bytewise(at, to, out + (at - from), separator);
}

__attribute__((target("avx2"))) std::size_t copy_to_separator_avx2(const char* from, const char* to, char* out,
                                                                   char separator) {
  const __m256i wanted = _mm256_set1_epi8(separator);
  const char* at = from;
  // 64 bytes a round, with one test for both halves.
  while (to - at >= 64) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (at - from)), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (at - from) + 32), high);
    const __m256i low_found = _mm256_cmpeq_epi8(low, wanted);
    const __m256i high_found = _mm256_cmpeq_epi8(high, wanted);
    const __m256i either = _mm256_or_si256(low_found, high_found);
    if (!_mm256_testz_si256(either, either)) {
      const auto mask = static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low_found))) |
                        static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high_found)))
                            << 32;
      return static_cast<std::size_t>(at - from) + static_cast<std::size_t>(__builtin_ctzll(mask));
    }
    at += 64;
  }
  return static_cast<std::size_t>(at - from) + copy_to_separator_sse2(at, to, out + (at - from), separator);
}

const char* skip_nuls_sse2(const char* from, const char* to) {
  while (to - from >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const int nuls = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    if (nuls != 0xFFFF) return from + __builtin_ctz(static_cast<unsigned>(~nuls));
    from += 16;
  }
  return skip_nuls_bytewise(from, to);
}

// A byte is a control byte when it is at most 0x1F or exactly 0x7F.
int control_mask_sse2(const char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i controls = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes),
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
  return _mm_movemask_epi8(controls);
}

// Bytes below 0x20 or equal to 0x7F among the eight of `word`: the high
// bit of each such byte (and possibly of bytes above the first of them).
std::uint64_t control_bits(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const std::uint64_t below_blank = (word - 0x20 * kOnes) & ~word & kHighs;
  const std::uint64_t del = word ^ (0x7F * kOnes);
  return below_blank | ((del - kOnes) & ~del & kHighs);
}

std::uint64_t load8(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// A short text (a field, a label) in one or two overlapping words of
// eight bytes.
const char* find_control_byte_short(const char* from, const char* to) {
  const auto size = static_cast<std::size_t>(to - from);
  if (size < 8) return find_control_byte_bytewise(from, to);
  if (const std::uint64_t bits = control_bits(load8(from)); bits != 0)
    return from + __builtin_ctzll(bits) / 8;
  const char* last = to - 8;
  if (const std::uint64_t bits = control_bits(load8(last)); bits != 0)
    return last + __builtin_ctzll(bits) / 8;
  return to;
}

// The texts printed are mostly fields of 25 bytes or so: after the whole
// vectors, the last sixteen bytes are looked at again, overlapping.
const char* find_control_byte_sse2(const char* from, const char* to) {
  if (to - from < 16) return find_control_byte_short(from, to);
  const char* const last = to - 16;
  for (;;) {
    const int mask = control_mask_sse2(from);
    if (mask != 0) return from + __builtin_ctz(static_cast<unsigned>(mask));
    if (from == last) return to;
    from = from + 16 <= last ? from + 16 : last;
  }
}

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool kAvx2 = has_avx2();

#endif  // QUILL_X86

}  // namespace

#if defined(QUILL_X86)
const char* find_line_byte(const char* from, const char* to) {
  return kAvx2 ? find_line_byte_avx2(from, to) : find_line_byte_sse2(from, to);
}
void map_line_bytes(const char* bytes, std::size_t count, std::uint64_t* bits) {
  if (kAvx2) {
    map_line_bytes_avx2(bytes, count, bits);
  } else {
    map_line_bytes_sse2(bytes, count, bits);
  }
}
std::size_t copy_to_separator(const char* from, const char* to, char* out, char separator) {
  return kAvx2 ? copy_to_separator_avx2(from, to, out, separator) : copy_to_separator_sse2(from, to, out, separator);
}
const char* skip_nuls(const char* from, const char* to) { return skip_nuls_sse2(from, to); }
const char* find_control_byte(const char* from, const char* to) { return find_control_byte_sse2(from, to); }
#else
std::size_t copy_to_separator(const char* from, const char* to, char* out, char separator) {
  return copy_to_separator_bytewise(from, to, out, separator);
}
const char* find_line_byte(const char* from, const char* to) { return find_line_byte_bytewise(from, to); }
void map_line_bytes(const char* bytes, std::size_t count, std::uint64_t* bits) {
  map_line_bytes_bytewise(bytes, count, bits);
}
const char* skip_nuls(const char* from, const char* to) { return skip_nuls_bytewise(from, to); }
const char* find_control_byte(const char* from, const char* to) {
  return find_control_byte_bytewise(from, to);
}
#endif

}  // namespace quill
