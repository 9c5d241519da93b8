#include "quillpack/packer.h"

#include "common/stop.h"
#include "common/text.h"

namespace quill {

void open_packer(PackerState& state, Platform& platform, std::string_view name, std::string_view bbs_id,
                 PacketArchive archive) {
  open_packet_output(state.packet, platform, name, text_block(bbs_id), std::move(archive));
}

void start_message(PackerState& state) { reserve_header_block(state.packet); }

void add_line(PackerState& state, std::string_view line) {
  // The line and its separator form one text.
  if (line.size() + 1 > static_cast<std::size_t>(kMaxTextLength)) {
    stop_run(Failure::kIllegalFunctionCall, Site::kBodyLineSeparator);
  }
  append_body_line(state.packet, line);
}

std::uint64_t body_room(const PackerState& state) { return body_room(state.packet); }

void add_lines(PackerState& state, const std::string_view* lines, std::size_t count) {
  append_body_lines(state.packet, lines, count);
}

void finish_message(PackerState& state) {
  // A header alone (block count 1) is skipped by some boards and makes
  // others take the next message's blocks for its body.
  if (body_is_empty(state.packet)) append_body_line(state.packet, "");
  set_block_count(state.header, finish_body(state.packet));
  write_header_block(state.packet, state.header.block);
}

void close_packer(PackerState& state) { close_packet_output(state.packet); }

void close_packer_at_whole_message(PackerState& state) { close_packet_output_at_whole_message(state.packet); }

}  // namespace quill
