#include "common/control_dat.h"

#include <vector>

#include "tests/test_support.h"

namespace quill {
namespace {

using testing::bytes;
using Lines = std::vector<std::string>;

// Puts the line end after the last line too; a test that wants a file without it has to cut it
// off.
std::string joined(const Lines& lines, std::string_view end = "\r\n") {
  std::string file;
  for (const std::string& line : lines) file += line + std::string(end);
  return file;
}

// A board that sends all three of its conferences, as the format has it.
const Lines kBoard = {
    "HOME BBS",             // 1
    "Anytown, ST",          // 2
    "555-555-0100",         // 3
    "Sam Sysop, Sysop",     // 4
    "12345,HOME",           // 5
    "12-22-2026,14:05:09",  // 6
    "ANN READER",           // 7
    "MAIN",                 // 8
    "0",                    // 9
    "42",                   // 10
    "2",                    // 11
    "0",                    // 12: a conference's number
    "Main Board",           // 13: its name
    "1",                    // 14
    "General",              // 15
    "5",                    // 16
    "Local Files",          // 17
    "WELCOME",              // 18: the three file names
    "NEWS",                 // 19
    "GOODBYE",              // 20
};

// Counts lines from 1, and the number has to lie within the list. The list is taken by value, so
// kBoard stays as it is and calls can be nested to change several lines.
Lines with_line(Lines lines, std::size_t number, std::string text) {
  lines[number - 1] = std::move(text);
  return lines;
}

TEST(ControlDatTest, EveryFieldOfABoardThatSendsAll) {
  const ControlDat c = parse_control_dat(joined(kBoard));
  EXPECT_EQ("HOME BBS", c.board_name);
  EXPECT_EQ("Anytown, ST", c.city);
  EXPECT_EQ("555-555-0100", c.phone);
  EXPECT_EQ("Sam Sysop, Sysop", c.sysop);
  EXPECT_EQ("Sam Sysop", c.sysop_name);
  EXPECT_EQ("12345", c.serial);
  EXPECT_EQ("HOME", c.board_id);
  EXPECT_EQ("12-22-2026", c.created_date_text);
  EXPECT_EQ("14:05:09", c.created_time_text);
  // The outer parentheses keep the macro from taking the commas inside the braces as separators of
  // its own arguments.
  EXPECT_EQ((CreationDate{12, 22, 2026}), c.created_date);
  EXPECT_EQ((CreationTime{14, 5, 9}), c.created_time);
  EXPECT_EQ("ANN READER", c.user_name);
  EXPECT_EQ(42, c.message_total);
  EXPECT_EQ(3, c.conference_count);
  // Conference numbers may have gaps: 5 follows 1 here.
  EXPECT_EQ((std::vector<Conference>{{0, "Main Board"}, {1, "General"}, {5, "Local Files"}}), c.conferences);
  EXPECT_EQ("WELCOME", c.welcome_file);
  EXPECT_EQ("NEWS", c.news_file);
  EXPECT_EQ("GOODBYE", c.goodbye_file);
  EXPECT_EQ(Lines{}, c.problems);
}

TEST(ControlDatTest, TheSameBoardWrittenEveryWay) {
  const ControlDat want = parse_control_dat(joined(kBoard));
  Lines blanks_after;
  for (const std::string& line : kBoard) blanks_after.push_back(line + "  \t ");
  // These spellings must all give the same result as kBoard. Blanks around the id, and on both
  // sides of its comma, are cut. The file without a last line end loses exactly 2 bytes, the final
  // CR LF. A closing 0x1A, the DOS end-of-file mark, adds nothing, and neither do lines after the
  // third file name, even where one of them is a number.
  static const struct {
    const char* label;
    std::string file;
  } cases[] = {
      {"LF alone", joined(kBoard, "\n")},
      {"trailing blanks and tabs", joined(blanks_after)},
      {"the id padded with blanks", joined(with_line(kBoard, 5, "12345 ,  HOME"))},
      {"no line end after the last line", joined(kBoard).substr(0, joined(kBoard).size() - 2)},
      {"a 0x1A at the end", joined(kBoard) + bytes("\x1A")},
      {"lines after the three file names", joined(kBoard) + "EXTRA\r\n7\r\nMore\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(want, parse_control_dat(c.file)) << c.label;
}

TEST(ControlDatTest, BoardsThatSendOnlyTheSelectedConferences) {
  // Ten conferences stated, two sent: the file names begin where a number was due.
  const Lines selected = {"HOME BBS", "Anytown", "555",         "Sam",   "1,HOME", "12-22-2026,14:05:09",
                          "ANN",      "",        "0",           "7",     "9",      "0",
                          "Main",     "5",       "Local Files", "HELLO", "",       "BYE"};
  const ControlDat c = parse_control_dat(joined(selected));
  EXPECT_EQ((std::vector<Conference>{{0, "Main"}, {5, "Local Files"}}), c.conferences);
  EXPECT_EQ("HELLO", c.welcome_file);
  EXPECT_EQ("", c.news_file);
  EXPECT_EQ("BYE", c.goodbye_file);
  // The difference is reported, yet the two conferences and the file names are still delivered.
  EXPECT_EQ(Lines{"line 11 states 10 conferences, 2 follow"}, c.problems);

  // A blank welcome name ends the pairs just as well.
  const ControlDat blank = parse_control_dat(joined(with_line(selected, 16, "")));
  EXPECT_EQ(2u, blank.conferences.size());
  EXPECT_EQ("", blank.welcome_file);

  // A count below the pairs given ends them at the count: the file names follow it, numbers or not.
  const ControlDat fewer_stated = parse_control_dat(joined(with_line(kBoard, 11, "1")));
  EXPECT_EQ((std::vector<Conference>{{0, "Main Board"}, {1, "General"}}), fewer_stated.conferences);
  EXPECT_EQ("5", fewer_stated.welcome_file);
  EXPECT_EQ("Local Files", fewer_stated.news_file);
  EXPECT_EQ("WELCOME", fewer_stated.goodbye_file);
  // Two conferences are stated and two are read, so there is nothing to report.
  EXPECT_EQ(Lines{}, fewer_stated.problems);

  // Without a count that reads, the pairs run to the first line that is no number.
  const ControlDat uncounted = parse_control_dat(joined(with_line(selected, 11, "many")));
  EXPECT_EQ(c.conferences, uncounted.conferences);
  EXPECT_EQ("HELLO", uncounted.welcome_file);
  // One problem alone: without a readable count there is nothing to compare the two pairs with.
  EXPECT_EQ(Lines{"line 11: the number of conferences 'many' is not a number"}, uncounted.problems);
}

TEST(ControlDatTest, ConferenceNamesOfBothFormats) {
  const std::string basic = "ABCDEFGHIJKLM";  // 13, the basic format's longest
  const std::string extended(255, 'n');
  // The blank added to the 255-byte name has to be cut and the name itself kept at full length.
  const ControlDat c = parse_control_dat(joined(with_line(with_line(kBoard, 13, basic), 15, extended + " ")));
  EXPECT_EQ(basic, c.conferences[0].name);
  EXPECT_EQ(extended, c.conferences[1].name);
  EXPECT_EQ(Lines{}, c.problems);
}

TEST(ControlDatTest, ProblemsOfABoardsFile) {
  static const struct {
    const char* label;
    std::string file;
    Lines want;
  } cases[] = {
      {"no line 5 and no line 11",
       joined({"HOME BBS", "Anytown", "555", "Sam"}),
       {"no board id on line 5 (after the serial and a comma)", "no line 11 (the number of conferences)"}},
      {"an empty file",
       "",
       {"no board id on line 5 (after the serial and a comma)", "no line 11 (the number of conferences)"}},
      {"no comma on line 5",
       joined(with_line(kBoard, 5, "HOME")),
       {"no board id on line 5 (after the serial and a comma)"}},
      {"nothing after the comma",
       joined(with_line(kBoard, 5, "12345,   ")),
       {"no board id on line 5 (after the serial and a comma)"}},
      {"an id of 8 bytes", joined(with_line(kBoard, 5, "1,ABCDEFGH")), {}},
      {"an id of 9 bytes",
       joined(with_line(kBoard, 5, "1,ABCDEFGHI")),
       {"board id 'ABCDEFGHI' is longer than 8 bytes"}},
      {"line 11 not a number",
       joined(with_line(kBoard, 11, "2x")),
       {"line 11: the number of conferences '2x' is not a number"}},
      {"fewer pairs: the file ends",
       joined(Lines(kBoard.begin(), kBoard.begin() + 15)),
       {"line 11 states 3 conferences, 2 follow"}},
      {"a number line with no name line is no pair",
       joined(Lines(kBoard.begin(), kBoard.begin() + 14)),
       {"line 11 states 3 conferences, 1 follow"}},
      {"a conference number that is none",
       joined(with_line(kBoard, 14, "1a")),
       {"line 14: conference number '1a' is not a number", "line 11 states 3 conferences, 1 follow"}},
      {"a conference number past 65535",
       joined(with_line(kBoard, 14, "65536")),
       {"line 14: conference number '65536' is outside 0..65535"}},
      {"a negative conference number",
       joined(with_line(kBoard, 14, "-1")),
       {"line 14: conference number '-1' is outside 0..65535"}},
      {"the same number twice", joined(with_line(kBoard, 16, "0")), {"line 16: conference 0 is given twice"}},
      {"conference 65535", joined(with_line(kBoard, 16, "65535")), {}},
  };
  // The whole list is compared, so an additional problem or a different order fails as well.
  for (const auto& c : cases) EXPECT_EQ(c.want, parse_control_dat(c.file).problems) << c.label;
}

TEST(ControlDatTest, ConferencesFoundByNumber) {
  // Out of order, and 7 twice: the first 7 is the one found.
  const Lines lines = {"B", "C", "P",     "S", "1,ID", "",  "U",     "",      "0",   "0",
                       "3", "7", "Seven", "2", "Two",  "7", "Again", "65535", "Last"};
  const ControlDat c = parse_control_dat(joined(lines));
  // Four, because the second 7 stays in the list; a number given twice does not remove the later
  // entry.
  ASSERT_EQ(4u, c.conferences.size());
  static const struct {
    unsigned number;
    const char* name;  // null: not listed
  } cases[] = {{7, "Seven"}, {2, "Two"}, {65535, "Last"}, {0, nullptr}, {3, nullptr}, {65536 + 7, nullptr}};
  for (const auto& k : cases) {
    // The number 65536 + 7 would become 7 if it were cut to 16 bits, and would then find Seven by
    // mistake. It has to be compared at its full width.
    const Conference* found = find_conference(c, k.number);
    if (k.name == nullptr) {
      // EXPECT is enough here, but the branch below needs an ASSERT, since it goes on to read
      // through the pointer.
      EXPECT_EQ(nullptr, found) << k.number;
    } else {
      ASSERT_NE(nullptr, found) << k.number;
      EXPECT_EQ(k.name, found->name);
    }
  }
  // A ControlDat that was never filled has no conferences, so even number 0 is not found.
  EXPECT_EQ(nullptr, find_conference(ControlDat{}, 0));
}

TEST(ControlDatTest, ConferencesFoundByName) {
  const Lines lines = {
      "B",          "C", "P",       "S", "1,ID",         "",  "U",         "", "0", "0", "3", "0",
      "Main Board", "1", "General", "5", "General Chat", "9", "main board"};
  const ControlDat c = parse_control_dat(joined(lines));
  // Names are compared in any case and without the blanks around them. An exact match shuts out
  // the prefix search: "General" gives 1 alone, though "General Chat" begins with it too. An empty
  // name finds nothing, even though it would be a prefix of each name.
  static const struct {
    const char* name;
    bool by_prefix;
    std::vector<unsigned> numbers;
  } cases[] = {
      {"general", false, {1}},        // exactly, in any case
      {"  General  ", true, {1}},     // an exact name wins over the ones it begins
      {"MAIN BOARD", false, {0, 9}},  // two of one name
      {"gen", true, {1, 5}},          // a prefix of two
      {"General C", true, {5}},       // of one
      {"gen", false, {}},             // prefixes only when asked
      {"Local", true, {}},
      {"", true, {}},
  };
  for (const auto& k : cases) {
    std::vector<unsigned> numbers;
    for (const Conference* found : conferences_named(c, k.name, k.by_prefix))
      numbers.push_back(found->number);
    // Comparing vectors checks the order as well: for "MAIN BOARD" conference 0 has to come before
    // 9.
    EXPECT_EQ(k.numbers, numbers) << k.name << " " << k.by_prefix;
  }
}

TEST(ControlDatTest, CreationDateAndTime) {
  // Date and time are judged apart: "12-22-26" has no valid year and loses the date, while its
  // time is kept. Single digits and blanks around a part are accepted. The bounds tried are months
  // 0 and 13, day 32, hour 24, minute 60 and second 60, each of which leaves its half empty. An x
  // after the seconds spoils the time.
  static const struct {
    const char* line;
    std::optional<CreationDate> date;
    std::optional<CreationTime> time;
  } cases[] = {
      {"12-22-2026,14:05:09", CreationDate{12, 22, 2026}, CreationTime{14, 5, 9}},
      {"1-2-1999,1:2:3", CreationDate{1, 2, 1999}, CreationTime{1, 2, 3}},
      {" 01-31-2000 , 23:59:59 ", CreationDate{1, 31, 2000}, CreationTime{23, 59, 59}},
      {"12-22-26,14:05:09", std::nullopt, CreationTime{14, 5, 9}},  // a two-digit year
      {"13-01-2026,24:00:00", std::nullopt, std::nullopt},
      {"00-10-2026,12:60:00", std::nullopt, std::nullopt},
      {"12-32-2026,12:00:60", std::nullopt, std::nullopt},
      {"12/22/2026,14.05.09", std::nullopt, std::nullopt},
      {"12-22-2026", CreationDate{12, 22, 2026}, std::nullopt},
      {"12-22-2026,14:05", CreationDate{12, 22, 2026}, std::nullopt},
      {"123-1-2026,14:05:09x", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const ControlDat control = parse_control_dat(joined(with_line(kBoard, 6, c.line)));
    EXPECT_EQ(c.date, control.created_date) << c.line;
    EXPECT_EQ(c.time, control.created_time) << c.line;
  }
  const ControlDat no_comma = parse_control_dat(joined(with_line(kBoard, 6, "12-22-2026 14:05:09")));
  // Without a comma the whole line counts as the date text and the time text is empty. The texts
  // are kept as they stand, apart from what can be read from them.
  EXPECT_EQ("12-22-2026 14:05:09", no_comma.created_date_text);
  EXPECT_EQ("", no_comma.created_time_text);
}

TEST(ControlDatTest, SysopNameWithoutItsTitle) {
  // The title is cut only when it is all that follows the last comma, in any case and with blanks
  // around that comma. One title goes at most: "Sam, Sysop, Sysop" becomes "Sam, Sysop". "Sysops"
  // is no title, and ", Sysop" leaves an empty name.
  static const struct {
    const char* line;
    const char* name;
  } cases[] = {
      {"Sam Sysop, Sysop", "Sam Sysop"},    {"Sam Sysop,SYSOP", "Sam Sysop"},
      {"Sam Sysop  ,  sysop", "Sam Sysop"}, {"Sam Sysop", "Sam Sysop"},
      {"Sysop, Sam", "Sysop, Sam"},         {"Sam, Sysop, Sysop", "Sam, Sysop"},
      {"Sam, Sysops", "Sam, Sysops"},       {", Sysop", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.name, parse_control_dat(joined(with_line(kBoard, 4, c.line))).sysop_name) << c.line;
  }
}

TEST(ControlDatTest, EveryTruncationKeepsWhatItHolds) {
  const std::string file = joined(kBoard);
  const ControlDat whole = parse_control_dat(file);
  // Cuts the file at each byte, from nothing at all to one byte short, so the end also falls
  // inside numbers, names and between a CR and its LF.
  for (std::size_t n = 0; n < file.size(); ++n) {
    const ControlDat cut = parse_control_dat(file.substr(0, n));
    // An ASSERT, because the loop below uses the same index in whole.conferences and would run
    // past its end.
    ASSERT_LE(cut.conferences.size(), whole.conferences.size()) << n;
    for (std::size_t i = 0; i < cut.conferences.size(); ++i) {
      // The number has to match in full, while the name of the last pair may be cut short, such as
      // "Gen" for "General".
      EXPECT_EQ(whole.conferences[i].number, cut.conferences[i].number) << n;
      EXPECT_TRUE(whole.conferences[i].name.starts_with(cut.conferences[i].name)) << n;
    }
    EXPECT_TRUE(whole.board_name.starts_with(cut.board_name)) << n;
    EXPECT_TRUE(whole.goodbye_file.starts_with(cut.goodbye_file)) << n;
  }
}

}  // namespace
}  // namespace quill
