/*
 * Turns a raw header block into a DownloadHeader and words its faults for the user. Decoding reads
 * the values once, copies them, cuts the text fields out of the block, and passes the same values
 * on to be worded, so the problem texts rest on the fault bits of that one reading.
 */
#include "common/download_header.h"

#include <cstdio>

#include "common/board_text.h"

namespace quill {
namespace {

std::string without_trailing_blanks(std::string_view field) {
  // A field of blanks alone finds no end and gives an empty string; "BOB  " ends at 2 and keeps 3
  // bytes.
  const std::size_t end = field.find_last_not_of(' ');
  return std::string(field.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::string hex_byte(char c) {
  char text[8];
  // Going through unsigned char stops sign extension where char is signed: 0xE2 prints as 0xE2,
  // not 0xFFFFFFE2.
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return text;
}

std::span<const char> bytes_of(const MessageHeader& header, FieldSpot spot) {
  const std::string_view field = field_text(header, spot);
  return std::span<const char>(field.data(), field.size());
}

}  // namespace

void add_header_problems(const MessageHeader& header, const HeaderValues& h,
                         std::vector<std::string>& problems) {
  if (h.faults == 0) return;
  if ((h.faults & header_fault::kStatus) != 0)
    problems.push_back("status byte " + hex_byte(h.status) + " is not a status");
  if ((h.faults & header_fault::kBlockCount) != 0) {
    // One fault bit covers two cases, told apart by whether a count was read. Without one there is
    // no number to show, so the field's own text is quoted.
    if (!h.block_count) {
      problems.push_back("block count " +
                         shown_value(without_trailing_blanks(field_text(header, header::kBlockCount))) +
                         " is not a number");
    } else {
      problems.push_back("block count " + std::to_string(*h.block_count) + " is under 2");
    }
  }
  if ((h.faults & header_fault::kActive) != 0) {
    problems.push_back("active flag is " + hex_byte(h.active) + ", neither " + hex_byte(kActiveFlag) +
                       " (active) nor " + hex_byte(download::kDeletedFlag) + " (deleted)");
  }
  // With this bit set the one-byte form was not taken, so the number shown is the full 16-bit one.
  if ((h.faults & header_fault::kConference) != 0)
    problems.push_back("conference " + std::to_string(h.conference) + " is not in CONTROL.DAT");
}

DownloadHeader decode_download_header(const MessageHeader& header, const ControlDat* control) {
  // A null `control` also turns the checks off, and the reader then never calls the lambda, so the
  // dereference in it is not reached.
  const HeaderValues v =
      read_header_values(header, plain_block_count(header), control != nullptr,
                         [control](unsigned number) { return find_conference(*control, number) != nullptr; });
  DownloadHeader h;
  h.status = v.status;
  h.kind = v.kind;
  h.read = v.read;
  h.number = v.number;
  h.date = field_text(header, header::kDate);
  h.time = field_text(header, header::kTime);
  h.to = without_trailing_blanks(field_text(header, header::kTo));
  h.from = without_trailing_blanks(field_text(header, header::kFrom));
  h.subject = without_trailing_blanks(field_text(header, header::kSubject));
  h.reference = v.reference;
  h.block_count = v.block_count;
  h.active = v.active;
  h.deleted = v.deleted;
  h.conference = v.conference;
  h.conference_from_one_byte = v.conference_from_one_byte;
  h.logical_number = decode_uint16(bytes_of(header, header::kLogicalNumber));
  h.network_tag = field_text(header, header::kNetworkTag)[0] == download::kNetworkTagMark;
  add_header_problems(header, v, h.problems);
  return h;
}

}  // namespace quill
