// Packet files, block by block, with the blocks buffered in memory so that
// neither program makes a system call per block.
#ifndef QUILL_COMMON_PACKET_FILE_H_
#define QUILL_COMMON_PACKET_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/packet.h"
#include "common/platform.h"
#include "common/zip_archive.h"

namespace quill {

// The file is written in whole pieces of this size at offsets that are
// multiples of it (the last piece may be short): what the kernel writes
// cheapest. A piece holds 512 blocks, so a block never straddles two.
inline constexpr std::size_t kPieceBytes = 64 * 1024;
inline constexpr long kPieceBlocks = static_cast<long>(kPieceBytes / kBlockSize);

// A packet written inside a zip archive, as boards take it: the archive's
// one member, and its date.
struct PacketArchive {
  std::string member;  // empty: the packet is written as it is
  ZipTime when{};
};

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
  // The packet is written as it is first, in whole messages as always;
  // once the file holds all that is to stay of it, it is made into the
  // archive in place.
  PacketArchive archive;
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
// block 1, to be written inside an archive when `archive` names a member.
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
// leaves the file open, for close_packet_output_at_whole_message.
void close_packet_output(PacketOutput& packet);
// For a run that is failing: writes out the whole messages still in the
// window, cuts the file after the last whole message that reached it (and
// makes the archive of them), and closes it. Nothing here fails: the
// failure that ends the run is the one to report.
void close_packet_output_at_whole_message(PacketOutput& packet);

// A packet being read. Bytes past the end of the file read as zero. A
// packet that has no length (read from a pipe or a device) is read to its
// end first and held in memory, up to the length at which it would have
// more blocks than a packet can hold. A file that begins as a zip archive
// does is read as the archive a board takes a packet in: its packet member
// is read and held as the packet.
struct PacketInput {
  Platform* platform = nullptr;
  int handle = kNoFile;
  std::uint64_t length = 0;
  bool held_whole = false;  // the whole packet is in `held`
  std::string held;         // a held packet, zero-filled to whole blocks
  std::unique_ptr<char[]> buffer;
  long first_block = 0;  // the block at the start of buffer; 0: nothing buffered
};

// The length of a held packet that no longer counts as a packet: its blocks,
// rounded, would pass 32767.
inline constexpr std::uint64_t kLongestHeldPacket =
    kMaxBlockNumber * std::uint64_t{kBlockSize} + kBlockSize / 2;
// The longest archive read from a pipe: room for a packet and more members.
inline constexpr std::uint64_t kLongestHeldArchive = std::uint64_t{64} << 20;

// Opens `name`; kStandardStreamName is standard input. An archive without
// one packet member (".MSG"; of several, the one named after the archive)
// stops the run with "File not found" or "Too many files", a damaged one
// with "Disk-media error", a member too large for a packet with
// "Overflow", each saying what was wrong.
void open_packet_input(PacketInput& packet, Platform& platform, std::string_view name);
// The packet's length in bytes.
inline std::uint64_t packet_length(const PacketInput& packet) { return packet.length; }
// Whether `name` names the packet being read (under any name or link).
bool names_same_file(const PacketInput& packet, std::string_view name);
// The bytes of blocks `first` to `last` (at least one block), as far as
// they lie back to back in memory: at least block `first`. Valid until the
// packet is read again.
std::string_view packet_blocks(PacketInput& packet, long first, long last);
// A copy of block n.
PacketBlock read_packet_block(PacketInput& packet, long block_number);
void close_packet_input(PacketInput& packet);

}  // namespace quill

#endif  // QUILL_COMMON_PACKET_FILE_H_
