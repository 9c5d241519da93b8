/*
 * Pins down the text helpers at their edges: cutting from the left, appending up to the longest
 * text, upper-casing, writing decimals and taking words off a line. Where a helper must refuse its
 * input, the macros of test_support.h catch the RunStop and compare its failure and, with
 * EXPECT_STOPS_AT, its site.
 */
#include "common/text.h"

#include "tests/test_support.h"

namespace quill {
namespace {

TEST(TextTest, LeftKeepsWithinBoundsAndRefusesANegativeLength) {
  EXPECT_EQ("abc", text_left("abc", 5, Site::kBodyLineCut));
  EXPECT_EQ("ab", text_left("abc", 2, Site::kBodyLineCut));
  EXPECT_EQ("", text_left("abc", 0, Site::kBodyLineCut));
  EXPECT_EQ("", text_left("", 0, Site::kBodyLineCut));
  EXPECT_STOPS_AT(text_left("abc", -1, Site::kBodyLineCut), Failure::kIllegalFunctionCall,
                  Site::kBodyLineCut);
  // Empty text is no excuse: length 0 is fine here, but -1 still stops.
  EXPECT_STOPS_WITH(text_left("", -1, Site::kBodyLineCut), Failure::kIllegalFunctionCall);
}

TEST(TextTest, AppendStopsPastTheLongestText) {
  // The append fills exactly what the half leaves, so the text lands on the limit even if halving
  // rounds down.
  std::string text(kMaxTextLength / 2, 'x');
  text_append(text, std::string(kMaxTextLength - text.size(), 'y'), Failure::kOutOfStringSpace,
              Site::kReadTextLine);
  EXPECT_EQ(static_cast<std::size_t>(kMaxTextLength), text.size());
  EXPECT_STOPS_AT(text_append(text, "z", Failure::kOutOfStringSpace, Site::kReadTextLine),
                  Failure::kOutOfStringSpace, Site::kReadTextLine);
  // The refused append must leave the length as it was.
  EXPECT_EQ(static_cast<std::size_t>(kMaxTextLength), text.size());
}

TEST(TextTest, UpperAsciiTouchesOnlyLowerCaseLetters) {
  EXPECT_EQ("TO:BOB", upper_ascii("to:bob"));
  std::string all;
  // The counter is an int because an unsigned char would wrap at 255 and never end the loop.
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  const std::string upper = upper_ascii(all);
  for (int c = 0; c < 256; ++c) {
    const int want = (c >= 'a' && c <= 'z') ? c - 32 : c;
    EXPECT_EQ(want, static_cast<unsigned char>(upper[static_cast<std::size_t>(c)])) << c;
  }
}

TEST(TextTest, DecimalText) {
  static const struct {
    int n;
    const char* want;
  } cases[] = {{2, "2"}, {0, "0"}, {128, "128"}, {-5, "-5"}, {32767, "32767"}, {-32768, "-32768"}};
  for (const auto& c : cases) EXPECT_EQ(c.want, decimal_text(c.n)) << c.n;
}

TEST(TakeWordTest, WordsAndWhatRemains) {
  static const struct {
    const char* text;
    const char* word;
    const char* rest;
  } cases[] = {
      {"IN.TXT OUT.REP FROM:ME", "IN.TXT", "OUT.REP FROM:ME"},
      {"  A   B", "A", "  B"},  // one blank goes with the word
      {"B", "B", ""},
      {"B ", "B", ""},
      {"   ", "", "   "},  // blanks only: nothing taken, nothing changed
      {"", "", ""},
      {"A\tB C", "A\tB", "C"},  // only the blank separates
  };
  for (const auto& c : cases) {
    std::string_view text = c.text;
    // take_word also shortens the view passed to it, so the rest can be checked only after this
    // call.
    EXPECT_EQ(c.word, take_word(text)) << "'" << c.text << "'";
    EXPECT_EQ(c.rest, text) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace quill
