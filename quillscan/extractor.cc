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

// The number a block count field holds. The common field, as writers make
// it, reads as its digits; any other is read as a number like any text.
long double block_count_of(const MessageHeader& header) {
  if (const std::optional<long> count = plain_block_count(header)) return static_cast<long double>(*count);
  return parse_number(field_text(header, header::kBlockCount), Site::kBlockCount);
}

// The blocks of the message's body, as the walk takes them.
struct BodyBlocks {
  long first;
  long last;
};
BodyBlocks body_blocks(const ScanState& state) {
  return {state.current_block + 1, std::min(state.last_block, state.total_blocks)};
}
// The next message's header: after the body, and never before the block
// after this header.
void move_past(ScanState& state, BodyBlocks body) {
  state.current_block = std::max(body.first, body.last + 1);
}

}  // namespace

void start_message(ScanState& state, const MessageHeader& header) {
  // Summed unrounded, then rounded once.
  const long double count = block_count_of(header);
  state.last_block =
      round_to_int16(static_cast<long double>(state.current_block) + count - 1.0L, Site::kBlockCount);
}

void skip_body(ScanState& state) { move_past(state, body_blocks(state)); }

void list_body_lines(ScanState& state, TextOutputFile& listing) {
  const BodyBlocks body = body_blocks(state);
  const long first = body.first;
  const long last = body.last;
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
  move_past(state, body);
}

}  // namespace quill
