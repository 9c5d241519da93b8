#include "quillscan/packet_check.h"

#include <cstdio>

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

// The value of two decimal digits, or -1.
int two_digits(std::string_view s) {
  if (s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return -1;
  return (s[0] - '0') * 10 + (s[1] - '0');
}

bool in_range(int value, int low, int high) { return value >= low && value <= high; }

bool is_date(std::string_view date) {
  return date[2] == '-' && date[5] == '-' && in_range(two_digits(date.substr(0, 2)), 1, 12) &&
         in_range(two_digits(date.substr(3, 2)), 1, 31) && two_digits(date.substr(6, 2)) >= 0;
}

bool is_time(std::string_view time) {
  return time[2] == ':' && in_range(two_digits(time.substr(0, 2)), 0, 23) &&
         in_range(two_digits(time.substr(3, 2)), 0, 59);
}

std::string hex_byte(char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return text;
}

void check_block_count(const MessageHeader& header, long message, long block, long total_blocks,
                       std::vector<PacketProblem>& problems) {
  const std::string_view field = field_text(header, header::kBlockCount);
  const auto add = [&](std::string what) { problems.push_back({message, block, std::move(what)}); };
  // As boards read it: older boards right-justify the count.
  const std::optional<long> plain = plain_block_count(header);
  if (!plain) {
    // A board that cannot read the count cannot find the next message.
    add("block count " + shown(field) + " is not a number");
    return;
  }
  const long count = *plain;
  if (count < 2) {
    // Boards skip a message of fewer than two blocks: it has no body.
    add("block count " + shown(field) + " is under 2");
    return;
  }
  const long last = block + count - 1;
  if (last > total_blocks) {
    // Boards that walk block counts lose this message and every one after it.
    add("block count " + std::to_string(count) + " runs past the end of the packet (to block " +
        std::to_string(last) + " of " + std::to_string(total_blocks) + ")");
  }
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

void check_header(const MessageHeader& header, long message, long block, long total_blocks,
                  std::vector<PacketProblem>& problems) {
  const auto add = [&](std::string what) { problems.push_back({message, block, std::move(what)}); };

  const std::string_view status = field_text(header, header::kStatus);
  // A board that does not know the byte cannot tell a private message from a public one.
  if (status_meaning(status[0]).kind == MessageKind::kUnknown)
    add("status byte " + shown(status) + " is not a status");

  const std::string_view conference = field_text(header, header::kConferenceText);
  const std::string_view number_field = field_text(header, header::kConferenceNumber);
  const int number = decode_int16(std::span<const char>(number_field.data(), number_field.size()));
  // Some boards take the conference from the text, others from the number:
  // where they differ, the board decides where the message goes. Boards
  // read the text as C's atol does, so readers pad it as they like; the
  // number is unsigned to them, signed to a writer that puts a "-" first.
  const std::optional<long> text_number = number_field_value(conference, true);
  const bool agree = text_number && (*text_number < 0 ? *text_number == number
                                                       : *text_number == static_cast<std::uint16_t>(number));
  if (!agree) {
    add("conference text " + shown(conference) + " does not match conference number " +
        std::to_string(number));
  }

  const std::string_view date = field_text(header, header::kDate);
  // Boards date the message by this field, and some refuse one they cannot read.
  if (!is_date(date)) add("date " + shown(date) + " is not MM-DD-YY");
  const std::string_view time = field_text(header, header::kTime);
  // Boards time the message by this field, and some refuse one they cannot read.
  if (!is_time(time)) add("time " + shown(time) + " is not HH:MM");

  // A board posts a message without an addressee to nobody.
  if (field_text(header, header::kTo).find_first_not_of(' ') == std::string_view::npos)
    add("the addressee is blank");

  check_block_count(header, message, block, total_blocks, problems);

  const char active = field_text(header, header::kActive)[0];
  // Boards take a header without the active flag for a deleted message.
  if (active != kActiveFlag) add("active flag is " + hex_byte(active) + ", not " + hex_byte(kActiveFlag));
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
