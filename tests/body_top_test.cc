/*
 * Checks how the first lines of a message body are told apart as fields, kludges or text, how the
 * bytes in view can rule such a top out early, and how tear and origin lines are known. BodyTop
 * carries state from line to line, so a body's lines must be given to one object in order, and
 * each body needs a new one. told does this and turns the answers into a short string that the
 * tables can compare.
 */
#include "common/body_top.h"

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace quill {
namespace {

using Lines = std::vector<std::string>;

// Each line's kind as one letter (T To, F From, S Subject, E the empty line
// after them, K kludge, x text), with a field's value in brackets.
std::string told(const Lines& body) {
  // A new object for each call: one that had already met text would call every later line text.
  BodyTop top;
  std::string out;
  for (const std::string& line : body) {
    const TopLine t = top.take(line);
    switch (t.kind) {
      case TopLineKind::kTo: out += "T[" + std::string(t.value) + "]"; break;
      case TopLineKind::kFrom: out += "F[" + std::string(t.value) + "]"; break;
      case TopLineKind::kSubject: out += "S[" + std::string(t.value) + "]"; break;
      case TopLineKind::kFieldsEnd: out += "E"; break;
      case TopLineKind::kKludge: out += "K"; break;
      case TopLineKind::kText: out += "x"; break;
    }
  }
  return out;
}

// The state shows where the same line gets two answers. An empty line is E only when it closes
// fields; with none before it, or after one that did close them, it is text. Closing the fields
// does not end the top, so "@TZ: 0" after the empty line is still a kludge, while "@MSGID: 1"
// after "Hi" is text.
TEST(BodyTopTest, LinesAtTheTopOfABody) {
  static const struct {
    const char* label;
    Lines body;
    const char* want;
  } cases[] = {
      {"plain text", {"Hello", "To: you"}, "xx"},
      {"the extended fields, then an empty line",
       {"To: A Reader Whose Name Is Long", "From: Sam Sysop", "Subject: Re: the whole subject", "", "Hi"},
       "T[A Reader Whose Name Is Long]F[Sam Sysop]S[Re: the whole subject]Ex"},
      {"keys in any case, blanks around values", {"SUBJECT:   Long  ", "to: bob", "Text"}, "S[Long]T[bob]x"},
      {"an empty line stored as one blank", {"From: Ann", " ", "Text"}, "F[Ann]Ex"},
      {"no empty line after the fields", {"From: Ann", "Text"}, "F[Ann]x"},
      {"a second empty line is text", {"From: Ann", "", "", "Text"}, "F[Ann]Exx"},
      {"an empty field", {"Subject:", "Subject: ", "x"}, "S[]S[]x"},
      {"no blank after the colon", {"To:Bob", "To: Bob"}, "xx"},
      {"a key that only starts so", {"Tom: hello", "From:: x"}, "xx"},
      {"kludges", {"@MSGID: 1:2/3 4567", "@REPLY: 1:2/3 89", "@TZ: -0500", "Text", "@not a kludge"}, "KKKxx"},
      {"kludges, then fields", {"@MSGID: 1", "To: Bob", "", "@TZ: 0", "Text"}, "KT[Bob]EKx"},
      {"an empty first line is text", {"", "To: Bob"}, "xx"},
      {"a blank before the key", {" To: Bob"}, "x"},
      {"the text's first line ends the top for good", {"Hi", "@MSGID: 1", "From: Ann"}, "xxx"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, told(c.body)) << c.label;

  // in_text stays false through the fields and turns true with the first text line.
  BodyTop top;
  top.take("To: Bob");
  EXPECT_FALSE(top.in_text());
  top.take("Hi");
  EXPECT_TRUE(top.in_text());
}

// A body that may_begin_top says is text from its start must be: the
// first bytes in view may cut its first line short.
TEST(BodyTopTest, BodiesThatCannotBeginWithTheTop) {
  // A true here is no promise that a top follows. "T" and "fro" may still grow into a key, and
  // "FROM:Ann" passes although a field needs a blank after its colon. Only false is final, so a
  // doubtful start has to give true.
  static const struct {
    const char* start;
    bool may;
  } cases[] = {
      {"Hello", false},      {"to be sure", false}, {"Tomorrow", false},  {"From the top", false},
      {"subject to", false}, {" To: Bob", false},   {"To\xE3: x", false}, {"To: Bob", true},
      {"tO:", true},         {"FROM:Ann", true},    {"Subject:", true},   {"@MSGID: 1", true},
      {"@", true},           {"T", true},           {"Subj", true},       {"fro", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.may, may_begin_top(c.start)) << c.start;
    // What it rules out, the line by line rule rules out too.
    if (!c.may) {
      // 0xE3 ends the line in the one row that has it; elsewhere find gives npos and substr keeps
      // the whole start. Rows that may begin a top are left out, as the line rule can still call
      // them text.
      const std::string start = c.start;
      EXPECT_EQ(TopLineKind::kText, BodyTop().take(start.substr(0, start.find('\xE3'))).kind) << c.start;
    }
  }
}

// A tear line is three dashes, alone or followed by a blank, so "----" and "---Reader" are none.
// An origin line starts with exactly " * "; without a tear line just before it, "Origin:" in any
// case must follow, and after one any text will do, even none.
TEST(BodyTopTest, TearAndOriginLines) {
  static const struct {
    const char* line;
    bool tear;
    bool origin;                  // with no tear line before it
    bool origin_after_tear_line;  // right after one
  } cases[] = {
      {"---", true, false, false},
      {"--- ", true, false, false},
      {"--- Reader 1.0", true, false, false},
      {"----", false, false, false},
      {"---Reader", false, false, false},
      {" ---", false, false, false},
      {" * Origin: Home BBS (1:2/3)", false, true, true},
      {" * ORIGIN: shouting", false, true, true},
      {" * Origin:", false, true, true},
      {" * Reader 1.0 * a tag line", false, false, true},
      {" * ", false, false, true},
      {"* Origin: no blank first", false, false, false},
      {" *Origin: no blank after", false, false, false},
      {"  * Origin: two blanks", false, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.tear, is_tear_line(c.line)) << "'" << c.line << "'";
    EXPECT_EQ(c.origin, is_origin_line(c.line, false)) << "'" << c.line << "'";
    EXPECT_EQ(c.origin_after_tear_line, is_origin_line(c.line, true)) << "'" << c.line << "'";
  }
}

}  // namespace
}  // namespace quill
