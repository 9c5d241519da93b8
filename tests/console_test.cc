/*
 * Checks a console in both directions: the bytes that reach standard output for the text written,
 * and the answers read after a prompt. Written text is translated, moves the column count and may
 * be held in a buffer until a flush or a release. The line printing uses the column to decide
 * where to break. prompt_answer prints its prompt, reads one line and asks again when the line is
 * not a single value. Tests that change the platform's terminal flags or output name open the
 * console again afterwards, so that it takes up the new setting.
 */
#include "common/console.h"

#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::bytes;

class ConsoleTest : public ::testing::Test {
 protected:
  // Kept apart from SetUp so that a test can change the platform first and then open the console
  // anew.
  void open() { open_console(console, platform); }
  void SetUp() override { open(); }
  const std::string& shown() {
    flush_console(console);
    return platform.output;
  }
  MemoryPlatform platform;
  Console console;
};

TEST_F(ConsoleTest, TranslationTable) {
  // CR and LF each go out as CR LF and the NUL is dropped, so "c\0d" shows as cd and leaves the
  // column at 2.
  write_console(console, bytes("a\rb\nc\0d"));
  EXPECT_EQ(bytes("a\r\nb\r\ncd"), shown());
  EXPECT_EQ(2, console.column);
}

// Output held while standard output may be one of the run's files stays
// held up to half the buffer, and every byte of it goes out in order, also
// where one write takes twice its size (every CR a CR LF) on top of what is
// held.
TEST_F(ConsoleTest, HeldOutputKeepsEveryByte) {
  platform.standard_output_name = "OUT";
  open();
  std::string want;
  // Each size counts CRs, and each CR goes out as two bytes: 31 * 1024 of them make 62 KB, 100 *
  // 1024 make 200 KB. The x after each run marks the seam, where a lost or swapped piece would
  // show.
  for (const std::size_t size : {31 * 1024, 20, 32 * 1024, 1, 40 * 1024, 100 * 1024, 7}) {
    write_console(console, std::string(size, '\r'));
    for (std::size_t i = 0; i < size; ++i) want += "\r\n";
    write_console(console, "x");
    want += "x";
  }
  // Has to come before the release: it proves that part of the output is still held at this point.
  EXPECT_LT(platform.output.size(), want.size());
  release_console(console);
  EXPECT_EQ(want, platform.output);
}

TEST_F(ConsoleTest, ColumnFollowsTabsAndFormFeeds) {
  // A tab moves to the next multiple of 8, from 3 to 8 and from 8 to 16. The bytes 0x0B and 0x0C
  // set the column to 0, so the d after 0x0C ends at 1. A NUL does not move it, while an ESC
  // counts as one column.
  static const struct {
    std::string text;
    int column;
  } cases[] = {
      {bytes("\t"), 8},
      {bytes("abc\t"), 8},
      {bytes("abcdefgh\t"), 16},
      {bytes("abc\x0b"), 0},
      {bytes("ab\x0c"
             "d"),
       1},
      {bytes("\x1b[1m"), 4},
      {bytes("ab\0"), 2},
      {bytes("x\r"), 0},
  };
  for (const auto& c : cases) {
    // The cases share one console, so each has to start from column 0 again.
    console.column = 0;
    write_console(console, c.text);
    EXPECT_EQ(c.column, console.column) << c.text;
  }
}

TEST_F(ConsoleTest, TerminalSeesNoControlBytes) {
  platform.output_terminal = true;
  open();
  // On a terminal ESC, 0x07, 0x0B, 0x0C and 0x7F each turn into a period. Tab and 0xE3 pass, and
  // NUL and LF are treated as on any output.
  write_console(console, bytes("\x1b[2J\x07\x0b\x0c\x7f\t\xE3ok\0\n"));
  EXPECT_EQ(bytes(".[2J....\t\xE3ok\r\n"), shown());
}

TEST_F(ConsoleTest, RedirectedOutputKeepsControlBytes) {
  write_console(console, bytes("\x1b[2J\x07\x7f"));
  EXPECT_EQ(bytes("\x1b[2J\x07\x7f"), shown());
}

TEST_F(ConsoleTest, FitRuleBreaksBeforeAnItemThatWouldPassColumn80) {
  const std::string name70(70, 'n');
  // 7 + 70 = 77 columns are used, and the next item needs 11, which makes 88. The line breaks
  // before it, and its leading blanks are kept.
  print_line(console, {"Input: ", name70, "   Output: ", "OUT.REP"});
  EXPECT_EQ("Input: " + name70 + "\r\n   Output: OUT.REP\r\n", shown());
}

TEST_F(ConsoleTest, FitRuleKeepsAnEightyByteLineWhole) {
  const std::string f(25, 'f');
  // 25 + 1 + 25 + 4 + 25 = 80, so a line may fill column 80 itself.
  print_line(console, {f, " ", f, " to ", f});
  EXPECT_EQ(f + " " + f + " to " + f + "\r\n", shown());
}

TEST_F(ConsoleTest, FitRuleNeverSplitsAnItem) {
  print_line(console, {std::string(100, 'x')});
  print_line(console, {"ab", std::string(100, 'y')});
  // After 80 bytes the empty item still fits and causes no break. Unlike print_line, print_items
  // ends no line.
  print_items(console, {std::string(80, 'z'), ""});
  EXPECT_EQ(std::string(100, 'x') + "\r\nab\r\n" + std::string(100, 'y') + "\r\n" + std::string(80, 'z'),
            shown());
}

// A line of items known to be plain prints as print_line prints it,
// wherever the console stands.
TEST_F(ConsoleTest, PlainLinesPrintAsAnyLine) {
  const std::string f(25, 'f');
  const std::string n(70, 'n');
  using Print = void (*)(Console&, PrintItems);
  static const struct {
    const char* label;
    std::string before;  // printed first, without a line end
    // A lambda converts to a plain function pointer only if it captures nothing, so the strings
    // come in as parameters.
    void (*print)(Console&, Print, const std::string& f, const std::string& n);
  } cases[] = {
      {"80 bytes at column 0", "",
       [](Console& c, Print p, const std::string& f, const std::string&) {
         p(c, {f, " ", f, " to ", f});
       }},
      {"an item that passes column 80", "",
       [](Console& c, Print p, const std::string&, const std::string& n) {
         p(c, {n, "   Output: ", "OUT.REP"});
       }},
      {"after text on the line", "ab",
       [](Console& c, Print p, const std::string& f, const std::string&) {
         // With ab on the line, 2 + 3 * 25 = 77, so the break falls before the fourth item.
         p(c, {f, f, f, f});
       }},
      {"nothing", "", [](Console& c, Print p, const std::string&, const std::string&) { p(c, {}); }},
  };
  for (const auto& c : cases) {
    std::string printed[2];
    // Each way of printing gets its own platform and console. The bool serves as the index: 0 for
    // print_line, 1 for print_plain_line.
    for (const bool plain : {false, true}) {
      MemoryPlatform p;
      Console out;
      open_console(out, p);
      print_items(out, {c.before});
      c.print(out,
              plain ? Print(print_plain_line) : Print([](Console& o, PrintItems i) { print_line(o, i); }), f,
              n);
      // The x shows where the line left the console: a column of 1 after it means the line had
      // ended.
      print_items(out, {"x"});
      flush_console(out);
      printed[plain] = p.output;
      EXPECT_EQ(1, out.column) << c.label;
    }
    EXPECT_EQ(printed[0], printed[1]) << c.label;
  }
}

struct AnswerCase {
  const char* label;
  std::string typed;
  std::string want;
};

TEST_F(ConsoleTest, AnswerValues) {
  // Blanks outside quotes are cut and those inside are kept. A quote matters only as the first
  // byte, so a"b keeps its own, and a missing closing quote is accepted.
  const AnswerCase cases[] = {
      {"blanks around", bytes("  My File.txt  \r"), "My File.txt"},
      {"blanks only", bytes("   \r"), ""},
      {"nothing", bytes("\r"), ""},
      {"quoted comma", bytes("\"a,b\"\r"), "a,b"},
      {"quoted blanks", bytes("\"  a  \"\r"), "  a  "},
      {"open quote", bytes("\"abc\r"), "abc"},
      {"quote inside", bytes("a\"b\r"), "a\"b"},
      {"blanks after closing quote", bytes("\"x\"   \r"), "x"},
      {"case kept", bytes("MiXed\r"), "MiXed"},
      {"NUL kept", bytes("a\0b\r"), bytes("a\0b")},
  };
  for (const auto& c : cases) {
    platform.input = c.typed;
    platform.input_position = 0;
    open();
    EXPECT_EQ(c.want, prompt_answer(console, "Q ")) << c.label;
    EXPECT_EQ(0, console.column) << c.label;
    // Key input begun for an answer has to be ended again. The tests for an early end of input and
    // for a break check the same after a failure.
    EXPECT_EQ(0, platform.key_input_depth) << c.label;
  }
}

// From a pipe or a file, answers end as the lines of a text do: the first
// CR or LF of the input decides.
TEST_F(ConsoleTest, RedirectedAnswersEndAsTextLinesDo) {
  static const struct {
    const char* label;
    std::string input;
  } cases[] = {
      {"LF", bytes("abc\ndef\n")},
      {"CR LF", bytes("abc\r\ndef\r\n")},
      {"CR", bytes("abc\rdef\r")},
      {"a Unix input takes CR LF too", bytes("abc\ndef\r\n")},
      {"a Unix input takes a lone CR too", bytes("abc\ndef\rx")},
      {"in a DOS input an LF on its own is no part of an answer", bytes("abc\r\nd\nef\r")},
  };
  for (const auto& c : cases) {
    platform.input = c.input;
    platform.input_position = 0;
    // Opened again so that the first line end of each input is judged afresh.
    open();
    EXPECT_EQ("abc", prompt_answer(console, "Q ")) << c.label;
    // An LF left over from a CR LF would show here as an empty second answer.
    EXPECT_EQ("def", prompt_answer(console, "Q ")) << c.label;
  }
}

TEST_F(ConsoleTest, RedirectedAnswerIsNotEchoed) {
  platform.input = bytes("abc\r\ndef\r\n");
  EXPECT_EQ("abc", prompt_answer(console, "Input file name "));
  EXPECT_EQ("def", prompt_answer(console, "Output file name "));
  EXPECT_EQ("Input file name ? \r\nOutput file name ? \r\n", shown());
}

TEST_F(ConsoleTest, MoreThanOneValueIsAskedAgain) {
  // The first line holds two values and the second has text after its closing quote. Both are
  // refused, and the third is taken.
  platform.input = bytes("a,b\r\"abc\" x\rgood\r");
  EXPECT_EQ("good", prompt_answer(console, "Q "));
  EXPECT_EQ(bytes("Q ? \r\n\r\nRedo from start\r\nQ ? \r\n\r\nRedo from start\r\nQ ? \r\n"), shown());
}

TEST_F(ConsoleTest, AnswerKeepsAtMost255Bytes) {
  // From redirected input the 45 bytes past 255 are dropped without a failure.
  platform.input = std::string(300, 'k') + "\r";
  EXPECT_EQ(std::string(255, 'k'), prompt_answer(console, "Q "));
}

TEST_F(ConsoleTest, EndOfInputBeforeTheAnswerEnds) {
  platform.input = bytes("abc");
  EXPECT_STOPS_WITH(prompt_answer(console, "Q "), Failure::kInputPastEndOfFile);
  EXPECT_EQ(0, platform.key_input_depth);
}

TEST_F(ConsoleTest, InterruptByteBreaksRightAfterThePrompt) {
  // The literal is split because c and d are hex digits and would be read as part of the \x03
  // escape.
  platform.input = bytes(
      "ab\x03"
      "cd\r");
  EXPECT_STOPS_WITH(prompt_answer(console, "Q "), Failure::kBreak);
  EXPECT_EQ("Q ? *Break*", shown());
  EXPECT_EQ(0, platform.key_input_depth);
}

TEST_F(ConsoleTest, TerminalAnswerIsEchoedAndEdited) {
  platform.input_terminal = platform.output_terminal = true;
  open();
  // The 0x08 takes back x, the two 0x7F take back c and then b, and d is added, which leaves "ad".
  // Each removal shows as step back, blank, step back.
  platform.input = bytes(
      "abx\x08"
      "c\x7f\x7f"
      "d\r");
  EXPECT_EQ("ad", prompt_answer(console, "Q "));
  EXPECT_EQ(bytes("Q ? abx\b \bc\b \b\b \bd\r\n"), shown());
}

TEST_F(ConsoleTest, TerminalBackspaceOverTabTakesTheWholeTab) {
  platform.input_terminal = platform.output_terminal = true;
  open();
  // The a moves the column from 4 to 5 and the tab from 5 to 8, so removing the tab takes 3 steps
  // back, 3 blanks and 3 steps back.
  platform.input = bytes("a\t\x08\r");
  EXPECT_EQ("a", prompt_answer(console, "Q "));
  // The prompt ends in column 4; the tab took it to 8.
  EXPECT_EQ(bytes("Q ? a\t\b\b\b   \b\b\b\r\n"), shown());
}

TEST_F(ConsoleTest, TerminalRefusesThe256thByteWithTheAlert) {
  // The input alone is a terminal here, and that is enough for the answer to be echoed.
  platform.input_terminal = true;
  open();
  platform.input = std::string(256, 'k') + "\r";
  EXPECT_EQ(std::string(255, 'k'), prompt_answer(console, ""));
  EXPECT_EQ("? " + std::string(255, 'k') + "\a\r\n", shown());
}

TEST(AnswerValueTest, OneValueOrNot) {
  std::string value;
  EXPECT_FALSE(take_answer_value("a,b", value));
  EXPECT_FALSE(take_answer_value("a,", value));
  EXPECT_FALSE(take_answer_value("\"abc\" x", value));
  // A doubled quote does not stand for a quote: the value ends at the second one, and what follows
  // makes the line invalid.
  EXPECT_FALSE(take_answer_value("\"a\"\"b\"", value));
  EXPECT_TRUE(take_answer_value("a b", value));
  EXPECT_EQ("a b", value);
}

}  // namespace
}  // namespace quill
