#include "quillpack/packer.h"

#include <algorithm>
#include <cstddef>

#include "common/stop.h"
#include "common/text.h"

namespace quill {

void start_message(PackerState& state) { state.pending_length = 0; }

void write_block(PackerState& state, const PacketBlock& block) {
  write_packet_block(state.packet, state.next_block, block);
  ++state.next_block;
  state.pending_length = 0;
}

namespace {

// Copies bytes [from, from + count) of the line followed by its separator.
void copy_piece(std::string_view line, std::size_t from, std::size_t count, char* out) {
  const std::size_t from_line = from < line.size() ? std::min(count, line.size() - from) : 0;
  std::copy_n(line.data() + from, from_line, out);
  if (from_line < count) out[from_line] = kLineSeparator;
}

}  // namespace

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
  if (state.pending_length > 0) {
    std::fill(state.pending.begin() + state.pending_length, state.pending.end(), ' ');
    write_block(state, state.pending);
  }
  const long count = state.next_block - state.header_block;
  set_field(state.header, header::kBlockCount, int_to_text(static_cast<int>(count)).substr(1));
  write_packet_block(state.packet, state.header_block, state.header.block);
}

}  // namespace quill
