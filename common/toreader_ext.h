// TOREADER.EXT, which a board that speaks the extended format sends beside
// CONTROL.DAT (lines as in common/board_text.h). Two kinds of line count,
// their keywords in any case, blanks or tabs between the words:
//
//   AREA <conference> <flags>   what the conference allows, one letter a rule
//   ALIAS <name>                the name the user may post under
//
// Every other line is passed over. The file gives no conference names: in
// the extended format they come from CONTROL.DAT, up to 255 bytes long.
#ifndef QUILL_COMMON_TOREADER_EXT_H_
#define QUILL_COMMON_TOREADER_EXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// An AREA line. The flags are its third word, letters in their case; a
// letter not below, and any word after the flags, is ignored.
struct AreaFlags {
  std::uint16_t number = 0;
  bool read_only = false;          // R: no posting at all
  bool private_only = false;       // P: replies must be private
  bool public_only = false;        // O
  bool either = false;             // X: private or public
  bool replies_blocked = false;    // B
  bool no_thread_replies = false;  // Z
  bool netmail = false;            // N
  bool echomail = false;           // E
  bool internet = false;           // I
  bool handles_only = false;       // H
  bool any_name = false;           // A
  // What the user selected, told by the lower-case letters a, p and g: those
  // given, each once, in the order first given.
  std::string selected;
  bool operator==(const AreaFlags&) const = default;
};

struct ToreaderExt {
  std::vector<AreaFlags> areas;  // in file order
  std::string alias;             // the first ALIAS line's name; empty when none
  // For find_area: positions in `areas` by number (see number_order in common/board_text.h).
  std::vector<std::uint32_t> by_number;
  // What a check tells (see add_problem in common/board_text.h), in the order of the lines.
  std::vector<std::string> problems;
  bool operator==(const ToreaderExt&) const = default;
};

// TOREADER.EXT from all of its bytes. Any bytes give an answer; the problems:
//   - an AREA line whose conference is not a number in 0..65535 (the line is passed over);
//   - a conference given on two AREA lines (both are kept; the first is found).
ToreaderExt parse_toreader_ext(std::string_view file);

// The AREA line of conference `number` (the first of that number), or null.
const AreaFlags* find_area(const ToreaderExt& toreader, unsigned number);

}  // namespace quill

#endif  // QUILL_COMMON_TOREADER_EXT_H_
