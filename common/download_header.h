// A message header block of a board's download packet (MESSAGES.DAT). The
// block has the reply packet's layout (common/packet.h) and is read with
// its codec; a download gives these fields their own meaning:
//
//   offset 0    status: public/private/... and read or not (below)
//   offset 1    the message's number on the board, not a conference (kMessageNumber)
//   offset 108  the number of the message it replies to; blank or 0 for none
//   offset 116  blocks in the message, header included, as boards read the field
//   offset 122  kActiveFlag (0xE1) active, kDeletedFlag (0xE2) deleted
//   offset 123  the conference, 16-bit little-endian unsigned (very old boards: see below)
//   offset 125  the message's place in this packet, little-endian; often 0 or blank
//   offset 127  "*" when the message carries a network tag line
#ifndef QUILL_COMMON_DOWNLOAD_HEADER_H_
#define QUILL_COMMON_DOWNLOAD_HEADER_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/control_dat.h"
#include "common/packet.h"

namespace quill {

namespace download {
inline constexpr FieldSpot kMessageNumber = header::kConferenceText;
inline constexpr char kDeletedFlag = static_cast<char>(0xE2);
inline constexpr char kNetworkTagMark = '*';
}  // namespace download

enum class MessageKind {
  kPublic,
  kPrivate,  // to its addressee only
  kCommentToSysop,
  kSenderPassword,      // protected by the sender's password
  kGroupPassword,       // protected by a group's password
  kGroupPasswordToAll,  // a group password's message to all
  kUnknown,             // a byte the format does not give, such as "V" for a vote, or NUL or 0xFF
};

enum class ReadState { kUnread, kRead, kUntold };  // kUntold: for kGroupPasswordToAll and kUnknown

// What a status byte means:
//   ' ' public unread      '-' public read
//   '*' private unread     '+' private read
//   '~' comment unread     '`' comment read
//   '%' sender-password unread   '^' read
//   '!' group-password unread    '#' read
//   '$' group-password to all
struct StatusMeaning {
  MessageKind kind;
  ReadState read;
};
constexpr StatusMeaning status_meaning(char status) {
  switch (status) {
    case ' ': return {MessageKind::kPublic, ReadState::kUnread};
    case '-': return {MessageKind::kPublic, ReadState::kRead};
    case '*': return {MessageKind::kPrivate, ReadState::kUnread};
    case '+': return {MessageKind::kPrivate, ReadState::kRead};
    case '~': return {MessageKind::kCommentToSysop, ReadState::kUnread};
    case '`': return {MessageKind::kCommentToSysop, ReadState::kRead};
    case '%': return {MessageKind::kSenderPassword, ReadState::kUnread};
    case '^': return {MessageKind::kSenderPassword, ReadState::kRead};
    case '!': return {MessageKind::kGroupPassword, ReadState::kUnread};
    case '#': return {MessageKind::kGroupPassword, ReadState::kRead};
    case '$': return {MessageKind::kGroupPasswordToAll, ReadState::kUntold};
    default: return {MessageKind::kUnknown, ReadState::kUntold};
  }
}

// The same for every byte, looked up where each header is read.
inline constexpr std::array<StatusMeaning, 256> kStatusMeanings = [] {
  std::array<StatusMeaning, 256> meanings{};
  for (std::size_t i = 0; i < meanings.size(); ++i) meanings[i] = status_meaning(static_cast<char>(i));
  return meanings;
}();

struct DownloadHeader {
  char status = ' ';  // the byte as it is
  MessageKind kind = MessageKind::kUnknown;
  ReadState read = ReadState::kUntold;
  std::optional<long> number;       // as boards read the field (number_field_value); nothing when it is none
  std::string date;                 // the field's 8 bytes as they are, mm-dd-yy when the board is right
  std::string time;                 // the field's 5 bytes as they are, hh:mm
  std::string to, from, subject;    // trailing blanks dropped
  std::optional<long> reference;    // nothing for a blank field, 0 or no number
  std::optional<long> block_count;  // as boards read it (plain_block_count); nothing when it is no number
  char active = kActiveFlag;        // the byte as it is
  bool deleted = false;             // the byte is kDeletedFlag
  std::uint16_t conference = 0;
  bool conference_from_one_byte = false;  // the old one-byte form was taken (see decode_download_header)
  std::uint16_t logical_number = 0;
  bool network_tag = false;
  // What a check tells, in the order of the fields in the block.
  std::vector<std::string> problems;
};

// What one pass over a header block gives, with no text made: the values
// and a bit for each thing a check tells (header_fault), for a walk over
// every message.
namespace header_fault {
inline constexpr std::uint8_t kStatus = 1;      // a status byte the format does not give
inline constexpr std::uint8_t kBlockCount = 2;  // a block count that is no number, or under 2
inline constexpr std::uint8_t kActive = 4;      // an active flag that is neither kActiveFlag nor kDeletedFlag
inline constexpr std::uint8_t kConference = 8;  // a conference CONTROL.DAT does not list
}  // namespace header_fault
struct HeaderValues {
  char status = ' ';
  MessageKind kind = MessageKind::kUnknown;
  ReadState read = ReadState::kUntold;
  std::optional<long> number;
  std::optional<long> reference;
  std::optional<long> block_count;
  char active = kActiveFlag;
  bool deleted = false;
  std::uint16_t conference = 0;
  bool conference_from_one_byte = false;
  std::uint8_t faults = 0;  // header_fault bits
};

// The values of `header`, its block count read already as `block_count`
// (plain_block_count). `listed(number)`, when `checks` is set, says whether
// CONTROL.DAT lists a conference: a number it does not list, but whose low
// byte it does while the high byte is a blank (0x20), is the one-byte form
// of very old boards and gives the low byte. Unchecked, the number is taken
// as it is.
template <class Listed>
HeaderValues read_header_values(const MessageHeader& header, std::optional<long> block_count, bool checks,
                                Listed listed);

// The same with no number read: the message's number and reference left
// empty, for a walk that needs only the checks and the conference.
template <class Listed>
HeaderValues read_header_checks(const MessageHeader& header, std::optional<long> block_count, bool checks,
                                Listed listed);

// The texts of the faults `values` has (short, lower case), in the order
// of the fields in the block, appended to `problems`:
//   - a status byte the format does not give (the message is still decoded, as kUnknown);
//   - a block count that is no number, or under 2;
//   - an active flag that is neither kActiveFlag nor kDeletedFlag;
//   - a conference CONTROL.DAT does not list.
void add_header_problems(const MessageHeader& header, const HeaderValues& values,
                         std::vector<std::string>& problems);

// The header block `header` as a download packet means it, whole: its
// values (read_header_values, the conferences checked against `control`
// when it is given), its texts, and the texts of its problems.
DownloadHeader decode_download_header(const MessageHeader& header, const ControlDat* control);

// ---- Implementation

template <class Listed>
HeaderValues read_header_checks(const MessageHeader& header, std::optional<long> block_count, bool checks,
                                Listed listed) {
  HeaderValues h;
  const char* const block = header.block.data();
  h.status = block[header::kStatus.offset];
  const StatusMeaning meaning = kStatusMeanings[static_cast<unsigned char>(h.status)];
  h.kind = meaning.kind;
  h.read = meaning.read;
  // Kept and listed as unknown: some boards mark votes so, or fill blocks that are no message.
  if (h.kind == MessageKind::kUnknown) h.faults |= header_fault::kStatus;
  h.block_count = block_count;
  // Without a count the next message cannot be found; under 2, the message has no body.
  if (!h.block_count || *h.block_count < 2) h.faults |= header_fault::kBlockCount;
  h.active = block[header::kActive.offset];
  h.deleted = h.active == download::kDeletedFlag;
  if (h.active != kActiveFlag && !h.deleted) h.faults |= header_fault::kActive;
  const char* const conference = block + header::kConferenceNumber.offset;
  h.conference = decode_uint16(std::span<const char>(conference, 2));
  if (checks && !listed(unsigned{h.conference})) {
    const auto low = static_cast<std::uint8_t>(conference[0]);
    // Very old boards wrote the conference in one byte, a blank after it.
    if (conference[1] == ' ' && listed(unsigned{low})) {
      h.conference = low;
      h.conference_from_one_byte = true;
    } else {
      h.faults |= header_fault::kConference;
    }
  }
  return h;
}

template <class Listed>
HeaderValues read_header_values(const MessageHeader& header, std::optional<long> block_count, bool checks,
                                Listed listed) {
  HeaderValues h = read_header_checks(header, block_count, checks, listed);
  h.number = number_field_of(header, download::kMessageNumber);
  h.reference = number_field_of(header, header::kReference);
  if (h.reference == 0) h.reference.reset();
  return h;
}

}  // namespace quill

#endif  // QUILL_COMMON_DOWNLOAD_HEADER_H_
