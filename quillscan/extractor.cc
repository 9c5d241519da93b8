#include "quillscan/extractor.h"

#include <algorithm>
#include <cstring>

#include "common/byte_scan.h"
#include "common/number.h"
#include "common/stop.h"
#include "common/text.h"

namespace quill {
namespace {

// A line as it goes into the listing, with a blank in front when it
// starts with "#".
void list_line(TextOutputFile& listing, std::string_view line) {
  if (line.size() > static_cast<std::size_t>(kMaxTextLength)) {
    stop_run(Failure::kIllegalFunctionCall, Site::kBodyLineJoin);
  }
  const bool guarded = !line.empty() && line.front() == '#';
  if (guarded && line.size() + 1 > static_cast<std::size_t>(kMaxTextLength)) {
    stop_run(Failure::kIllegalFunctionCall, Site::kBodyLineGuard);
  }
  if (guarded) {
    print_line(listing, {" ", line});
  } else {
    print_text_line(listing, line);
  }
}

// The number a block count field holds. The common field, digits and then
// blanks, as writers make it, reads as its digits; any other is read as a
// number like any text.
long double block_count_of(const MessageHeader& header) {
  const std::string_view field = field_text(header, header::kBlockCount);
  long digits = 0;
  std::size_t at = 0;
  while (at < field.size() && field[at] >= '0' && field[at] <= '9')
    digits = digits * 10 + (field[at++] - '0');
  const bool plain = at > 0 && field.find_first_not_of(' ', at) == std::string_view::npos;
  if (plain) return static_cast<long double>(digits);
  return parse_number(field, Site::kBlockCount);
}

}  // namespace

void start_message(ScanState& state, const MessageHeader& header) {
  // Summed unrounded, then rounded once.
  const long double count = block_count_of(header);
  state.last_block =
      round_to_int16(static_cast<long double>(state.current_block) + count - 1.0L, Site::kBlockCount);
}

void list_body_lines(ScanState& state, TextOutputFile& listing, std::string& storage) {
  const long first = state.current_block + 1;
  const long last = std::min(state.last_block, state.total_blocks);
  // A line under way across the end of what the buffer holds is put
  // together in storage; every other line is listed from where it lies.
  bool joining = false;
  storage.clear();
  for (long block = first; block <= last;) {
    // The blocks lie back to back in the packet's buffer, as far as it holds them.
    const char* at = packet_block(state.packet, block).data();
    const long count = std::min(last - block + 1, blocks_held_from(state.packet, block));
    const char* const end = at + count * kBlockSize;
    for (;;) {
      const char* separator = find_separator(at, end, kLineSeparator);
      const char* piece_end = separator != nullptr ? separator : end;
      if (joining || separator == nullptr) {
        text_append(storage, std::string_view(at, static_cast<std::size_t>(piece_end - at)),
                    Failure::kIllegalFunctionCall, Site::kBodyLineJoin);
        joining = true;
      }
      if (separator == nullptr) break;
      if (joining) {
        list_line(listing, storage);
        storage.clear();
        joining = false;
      } else {
        list_line(listing, std::string_view(at, static_cast<std::size_t>(separator - at)));
      }
      at = separator + 1;
    }
    block += count;
  }
  // The last line: the rest after the last separator, or nothing at all.
  list_line(listing, storage);
  state.current_block = std::max(first, last + 1);
}

}  // namespace quill
