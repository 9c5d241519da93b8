// The packet being written, block by block, with the blocks buffered in
// memory so that the writer makes no system call per block.
#ifndef QUILL_COMMON_PACKET_OUTPUT_H_
#define QUILL_COMMON_PACKET_OUTPUT_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/packet.h"
#include "common/packet_archive.h"
#include "common/platform.h"

namespace quill {

// A packet being written: the board block, then messages, each a header
// block reserved before its body and written after it.
//
// The packet may end at the end of any whole message, and nowhere else: a
// board that imports it must never meet a header that is still zero, or
// body blocks where a header should be. So the blocks wait in a window of
// two pieces, and a piece goes to the file once no header is missing from
// it; only a message longer than a piece has its header's piece written
// before the header, which then follows its body. A run that fails keeps
// the file up to the last message all of whose blocks reached it.
//
// Places in the packet are byte offsets. The window is one buffer that
// holds its two pieces in turn, the byte at offset o at o modulo its size,
// so that the body stream is an offset into it: a line that fits before
// `room_end` goes in with one copy, and the blocks follow from the offsets.
struct PacketOutput {
  Platform* platform = nullptr;
  int handle = kNoFile;
  // Inside an archive, the packet is written as it is first, in whole
  // messages as always, into an unnamed scratch file beside the target
  // (`handle`); once that holds all that is to stay of it, the archive is
  // made from it (packet_archive.h).
  bool archived = false;
  ArchiveOutput archive;
  std::unique_ptr<char[]> window;  // two pieces, used in turn
  std::uint64_t window_start = 0;  // the offset of the window's first piece
  // The body stream ends at `end`; it goes on in place up to `room_end`,
  // the window's end or the buffer's, whichever comes first.
  std::uint64_t end = 0;
  std::uint64_t room_end = 0;
  // The blocks before `counted` are counted written (past block 32767,
  // "Bad record number"): the stream's last 1 to 128 bytes wait for what
  // comes next, unless the line that brought them filled their block.
  std::uint64_t counted = 0;
  std::uint64_t header = kNoHeader;  // reserved for the message under way
  // Ends of whole messages (the board block counts as one), as the blocks
  // after them: the last one known to be in the file, and those still
  // waiting in the window.
  long whole_in_file = 1;
  std::vector<long> whole_in_window;

  static constexpr std::uint64_t kNoHeader = ~std::uint64_t{0};
};

// Creates the packet (an existing file is cut to empty) with `board` as
// block 1; or, when `archive` names a member, the packet to be written
// inside an archive, which replaces an existing file only once it is whole.
void open_packet_output(PacketOutput& packet, Platform& platform, std::string_view name,
                        const PacketBlock& board, PacketArchive archive = {});
// Reserves the next block for the header of a message that starts.
void reserve_header_block(PacketOutput& packet);
// Appends the line and the line separator to the body stream as one: the
// blocks that fill are written, but a last part of 1 to 128 bytes waits for
// what comes next. Writing a block above 32767 stops the run with "Bad
// record number", before anything of the line is taken.
void append_body_line(PacketOutput& packet, std::string_view line);
// How many bytes the body stream takes in place after its end: none of
// them makes a block to write, or one past 32767.
std::uint64_t body_room(const PacketOutput& packet);
// append_body_line for each of `count` lines, in turn.
void append_body_lines(PacketOutput& packet, const std::string_view* lines, std::size_t count);
// Whether the body stream holds nothing since the reserved header.
bool body_is_empty(const PacketOutput& packet);
// Writes the last body block, blank-filled after the stream's end, if the
// stream ends inside one. Returns the message's blocks, its header's too.
long finish_body(PacketOutput& packet);
// Writes the header at its reserved block: the message is whole.
void write_header_block(PacketOutput& packet, const PacketBlock& header);
// Writes out every block (and makes the archive) and closes. A failure
// leaves the file open, for close_packet_output_at_whole_message; one while
// the archive is made leaves the old file as it is.
void close_packet_output(PacketOutput& packet);
// For a run that is failing: writes out the whole messages still in the
// window, cuts the file after the last whole message that reached it (and
// makes the archive of them), and closes it. Nothing here fails: the
// failure that ends the run is the one to report.
void close_packet_output_at_whole_message(PacketOutput& packet);

}  // namespace quill

#endif  // QUILL_COMMON_PACKET_OUTPUT_H_
