// Packing for a board (--board, common/board.h): its conferences by name as
// well as by number (a CONF: value may give either), and the packet's name
// when none is given.
#ifndef QUILL_QUILLPACK_BOARD_H_
#define QUILL_QUILLPACK_BOARD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/board.h"

namespace quill {

// What a CONF: value names on the board. A value whose first word is a
// number names that conference; any other value a conference's name, in
// any case, or the start of just one name. `warning` says why the value
// names none of the board's (the message then keeps what the text says).
struct ConferenceChoice {
  std::optional<std::uint16_t> number;  // nothing: the value's own number, as without a board
  std::string warning;                  // empty: none
};
ConferenceChoice choose_conference(const Board& board, std::string_view value);

// The packet's name when none is given: the board id in lower case, and
// ".rep", in the current folder.
std::string board_packet_name(const Board& board);

}  // namespace quill

#endif  // QUILL_QUILLPACK_BOARD_H_
