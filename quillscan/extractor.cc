#include "quillscan/extractor.h"

#include <algorithm>

#include "common/number.h"
#include "common/stop.h"
#include "common/text.h"

namespace quill {
namespace {

constexpr auto kLongestLine = static_cast<std::size_t>(kMaxTextLength);

// A body line cannot be longer than a text, nor can its listing line, which
// has a blank in front when the line starts with "#". `length` counts the
// line's bytes as the packet holds them.
void check_line_length(std::size_t length, bool guarded, bool whole) {
  if (length > kLongestLine) stop_run(Failure::kIllegalFunctionCall, Site::kBodyLineJoin);
  if (whole && guarded && length + 1 > kLongestLine)
    stop_run(Failure::kIllegalFunctionCall, Site::kBodyLineGuard);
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

void list_body_lines(ScanState& state, TextOutputFile& listing) {
  const long first = state.current_block + 1;
  const long last = std::min(state.last_block, state.total_blocks);
  // Each piece of the body up to a separator goes straight from the packet
  // into the listing's line under way; a separator ends the line there.
  std::size_t length = 0;  // of the line under way, as the packet holds it
  bool line_start = true;
  bool guarded = false;
  for (long block = first; block <= last;) {
    const std::string_view blocks = packet_blocks(state.packet, block, last);
    std::size_t at = 0;
    while (at < blocks.size()) {
      if (line_start) {
        // The common lines, which no check stops, a stretch at a time.
        at += add_whole_lines(listing, blocks.substr(at), kLineSeparator, kLongestLine, '#');
        if (at == blocks.size()) break;
        guarded = blocks[at] == '#';
        if (guarded) add_line_part(listing, " ", kLineSeparator);
        line_start = false;
      }
      // One byte more than a line may hold shows that it does not fit.
      const std::string_view part = blocks.substr(at, kLongestLine + 1 - length);
      const std::size_t added = add_line_part(listing, part, kLineSeparator);
      at += added;
      length += added;
      check_line_length(length, guarded, false);
      if (at == blocks.size()) break;  // the line goes on after these blocks
      check_line_length(length, guarded, true);
      end_line(listing);
      ++at;  // the separator
      length = 0;
      line_start = true;
    }
    block += static_cast<long>(blocks.size()) / kBlockSize;
  }
  // The last line: the rest after the last separator, or nothing at all.
  check_line_length(length, guarded, true);
  end_line(listing);
  state.current_block = std::max(first, last + 1);
}

}  // namespace quill
