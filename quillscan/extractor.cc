#include "quillscan/extractor.h"

#include <cstring>

#include "common/stop.h"
#include "common/text.h"

namespace quill {
namespace {

void append_checked(std::string& line, const char* bytes, std::size_t count) {
  if (line.size() + count > static_cast<std::size_t>(kMaxTextLength)) {
    stop_run(Failure::kIllegalFunctionCall, Site::kBodyLineJoin);
  }
  line.append(bytes, count);
}

}  // namespace

void next_body_line(ScanState& state, std::string& line) {
  line.clear();
  for (;;) {
    ++state.scan_position;
    if (state.scan_position <= kBlockSize) {
      const char* start = state.body_block.data() + (state.scan_position - 1);
      const auto left = static_cast<std::size_t>(kBlockSize - state.scan_position + 1);
      const void* separator = std::memchr(start, kLineSeparator, left);
      if (separator != nullptr) {
        const auto length = static_cast<std::size_t>(static_cast<const char*>(separator) - start);
        append_checked(line, start, length);
        state.scan_position += static_cast<long>(length);
        break;
      }
      append_checked(line, start, left);
      state.scan_position = kBlockSize;
    }
    ++state.current_block;
    if (state.current_block > state.last_block || state.current_block > state.total_blocks) {
      state.message_done = true;
      break;
    }
    read_packet_block(state.packet, state.current_block, state.body_block);
    state.scan_position = 0;
  }
  if (!line.empty() && line.front() == '#') {
    if (line.size() + 1 > static_cast<std::size_t>(kMaxTextLength)) {
      stop_run(Failure::kIllegalFunctionCall, Site::kBodyLineGuard);
    }
    line.insert(line.begin(), ' ');
  }
}

}  // namespace quill
