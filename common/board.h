// The board replies are packed for, as its download packet describes it in
// CONTROL.DAT and TOREADER.EXT, and what that asks of a reply:
//   - the board id, which names the packet and fills its block 1;
//   - its conferences, by number;
//   - what a conference takes (TOREADER.EXT): none at all (R, read-only),
//     no replies (B), only private messages (P) or only public ones (O).
// The packer reads it to pack for the board (--board), the lister to check
// a reply packet as that board would.
#ifndef QUILL_COMMON_BOARD_H_
#define QUILL_COMMON_BOARD_H_

#include <optional>
#include <string>
#include <string_view>

#include "common/control_dat.h"
#include "common/platform.h"
#include "common/stop.h"
#include "common/toreader_ext.h"

namespace quill {

struct Board {
  ControlDat control;
  std::optional<ToreaderExt> toreader;  // only a board that speaks the extended format sends it
};

// The board of the download packet `path` (an archive, or an unpacked
// MESSAGES.DAT or a file beside it). One without a CONTROL.DAT, or whose
// CONTROL.DAT gives no board id, stops the run at `site` with "File not
// found", saying which; a packet that cannot be read stops it as opening
// a packet does.
Board read_board(Platform& platform, std::string_view path, Site site);

// Why the board has no place for a message to `conference`: empty when
// CONTROL.DAT lists it.
std::string missing_conference(const Board& board, unsigned conference);

// Why the board will not take a message for `conference`, private or not,
// as TOREADER.EXT marks it; empty when nothing stands against it.
std::string refusal(const Board& board, unsigned conference, bool is_private);

}  // namespace quill

#endif  // QUILL_COMMON_BOARD_H_
