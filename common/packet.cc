#include "common/packet.h"

#include <algorithm>
#include <cstring>

namespace quill {

void assign_field(std::span<char> field, std::string_view s) {
  const std::size_t kept = std::min(field.size(), s.size());
  std::memcpy(field.data(), s.data(), kept);
  std::memset(field.data() + kept, ' ', field.size() - kept);
}

MessageHeader blank_header() {
  MessageHeader header;
  header.block.fill(' ');
  field_of(header.block, header::kActive)[0] = kActiveFlag;
  encode_int16(field_of(header.block, header::kConferenceNumber), 0);
  encode_int16(field_of(header.block, header::kLogicalNumber), 0);
  return header;
}

void set_block_count(MessageHeader& header, long count) {
  // Made in place: this is done for every message.
  char digits[24];
  int length = 0;
  auto magnitude = static_cast<unsigned long>(count < 0 ? -count : count);
  do {
    digits[sizeof digits - 1 - length++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (count < 0) digits[sizeof digits - 1 - length++] = '-';
  set_field(header, header::kBlockCount,
            std::string_view(digits + sizeof digits - length, static_cast<std::size_t>(length)));
}

PacketBlock text_block(std::string_view text) {
  PacketBlock block;
  assign_field(block, text);
  return block;
}

}  // namespace quill
