#include "common/control_dat.h"

#include <bitset>

#include "common/board_text.h"
#include "common/text.h"

namespace quill {
namespace {

constexpr std::size_t kLongestBoardId = 8;
constexpr std::int64_t kLargestConference = 65535;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of 1 to `most` digits at the front of `s`, taken off it; -1 when there are none or more.
int take_digits(std::string_view& s, std::size_t most) {
  std::size_t n = 0;
  int value = 0;
  while (n < s.size() && is_digit(s[n])) {
    if (++n > most) return -1;
    value = value * 10 + (s[n - 1] - '0');
  }
  if (n == 0) return -1;
  s.remove_prefix(n);
  return value;
}

// Takes `separator` off the front of `s`, if it is there.
bool take_separator(std::string_view& s, char separator) {
  if (s.empty() || s[0] != separator) return false;
  s.remove_prefix(1);
  return true;
}

bool in_range(int value, int low, int high) { return value >= low && value <= high; }

std::optional<CreationDate> date_of(std::string_view s) {
  const int month = take_digits(s, 2);
  if (month < 0 || !take_separator(s, '-')) return std::nullopt;
  const int day = take_digits(s, 2);
  if (day < 0 || !take_separator(s, '-')) return std::nullopt;
  const std::size_t before_year = s.size();
  const int year = take_digits(s, 4);
  // A two-digit year would leave the century to a guess.
  if (year < 0 || before_year - s.size() != 4 || !s.empty()) return std::nullopt;
  if (!in_range(month, 1, 12) || !in_range(day, 1, 31)) return std::nullopt;
  return CreationDate{month, day, year};
}

std::optional<CreationTime> time_of(std::string_view s) {
  const int hour = take_digits(s, 2);
  if (hour < 0 || !take_separator(s, ':')) return std::nullopt;
  const int minute = take_digits(s, 2);
  if (minute < 0 || !take_separator(s, ':')) return std::nullopt;
  const int second = take_digits(s, 2);
  if (second < 0 || !s.empty()) return std::nullopt;
  if (!in_range(hour, 0, 23) || !in_range(minute, 0, 59) || !in_range(second, 0, 59)) return std::nullopt;
  return CreationTime{hour, minute, second};
}

// "NAME, Sysop" names NAME.
std::string_view without_sysop_title(std::string_view sysop) {
  const std::size_t comma = sysop.rfind(',');
  if (comma == std::string_view::npos ||
      !equal_ignoring_case(without_blanks(sysop.substr(comma + 1)), "sysop"))
    return sysop;
  return without_blanks(sysop.substr(0, comma));
}

// The text before and after the first comma, blanks around each dropped;
// without a comma, all of it is before.
void split_at_comma(std::string_view line, std::string& before, std::string& after) {
  const std::size_t comma = line.find(',');
  before = without_blanks(line.substr(0, comma));
  after =
      comma == std::string_view::npos ? std::string() : std::string(without_blanks(line.substr(comma + 1)));
}

std::string line_label(long line) { return "line " + std::to_string(line) + ": "; }

// The lines, numbered from 1 as the format counts them.
class Lines {
 public:
  explicit Lines(std::string_view file) : rest_(board_text(file)) {}
  // The next line, or nothing at the end.
  std::optional<std::string_view> next() {
    std::string_view line;
    if (!take_board_line(rest_, line)) return std::nullopt;
    ++number_;
    return line;
  }
  long number() const { return number_; }

 private:
  std::string_view rest_;
  long number_ = 0;
};

void read_board_id(ControlDat& control, std::optional<std::string_view> line) {
  if (line) split_at_comma(*line, control.serial, control.board_id);
  // The board id names the reply packet: without it there is nothing to send.
  if (control.board_id.empty()) {
    add_problem(control.problems, "no board id on line 5 (after the serial and a comma)");
  } else if (control.board_id.size() > kLongestBoardId) {
    // Boards take a reply packet only under their own id, of 8 bytes at most.
    add_problem(control.problems, "board id " + shown_value(control.board_id) + " is longer than " +
                                      std::to_string(kLongestBoardId) + " bytes");
  }
}

void read_creation(ControlDat& control, std::string_view line) {
  split_at_comma(line, control.created_date_text, control.created_time_text);
  control.created_date = date_of(control.created_date_text);
  control.created_time = time_of(control.created_time_text);
}

void read_conference_count(ControlDat& control, std::optional<std::string_view> line) {
  if (!line) {
    add_problem(control.problems, "no line 11 (the number of conferences)");
    return;
  }
  const std::optional<std::int64_t> value = decimal_value(*line);
  if (!value) {
    // The pairs then run to the first line that is no number.
    add_problem(control.problems,
                "line 11: the number of conferences " + shown_value(*line) + " is not a number");
    return;
  }
  control.conference_count = *value + 1;
}

// Whether a line where a conference number was due was meant as one: a
// file name does not start so.
bool starts_like_number(std::string_view line) {
  const std::string_view s = without_blanks(line);
  return !s.empty() && (is_digit(s[0]) || s[0] == '-');
}

// The pairs from line 12 on; returns the line after them (the first file name), if any.
std::optional<std::string_view> read_conferences(ControlDat& control, Lines& lines) {
  std::bitset<kLargestConference + 1> seen;
  std::int64_t pairs = 0;
  std::optional<std::string_view> line = lines.next();
  while (line && (!control.conference_count || pairs < *control.conference_count)) {
    const std::optional<std::int64_t> number = decimal_value(*line);
    if (!number) {
      if (control.conference_count && starts_like_number(*line)) {
        add_problem(control.problems, line_label(lines.number()) + "conference number " + shown_value(*line) +
                                          " is not a number");
      }
      break;
    }
    const long number_line = lines.number();
    const std::optional<std::string_view> name = lines.next();
    // A number on the last line is no pair: nothing names the conference.
    if (!name) {
      line = std::nullopt;
      break;
    }
    ++pairs;
    if (*number < 0 || *number > kLargestConference) {
      add_problem(control.problems, line_label(number_line) + "conference number " + shown_value(*line) +
                                        " is outside 0.." + std::to_string(kLargestConference));
    } else {
      const auto conference = static_cast<std::uint16_t>(*number);
      // A board that numbers two conferences alike puts replies to either in one of them.
      if (seen[conference]) {
        add_problem(control.problems,
                    line_label(number_line) + "conference " + std::to_string(conference) + " is given twice");
      }
      seen[conference] = true;
      control.conferences.push_back({conference, std::string(*name)});
    }
    line = lines.next();
  }
  if (control.conference_count && pairs < *control.conference_count) {
    add_problem(control.problems, "line 11 states " + std::to_string(*control.conference_count) +
                                      " conferences, " + std::to_string(pairs) + " follow");
  }
  return line;
}

std::string line_text(std::optional<std::string_view> line) {
  return line ? std::string(*line) : std::string();
}

}  // namespace

ControlDat parse_control_dat(std::string_view file) {
  ControlDat control;
  Lines lines(file);
  control.board_name = line_text(lines.next());
  control.city = line_text(lines.next());
  control.phone = line_text(lines.next());
  control.sysop = line_text(lines.next());
  control.sysop_name = without_sysop_title(control.sysop);
  read_board_id(control, lines.next());
  read_creation(control, line_text(lines.next()));
  control.user_name = line_text(lines.next());
  lines.next();  // the menu name
  lines.next();  // 0, or the netmail conference
  if (const std::optional<std::string_view> total = lines.next())
    control.message_total = decimal_value(*total);
  read_conference_count(control, lines.next());
  if (lines.number() == 11) {
    std::optional<std::string_view> line = read_conferences(control, lines);
    control.welcome_file = line_text(line);
    control.news_file = line_text(lines.next());
    control.goodbye_file = line_text(lines.next());
  }
  control.by_number = number_order(control.conferences);
  return control;
}

const Conference* find_conference(const ControlDat& control, unsigned number) {
  return find_numbered(control.conferences, control.by_number, number);
}

std::vector<const Conference*> conferences_named(const ControlDat& control, std::string_view name,
                                                 bool by_prefix) {
  const std::string_view wanted = without_blanks(name);
  std::vector<const Conference*> found;
  for (const Conference& c : control.conferences) {
    if (equal_ignoring_case(without_blanks(c.name), wanted)) found.push_back(&c);
  }
  if (!found.empty() || !by_prefix || wanted.empty()) return found;
  for (const Conference& c : control.conferences) {
    const std::string_view n = without_blanks(c.name);
    if (n.size() > wanted.size() && equal_ignoring_case(n.substr(0, wanted.size()), wanted))
      found.push_back(&c);
  }
  return found;
}

}  // namespace quill
