#include "quillscan/download_walk.h"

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

long MessageWalk::next_by_looking(long after) {
  // No count to go by: the next block that looks like a header is one.
  long next = after + 1;
  for (; next <= whole_blocks_; ++next) {
    if (looks_like_a_header(packet_blocks(blocks_, next, next).substr(0, kBlockSize))) break;
  }
  return next;
}

}  // namespace quill
