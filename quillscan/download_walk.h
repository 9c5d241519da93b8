// The messages of a download packet's MESSAGES.DAT, walked forward from
// block 2 by their block counts, and their body lines.
//
// A count, read as boards read it, tells where the next header is: the
// header's block plus the count. A count that is no number, or 0, cannot
// be walked by; the next block whose active flag is a message's (0xE1 or
// 0xE2) is taken for the next header then, as a reader that is to list
// what it can does. A count that runs past the end is cut there. Stray
// bytes at the end, short of a whole block, hold no header.
#ifndef QUILL_QUILLSCAN_DOWNLOAD_WALK_H_
#define QUILL_QUILLSCAN_DOWNLOAD_WALK_H_

#include <optional>
#include <string>
#include <string_view>

#include "common/packet.h"
#include "common/packet_input.h"

namespace quill {

struct WalkedMessage {
  long header_block = 0;  // from 2
  MessageHeader header;
  long last_block = 0;                 // of its body: header_block when it has none
  std::optional<long> count;           // as the header gives it
  long next_block = 0;                 // where the walk goes on
  bool next_found_by_looking = false;  // the count could not be walked by
};

class MessageWalk {
 public:
  // Headers lie in the `whole_blocks` of the blocks; bodies run to the
  // packet's last block, one cut short by its end included.
  MessageWalk(PacketInput& blocks, long whole_blocks, long total_blocks)
      : blocks_(blocks), whole_blocks_(whole_blocks), total_blocks_(total_blocks) {}
  // The next message, or false at the end of the blocks.
  bool next(WalkedMessage& message);

 private:
  PacketInput& blocks_;
  long whole_blocks_;
  long total_blocks_;
  long at_ = 2;
};

// A body's lines, each up to a `separator` (0xE3, or LF for a UTF-8 body),
// handed to `take(line)` in order. The last part, after the last
// separator, is the fill of the last block: blanks or NULs after the
// text, which are no line; what is left of it when they are taken away is
// a line. A line that runs over blocks is put together in `storage`.
template <typename Take>
void read_body_lines(PacketInput& blocks, long first, long last, char separator, std::string& storage,
                     Take take);

// ---- Implementation

namespace walk_detail {
std::string_view without_fill(std::string_view part);
}

template <typename Take>
void read_body_lines(PacketInput& blocks, long first, long last, char separator, std::string& storage,
                     Take take) {
  bool stored = false;  // the line under way is in storage
  for (long block = first; block <= last;) {
    const std::string_view bytes = packet_blocks(blocks, block, last);
    std::size_t at = 0;
    for (;;) {
      const std::size_t end = bytes.find(separator, at);
      if (end == std::string_view::npos) {
        if (!stored) storage.clear();
        storage.append(bytes.substr(at));
        stored = true;
        break;
      }
      const std::string_view part = bytes.substr(at, end - at);
      if (stored) {
        storage.append(part);
        take(std::string_view(storage));
        stored = false;
      } else {
        take(part);
      }
      at = end + 1;
    }
    block += static_cast<long>(bytes.size() / kBlockSize);
  }
  if (!stored) return;
  const std::string_view rest = walk_detail::without_fill(storage);
  if (!rest.empty()) take(rest);
}

}  // namespace quill

#endif  // QUILL_QUILLSCAN_DOWNLOAD_WALK_H_
