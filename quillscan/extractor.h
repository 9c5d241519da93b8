// The body line extractor: the lines of a message, taken from its body
// blocks and joined across block boundaries, straight into the listing.
//
// A message's body is the bytes of its body blocks, from the block after
// its header to the last block its count gives (cut at the packet's end),
// split at every separator: each piece is a line, the last one (the blank
// fill after the last separator, empty when the last block ends in one)
// included. A message without body blocks has one empty line. A line
// starting with "#" gets a blank in front.
#ifndef QUILL_QUILLSCAN_EXTRACTOR_H_
#define QUILL_QUILLSCAN_EXTRACTOR_H_

#include <optional>
#include <string_view>

#include "common/packet.h"
#include "common/packet_input.h"
#include "common/text_output.h"

namespace quill {

// The reader's run state as the extractor sees it. Block numbers are wider
// than 16 bits: past the last block of a full packet they step beyond 32767.
struct ScanState {
  PacketInput packet;
  long current_block = 2;  // the header block of the message, then the next one's
  long last_block = 0;
  long total_blocks = 0;
  // The blocks after the header that read_header found in memory with it,
  // for the body; valid until the packet is read again.
  std::string_view ahead;
};

// A copy of the header block at current_block.
MessageHeader read_header(ScanState& state);

// Starts the message whose header, read from current_block, is `header`,
// its block count field read as `block_count` (plain_block_count in
// common/packet.h, read once by the caller): its last block is the
// header's plus its block count less one. A field that does not read so
// is read as a number like any text. A count out of the 16-bit range stops
// the run with "Overflow", one with a "%" or "&" it does not satisfy with
// "Type mismatch".
void start_message(ScanState& state, const MessageHeader& header, std::optional<long> block_count);

// Writes the message's body lines to `listing`, each with a line end, and
// moves current_block to the next message's header. A line longer than a
// text can hold stops the run with "Illegal function call", with the lines
// before it listed and nothing of it.
void list_body_lines(ScanState& state, TextOutputFile& listing);
// Moves current_block to the next message's header, as list_body_lines
// does, without listing the body.
void skip_body(ScanState& state);

}  // namespace quill

#endif  // QUILL_QUILLSCAN_EXTRACTOR_H_
