#include "quillscan/packet_check.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "common/cp437.h"
#include "common/download_header.h"
#include "common/text.h"

namespace quill {
namespace {

// The field as a problem shows it: trailing blanks dropped, quoted, its
// bytes from 0x80 up as they are (the whole problem is shown as the
// console shows code page 437).
std::string shown(std::string_view field) {
  const std::size_t end = field.find_last_not_of(' ');
  return quoted_value(field.substr(0, end == std::string_view::npos ? 0 : end + 1), false);
}

std::string counted(std::uint64_t n, std::string_view thing) {
  return std::to_string(n) + " " + std::string(thing) + (n == 1 ? "" : "s");
}

// The value of the two decimal digits at `s`, or -1.
int two_digits(const char* s) {
  const unsigned tens = static_cast<unsigned char>(s[0]) - unsigned{'0'};
  const unsigned ones = static_cast<unsigned char>(s[1]) - unsigned{'0'};
  if (tens > 9 || ones > 9) return -1;
  return static_cast<int>(tens * 10 + ones);
}

bool in_range(int value, int low, int high) { return value >= low && value <= high; }

bool is_date(std::string_view date) {
  return date[2] == '-' && date[5] == '-' && in_range(two_digits(date.data()), 1, 12) &&
         in_range(two_digits(date.data() + 3), 1, 31) && two_digits(date.data() + 6) >= 0;
}

bool is_time(std::string_view time) {
  return time[2] == ':' && in_range(two_digits(time.data()), 0, 23) &&
         in_range(two_digits(time.data() + 3), 0, 59);
}

std::string hex_byte(char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return text;
}

// What the cheap pass over a header finds, a bit each.
enum Fault : unsigned {
  kStatusFault = 1u << 0,
  kConferenceFault = 1u << 1,
  kDateFault = 1u << 2,
  kTimeFault = 1u << 3,
  kBlankAddressee = 1u << 4,
  kCountNotNumber = 1u << 5,
  kCountUnderTwo = 1u << 6,
  kCountPastEnd = 1u << 7,
  kActiveFault = 1u << 8,
};

bool is_blank(std::string_view field) {
  for (const char c : field) {
    if (c != ' ') return false;
  }
  return true;
}

// The conference number as a board takes it, by how the text reads.
int conference_number(const MessageHeader& header) {
  const std::string_view number_field = field_text(header, header::kConferenceNumber);
  return decode_int16(std::span<const char>(number_field.data(), number_field.size()));
}

// Some boards take the conference from the text, others from the number:
// where they differ, the board decides where the message goes. Boards read
// the text as C's atol does, so readers pad it as they like; the number is
// unsigned to them, signed to a writer that puts a "-" first.
bool conference_agrees(const MessageHeader& header) {
  const int number = conference_number(header);
  const std::optional<long> text_number = number_field_of(header, header::kConferenceText, true);
  return text_number &&
         (*text_number < 0 ? *text_number == number : *text_number == static_cast<std::uint16_t>(number));
}

// Every rule of a header at once, each a bit of the answer; no text is made.
// The conference, date and time fields of a header, as they lie.
GoodFields fields_of(const MessageHeader& header) {
  static_assert(header::kConferenceText.offset + header::kConferenceText.width == header::kDate.offset &&
                header::kDate.offset + header::kDate.width == header::kTime.offset);
  GoodFields fields;
  std::memcpy(fields.texts.data(), header.block.data() + header::kConferenceText.offset, fields.texts.size());
  std::memcpy(fields.number.data(), header.block.data() + header::kConferenceNumber.offset,
              fields.number.size());
  fields.good = true;
  return fields;
}

unsigned header_faults(const MessageHeader& header, std::optional<long> block_count, long block,
                       long total_blocks, GoodFields& last_good) {
  unsigned faults = 0;
  // A board that does not know the byte cannot tell a private message from a public one.
  const char status = field_text(header, header::kStatus)[0];
  if (kStatusMeanings[static_cast<unsigned char>(status)].kind == MessageKind::kUnknown)
    faults |= kStatusFault;
  // The fields of the header before, found good, need no second look.
  const GoodFields fields = fields_of(header);
  if (!last_good.good || fields.texts != last_good.texts || fields.number != last_good.number) {
    if (!conference_agrees(header)) faults |= kConferenceFault;
    // Boards date and time the message by these fields, and some refuse one
    // they cannot read.
    if (!is_date(field_text(header, header::kDate))) faults |= kDateFault;
    if (!is_time(field_text(header, header::kTime))) faults |= kTimeFault;
    if ((faults & (kConferenceFault | kDateFault | kTimeFault)) == 0) last_good = fields;
  }
  // A board posts a message without an addressee to nobody.
  if (is_blank(field_text(header, header::kTo))) faults |= kBlankAddressee;
  // As boards read it: older boards right-justify the count. A board that
  // cannot read it cannot find the next message; boards skip a message of
  // fewer than two blocks, which has no body; boards that walk block counts
  // lose a message that runs past the end, and every one after it.
  if (!block_count) {
    faults |= kCountNotNumber;
  } else if (*block_count < 2) {
    faults |= kCountUnderTwo;
  } else if (block + *block_count - 1 > total_blocks) {
    faults |= kCountPastEnd;
  }
  // Boards take a header without the active flag for a deleted message.
  if (field_text(header, header::kActive)[0] != kActiveFlag) faults |= kActiveFault;
  return faults;
}

}  // namespace

void check_packet_length(std::uint64_t length, std::vector<PacketProblem>& problems) {
  const std::uint64_t stray = length % kBlockSize;
  // Some boards drop a packet of a length that is not whole blocks.
  if (stray != 0) {
    problems.push_back({0, 0,
                        "the packet's length, " + counted(length, "byte") + ", is not a multiple of " +
                            std::to_string(kBlockSize) + " (" + counted(stray, "stray byte") +
                            " at the end)"});
  }
}

void check_has_messages(long total_blocks, std::vector<PacketProblem>& problems) {
  // Block 1 is the board block: a board finds no message to take in.
  if (total_blocks < 2) problems.push_back({0, 0, "no messages"});
}

void check_board_block(const PacketBlock& board, std::string_view board_id,
                       std::vector<PacketProblem>& problems) {
  const std::string_view held(board.data(), board.size());
  // Boards drop a packet that is not addressed to them.
  if (board_id.size() > held.size() || !equal_ignoring_case(held.substr(0, board_id.size()), board_id)) {
    problems.push_back({0, 1, "block 1 holds " + shown(held) + ", not the board id " + shown(board_id)});
  }
}

void check_header(const MessageHeader& header, std::optional<long> block_count, long message, long block,
                  long total_blocks, std::vector<PacketProblem>& problems) {
  GoodFields none;
  check_header(header, block_count, message, block, total_blocks, problems, none);
}

void check_header(const MessageHeader& header, std::optional<long> block_count, long message, long block,
                  long total_blocks, std::vector<PacketProblem>& problems, GoodFields& last_good) {
  const unsigned faults = header_faults(header, block_count, block, total_blocks, last_good);
  if (faults == 0) return;
  const auto add = [&](std::string what) { problems.push_back({message, block, std::move(what)}); };
  if (faults & kStatusFault)
    add("status byte " + shown(field_text(header, header::kStatus)) + " is not a status");
  if (faults & kConferenceFault) {
    add("conference text " + shown(field_text(header, header::kConferenceText)) +
        " does not match conference number " + std::to_string(conference_number(header)));
  }
  if (faults & kDateFault) add("date " + shown(field_text(header, header::kDate)) + " is not MM-DD-YY");
  if (faults & kTimeFault) add("time " + shown(field_text(header, header::kTime)) + " is not HH:MM");
  if (faults & kBlankAddressee) add("the addressee is blank");
  const std::string_view count_field = field_text(header, header::kBlockCount);
  if (faults & kCountNotNumber) add("block count " + shown(count_field) + " is not a number");
  if (faults & kCountUnderTwo) add("block count " + shown(count_field) + " is under 2");
  if (faults & kCountPastEnd) {
    add("block count " + std::to_string(*block_count) + " runs past the end of the packet (to block " +
        std::to_string(block + *block_count - 1) + " of " + std::to_string(total_blocks) + ")");
  }
  if (faults & kActiveFault) {
    add("active flag is " + hex_byte(field_text(header, header::kActive)[0]) + ", not " +
        hex_byte(kActiveFlag));
  }
}

void check_for_board(const MessageHeader& header, const Board& board, long message, long block,
                     std::vector<PacketProblem>& problems) {
  const std::string_view number_field = field_text(header, header::kConferenceNumber);
  const unsigned conference = decode_uint16(std::span<const char>(number_field.data(), number_field.size()));
  std::string missing = missing_conference(board, conference);
  if (!missing.empty()) problems.push_back({message, block, std::move(missing)});
  const bool is_private = field_text(header, header::kStatus)[0] == '*';
  std::string refused = refusal(board, conference, is_private);
  if (!refused.empty()) problems.push_back({message, block, std::move(refused)});
}

std::string problem_line(std::string_view program, std::string_view file, const PacketProblem& problem) {
  std::string line = std::string(program) + ": " + std::string(file);
  if (problem.message != 0) {
    line += ", message " + std::to_string(problem.message) + " (block " + std::to_string(problem.block) + ")";
  } else if (problem.block != 0) {
    line += ", block " + std::to_string(problem.block);
  }
  return line + ": " + problem.what + "\n";
}

}  // namespace quill
