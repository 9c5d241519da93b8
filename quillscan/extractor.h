// The body line extractor: the lines of a message, taken from its body
// blocks one at a time, joined across block boundaries.
#ifndef QUILL_QUILLSCAN_EXTRACTOR_H_
#define QUILL_QUILLSCAN_EXTRACTOR_H_

#include <string>
#include <string_view>

#include "common/packet.h"
#include "common/packet_file.h"

namespace quill {

// The reader's run state as the extractor sees it. Block numbers and the
// scan position are wider than 16 bits: past the last block of a full
// packet they step beyond 32767, and the scan position, never reset, grows
// by one for every message without body blocks.
struct ScanState {
  PacketInput packet;
  // The body block being scanned, where it lies in the packet's buffer; not
  // looked at while scan_position is kBlockSize or more.
  const PacketBlock* body_block = nullptr;
  long scan_position = kBlockSize;  // 1-based: the last byte of body_block consumed
  long current_block = 2;
  long last_block = 0;
  long total_blocks = 0;
  bool message_done = false;
};

// The next line of the message (without its separator) into `line`. Sets
// message_done along with the last line, which is the blank fill of the last
// body block (empty when the block ends in a separator). A line starting
// with "#" gets a blank in front.
void next_body_line(ScanState& state, std::string& line);
// The same line, seen where it lies in body_block when it can be (a line
// within one block that needs no blank in front), otherwise put together in
// `storage`; either way valid only until the next call.
std::string_view next_body_line_view(ScanState& state, std::string& storage);

}  // namespace quill

#endif  // QUILL_QUILLSCAN_EXTRACTOR_H_
