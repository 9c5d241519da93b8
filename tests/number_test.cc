#include "common/number.h"

#include <cmath>

#include "tests/test_support.h"

namespace quill {
namespace {

TEST(ParseNumberTest, Values) {
  static const struct {
    const char* text;
    double want;
  } cases[] = {
      {"", 0},
      {"  42", 42},
      {"\t\n42", 42},  // tabs and line feeds lead like blanks
      {"4 2", 42},     // ignored bytes inside the number
      {"4\r2", 42},
      {"12abc", 12},
      {"abc", 0},
      {"-.5", -0.5},
      {"+7", 7},
      {"5.", 5},
      {".25", 0.25},
      {"1.2.3", 1.2},  // a second point ends the number
      {"2e3", 2000},
      {"2D3", 2000},
      {"2d-3", 0.002},
      {"2 e + 3", 2000},
      {"1e", 1},  // a marker without digits is exponent 0
      {"1,000", 1},
      {"5-3", 5},  // a sign after the mantissa ends it
      {"5e3e4", 5000},
      {"0E999999", 0},  // no significant digit: exponent never applied
      {"-0", 0},
      {"00012", 12},
      {"0.00012", 0.00012},
      {"1234567890123456789", 1234567890123456780.0},  // cut after 18 digits
      {"0.5000000000000000009", 0.5},
      {"1E-400", 0},
      {"5%", 5},
      {"5!", 5},
      {"5#", 5},
      {"-32768%", -32768},
      {"32767%", 32767},
      {"0%", 0},
      {"2147483647&", 2147483647.0},
      {"-2147483648&", -2147483648.0},
      {"&H1F", 31},
      {"&h1f", 31},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&8", 0},  // not an octal digit
      {"&", 0},
      {"&HFFFF", -1},  // 16-bit two's complement
      {"&H8000", -32768},
      {"&HFFFF&", 65535},  // unless "&" follows
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},  // 32-bit two's complement
      {"&H80000000", -2147483648.0},
      {"&H-10", -16},
      {"&H+10", 16},
      {"&H 1F", 0},  // nothing is ignored inside a radix number
      {"  &H1F", 31},
      {"&HFFFF%", -1},
      {"&H-8000%", -32768},
      {"&H7FFFFFFF&", 2147483647.0},
  };
  for (const auto& c : cases) {
    const double got = parse_number(c.text);
    EXPECT_EQ(c.want, got) << "'" << c.text << "'";
    EXPECT_FALSE(std::signbit(got) && got == 0) << "negative zero from '" << c.text << "'";
  }
}

TEST(ParseNumberTest, StopsOnTypeMismatchAndOverflow) {
  static const char* const mismatches[] = {
      "5.5%",     "5.%",      "1E2%",        "40000%",       "-32769%",     "%",
      "-&H10",    "-&",       "E%",          "3000000000&",  "1.0&",        "&H%",
      "&H10000%", "&H-8001%", "&H80000000&", "&H-80000001&", "4 0 0 0 0 %",
  };
  for (const char* text : mismatches) EXPECT_STOPS_WITH(parse_number(text), Failure::kTypeMismatch);
  EXPECT_STOPS_WITH(parse_number("1E400"), Failure::kOverflow);
  EXPECT_STOPS_WITH(parse_number("-1E400"), Failure::kOverflow);
  EXPECT_STOPS_WITH(parse_number("1E400%"), Failure::kOverflow);  // the value comes first
  EXPECT_STOPS_WITH(parse_number("1E99999999999999999999"), Failure::kOverflow);
}

TEST(ParseNumberTest, LooksAtMost255BytesOfTheNumber) {
  // 254 digits and a "%" as the 255th byte: the "%" is examined ...
  const std::string ones_254(254, '1');
  EXPECT_STOPS_WITH(parse_number(ones_254 + "%"), Failure::kTypeMismatch);
  // ... but one byte further it lies outside and is never seen.
  const std::string ones_255(255, '1');
  EXPECT_EQ(parse_number(ones_255), parse_number(ones_255 + "%"));
  // Ignored bytes count toward the window, and leading blanks do not.
  EXPECT_EQ(7, parse_number(std::string(300, ' ') + "7"));
  EXPECT_EQ(0, parse_number(std::string(255, '\r') + "7"));
  EXPECT_EQ(1, parse_number("1" + std::string(254, ' ') + "2"));
  EXPECT_EQ(12, parse_number("1" + std::string(253, ' ') + "2"));
  // The radix window counts from after the prefix.
  EXPECT_EQ(7, parse_number("&H" + std::string(254, '0') + "7"));
  EXPECT_EQ(0, parse_number("&H" + std::string(255, '0') + "7"));
}

TEST(ParseNumberTest, ManyDigitsKeepTheirMagnitude) {
  EXPECT_EQ(1e200, parse_number("1" + std::string(200, '0')));
  EXPECT_EQ(1e-200, parse_number("0." + std::string(199, '0') + "1"));
}

TEST(RoundToInt16Test, TiesGoToEven) {
  static const struct {
    long double x;
    int want;
  } cases[] = {{0.5L, 0},           {1.5L, 2},           {2.5L, 2},    {3.5L, 4},    {-0.5L, 0},
               {-1.5L, -2},         {-2.5L, -2},         {2.4999L, 2}, {2.5001L, 3}, {32767.4L, 32767},
               {-32768.5L, -32768}, {-32768.4L, -32768}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.want, round_to_int16(c.x)) << static_cast<double>(c.x);
}

TEST(RoundToInt16Test, OutOfRangeOverflows) {
  for (long double x : {32767.5L, 32768.0L, 40000.0L, -32768.6L, -32769.0L, 1e300L, -1e300L}) {
    EXPECT_STOPS_WITH(round_to_int16(x), Failure::kOverflow);
  }
}

TEST(RoundToInt16Test, OfParsedTexts) {
  static const struct {
    const char* text;
    int want;
  } cases[] = {{"2.5", 2},
               {"3.5", 4},
               {"-2.5", -2},
               {"32767.4", 32767},
               {"-32768.5", -32768},
               {"12  ", 12},
               {"  12  ", 12},
               {"1 2   ", 12},
               {"      ", 0},
               {"&HFFFF", -1},
               {"2.50000000000000001", 2}};
  for (const auto& c : cases) EXPECT_EQ(c.want, round_to_int16(parse_number(c.text))) << c.text;
  EXPECT_STOPS_WITH(round_to_int16(parse_number("32767.5")), Failure::kOverflow);
  EXPECT_STOPS_WITH(round_to_int16(parse_number("40000")), Failure::kOverflow);
}

}  // namespace
}  // namespace quill
