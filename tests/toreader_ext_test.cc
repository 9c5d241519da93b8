/*
 * Feeds in-memory files to parse_toreader_ext and checks the alias, the areas in file order and
 * the problems it reports, then looks areas up with find_area. The helper letters turns an area's
 * flags into one string, so that a single comparison shows a missing rule as well as one set by
 * mistake.
 */
#include "common/toreader_ext.h"

#include <vector>

#include "tests/test_support.h"

namespace quill {
namespace {

using Lines = std::vector<std::string>;

// The rules an area holds as its letters, in one order, then "/" and what the user selected.
std::string letters(const AreaFlags& a) {
  std::string s;
  // The order comes from this table, not from the input: "AHIENZBXOPR" gives "RPOXBZNEIHA/".
  const std::pair<bool, char> rules[] = {
      {a.read_only, 'R'},       {a.private_only, 'P'},      {a.public_only, 'O'}, {a.either, 'X'},
      {a.replies_blocked, 'B'}, {a.no_thread_replies, 'Z'}, {a.netmail, 'N'},     {a.echomail, 'E'},
      {a.internet, 'I'},        {a.handles_only, 'H'},      {a.any_name, 'A'}};
  for (const auto& [set, letter] : rules) {
    if (set) s.push_back(letter);
  }
  // The slash stays even with nothing on one side, which keeps the rule "A/" apart from the
  // selection "/a".
  return s + "/" + a.selected;
}

TEST(ToreaderExtTest, FlagsOfAnArea) {
  static const struct {
    const char* flags;
    const char* want;
  } cases[] = {
      {"R", "R/"},
      {"P", "P/"},
      {"O", "O/"},
      {"X", "X/"},
      {"B", "B/"},
      {"Z", "Z/"},
      {"N", "N/"},
      {"E", "E/"},
      {"I", "I/"},
      {"H", "H/"},
      {"A", "A/"},
      {"AHIENZBXOPR", "RPOXBZNEIHA/"},
      {"aEP", "PE/a"},
      {"gpa", "/gpa"},
      {"ppaP", "P/pa"},      // each selection once, in the order first given
      {"rxobzneiha", "/a"},  // lower case is no rule: only a, p and g mean something so
      {"QWY9*", "/"},        // letters of other boards' own
      {"", "/"},
  };
  for (const auto& c : cases) {
    const ToreaderExt t = parse_toreader_ext(std::string("AREA 5 ") + c.flags + "\r\n");
    // Ends the test if no area came out, since areas[0] is read next.
    ASSERT_EQ(1u, t.areas.size()) << c.flags;
    EXPECT_EQ(5, t.areas[0].number);
    EXPECT_EQ(c.want, letters(t.areas[0])) << c.flags;
  }
}

TEST(ToreaderExtTest, AFileOfEveryStyle) {
  // Mixes line ends, tabs, leading and trailing blanks and keyword case, and leaves the last line
  // without an end. "Area\t12\tPHa   " must give conference 12 with rules P and H and selection a.
  const std::string file =
      "; written by the board\r\n"
      "ALIAS  Night Owl  \r\n"
      "area 0 aO\n"
      "Area\t12\tPHa   \r\n"
      "  AREA 300 R Ann's read-only area\r\n"  // only the third word holds flags
      "AREAS 7 R\r\n"                          // no keyword of this file
      "ALIAS Second Name\r\n"
      "CONTROLTYPE = ADD\r\n"
      "\r\n"
      "AREA 65535 XE";
  const ToreaderExt t = parse_toreader_ext(file);
  // The first ALIAS line wins over the later one, and the blanks around the name are gone.
  EXPECT_EQ("Night Owl", t.alias);
  ASSERT_EQ(4u, t.areas.size());
  EXPECT_EQ(0, t.areas[0].number);
  EXPECT_EQ("O/a", letters(t.areas[0]));
  EXPECT_EQ(12, t.areas[1].number);
  EXPECT_EQ("PH/a", letters(t.areas[1]));
  EXPECT_EQ(300, t.areas[2].number);
  EXPECT_EQ("R/", letters(t.areas[2]));
  EXPECT_EQ(65535, t.areas[3].number);
  EXPECT_EQ("XE/", letters(t.areas[3]));
  // Comments, unknown keywords and the second ALIAS are passed over without a problem.
  EXPECT_EQ(Lines{}, t.problems);

  ASSERT_NE(nullptr, find_area(t, 300));
  EXPECT_TRUE(find_area(t, 300)->read_only);
  EXPECT_EQ(nullptr, find_area(t, 7));
  // The lookup goes by conference number, not by position: areas[1] exists, but it is conference
  // 12.
  EXPECT_EQ(nullptr, find_area(t, 1));
}

TEST(ToreaderExtTest, AreasItCannotTake) {
  static const struct {
    const char* label;
    const char* file;
    std::size_t areas;
    Lines want;
  } cases[] = {
      {"no conference", "AREA\r\n", 0, {"line 1: AREA conference '' is not a number in 0..65535"}},
      {"a conference that is no number",
       "ALIAS x\r\nAREA five R\r\n",
       0,
       {"line 2: AREA conference 'five' is not a number in 0..65535"}},
      {"past 65535", "AREA 65536 R\r\n", 0, {"line 1: AREA conference '65536' is not a number in 0..65535"}},
      {"negative", "AREA -1 R\r\n", 0, {"line 1: AREA conference '-1' is not a number in 0..65535"}},
      {"a conference twice",
       "AREA 3 R\r\nAREA 4 P\r\nAREA 3 P\r\n",
       3,
       {"line 3: conference 3 is given on a second AREA line"}},
      {"an empty file", "", 0, {}},
      {"only an 0x1A",
       "\x1A"
       "AREA 1 R\r\n",
       0,
       {}},
  };
  for (const auto& c : cases) {
    const ToreaderExt t = parse_toreader_ext(c.file);
    EXPECT_EQ(c.areas, t.areas.size()) << c.label;
    EXPECT_EQ(c.want, t.problems) << c.label;
  }
  // The first line of a conference is the one found.
  const ToreaderExt twice = parse_toreader_ext("AREA 3 R\r\nAREA 3 P\r\n");
  // Both lines are kept as areas, so the lookup must settle on the earlier one, with R and not P.
  ASSERT_NE(nullptr, find_area(twice, 3));
  EXPECT_EQ("R/", letters(*find_area(twice, 3)));
}

}  // namespace
}  // namespace quill
