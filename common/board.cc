/*
 * Loads what a download packet says of its board, then answers questions about single conferences
 * from that. CONTROL.DAT is required and TOREADER.EXT is optional, so the checks treat a missing
 * TOREADER.EXT as no objection. Both checks return the reason as text, and an empty string means
 * there is none.
 */
#include "common/board.h"

#include "common/board_text.h"
#include "common/download_packet.h"

namespace quill {

Board read_board(Platform& platform, std::string_view path, Site site) {
  Board board;
  bool cut = false;
  const std::optional<std::string> control = read_board_file(platform, path, "CONTROL.DAT", cut);
  // The dereference below relies on stop_run not returning.
  if (!control) stop_run(Failure::kFileNotFound, site, "no CONTROL.DAT: it is no board's download packet");
  board.control = parse_control_dat(*control);
  // An id of nothing but blanks counts as missing.
  if (without_blanks(board.control.board_id).empty()) {
    stop_run(Failure::kFileNotFound, site, "its CONTROL.DAT gives no board id on its line 5");
  }
  if (const std::optional<std::string> toreader = read_board_file(platform, path, "TOREADER.EXT", cut)) {
    board.toreader = parse_toreader_ext(*toreader);
  }
  return board;
}

std::string missing_conference(const Board& board, unsigned conference) {
  if (find_conference(board.control, conference) != nullptr) return {};
  return "the board has no conference " + std::to_string(conference);
}

// The first flag that applies gives the reason, so a read-only conference is reported as that
// whatever else it is marked. A conference that TOREADER.EXT does not list raises no objection.
std::string refusal(const Board& board, unsigned conference, bool is_private) {
  if (!board.toreader) return {};
  const AreaFlags* area = find_area(*board.toreader, conference);
  if (area == nullptr) return {};
  const std::string which = "conference " + std::to_string(conference);
  if (area->read_only) return which + " is read-only (R): the board will refuse the message";
  if (area->replies_blocked) return which + " takes no replies (B): the board will refuse the message";
  if (area->private_only && !is_private) {
    return which +
           " takes private messages only (P): the board will refuse a public one; PVT makes it private";
  }
  if (area->public_only && is_private) {
    return which + " takes public messages only (O): the board will refuse a private one";
  }
  return {};
}

}  // namespace quill
