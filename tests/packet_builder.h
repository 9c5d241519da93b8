// Expected packets, built block by block the way a test states them.
#ifndef QUILL_TESTS_PACKET_BUILDER_H_
#define QUILL_TESTS_PACKET_BUILDER_H_

#include <optional>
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
  MessageHeader h = blank_header();
  set_field(h, header::kStatus, f.status);
  set_field(h, header::kConferenceText, f.conference_text);
  set_field(h, header::kDate, f.date);
  set_field(h, header::kTime, f.time);
  set_field(h, header::kTo, f.to);
  set_field(h, header::kFrom, f.from);
  set_field(h, header::kSubject, f.subject);
  set_field(h, header::kReference, f.reference);
  set_field(h, header::kBlockCount, f.block_count);
  encode_int16(field_of(h.block, header::kConferenceNumber), static_cast<std::int16_t>(f.conference_number));
  return std::string(h.block.data(), h.block.size());
}

// The body blocks of these lines as the writer packs them: each line and a
// separator, blank-filled; a lone separator when there are no lines.
inline std::string body_bytes(const std::vector<std::string>& lines) {
  std::string stream;
  if (lines.empty()) stream += kLineSeparator;
  for (const std::string& line : lines) {
    stream += line;
    stream += kLineSeparator;
  }
  if (stream.size() % kBlockSize != 0) stream.append(kBlockSize - stream.size() % kBlockSize, ' ');
  return stream;
}

// One message: its header with the right block count, then its body.
// A header that checks clean but for its date and time: it has someone to
// go to.
inline const HeaderFields kToAll = [] {
  HeaderFields h;
  h.to = "ALL";
  return h;
}();

inline std::string message_bytes(HeaderFields fields, const std::vector<std::string>& lines) {
  const std::string body = body_bytes(lines);
  fields.block_count = std::to_string(1 + body.size() / kBlockSize);
  return header_bytes(fields) + body;
}

// The headers of a packet, walked from block 2 by their block counts: their
// block numbers, or nothing when a header is not one the writer makes (its
// active flag missing, a count below 2) or the chain does not end exactly
// at the packet's last block. With `under_way`, a header still all zero
// ends the walk there: a message being written, with what follows it.
inline std::optional<std::vector<long>> walk_headers(const std::string& packet, bool under_way = false) {
  if (packet.size() % kBlockSize != 0 || packet.empty()) return std::nullopt;
  const long blocks = static_cast<long>(packet.size() / kBlockSize);
  std::vector<long> headers;
  long at = 2;
  while (at <= blocks) {
    const std::string block = packet.substr(static_cast<std::size_t>(at - 1) * kBlockSize, kBlockSize);
    if (under_way && block == std::string(kBlockSize, '\0')) return headers;
    if (block[header::kActive.offset] != kActiveFlag) return std::nullopt;
    const long count = std::stol(block.substr(header::kBlockCount.offset, header::kBlockCount.width));
    if (count < 2) return std::nullopt;
    headers.push_back(at);
    at += count;
  }
  if (at != blocks + 1) return std::nullopt;
  return headers;
}

// The packet with the date and time of every header blanked, for comparing
// packets written at different times.
inline std::string unstamped(std::string packet) {
  if (const auto headers = walk_headers(packet)) {
    for (const long at : *headers) {
      const std::size_t header = static_cast<std::size_t>(at - 1) * kBlockSize;
      packet.replace(header + header::kDate.offset, header::kDate.width + header::kTime.width,
                     header::kDate.width + header::kTime.width, ' ');
    }
  }
  return packet;
}

inline std::string board_bytes(std::string_view id) {
  const PacketBlock block = text_block(id);
  return std::string(block.data(), block.size());
}

}  // namespace quill::testing

#endif  // QUILL_TESTS_PACKET_BUILDER_H_
