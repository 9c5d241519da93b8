#include "common/text.h"

#include "tests/test_support.h"

namespace quill {
namespace {

TEST(TextTest, CuttingKeepsWithinBounds) {
  EXPECT_EQ("abc", text_left("abc", 5));
  EXPECT_EQ("ab", text_left("abc", 2));
  EXPECT_EQ("", text_left("abc", 0));
  EXPECT_EQ("", text_right("abc", 0));
  EXPECT_EQ("bc", text_right("abc", 2));
  EXPECT_EQ("abc", text_right("abc", 3));
  EXPECT_EQ("", text_mid("abc", 4, 1));
  EXPECT_EQ("bc", text_mid("abc", 2, 99));
  EXPECT_EQ("b", text_mid("abc", 2, 1));
  EXPECT_EQ("", text_mid("abc", 1, 0));
}

TEST(TextTest, NegativeLengthsAndStartsAreIllegal) {
  EXPECT_STOPS_WITH(text_left("abc", -1), Failure::kIllegalFunctionCall);
  EXPECT_STOPS_WITH(text_right("abc", -1), Failure::kIllegalFunctionCall);
  EXPECT_STOPS_WITH(text_mid("abc", 0, 1), Failure::kIllegalFunctionCall);
  EXPECT_STOPS_WITH(text_mid("abc", 1, -1), Failure::kIllegalFunctionCall);
  EXPECT_STOPS_WITH(text_find(0, "abc", "a"), Failure::kIllegalFunctionCall);
  EXPECT_STOPS_WITH(blanks(-1), Failure::kIllegalFunctionCall);
  EXPECT_STOPS_WITH(byte_text(256), Failure::kIllegalFunctionCall);
  EXPECT_STOPS_WITH(byte_text(-1), Failure::kIllegalFunctionCall);
}

TEST(TextTest, Find) {
  static const struct {
    int start;
    const char* s;
    const char* p;
    int want;
  } cases[] = {
      {1, "a:b:c", ":", 2}, {3, "a:b:c", ":", 4},    {1, "abc", "x", 0},
      {1, "abc", "", 1},  // the empty pattern is found where the search starts
      {3, "abc", "", 3},    {4, "abc", "", 0},       {1, "", "", 0},  // but never in the empty text
      {1, "ab", "abc", 0},  {2, "abcabc", "abc", 4}, {5, "abcabc", "abc", 0},
      {1, "ABC", "b", 0},  // case matters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, text_find(c.start, c.s, c.p)) << c.start << " '" << c.s << "' '" << c.p << "'";
  }
  EXPECT_EQ(2, text_find("a:b:c", ":"));
}

TEST(TextTest, EqualIsExactBytes) {
  EXPECT_FALSE(text_equal("PVT", "pvt"));
  EXPECT_FALSE(text_equal("0       ", "0"));
  EXPECT_FALSE(text_equal("a", "a "));
  EXPECT_TRUE(text_equal(testing::bytes("\xE3\0"), testing::bytes("\xE3\0")));
}

TEST(TextTest, ConcatStopsPastTheLongestText) {
  const std::string half(kMaxTextLength / 2, 'x');
  EXPECT_EQ(static_cast<std::size_t>(kMaxTextLength),
            text_concat(half, std::string(kMaxTextLength - half.size(), 'y')).size());
  EXPECT_STOPS_WITH(text_concat(half, std::string(kMaxTextLength - half.size() + 1, 'y')),
                    Failure::kIllegalFunctionCall);
}

TEST(TextTest, UpperAsciiTouchesOnlyLowerCaseLetters) {
  EXPECT_EQ("TO:BOB", upper_ascii("to:bob"));
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  const std::string upper = upper_ascii(all);
  for (int c = 0; c < 256; ++c) {
    const int want = (c >= 'a' && c <= 'z') ? c - 32 : c;
    EXPECT_EQ(want, static_cast<unsigned char>(upper[static_cast<std::size_t>(c)])) << c;
  }
}

TEST(TextTest, ByteTextAndBlanks) {
  EXPECT_EQ(std::string(1, '\xE3'), byte_text(227));
  EXPECT_EQ(std::string(1, '\0'), byte_text(0));
  EXPECT_EQ("", blanks(0));
  EXPECT_EQ("   ", blanks(3));
}

TEST(TextTest, IntToTextHasASignPosition) {
  static const struct {
    int n;
    const char* want;
  } cases[] = {{2, " 2"},  {0, " 0"},         {7, " 7"},         {128, " 128"},
               {-5, "-5"}, {32767, " 32767"}, {-32768, "-32768"}};
  for (const auto& c : cases) EXPECT_EQ(c.want, int_to_text(c.n)) << c.n;
}

}  // namespace
}  // namespace quill
