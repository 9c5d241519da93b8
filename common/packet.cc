#include "common/packet.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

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

std::string board_id(std::string_view packet_name) {
  std::string t = upper_ascii(packet_name);
  for (;;) {
    const std::size_t directory = t.find_first_of("\\/");
    if (directory != std::string::npos) {
      t.erase(0, directory + 1);
      continue;
    }
    const std::size_t drive = t.find(':');
    if (drive == std::string::npos) break;
    t.erase(0, drive + 1);
  }
  const std::size_t dot = t.find('.');
  if (dot == std::string::npos || dot == 0) return t;
  return t.substr(0, dot);
}

}  // namespace quill
