#include "quillscan/extractor.h"

#include <algorithm>
#include <cstring>

#include "common/byte_scan.h"
#include "common/number.h"
#include "common/stop.h"
#include "common/text.h"

namespace quill {
namespace {

// Room asked of the listing for each stretch of straight copying.
constexpr std::size_t kListingRoom = 8 * 1024;

// A body line cannot be longer than a text, nor can its listing line, which
// has a blank in front when the line starts with "#".
void check_line_length(std::size_t length, bool guarded) {
  if (length > static_cast<std::size_t>(kMaxTextLength)) stop_run(Failure::kIllegalFunctionCall, Site::kBodyLineJoin);
  if (guarded && length + 1 > static_cast<std::size_t>(kMaxTextLength)) {
    stop_run(Failure::kIllegalFunctionCall, Site::kBodyLineGuard);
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

void list_body_lines(ScanState& state, TextOutputFile& listing) {
  const long first = state.current_block + 1;
  const long last = std::min(state.last_block, state.total_blocks);
  // The body goes from the packet's buffer straight into the listing's: each
  // piece up to a separator is searched while it is copied, and a line end
  // goes where the separator was. A line is counted as written only once it
  // is whole and known to fit, so a line too long never reaches the listing,
  // nor does a line cut short by the stop.
  std::span<char> room = text_output_window(listing, 0, kListingRoom);
  char* line = room.data();  // the start of the line under way
  char* out = line;          // where its next byte goes
  char* limit = room.data() + room.size() - kCopyOverrun;
  std::size_t length = 0;  // the line's bytes so far, as the packet holds them
  bool line_start = true;
  bool guarded = false;
  for (long block = first; block <= last;) {
    // The blocks lie back to back in the packet's buffer, as far as it holds them.
    const char* at = packet_block(state.packet, block).data();
    const long count = std::min(last - block + 1, blocks_held_from(state.packet, block));
    const char* const end = at + count * kBlockSize;
    while (at != end) {
      if (limit - out < static_cast<std::ptrdiff_t>(kCopyOverrun)) {
        check_line_length(length, false);
        const std::size_t held = static_cast<std::size_t>(out - line);
        room = text_output_window(listing, held, kListingRoom);
        out = room.data();
        line = out - held;
        limit = room.data() + room.size() - kCopyOverrun;
      }
      if (line_start) {
        guarded = *at == '#';
        if (guarded) *out++ = ' ';
        line_start = false;
      }
      const char* const piece_end = end - at < limit - out ? end : at + (limit - out);
      const std::size_t copied = copy_to_separator(at, piece_end, out, kLineSeparator);
      at += copied;
      out += copied;
      length += copied;
      if (at == piece_end) continue;
      // At a separator.
      check_line_length(length, guarded);
      *out++ = '\r';
      *out++ = '\n';
      mark_lines_written(listing, static_cast<std::size_t>(out - line));
      line = out;
      length = 0;
      line_start = true;
      guarded = false;
      ++at;
    }
    // A line under way that is too long already stops before more is read.
    check_line_length(length, false);
    block += count;
  }
  // The last line: the rest after the last separator, or nothing at all.
  check_line_length(length, guarded);
  *out++ = '\r';
  *out++ = '\n';
  mark_lines_written(listing, static_cast<std::size_t>(out - line));
  state.current_block = std::max(first, last + 1);
}

}  // namespace quill
