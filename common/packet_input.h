// The packet being read, block by block, with the blocks buffered in
// memory so that the reader makes no system call per block.
#ifndef QUILL_COMMON_PACKET_INPUT_H_
#define QUILL_COMMON_PACKET_INPUT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/packet.h"
#include "common/platform.h"

namespace quill {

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

#endif  // QUILL_COMMON_PACKET_INPUT_H_
