#include "quillpack/packer.h"

#include <cstddef>
#include <cstring>

#include "common/stop.h"
#include "common/text.h"

namespace quill {
namespace {

// Checks that block `last` may be written.
void check_block_number(long last) {
  if (last > kMaxBlockNumber) stop_run(Failure::kBadRecordNumber, Site::kWritePacketBlock);
}

// The pending bytes and room for `more` bytes after them, in place.
char* pending_room(PackerState& state, std::size_t more) {
  const std::size_t total = static_cast<std::size_t>(state.pending_length) + more;
  const long blocks = static_cast<long>((total + kBlockSize - 1) / kBlockSize);
  return packet_room(state.packet, state.next_block, blocks);
}

}  // namespace

void open_packer(PackerState& state, Platform& platform, std::string_view name, std::string_view bbs_id) {
  open_packet_output(state.packet, platform, name);
  write_packet_block(state.packet, 1, text_block(bbs_id));
  state.next_block = 2;
  state.pending_length = 0;
  mark_whole_messages(state.packet, state.next_block);
}

void start_message(PackerState& state) {
  state.header_block = state.next_block;
  ++state.next_block;
  state.pending_length = 0;
}

void add_line(PackerState& state, std::string_view line) {
  // The line and its separator form one text.
  if (line.size() + 1 > static_cast<std::size_t>(kMaxTextLength)) {
    stop_run(Failure::kIllegalFunctionCall, Site::kBodyLineSeparator);
  }
  // The body is one stream of bytes over blocks that lie back to back, so
  // the line goes in with one copy. Which blocks that writes is what counts
  // ("Bad record number"): the pending block once the line completes it,
  // every block filled after it, but not a last part of 1 to 128 bytes,
  // which waits for what comes next.
  const std::size_t n = line.size() + 1;
  const std::size_t total = static_cast<std::size_t>(state.pending_length) + n;
  // (A line that fills the pending block exactly writes it; one that runs
  // past it leaves at least one byte, up to a whole block, pending.)
  const long written =
      static_cast<long>((total - (total > static_cast<std::size_t>(kBlockSize) ? 1 : 0)) / kBlockSize);
  // With nothing written the pending block is at most block 32768, not yet written.
  check_block_number(state.next_block + written - 1);
  char* at = pending_room(state, n) + state.pending_length;
  std::memcpy(at, line.data(), line.size());
  at[line.size()] = kLineSeparator;
  state.next_block += written;
  state.pending_length = static_cast<int>(total - static_cast<std::size_t>(written) * kBlockSize);
  mark_blocks_written(state.packet, state.next_block, static_cast<std::size_t>(state.pending_length));
}

void finish_message(PackerState& state) {
  // A header alone (block count 1) is skipped by some boards and makes
  // others take the next message's blocks for its body.
  if (state.pending_length == 0 && state.next_block == state.header_block + 1) {
    *pending_room(state, 1) = kLineSeparator;
    state.pending_length = 1;
  }
  if (state.pending_length > 0) {
    check_block_number(state.next_block);
    char* at = pending_room(state, 0);
    std::memset(at + state.pending_length, ' ', static_cast<std::size_t>(kBlockSize - state.pending_length));
    ++state.next_block;
    state.pending_length = 0;
    mark_blocks_written(state.packet, state.next_block, 0);
  }
  const long count = state.next_block - state.header_block;
  set_block_count(state.header, count);
  write_packet_block(state.packet, state.header_block, state.header.block);
  mark_whole_messages(state.packet, state.next_block);
}

void close_packer(PackerState& state) { close_packet_output(state.packet); }

void close_packer_at_whole_message(PackerState& state) { close_packet_output_at_whole_message(state.packet); }

}  // namespace quill
