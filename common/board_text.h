// What the text files of a board's download packet (CONTROL.DAT,
// TOREADER.EXT, HEADERS.DAT) share: how their bytes make lines, the numbers
// on those lines, and the problems found in them. Boards write these files
// loosely, and a user cannot mend them, so every rule here takes what it
// can and never stops the run.
//
// A line ends at an LF; a CR before it (CR LF) and any trailing blanks and
// tabs are no part of it. The first 0x1A (the end mark DOS tools put) ends
// the file. Bytes are kept otherwise: the files are code page 437.
#ifndef QUILL_COMMON_BOARD_TEXT_H_
#define QUILL_COMMON_BOARD_TEXT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

inline constexpr char kBoardTextEnd = 0x1A;

// The part of a file that holds its text: up to its first 0x1A.
std::string_view board_text(std::string_view file);

// A line's bytes before its LF as the line: trailing CRs, blanks and tabs dropped.
std::string_view board_line(std::string_view raw);

// Takes the next line off the front of `text` (a text from board_text), as
// board_line gives it. False, with `text` empty, when no line is left: an
// empty text has none, and a last line without an LF is a line.
bool take_board_line(std::string_view& text, std::string_view& line);

// `s` without blanks and tabs at either end.
std::string_view without_blanks(std::string_view s);

// Numbers on a line are read within these bounds: a value beyond them is
// held as the bound itself, which no count, conference or offset reaches.
inline constexpr std::int64_t kLargestLineNumber = 999'999'999'999'999;

// The value of a decimal number that is all of `text` but blanks and tabs
// around it: an optional "-", then digits. Nothing for any other text.
std::optional<std::int64_t> decimal_value(std::string_view text);

// Problems are short lower-case texts, for a check to tell. At most this
// many are kept; one more then says that more were found.
inline constexpr std::size_t kMostProblemsKept = 50;

// Appends `problem` to `problems`, within that bound.
void add_problem(std::vector<std::string>& problems, std::string problem);

// A value of a board's file as a problem shows it: quoted, controls as "."
// (quoted_value in common/cp437.h), and cut after 40 bytes with "..." so
// that a problem stays one short line.
std::string shown_value(std::string_view value);

// A lookup by conference number over entries kept in file order (each with
// a `number`): the entries' positions ordered by number, file order among
// equal numbers, so that the first entry of a number is the one found.
template <class Entry>
std::vector<std::uint32_t> number_order(const std::vector<Entry>& entries) {
  std::vector<std::uint32_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return entries[a].number < entries[b].number; });
  return order;
}

// The first entry numbered `number`, or null.
template <class Entry>
const Entry* find_numbered(const std::vector<Entry>& entries, const std::vector<std::uint32_t>& order,
                           unsigned number) {
  const auto at = std::lower_bound(order.begin(), order.end(), number,
                                   [&](std::uint32_t i, unsigned n) { return entries[i].number < n; });
  if (at == order.end() || entries[*at].number != number) return nullptr;
  return &entries[*at];
}

}  // namespace quill

#endif  // QUILL_COMMON_BOARD_TEXT_H_
