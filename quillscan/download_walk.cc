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
  message.header_block = at_;
  std::memcpy(message.header.block.data(), packet_blocks(blocks_, at_, at_).data(), kBlockSize);
  message.count = plain_block_count(message.header);
  message.next_found_by_looking = !message.count || *message.count < 1;
  if (!message.next_found_by_looking) {
    message.last_block = std::min(at_ + *message.count - 1, total_blocks_);
    message.next_block = at_ + *message.count;
  } else {
    // No count to go by: the next block that looks like a header is one.
    long next = at_ + 1;
    for (; next <= whole_blocks_; ++next) {
      if (looks_like_a_header(packet_blocks(blocks_, next, next).substr(0, kBlockSize))) break;
    }
    message.last_block = next - 1;
    message.next_block = next;
  }
  at_ = message.next_block;
  return true;
}

}  // namespace quill
