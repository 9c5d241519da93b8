#include "quillscan/extractor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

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

// The line being listed, as far as the stretches before took it.
struct BodyLine {
  bool at_start = true;  // nothing of it listed yet
  bool guarded = false;
  std::size_t length = 0;  // as the packet holds it
};

// The lines of one stretch of the body from `at`, `ends` when the body ends
// with it.
void list_stretch(TextOutputFile& listing, std::string_view stretch, std::size_t at, bool ends,
                  BodyLine& line) {
  // A line that starts and ends in one stretch is shorter than a text, so
  // that the common lines need no length check.
  static_assert(kLongestStretch <= kLongestLine);
  for (;;) {
    if (line.at_start) {
      // The common lines, which no check stops, a stretch at a time.
      const LinesAdded added = add_whole_lines(
          listing, std::string_view(stretch.data() + at, stretch.size() - at), kLineSeparator, '#', ends);
      at += added.stop;
      if (at == stretch.size()) {
        line.at_start = added.under_way == 0;
        line.length = added.under_way;
        return;
      }
      line.guarded = true;  // the line at `at` begins with "#"
      add_line_text(listing, " ");
      line.at_start = false;
      line.length = 0;
    }
    // One byte more than a line may hold shows that it does not fit.
    const std::size_t added =
        add_line_part(listing, stretch.substr(at, kLongestLine + 1 - line.length), kLineSeparator);
    at += added;
    line.length += added;
    check_line_length(line.length, line.guarded, false);
    if (at == stretch.size() && !ends) return;  // the line goes on in the next stretch
    check_line_length(line.length, line.guarded, true);
    end_line(listing);
    line = BodyLine{};
    if (at == stretch.size()) return;  // the last line: the rest after the last separator
    ++at;                              // the separator
  }
}

}  // namespace

void start_message(ScanState& state, const MessageHeader& header, std::optional<long> block_count) {
  // The common field, as writers make it, reads as its digits, and a whole
  // sum that is a 16-bit number already needs no rounding.
  if (block_count) {
    const long last = state.current_block + *block_count - 1;
    if (last == static_cast<std::int16_t>(last)) {
      state.last_block = last;
      return;
    }
  }
  // Any other is summed unrounded, then rounded once.
  const long double count = block_count
                                ? static_cast<long double>(*block_count)
                                : parse_number(field_text(header, header::kBlockCount), Site::kBlockCount);
  state.last_block =
      round_to_int16(static_cast<long double>(state.current_block) + count - 1.0L, Site::kBlockCount);
}

MessageHeader read_header(ScanState& state) {
  // One look at the packet for the header and as much of its body as lies
  // with it.
  const std::string_view blocks = packet_blocks(state.packet, state.current_block, state.total_blocks);
  MessageHeader header;
  std::memcpy(header.block.data(), blocks.data(), kBlockSize);
  state.ahead = blocks.substr(kBlockSize);
  return header;
}

void skip_body(ScanState& state) {
  state.ahead = {};
  move_past(state, body_blocks(state));
}

namespace {

// The body from byte `from` of its first stretch on, a stretch at a time,
// with every rule.
[[gnu::noinline]] void list_stretches(ScanState& state, TextOutputFile& listing, BodyBlocks body,
                                      std::string_view ahead, std::size_t from) {
  BodyLine line;
  for (long block = body.first; block <= body.last; ahead = {}) {
    const std::size_t wanted = static_cast<std::size_t>(body.last - block + 1) * kBlockSize;
    const std::string_view blocks = ahead.empty()
                                        ? packet_blocks(state.packet, block, body.last)
                                        : std::string_view(ahead.data(), std::min(ahead.size(), wanted));
    const long next = block + static_cast<long>(blocks.size()) / kBlockSize;
    // The body is a flat run of bytes: it is taken a stretch at a time.
    for (std::size_t at = 0; at < blocks.size(); at += kLongestStretch) {
      const std::size_t size = std::min(blocks.size() - at, kLongestStretch);
      list_stretch(listing, std::string_view(blocks.data() + at, size), std::exchange(from, 0),
                   next > body.last && at + size == blocks.size(), line);
    }
    block = next;
  }
  // A message without body blocks has one empty line.
  if (body.first > body.last) end_line(listing);
}

}  // namespace

void list_body_lines(ScanState& state, TextOutputFile& listing) {
  const BodyBlocks body = body_blocks(state);
  const std::string_view ahead = std::exchange(state.ahead, {});
  std::size_t from = 0;  // in the first stretch
  // The common body, in view with its header and no longer than a stretch:
  // its lines at once, as long as none begins with "#".
  if (body.first <= body.last) {
    const auto size = static_cast<std::size_t>(body.last - body.first + 1) * kBlockSize;
    if (size <= ahead.size() && size <= kLongestStretch) {
      from = add_whole_lines(listing, std::string_view(ahead.data(), size), kLineSeparator, '#', true).stop;
      if (from == size) return move_past(state, body);
    }
  }
  list_stretches(state, listing, body, ahead, from);
  move_past(state, body);
}

}  // namespace quill
