// parse_number over any bytes, then round_to_int16 on what it gives.
//
// Stopping with "Type mismatch" or "Overflow" is an answer; anything else
// that goes wrong (a sanitizer report, a non-finite value, a rounding that
// lands more than half away) is a finding.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/number.h"
#include "common/stop.h"

namespace {

bool only_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  double value;
  try {
    value = quill::parse_number(text);
  } catch (const quill::RunStop& stop) {
    if (stop.failure() != quill::Failure::kTypeMismatch && stop.failure() != quill::Failure::kOverflow) {
      std::abort();
    }
    return 0;
  }
  if (!std::isfinite(value)) std::abort();
  // Up to 15 plain digits every double holds exactly.
  if (size <= 15 && only_digits(text) && value != std::strtod(std::string(text).c_str(), nullptr)) {
    std::abort();
  }
  try {
    const std::int16_t rounded = quill::round_to_int16(value);
    if (std::fabs(value - rounded) > 0.5) std::abort();
  } catch (const quill::RunStop& stop) {
    // Halves round to even: -32768.5 still fits, 32767.5 does not.
    const bool fits = value >= -32768.5 && value < 32767.5;
    if (stop.failure() != quill::Failure::kOverflow || fits) std::abort();
  }
  return 0;
}
