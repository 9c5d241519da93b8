// The body block packer: lines in, 128-byte body blocks out, and at the end
// of each message its header block, at the place reserved before the body.
//
// For every message the packet gets its body blocks in order, then its
// header; a message has at least one body block, so that its block count is
// never below 2.
#ifndef QUILL_QUILLPACK_PACKER_H_
#define QUILL_QUILLPACK_PACKER_H_

#include <string_view>

#include "common/packet.h"
#include "common/packet_output.h"
#include "common/platform.h"

namespace quill {

// The writer's run state as the packer sees it.
struct PackerState {
  MessageHeader header;
  PacketOutput packet;
};

// Opens the packet `name` and writes its board block, the board id; the
// packet is to be written inside an archive when `archive` names a member.
void open_packer(PackerState& state, Platform& platform, std::string_view name, std::string_view bbs_id,
                 PacketArchive archive = {});
// Reserves the next block for the header of a new message.
void start_message(PackerState& state);
// Appends the line and its separator to the body, writing each block that fills.
// A line too long to take a separator stops the run with "Illegal function call".
void add_line(PackerState& state, std::string_view line);
// How many bytes of lines and separators the body takes with no block
// written.
std::uint64_t body_room(const PackerState& state);
// add_line for each of `count` lines, each of fewer than 32767 bytes.
void add_lines(PackerState& state, const std::string_view* lines, std::size_t count);
// Writes the last, blank-filled body block, then the header with its block
// count. A message without lines gets a body block holding one separator.
void finish_message(PackerState& state);
// Writes out every block and closes the packet.
void close_packer(PackerState& state);
// For a run that is failing: the packet keeps its whole messages only.
void close_packer_at_whole_message(PackerState& state);

}  // namespace quill

#endif  // QUILL_QUILLPACK_PACKER_H_
