// The board replies are packed for (--board): what its download packet says
// of it in CONTROL.DAT and TOREADER.EXT, and what that asks of a reply:
//   - the board id, which names the packet and fills its block 1;
//   - its conferences, by number or by name (a CONF: value may give either);
//   - what a conference takes (TOREADER.EXT): none at all (R, read-only),
//     no replies (B), only private messages (P) or only public ones (O).
#ifndef QUILL_QUILLPACK_BOARD_H_
#define QUILL_QUILLPACK_BOARD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/control_dat.h"
#include "common/toreader_ext.h"

namespace quill {

struct Board {
  ControlDat control;
  std::optional<ToreaderExt> toreader;  // only a board that speaks the extended format sends it
};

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

// Why the board will not take a message for `conference`, private or not,
// as TOREADER.EXT marks it; empty when nothing stands against it.
std::string refusal(const Board& board, unsigned conference, bool is_private);

}  // namespace quill

#endif  // QUILL_QUILLPACK_BOARD_H_
