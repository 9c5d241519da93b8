#include "common/packet.h"

#include <algorithm>

namespace quill {

void assign_field(std::span<char> field, std::string_view s) {
  const std::size_t kept = std::min(field.size(), s.size());
  std::copy_n(s.data(), kept, field.data());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(kept), field.end(), ' ');
}

PacketBlock text_block(std::string_view text) {
  PacketBlock block;
  assign_field(block, text);
  return block;
}

}  // namespace quill
