#include "common/number.h"

#include <cmath>
#include <cstddef>

#include "common/stop.h"

namespace quill {
namespace {

constexpr std::size_t kNumberWindow = 255;
constexpr int kSignificantDigits = 18;
// Far beyond any exponent that still gives a finite, non-zero double, yet small
// enough that adding the mantissa's own scale cannot overflow an int.
constexpr int kExponentCap = 100000;

bool is_ignored_in_decimal(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exact for n <= 27 (5^27 still fits the 64-bit mantissa), so the common
// cases are scaled without any rounding at all.
long double power_of_ten(int n) {
  if (n <= 27) {
    long double p = 1.0L;
    for (int i = 0; i < n; ++i) p *= 10.0L;
    return p;
  }
  return std::pow(10.0L, static_cast<long double>(n));
}

// The cursor over the bytes of a number: at most kNumberWindow of them.
struct Window {
  std::string_view bytes;
  std::size_t at;
  Site site;  // where a failure is reported

  bool done() const { return at >= bytes.size(); }
  char peek() const { return bytes[at]; }
};

double parse_radix(Window w) {
  int radix = 8;
  if (!w.done() && (w.peek() == 'H' || w.peek() == 'h')) {
    radix = 16;
    ++w.at;
  } else if (!w.done() && (w.peek() == 'O' || w.peek() == 'o')) {
    ++w.at;
  }
  // The window counts from the first byte after the prefix.
  w.bytes = w.bytes.substr(w.at, kNumberWindow);
  w.at = 0;

  bool negative = false;
  if (!w.done() && (w.peek() == '+' || w.peek() == '-')) {
    negative = w.peek() == '-';
    ++w.at;
  }
  // Digits past 32 bits keep only their low 32 bits; `wide` remembers that
  // the value no longer fits, for the type check.
  std::uint32_t value = 0;
  bool wide = false;
  bool any_digit = false;
  while (!w.done()) {
    const char c = w.peek();
    int digit;
    if (c >= '0' && c <= '7') {
      digit = c - '0';
    } else if (radix == 16 && (c == '8' || c == '9')) {
      digit = c - '0';
    } else if (radix == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (radix == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      break;
    }
    const std::uint64_t next = static_cast<std::uint64_t>(value) * static_cast<unsigned>(radix) +
                               static_cast<unsigned>(digit);
    if (next > 0xFFFFFFFFu) wide = true;
    value = static_cast<std::uint32_t>(next);
    any_digit = true;
    ++w.at;
  }
  const char suffix = w.done() ? '\0' : w.peek();

  if (suffix == '%' || suffix == '&') {
    const std::uint64_t limit = suffix == '%' ? (negative ? 0x8000u : 0xFFFFu)
                                              : (negative ? 0x80000000u : 0x7FFFFFFFu);
    if (!any_digit || wide || value > limit) stop_run(Failure::kTypeMismatch, w.site);
  }
  if (!any_digit) return 0.0;
  if (negative) return value == 0 ? 0.0 : -static_cast<double>(value);
  if (!wide && value <= 0xFFFFu) {
    if (suffix == '&') return static_cast<double>(value);
    return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
  }
  return static_cast<double>(static_cast<std::int32_t>(value));
}

double parse_decimal(Window w) {
  auto skip_ignored = [&w] {
    while (!w.done() && is_ignored_in_decimal(w.peek())) ++w.at;
  };

  bool negative = false;
  skip_ignored();
  if (!w.done() && (w.peek() == '+' || w.peek() == '-')) {
    negative = w.peek() == '-';
    ++w.at;
  }

  // The mantissa as an integer of at most 18 significant digits, times
  // ten to the power `scale`.
  std::uint64_t significand = 0;
  int significant = 0;
  int scale = 0;
  bool any_digit = false;
  bool seen_point = false;
  for (;;) {
    skip_ignored();
    if (w.done()) break;
    const char c = w.peek();
    if (c == '.') {
      if (seen_point) break;
      seen_point = true;
    } else if (is_digit(c)) {
      any_digit = true;
      const int digit = c - '0';
      if (significant == 0 && digit == 0) {
        if (seen_point) --scale;
      } else if (significant < kSignificantDigits) {
        significand = significand * 10 + static_cast<unsigned>(digit);
        ++significant;
        if (seen_point) --scale;
      } else if (!seen_point) {
        ++scale;  // cut, not rounded: the digit counts as a zero
      }
    } else {
      break;
    }
    ++w.at;
  }

  bool has_exponent = false;
  int exponent = 0;
  skip_ignored();
  if (!w.done() && (w.peek() == 'E' || w.peek() == 'e' || w.peek() == 'D' || w.peek() == 'd')) {
    has_exponent = true;
    ++w.at;
    bool exponent_negative = false;
    skip_ignored();
    if (!w.done() && (w.peek() == '+' || w.peek() == '-')) {
      exponent_negative = w.peek() == '-';
      ++w.at;
    }
    for (;;) {
      skip_ignored();
      if (w.done() || !is_digit(w.peek())) break;
      exponent = exponent * 10 + (w.peek() - '0');
      if (exponent > kExponentCap) exponent = kExponentCap;
      ++w.at;
    }
    if (exponent_negative) exponent = -exponent;
  }
  skip_ignored();
  const char suffix = w.done() ? '\0' : w.peek();

  double value = 0.0;
  if (significand != 0) {
    const int power = scale + exponent;
    // One rounding from the exact 18-digit significand scaled in extended
    // precision down to a double.
    const long double ten_power = power_of_ten(power < 0 ? -power : power);
    long double magnitude = static_cast<long double>(significand);
    magnitude = power < 0 ? magnitude / ten_power : magnitude * ten_power;
    value = static_cast<double>(magnitude);
    if (std::isinf(value)) stop_run(Failure::kOverflow, w.site);
    if (negative) value = -value;
  }

  if (suffix == '%' || suffix == '&') {
    if (!any_digit || seen_point || has_exponent) stop_run(Failure::kTypeMismatch, w.site);
    const double low = suffix == '%' ? -32768.0 : -2147483648.0;
    const double high = suffix == '%' ? 32767.0 : 2147483647.0;
    if (value < low || value > high) stop_run(Failure::kTypeMismatch, w.site);
  }
  return value;
}

}  // namespace

double parse_number(std::string_view s, Site site) {
  std::size_t start = 0;
  while (start < s.size() && (s[start] == ' ' || s[start] == '\t' || s[start] == '\n')) ++start;
  if (start < s.size() && s[start] == '&') {
    // The radix window is cut after the prefix, so hand over the whole rest.
    return parse_radix(Window{s.substr(start + 1), 0, site});
  }
  return parse_decimal(Window{s.substr(start, kNumberWindow), 0, site});
}

std::int16_t round_to_int16(long double x, Site site) {
  // rint rounds ties to even in the default rounding mode. (nearbyint gives
  // the same values but saves and restores the floating-point state each time.)
  const long double rounded = std::rint(x);
  if (!(rounded >= -32768.0L && rounded <= 32767.0L)) {
    stop_run(Failure::kOverflow, site);
  }
  return static_cast<std::int16_t>(rounded);
}

}  // namespace quill
