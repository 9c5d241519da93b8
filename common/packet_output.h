// The packet being written, block by block, with the blocks buffered in
// memory so that the writer makes no system call per block.
#ifndef QUILL_COMMON_PACKET_OUTPUT_H_
#define QUILL_COMMON_PACKET_OUTPUT_H_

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
  long first_piece = 0;            // the window's first piece (piece n starts at block 512 n + 1)
  long next_block = 1;             // the block the body stream fills
  std::size_t pending = 0;         // its bytes filled so far (128 when full but not yet counted written)
  long header_block = 0;           // reserved for the message under way; 0 when none
  // Ends of whole messages (the board block counts as one): the last one
  // known to be in the file, and those still waiting in the window.
  long whole_in_file = 1;
  std::vector<long> whole_in_window;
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
