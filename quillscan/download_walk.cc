#include "quillscan/download_walk.h"

#include <algorithm>
#include <cstring>

#include "common/download_header.h"

namespace quill {
namespace {

bool looks_like_a_header(std::string_view block) {
  const char active = block[header::kActive.offset];
  return active == kActiveFlag || active == download::kDeletedFlag;
}

}  // namespace

namespace walk_detail {

std::string_view without_fill(std::string_view part) {
  const std::size_t end = part.find_last_not_of(std::string_view(" \0", 2));
  return part.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

}  // namespace walk_detail

bool MessageWalk::next(WalkedMessage& message) {
  if (at_ > whole_blocks_) return false;
  const long at = at_;
  message.header_block = at;
  // The header and as much of the body as is in view, in one look.
  const std::string_view view = packet_blocks(blocks_, at, total_blocks_);
  std::memcpy(message.header.block.data(), view.data(), kBlockSize);
  message.count = plain_block_count(message.header);
  message.next_found_by_looking = !message.count || *message.count < 1;
  if (!message.next_found_by_looking) {
    message.last_block = std::min(at + *message.count - 1, total_blocks_);
    message.next_block = at + *message.count;
  } else {
    // No count to go by: the next block that looks like a header is one.
    long next = at + 1;
    for (; next <= whole_blocks_; ++next) {
      if (looks_like_a_header(packet_blocks(blocks_, next, next).substr(0, kBlockSize))) break;
    }
    message.last_block = next - 1;
    message.next_block = next;
  }
  at_ = message.next_block;
  const long body_blocks = message.last_block - at;
  if (body_blocks <= 0) {
    message.ahead = {};
  } else if (!message.next_found_by_looking && view.size() > kBlockSize) {
    message.ahead = std::string_view(
        view.data() + kBlockSize,
        std::min(view.size() - kBlockSize, static_cast<std::size_t>(body_blocks) * kBlockSize));
  } else {
    message.ahead = packet_blocks(blocks_, at + 1, message.last_block);
  }
  return true;
}

}  // namespace quill
