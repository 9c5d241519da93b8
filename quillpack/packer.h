// The body block packer: lines in, 128-byte body blocks out, and at the end
// of each message its header block, at the place reserved before the body.
#ifndef QUILL_QUILLPACK_PACKER_H_
#define QUILL_QUILLPACK_PACKER_H_

#include <string_view>

#include "common/packet.h"
#include "common/packet_file.h"

namespace quill {

// The writer's run state as the packer sees it.
struct PackerState {
  MessageHeader header;
  // Block numbers run past 32767 so that the block that does not fit is
  // reported ("Bad record number") instead of wrapping round.
  long next_block = 1;    // the next block to write
  long header_block = 0;  // the block reserved for the current header
  PacketOutput packet;
  PacketBlock pending{};  // the start of the next body block
  int pending_length = 0;
};

void start_message(PackerState& state);
// Appends the line and its separator to the body, writing each block that fills.
// A line too long to take a separator stops the run with "Illegal function call".
void add_line(PackerState& state, std::string_view line);
// Writes the last, blank-filled body block, then the header with its block count.
void finish_message(PackerState& state);
// Writes 128 bytes at next_block and moves on.
void write_block(PackerState& state, const PacketBlock& block);

}  // namespace quill

#endif  // QUILL_QUILLPACK_PACKER_H_
