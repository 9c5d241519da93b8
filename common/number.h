// Numbers read from texts, and their rounding to 16-bit integers.
#ifndef QUILL_COMMON_NUMBER_H_
#define QUILL_COMMON_NUMBER_H_

#include <cstdint>
#include <string_view>

#include "common/stop.h"

namespace quill {

// The value of the number at the start of s; 0 when s does not start with one.
//
// Decimal numbers: leading blanks, tabs and line feeds are skipped; inside the
// number blanks, tabs, line feeds and CRs are ignored ("4 2" is 42); an
// optional sign, digits with at most one ".", and an optional exponent
// introduced by E or D (either case). Only 18 significant digits are used,
// the rest count as zeros. "&H" (hex), "&O" or "&" (octal) introduce a radix
// number read as a 16- or 32-bit two's-complement value. Only the first 255
// bytes of the number are looked at.
//
// A "%" or "&" right after the number demands a 16- or 32-bit whole number;
// one that is not stops the run with "Type mismatch". A value too large for a
// double stops it with "Overflow".
double parse_number(std::string_view s, Site site = Site::kParseNumber);

// The nearest integer, ties to even; outside -32768..32767 the run stops with
// "Overflow". Callers that combine values first pass the sum unrounded.
std::int16_t round_to_int16(long double x, Site site = Site::kRoundToInt16);

}  // namespace quill

#endif  // QUILL_COMMON_NUMBER_H_
