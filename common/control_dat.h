// CONTROL.DAT, the board's description of itself and of its conferences in
// a download packet, read from its bytes (lines as in common/board_text.h).
//
//   line 1-4    board name, city, phone, sysop (often "NAME, Sysop")
//   line 5      "serial,BBSID"
//   line 6      creation date and time, "mm-dd-yyyy,hh:mm:ss"
//   line 7      user name
//   line 8-9    menu name, netmail conference (not kept)
//   line 10     messages in the packet, as the board counts them
//   line 11     the number of conferences minus one
//   line 12...  pairs of lines: conference number, conference name
//   then        three file names: welcome, news, goodbye; lines after them are ignored
//
// Some boards send only the conferences the user selected: the pairs run
// up to the stated number or to the first pair whose number line is no
// number, where the file names begin.
#ifndef QUILL_COMMON_CONTROL_DAT_H_
#define QUILL_COMMON_CONTROL_DAT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

struct Conference {
  std::uint16_t number = 0;
  std::string name;  // as written: up to 13 bytes in the basic format, 255 in the extended one
  bool operator==(const Conference&) const = default;
};

struct CreationDate {
  int month, day, year;  // 1-12, 1-31, four digits
  bool operator==(const CreationDate&) const = default;
};

struct CreationTime {
  int hour, minute, second;  // 0-23, 0-59, 0-59
  bool operator==(const CreationTime&) const = default;
};

struct ControlDat {
  std::string board_name;  // line 1
  std::string city;        // line 2
  std::string phone;       // line 3
  std::string sysop;       // line 4 as written
  std::string sysop_name;  // line 4 without a trailing ", Sysop" (any case, blanks around the comma)
  std::string serial;      // line 5 before its first comma, blanks around it dropped
  std::string board_id;    // line 5 after its first comma, blanks around it dropped; empty without a comma
  std::string created_date_text;                 // line 6 before its comma
  std::string created_time_text;                 // line 6 after its comma
  std::optional<CreationDate> created_date;      // when the text is m-d-yyyy (one or two digits for m and d)
  std::optional<CreationTime> created_time;      // when the text is h:m:s (one or two digits each)
  std::string user_name;                         // line 7
  std::optional<std::int64_t> message_total;     // line 10 when it is a number; often wrong
  std::optional<std::int64_t> conference_count;  // line 11 plus one, when line 11 is a number
  std::vector<Conference> conferences;           // the pairs, in file order
  std::string welcome_file, news_file, goodbye_file;  // the three lines after the pairs; empty when missing
  // For find_conference: positions in `conferences` by number (see number_order in common/board_text.h).
  std::vector<std::uint32_t> by_number;
  // What a check tells (see add_problem in common/board_text.h), in the order of the lines.
  std::vector<std::string> problems;
  bool operator==(const ControlDat&) const = default;
};

// CONTROL.DAT from all of its bytes. Any bytes give an answer: missing lines
// are empty (or nothing, for the numbers), and the problems say what a
// board got wrong:
//   - no board id on line 5 (no line 5, no comma, or nothing after it), or one longer than 8 bytes;
//   - line 11 missing or not a number;
//   - fewer pairs than line 11 states;
//   - a conference number line, where a pair was due, that starts like a number but is none (the pairs
//     stop there, as at any line that is no number), or one outside 0..65535 (the pair is passed over);
//   - a conference number given twice (both are kept; the first is found).
ControlDat parse_control_dat(std::string_view file);

// The conference numbered `number` (the first of that number), or null.
const Conference* find_conference(const ControlDat& control, unsigned number);

// The conferences `name` names, ignoring ASCII case and blanks around it:
// those of exactly that name; when there are none, and `by_prefix`, those
// whose name begins with it. In file order.
std::vector<const Conference*> conferences_named(const ControlDat& control, std::string_view name,
                                                 bool by_prefix);

}  // namespace quill

#endif  // QUILL_COMMON_CONTROL_DAT_H_
