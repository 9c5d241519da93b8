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

namespace quill {

// A packet being written: created, or cut to empty when it exists, and
// ending with the highest block written. Blocks may be written in any order;
// one not written below a written one reads as zero bytes.
//
// The packet may end at the end of any whole message, and nowhere else: a
// board that imports it must never meet a header that is still zero, or body
// blocks where a header should be. So a block below the buffer (a header
// whose body outgrew the buffer) goes to the file only after the blocks
// above it, and a run that fails keeps the file up to the last message all
// of whose blocks reached it.
struct PacketOutput {
  Platform* platform = nullptr;
  int handle = kNoFile;
  std::unique_ptr<char[]> buffer;
  long first_block = 1;           // the block at the start of buffer
  long end_block = 1;             // one past the highest block held in buffer
  std::size_t partial_bytes = 0;  // of block end_block, filled but not written
  // Ends of whole messages (see mark_whole_messages): the last one known to
  // be in the file, and those still waiting for the buffer to be written.
  long whole_on_disk = 1;
  std::vector<long> whole_in_buffer;
};

void open_packet_output(PacketOutput& packet, Platform& platform, std::string_view name);
// Block numbers above 32767 stop the run with "Bad record number".
void write_packet_block(PacketOutput& packet, long block_number, const PacketBlock& block);
// Room in the buffer for `count` blocks from `block_number` on (at most
// 256), to be filled in place: body blocks lie back to back, so a body is
// copied there as one stream. Blocks below it that the buffer has to give
// up are written out first. The caller checks the block numbers.
char* packet_room(PacketOutput& packet, long block_number, long count);
// The blocks below `end_block` are filled and count as written; the first
// `partial_bytes` of block `end_block` are filled too, and stay in the
// buffer until it is.
void mark_blocks_written(PacketOutput& packet, long end_block, std::size_t partial_bytes);
// The blocks below `end_block` are all written and hold whole messages (the
// board block counts as one).
void mark_whole_messages(PacketOutput& packet, long end_block);
void flush_packet_output(PacketOutput& packet);
// Flushes and closes. A failure to flush leaves the file open, for
// close_packet_output_at_whole_message.
void close_packet_output(PacketOutput& packet);
// For a run that is failing: writes out the whole messages still buffered,
// cuts the file after the last whole message that reached it, and closes
// it. Nothing here fails: the failure that ends the run is the one to report.
void close_packet_output_at_whole_message(PacketOutput& packet);

// A packet being read. Bytes past the end of the file read as zero. A packet that has no length (read from a
// pipe or a device) is read to its end first and held in memory, up to the
// length at which it would have more blocks than a packet can hold.
struct PacketInput {
  Platform* platform = nullptr;
  int handle = kNoFile;
  std::uint64_t length = 0;
  std::string streamed;  // the whole of a packet that has no length
  bool is_stream = false;
  std::unique_ptr<PacketBlock[]> buffer;
  long first_block = 0;  // the block at the start of buffer; 0: nothing held
};

// The length of a held packet that no longer counts as a packet: its blocks,
// rounded, would pass 32767.
inline constexpr std::uint64_t kLongestStreamedPacket =
    kMaxBlockNumber * std::uint64_t{kBlockSize} + kBlockSize / 2;

void open_packet_input(PacketInput& packet, Platform& platform, std::string_view name);
// The packet's length in bytes.
inline std::uint64_t packet_length(const PacketInput& packet) { return packet.length; }
// Whether `name` names the packet being read (under any name or link).
bool names_same_file(const PacketInput& packet, std::string_view name);
// Block n where it lies in the buffer, which holds it until a block outside
// the buffer is read.
const PacketBlock& packet_block(PacketInput& packet, long block_number);
// How many blocks from block n on the buffer holds, back to back, once
// packet_block has given block n.
long blocks_held_from(const PacketInput& packet, long block_number);
void close_packet_input(PacketInput& packet);

}  // namespace quill

#endif  // QUILL_COMMON_PACKET_FILE_H_
