/*
 * Turns the text of a TOREADER.EXT file into a list of conference rules plus an alias, and looks
 * conferences up in it. Parsing takes one line at a time and eats words off its front, so keyword,
 * conference and flags must be read in that order. A bad line adds a problem and parsing goes on.
 * Lookups depend on the index built once the last line is read.
 */
#include "common/toreader_ext.h"

#include <bitset>

#include "common/board_text.h"
#include "common/text.h"

namespace quill {
namespace {

constexpr std::int64_t kLargestConference = 65535;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The first word of `s` (bytes other than blanks and tabs), taken off it with the blanks before it.
std::string_view next_word(std::string_view& s) {
  std::size_t begin = 0;
  while (begin < s.size() && is_blank(s[begin])) ++begin;
  std::size_t end = begin;
  while (end < s.size() && !is_blank(s[end])) ++end;
  const std::string_view word = s.substr(begin, end - begin);
  // The blank after the word stays: " AREA 12 RP" gives "AREA" and leaves " 12 RP". With no word
  // left, the result is empty.
  s.remove_prefix(end);
  return word;
}

void set_flags(AreaFlags& area, std::string_view flags) {
  for (const char c : flags) {
    switch (c) {
      case 'R': area.read_only = true; break;
      case 'P': area.private_only = true; break;
      case 'O': area.public_only = true; break;
      case 'X': area.either = true; break;
      case 'B': area.replies_blocked = true; break;
      case 'Z': area.no_thread_replies = true; break;
      case 'N': area.netmail = true; break;
      case 'E': area.echomail = true; break;
      case 'I': area.internet = true; break;
      case 'H': area.handles_only = true; break;
      case 'A': area.any_name = true; break;
      case 'a':
      case 'p':
      case 'g':
        // Repeats are dropped and first-seen order is kept: "gag" gives "ga".
        if (area.selected.find(c) == std::string::npos) area.selected.push_back(c);
        break;
      default: break;  // boards add letters of their own
    }
  }
}

}  // namespace

ToreaderExt parse_toreader_ext(std::string_view file) {
  ToreaderExt toreader;
  // One bit for each number from 0 to 65535, so any 16-bit area number is a valid index.
  std::bitset<kLargestConference + 1> seen;
  std::string_view text = board_text(file);
  std::string_view line;
  long line_number = 0;
  while (take_board_line(text, line)) {
    // Counted before any line is passed over, so problems give positions in the whole file, from
    // 1.
    ++line_number;
    std::string_view rest = line;
    const std::string_view keyword = next_word(rest);
    if (equal_ignoring_case(keyword, "ALIAS")) {
      // While the alias is still empty, a later ALIAS line can set it.
      if (toreader.alias.empty()) toreader.alias = without_blanks(rest);
      continue;
    }
    if (!equal_ignoring_case(keyword, "AREA")) continue;
    const std::string label = "line " + std::to_string(line_number) + ": ";
    const std::string_view conference = next_word(rest);
    const std::optional<std::int64_t> number = decimal_value(conference);
    // This range check keeps the cast to 16 bits below from losing anything.
    if (!number || *number < 0 || *number > kLargestConference) {
      add_problem(toreader.problems, label + "AREA conference " + shown_value(conference) +
                                         " is not a number in 0.." + std::to_string(kLargestConference));
      continue;
    }
    AreaFlags area;
    area.number = static_cast<std::uint16_t>(*number);
    // Without a third word no flag is set, but the area is still listed.
    set_flags(area, next_word(rest));
    // The first line of a conference is the one that counts; a second says nothing sure.
    if (seen[area.number]) {
      add_problem(toreader.problems,
                  label + "conference " + std::to_string(area.number) + " is given on a second AREA line");
    }
    seen[area.number] = true;
    toreader.areas.push_back(std::move(area));
  }
  // Holds positions in the areas, so it must be rebuilt if they change.
  toreader.by_number = number_order(toreader.areas);
  return toreader;
}

const AreaFlags* find_area(const ToreaderExt& toreader, unsigned number) {
  return find_numbered(toreader.areas, toreader.by_number, number);
}

}  // namespace quill
