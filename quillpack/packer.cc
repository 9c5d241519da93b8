#include "quillpack/packer.h"

#include <algorithm>
#include <cstddef>

#include "common/stop.h"
#include "common/text.h"

namespace quill {
namespace {

void write_block(PackerState& state, const PacketBlock& block) {
  write_packet_block(state.packet, state.next_block, block);
  ++state.next_block;
  state.pending_length = 0;
}

// Copies bytes [from, from + count) of the line followed by its separator.
void copy_piece(std::string_view line, std::size_t from, std::size_t count, char* out) {
  const std::size_t from_line = from < line.size() ? std::min(count, line.size() - from) : 0;
  std::copy_n(line.data() + from, from_line, out);
  if (from_line < count) out[from_line] = kLineSeparator;
}

}  // namespace

void open_packer(PackerState& state, Platform& platform, std::string_view name, std::string_view bbs_id) {
  open_packet_output(state.packet, platform, name);
  state.next_block = 1;
  write_block(state, text_block(bbs_id));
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
  const std::size_t n = line.size() + 1;
  const auto pending = static_cast<std::size_t>(state.pending_length);
  if (pending + n <= static_cast<std::size_t>(kBlockSize)) {
    copy_piece(line, 0, n, state.pending.data() + pending);
    state.pending_length += static_cast<int>(n);
    if (state.pending_length == kBlockSize) write_block(state, state.pending);
    return;
  }
  // The line completes the pending block, fills whole blocks while more than
  // a block of it is left, and its last 1 to 128 bytes stay pending (a full
  // block among them: it is written with whatever comes next).
  std::size_t from = kBlockSize - pending;
  copy_piece(line, 0, from, state.pending.data() + pending);
  write_block(state, state.pending);
  while (n - from > static_cast<std::size_t>(kBlockSize)) {
    copy_piece(line, from, kBlockSize, state.pending.data());
    write_block(state, state.pending);
    from += kBlockSize;
  }
  copy_piece(line, from, n - from, state.pending.data());
  state.pending_length = static_cast<int>(n - from);
}

void finish_message(PackerState& state) {
  // A header alone (block count 1) is skipped by some boards and makes
  // others take the next message's blocks for its body.
  const bool body_is_empty = state.pending_length == 0 && state.next_block == state.header_block + 1;
  if (body_is_empty) {
    state.pending[0] = kLineSeparator;
    state.pending_length = 1;
  }
  if (state.pending_length > 0) {
    std::fill(state.pending.begin() + state.pending_length, state.pending.end(), ' ');
    write_block(state, state.pending);
  }
  const long count = state.next_block - state.header_block;
  set_field(state.header, header::kBlockCount, decimal_text(static_cast<int>(count)));
  write_packet_block(state.packet, state.header_block, state.header.block);
  mark_whole_messages(state.packet, state.next_block);
}

void close_packer(PackerState& state) { close_packet_output(state.packet); }

void close_packer_at_whole_message(PackerState& state) {
  close_packet_output_at_whole_message(state.packet);
}

}  // namespace quill
