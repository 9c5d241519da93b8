// The checks a board makes of a reply packet before it takes its messages
// in, over what the reader walks: the packet's length, its board block, and
// each header block in turn (the next header at the header's block plus its
// block count). Each check appends the problems it finds, in the order of
// the fields in the block, and nothing when all is well; none of them reads
// the packet or stops the run.
//
// A problem's text is short and lower case. A field it shows is shown
// safely: in single quotes, trailing blanks dropped, and every byte below
// 0x20 and 0x7F as ".", so that no byte of a packet reaches a terminal as a
// control; other bytes are shown as they are.
#ifndef QUILL_QUILLSCAN_PACKET_CHECK_H_
#define QUILL_QUILLSCAN_PACKET_CHECK_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/board.h"
#include "common/packet.h"

namespace quill {

struct PacketProblem {
  long message = 0;  // 1 for the first message; 0: the board block or the packet as a whole
  long block = 0;    // the message's header block; 1: the board block; 0: the packet as a whole
  std::string what;
};

// The packet as a whole, by its length in bytes: a length that is not a
// multiple of the block size, with the stray bytes at the end counted.
void check_packet_length(std::uint64_t length, std::vector<PacketProblem>& problems);

// The packet as a whole, by its whole blocks: fewer than two hold no message.
void check_has_messages(long total_blocks, std::vector<PacketProblem>& problems);

// Block 1 must start with `board_id` (see board_id() in common/packet.h),
// compared ignoring ASCII case; the problem shows what the block holds.
void check_board_block(const PacketBlock& board, std::string_view board_id,
                       std::vector<PacketProblem>& problems);

// The header of message `message` (1 for the first), at block `block` of a
// packet of `total_blocks` whole blocks, whose block count field reads as
// `block_count` (plain_block_count in common/packet.h, read once by the
// caller):
//   - the block count, read as boards read it: a number, at least 2, and
//     the message's last block (block + count - 1) within the packet;
//   - the status byte: one of " -*+~`%^!#$" (status_meaning in common/download_header.h);
//   - the active flag: kActiveFlag;
//   - the conference text, read as boards read it: the conference number
//     (as unsigned, or as signed after a "-");
//   - the date: MM-DD-YY, month 1-12, day 1-31; the time: HH:MM, hours
//     0-23, minutes 0-59;
//   - the addressee: not blank.
// The rules are looked at in one pass, and a problem's text is made only
// for what it finds.
void check_header(const MessageHeader& header, std::optional<long> block_count, long message, long block,
                  long total_blocks, std::vector<PacketProblem>& problems);

// The conference, date and time fields of the last header in which they
// were found good, kept from one header's check to the next: a writer gives
// every message of a run the same date and time, and most the same
// conference, and the same bytes need no second look.
struct GoodFields {
  std::array<char, 20> texts{};  // the conference text, the date and the time
  std::array<char, 2> number{};  // the conference number
  bool good = false;
};
// check_header for a walk over the headers, which remembers in `last_good`.
void check_header(const MessageHeader& header, std::optional<long> block_count, long message, long block,
                  long total_blocks, std::vector<PacketProblem>& problems, GoodFields& last_good);

// The problem as a line for the user, ending in "\n":
//   "PROGRAM: FILE, message N (block B): WHAT" for a message,
//   "PROGRAM: FILE, block B: WHAT" for the board block (message 0),
//   "PROGRAM: FILE: WHAT" for the packet as a whole (block 0).
// The file name is shown as given.
// What the board named by --board makes of the header of message
// `message` at block `block`: a conference it does not keep, or one that
// TOREADER.EXT closes to the message (common/board.h).
void check_for_board(const MessageHeader& header, const Board& board, long message, long block,
                     std::vector<PacketProblem>& problems);

std::string problem_line(std::string_view program, std::string_view file, const PacketProblem& problem);

}  // namespace quill

#endif  // QUILL_QUILLSCAN_PACKET_CHECK_H_
