// Expected packets, built block by block the way a test states them.
#ifndef QUILL_TESTS_PACKET_BUILDER_H_
#define QUILL_TESTS_PACKET_BUILDER_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/packet.h"

namespace quill::testing {

struct HeaderFields {
  std::string status = " ";
  std::string conference_text = "0";
  std::string date = "12-22-26";
  std::string time = "14:06";
  std::string to;
  std::string from;
  std::string subject;
  std::string reference = "0";
  std::string block_count = "1";
  int conference_number = 0;
};

inline std::string header_bytes(const HeaderFields& f) {
  MessageHeader h;
  set_field(h, header::kStatus, f.status);
  set_field(h, header::kConferenceText, f.conference_text);
  set_field(h, header::kDate, f.date);
  set_field(h, header::kTime, f.time);
  set_field(h, header::kTo, f.to);
  set_field(h, header::kFrom, f.from);
  set_field(h, header::kSubject, f.subject);
  set_field(h, header::kPassword, "");
  set_field(h, header::kReference, f.reference);
  set_field(h, header::kBlockCount, f.block_count);
  field_of(h.block, header::kActive)[0] = kActiveFlag;
  encode_int16(field_of(h.block, header::kConferenceNumber), static_cast<std::int16_t>(f.conference_number));
  encode_int16(field_of(h.block, header::kLogicalNumber), 0);
  set_field(h, header::kNetworkTag, "");
  return std::string(h.block.data(), h.block.size());
}

// The body blocks of these lines: each line and a separator, blank-filled.
inline std::string body_bytes(const std::vector<std::string>& lines) {
  std::string stream;
  for (const std::string& line : lines) {
    stream += line;
    stream += kLineSeparator;
  }
  if (stream.size() % kBlockSize != 0) stream.append(kBlockSize - stream.size() % kBlockSize, ' ');
  return stream;
}

// One message: its header with the right block count, then its body.
inline std::string message_bytes(HeaderFields fields, const std::vector<std::string>& lines) {
  const std::string body = body_bytes(lines);
  fields.block_count = std::to_string(1 + body.size() / kBlockSize);
  return header_bytes(fields) + body;
}

inline std::string board_bytes(std::string_view id) {
  const PacketBlock block = text_block(id);
  return std::string(block.data(), block.size());
}

}  // namespace quill::testing

#endif  // QUILL_TESTS_PACKET_BUILDER_H_
