/*
 * Checks a CONF: value against the board's conferences and makes a packet name from the board id.
 * A first word of digits alone is taken as a number; any other value is looked up whole as a name.
 * No match, or several, comes back as a warning with no number.
 */
#include "quillpack/board.h"

#include <algorithm>

#include "common/board_text.h"
#include "common/cp437.h"
#include "common/text.h"

namespace quill {
namespace {

// A sign is no digit, so "-5" goes to the name lookup.
bool is_number(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string names_of(const std::vector<const Conference*>& conferences) {
  std::string names;
  for (const Conference* c : conferences) {
    if (!names.empty()) names += ", ";
    names += std::to_string(c->number) + " " + quoted_value(c->name, false);
  }
  return names;
}

}  // namespace

ConferenceChoice choose_conference(const Board& board, std::string_view value) {
  std::string_view words = value;
  const std::string_view first = take_word(words);
  if (first.empty()) return {};
  // Digits win over names: "2 Rooms" asks for conference 2. The length test runs first and keeps
  // std::stol in range, so "000012" is refused although 12 would fit.
  if (is_number(first)) {
    // Written as quillpack reads any CONF: number, checked against the board.
    if (first.size() > 5 || std::stol(std::string(first)) > 65535 ||
        find_conference(board.control, static_cast<unsigned>(std::stol(std::string(first)))) == nullptr) {
      return {std::nullopt, "the board has no conference " + std::string(first)};
    }
    return {};
  }
  std::vector<const Conference*> found = conferences_named(board.control, value, true);
  if (found.size() == 1) return {found.front()->number, {}};
  if (found.empty()) return {std::nullopt, "the board has no conference named " + quoted_value(value, false)};
  return {std::nullopt,
          quoted_value(value, false) + " names several of the board's conferences: " + names_of(found)};
}

// "MY/BBS" gives "my_bbs.rep"; only A-Z are lowered.
std::string board_packet_name(const Board& board) {
  std::string name(without_blanks(board.control.board_id));
  for (char& ch : name) ch = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  // A name from a board's file names no folder.
  std::replace(name.begin(), name.end(), '/', '_');
  return name + ".rep";
}

}  // namespace quill
