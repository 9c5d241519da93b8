#include "quillscan/extractor.h"

#include <cstring>

#include "common/stop.h"
#include "common/text.h"

namespace quill {
namespace {

void append_checked(std::string& line, const char* bytes, std::size_t count) {
  text_append(line, std::string_view(bytes, count), Failure::kIllegalFunctionCall, Site::kBodyLineJoin);
}

std::string_view with_blank_in_front(std::string_view line, std::string& storage) {
  std::string with_blank(1, ' ');
  text_append(with_blank, line, Failure::kIllegalFunctionCall, Site::kBodyLineGuard);
  storage = std::move(with_blank);
  return storage;
}

// The line, with a blank in front when it starts with "#".
std::string_view guarded(std::string_view line, std::string& storage) {
  if (line.empty() || line.front() != '#') return line;
  return with_blank_in_front(line, storage);
}

}  // namespace

std::string_view next_body_line_view(ScanState& state, std::string& storage) {
  // The pieces of the line from earlier blocks; the line is seen where it
  // lies when there are none.
  storage.clear();
  for (;;) {
    ++state.scan_position;
    if (state.scan_position <= kBlockSize) {
      const char* start = state.body_block->data() + (state.scan_position - 1);
      const auto left = static_cast<std::size_t>(kBlockSize - state.scan_position + 1);
      const void* separator = std::memchr(start, kLineSeparator, left);
      if (separator != nullptr) {
        const auto length = static_cast<std::size_t>(static_cast<const char*>(separator) - start);
        state.scan_position += static_cast<long>(length);
        if (storage.empty()) return guarded(std::string_view(start, length), storage);
        append_checked(storage, start, length);
        break;
      }
      append_checked(storage, start, left);
      state.scan_position = kBlockSize;
    }
    ++state.current_block;
    if (state.current_block > state.last_block || state.current_block > state.total_blocks) {
      state.message_done = true;
      break;
    }
    state.body_block = &packet_block(state.packet, state.current_block);
    state.scan_position = 0;
  }
  return guarded(storage, storage);
}

void next_body_line(ScanState& state, std::string& line) {
  const std::string_view got = next_body_line_view(state, line);
  if (got.data() != line.data()) line.assign(got);
}

}  // namespace quill
