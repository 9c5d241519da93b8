#include "common/packet.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/text.h"

namespace quill {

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
  const char* const end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  set_field(header, header::kBlockCount, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

PacketBlock text_block(std::string_view text) {
  PacketBlock block;
  assign_field(block, text);
  return block;
}

std::string board_id(std::string_view packet_name) {
  std::string t = upper_ascii(packet_name);
  // Directories and a drive go, up to the last separator of either (none:
  // npos + 1 erases nothing).
  t.erase(0, t.find_last_of("\\/:") + 1);
  const std::size_t dot = t.find('.');
  if (dot == std::string::npos || dot == 0) return t;
  return t.substr(0, dot);
}

}  // namespace quill
