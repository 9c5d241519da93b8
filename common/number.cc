#include "common/number.h"

#include <algorithm>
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

bool is_ignored_in_decimal(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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
  bool take(char a, char b) {
    if (done() || (peek() != a && peek() != b)) return false;
    ++at;
    return true;
  }
};

// What ended a number: a "%" demands a whole number in 16 bits, a "&" one
// in 32 bits; any other byte demands nothing.
enum class Demand { kNone, kInt16, kInt32 };

Demand demand_of(const Window& w) {
  if (w.done()) return Demand::kNone;
  if (w.peek() == '%') return Demand::kInt16;
  if (w.peek() == '&') return Demand::kInt32;
  return Demand::kNone;
}

// The type check for both kinds of number: a whole number within the
// demanded range passes, anything else is a "Type mismatch".
void check_demand(Demand demand, bool whole, double low16, double high16, double low32, double high32,
                  double value, Site site) {
  if (demand == Demand::kNone) return;
  const double low = demand == Demand::kInt16 ? low16 : low32;
  const double high = demand == Demand::kInt16 ? high16 : high32;
  if (!whole || value < low || value > high) stop_run(Failure::kTypeMismatch, site);
}

double parse_radix(Window w) {
  int radix = 8;
  if (w.take('H', 'h')) {
    radix = 16;
  } else {
    w.take('O', 'o');
  }
  // The window counts from the first byte after the prefix.
  w.bytes = w.bytes.substr(w.at, kNumberWindow);
  w.at = 0;

  const bool negative = w.take('-', '-');
  if (!negative) w.take('+', '+');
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
    const std::uint64_t next =
        static_cast<std::uint64_t>(value) * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    if (next > 0xFFFFFFFFu) wide = true;
    value = static_cast<std::uint32_t>(next);
    any_digit = true;
    ++w.at;
  }
  const Demand demand = demand_of(w);
  // The digits' own value, signed as demanded: up to 0xFFFF (or 0x8000
  // after "-") fits 16 bits, below 2^31 (or up to it after "-") 32 bits.
  const double magnitude = wide ? 0x100000000 : static_cast<double>(value);
  const double signed_value = negative ? -magnitude : magnitude;
  check_demand(demand, any_digit && !wide, -32768.0, 65535.0, -2147483648.0, 2147483647.0, signed_value,
               w.site);
  if (!any_digit) return 0.0;
  if (negative) return value == 0 ? 0.0 : -static_cast<double>(value);
  if (!wide && value <= 0xFFFFu) {
    if (demand == Demand::kInt32) return static_cast<double>(value);
    return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
  }
  return static_cast<double>(static_cast<std::int32_t>(value));
}

// A decimal number's parts as read, before any value is made of them.
struct DecimalParts {
  bool negative = false;
  // The mantissa as an integer of at most 18 significant digits, times ten
  // to the power `scale`.
  std::uint64_t significand = 0;
  int scale = 0;
  bool any_digit = false;
  bool seen_point = false;
  bool has_exponent = false;
  int exponent = 0;
};

// Blanks, tabs, line feeds and CRs are ignored all through a decimal number.
void skip_ignored(Window& w) {
  while (!w.done() && is_ignored_in_decimal(w.peek())) ++w.at;
}

void read_mantissa(Window& w, DecimalParts& parts) {
  int significant = 0;
  for (;;) {
    skip_ignored(w);
    if (w.done()) return;
    const char c = w.peek();
    if (c == '.') {
      if (parts.seen_point) return;  // a second "." ends the number
      parts.seen_point = true;
    } else if (is_digit(c)) {
      parts.any_digit = true;
      const int digit = c - '0';
      if (significant == 0 && digit == 0) {
        if (parts.seen_point) --parts.scale;
      } else if (significant < kSignificantDigits) {
        parts.significand = parts.significand * 10 + static_cast<unsigned>(digit);
        ++significant;
        if (parts.seen_point) --parts.scale;
      } else if (!parts.seen_point) {
        ++parts.scale;  // cut, not rounded: the digit counts as a zero
      }
    } else {
      return;
    }
    ++w.at;
  }
}

// "E" or "D", a sign and digits; a marker without digits is the exponent 0.
void read_exponent(Window& w, DecimalParts& parts) {
  skip_ignored(w);
  if (!w.take('E', 'e') && !w.take('D', 'd')) return;
  parts.has_exponent = true;
  skip_ignored(w);
  const bool negative = w.take('-', '-');
  if (!negative) w.take('+', '+');
  for (;;) {
    skip_ignored(w);
    if (w.done() || !is_digit(w.peek())) break;
    parts.exponent = std::min(parts.exponent * 10 + (w.peek() - '0'), kExponentCap);
    ++w.at;
  }
  if (negative) parts.exponent = -parts.exponent;
}

// One rounding from the exact 18-digit significand scaled in extended
// precision down to a double.
double value_of(const DecimalParts& parts, Site site) {
  if (parts.significand == 0) return 0.0;  // never a negative zero
  const int power = parts.scale + parts.exponent;
  const long double ten_power = power_of_ten(power < 0 ? -power : power);
  long double magnitude = static_cast<long double>(parts.significand);
  magnitude = power < 0 ? magnitude / ten_power : magnitude * ten_power;
  const double value = static_cast<double>(magnitude);
  if (std::isinf(value)) stop_run(Failure::kOverflow, site);
  return parts.negative ? -value : value;
}

double parse_decimal(Window w) {
  DecimalParts parts;
  skip_ignored(w);
  parts.negative = w.take('-', '-');
  if (!parts.negative) w.take('+', '+');
  read_mantissa(w, parts);
  read_exponent(w, parts);
  skip_ignored(w);
  const double value = value_of(parts, w.site);
  const bool whole = parts.any_digit && !parts.seen_point && !parts.has_exponent;
  check_demand(demand_of(w), whole, -32768.0, 32767.0, -2147483648.0, 2147483647.0, value, w.site);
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
