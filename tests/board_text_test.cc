/*
 * Checks the helpers that read a board's text files: cutting a file into lines, reading a decimal
 * number, and keeping reported problems and quoted values short and printable. The line tests go
 * through lines_of, which gathers what the two line helpers give together, so a row fixes their
 * joint result and not which of them did what.
 */
#include "common/board_text.h"

#include <vector>

#include "tests/test_support.h"

namespace quill {
namespace {

using testing::bytes;

// take_board_line moves text past each line it hands out and returns false when nothing is left,
// which ends the loop. So an empty file gives no line, but a lone line end gives one empty line.
std::vector<std::string> lines_of(std::string_view file) {
  std::vector<std::string> lines;
  std::string_view text = board_text(file);
  std::string_view line;
  while (take_board_line(text, line)) lines.emplace_back(line);
  return lines;
}

// A std::string made straight from a literal would stop at the first NUL, so the row with one
// passes through bytes on both sides.
TEST(BoardTextTest, LinesAsBoardsEndThem) {
  using Lines = std::vector<std::string>;
  static const struct {
    const char* label;
    std::string file;
    Lines want;
  } cases[] = {
      {"CR LF", "HOME BBS\r\nAnytown\r\n", {"HOME BBS", "Anytown"}},
      {"LF alone", "HOME BBS\nAnytown\n", {"HOME BBS", "Anytown"}},
      {"trailing blanks and tabs", "HOME BBS  \t \r\nAnytown \n", {"HOME BBS", "Anytown"}},
      {"leading blanks kept", "  HOME\r\n", {"  HOME"}},
      {"CR CR LF, as a copy may leave it", "HOME\r\r\nX\r\n", {"HOME", "X"}},
      {"a CR inside a line is data", "A\rB\r\n", {"A\rB"}},
      {"last line without a line end", "A\r\nB", {"A", "B"}},
      {"empty lines kept", "A\r\n\r\n \r\nB\r\n", {"A", "", "", "B"}},
      {"empty file", "", {}},
      {"one line end", "\r\n", {""}},
      {"0x1A ends the file", bytes("A\r\nB\x1A\r\nC\r\n"), {"A", "B"}},
      {"0x1A at the very end", bytes("A\r\n\x1A"), {"A"}},
      {"code page 437 and NUL kept", bytes("\x82t\xE9\0x\r\n"), {bytes("\x82t\xE9\0x")}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, lines_of(c.file)) << c.label;
}

// Anything beyond blanks, one minus and digits spoils the whole value: "12a" gives no number, not
// 12.
TEST(BoardTextTest, DecimalValues) {
  static const struct {
    const char* text;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"12", 12},
      {" \t12 ", 12},  // blanks around
      {"007", 7},
      {"-1", -1},
      {"0", 0},
      {"123456789012345678901234567890", kLargestLineNumber},  // held at the bound, not wrapped
      {"-123456789012345678901234567890", -kLargestLineNumber},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"1 2", std::nullopt},
      {"12a", std::nullopt},
      {"+1", std::nullopt},
      {"--1", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, decimal_value(c.text)) << "'" << c.text << "'";
}

TEST(BoardTextTest, ProblemsAreBoundedAndShownSafely) {
  std::vector<std::string> problems;
  // Adds 150 problems for a limit of 50: numbers 0 to 49 are kept, and one closing line stands for
  // the rest, 51 in all. That line's text spells out the 50, so a new limit changes the expected
  // text too.
  for (std::size_t i = 0; i < 3 * kMostProblemsKept; ++i)
    add_problem(problems, "problem " + std::to_string(i));
  ASSERT_EQ(kMostProblemsKept + 1, problems.size());
  EXPECT_EQ("problem 0", problems.front());
  EXPECT_EQ("problem " + std::to_string(kMostProblemsKept - 1), problems[kMostProblemsKept - 1]);
  EXPECT_EQ("more problems than these 50 are not told", problems.back());

  // The literal is split because a hex escape takes every hex digit after it, and the b would
  // become part of it.
  EXPECT_EQ("'a.b.'", shown_value(bytes("a\x1B"
                                        "b\x7F")));
  EXPECT_EQ("'" + std::string(40, 'x') + "'", shown_value(std::string(40, 'x')));
  // The 41st character is cut, and the dots stand outside the quotes to show that they are not
  // data.
  EXPECT_EQ("'" + std::string(40, 'x') + "'...", shown_value(std::string(41, 'x')));
}

}  // namespace
}  // namespace quill
