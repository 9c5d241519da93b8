/*
 * Compiles the same scans, byte_scan_level.inc, once for each vector width in a namespace of its
 * own, and picks the widest that the processor runs. Each namespace first supplies the lane type,
 * its width and the helpers under the same names, so these must stand before the include.
 * kLevelsRun is settled at startup and kBestScans is then taken from it.
 */
#include "common/byte_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILL_X86 1
#endif

namespace quill {

namespace bytewise {
using Vec = unsigned char;
constexpr std::size_t kWidth = 1;
inline std::uint64_t bits(bool wanted) { return wanted ? 1 : 0; }
inline signed char as_signed(Vec v) { return static_cast<signed char>(v); }
namespace narrower = bytewise;
#include "common/byte_scan_level.inc"
}  // namespace bytewise

#if defined(QUILL_X86)

namespace sse2 {
using Vec = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kWidth = 16;
template <class Mask>
inline std::uint64_t bits(Mask lanes) {
  return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)));
}
// A byte from 0x80 up is negative in these lanes; the ordered byte compares of SSE2 and AVX2 are
// signed.
inline auto as_signed(Vec v) { return reinterpret_cast<signed char __attribute__((vector_size(16)))>(v); }
namespace narrower = bytewise;
#include "common/byte_scan_level.inc"
}  // namespace sse2

// Everything in this level is compiled for AVX2, and runs only where the
// processor has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
using Vec = unsigned char __attribute__((vector_size(32)));
constexpr std::size_t kWidth = 32;
template <class Mask>
inline std::uint64_t bits(Mask lanes) {
  // With lane 31 marked the int is negative; without the cast to unsigned, widening it would set
  // bits 32 to 63 as well.
  return static_cast<unsigned>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(lanes)));
}
inline auto as_signed(Vec v) { return reinterpret_cast<signed char __attribute__((vector_size(32)))>(v); }
namespace narrower = sse2;
#include "common/byte_scan_level.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // QUILL_X86

namespace {

#if defined(QUILL_X86)
bool runs_avx2() {
  // Needed because this runs while statics are initialised, perhaps before the runtime has filled
  // in its processor data.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
// Ordered from narrowest to widest, since kLevelsRun counts from the front: 2 gives the first two,
// and the best is at index 1.
constexpr ScanLevel kAllLevels[] = {ScanLevel::kBytewise, ScanLevel::kSse2, ScanLevel::kAvx2};
// SSE2 is part of every x86-64 processor.
const std::size_t kLevelsRun = runs_avx2() ? 3 : 2;
#else
constexpr ScanLevel kAllLevels[] = {ScanLevel::kBytewise};
constexpr std::size_t kLevelsRun = 1;
#endif

}  // namespace

std::span<const ScanLevel> available_scan_levels() { return {kAllLevels, kLevelsRun}; }

const ByteScans& byte_scans(ScanLevel level) {
  switch (level) {
#if defined(QUILL_X86)
    case ScanLevel::kAvx2: return avx2::kScans;
    case ScanLevel::kSse2: return sse2::kScans;
#endif
    default: return bytewise::kScans;
  }
}

// Must stay below kLevelsRun: within one source file, statics set at startup are initialised in
// order of definition.
const ByteScans* const kBestScans = &byte_scans(kAllLevels[kLevelsRun - 1]);

}  // namespace quill
