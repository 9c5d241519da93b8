#include "common/download_header.h"

#include <cstdio>

#include "common/board_text.h"

namespace quill {
namespace {

constexpr char kOneByteFiller = ' ';

std::string without_trailing_blanks(std::string_view field) {
  const std::size_t end = field.find_last_not_of(' ');
  return std::string(field.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::string hex_byte(char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return text;
}

std::span<const char> bytes_of(const MessageHeader& header, FieldSpot spot) {
  const std::string_view field = field_text(header, spot);
  return std::span<const char>(field.data(), field.size());
}

bool listed(const ControlDat& control, unsigned number) {
  return find_conference(control, number) != nullptr;
}

}  // namespace

DownloadHeader decode_download_header(const MessageHeader& header, const ControlDat* control) {
  DownloadHeader h;
  const auto add = [&](std::string what) { h.problems.push_back(std::move(what)); };

  h.status = field_text(header, header::kStatus)[0];
  const StatusMeaning meaning = status_meaning(h.status);
  h.kind = meaning.kind;
  h.read = meaning.read;
  // Kept and listed as unknown: some boards mark votes so, or fill blocks that are no message.
  if (h.kind == MessageKind::kUnknown) add("status byte " + hex_byte(h.status) + " is not a status");

  h.number = number_field_value(field_text(header, download::kMessageNumber));
  h.date = field_text(header, header::kDate);
  h.time = field_text(header, header::kTime);
  h.to = without_trailing_blanks(field_text(header, header::kTo));
  h.from = without_trailing_blanks(field_text(header, header::kFrom));
  h.subject = without_trailing_blanks(field_text(header, header::kSubject));
  h.reference = number_field_value(field_text(header, header::kReference));
  if (h.reference == 0) h.reference.reset();

  const std::string_view count_field = field_text(header, header::kBlockCount);
  h.block_count = plain_block_count(header);
  // Without a count the next message cannot be found; under 2, the message has no body.
  if (!h.block_count) {
    add("block count " + shown_value(without_trailing_blanks(count_field)) + " is not a number");
  } else if (*h.block_count < 2) {
    add("block count " + std::to_string(*h.block_count) + " is under 2");
  }

  h.active = field_text(header, header::kActive)[0];
  h.deleted = h.active == download::kDeletedFlag;
  if (h.active != kActiveFlag && !h.deleted) {
    add("active flag is " + hex_byte(h.active) + ", neither " + hex_byte(kActiveFlag) + " (active) nor " +
        hex_byte(download::kDeletedFlag) + " (deleted)");
  }

  const std::span<const char> conference = bytes_of(header, header::kConferenceNumber);
  h.conference = decode_uint16(conference);
  if (control != nullptr && !listed(*control, h.conference)) {
    const auto low = static_cast<std::uint8_t>(conference[0]);
    // Very old boards wrote the conference in one byte, a blank after it.
    if (conference[1] == kOneByteFiller && listed(*control, low)) {
      h.conference = low;
      h.conference_from_one_byte = true;
    } else {
      add("conference " + std::to_string(h.conference) + " is not in CONTROL.DAT");
    }
  }

  h.logical_number = decode_uint16(bytes_of(header, header::kLogicalNumber));
  h.network_tag = field_text(header, header::kNetworkTag)[0] == download::kNetworkTagMark;
  return h;
}

}  // namespace quill
