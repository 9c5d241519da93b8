// The packet being read, forward from block 1 to its end, through a window
// of whole blocks so that the reader makes no system call per block.
#ifndef QUILL_COMMON_PACKET_INPUT_H_
#define QUILL_COMMON_PACKET_INPUT_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/packet.h"
#include "common/packet_archive.h"
#include "common/platform.h"
#include "common/zip_archive.h"

namespace quill {

// The longest archive copied from a pipe: room for a download packet.
inline constexpr std::uint64_t kLongestCopiedArchive = std::uint64_t{1} << 30;

// A file opened to read packets from: a packet file, an archive of one, or
// a board's download packet. A file that has no length (read from a pipe
// or a device) is copied to its end first into a scratch file in the
// temporary folder, and read from there: up to the length at which it
// would have more blocks than a packet can hold, or, for an archive, up to
// kLongestCopiedArchive ("Overflow" beyond). A file that begins as a zip
// archive does is listed.
struct InputFile {
  Platform* platform = nullptr;
  int handle = kNoFile;  // the file opened: the packet, its archive, or standard input
  int copy = kNoFile;    // a file without a length, copied
  ByteSource bytes;      // the bytes of the one or the other
  bool is_archive = false;
  ArchiveInput archive;  // its members, when it is one
};

// Opens `name`; kStandardStreamName is standard input. Standard input that
// answers were read from goes on where they end: `rest` is what the
// console read ahead of them.
void open_input_file(InputFile& file, Platform& platform, std::string_view name,
                     const InputRest* rest = nullptr);
// Whether `name` names the file being read (under any name or link).
bool names_same_file(const InputFile& file, std::string_view name);
void close_input_file(InputFile& file);

// A packet being read, forward from block 1 to its end: blocks of a file,
// or of an archive's member streamed through inflate. Bytes past the
// packet's end read as zero.
//
// The packet is read forward: each block asked for lies in the window's
// piece or after it (a piece of 64 KiB, 512 blocks; the pieces passed over
// are read all the same, as a stream has no other way past them).
struct PacketInput {
  Platform* platform = nullptr;
  ByteSource file;           // the blocks, when they are not a member
  std::uint64_t length = 0;  // of the packet
  bool in_archive = false;   // the packet is `member`
  ZipMemberStream member;
  std::uint64_t taken = 0;      // of the member's bytes
  bool member_checked = false;  // its end is read and checked
  std::unique_ptr<char[]> window;
  long window_piece = -1;  // the piece the window holds (piece n holds block 512 n + 1 on); -1: none
};

// The reply packet of `file`: the file itself, or the packet member of an
// archive (packet_archive.h), the one named after `board` when there are
// several. One without it stops the run with "File not found" or "Too
// many files", a damaged one with "Disk-media error", a member too large
// for a packet with "Overflow", each saying what was wrong. The packet's
// first piece is read here, so that a small member is read and checked
// whole before anything is written.
void open_packet_input(PacketInput& packet, InputFile& file, std::string_view board);
// The blocks of `bytes`, as they are.
void open_packet_blocks(PacketInput& packet, Platform& platform, ByteSource bytes);
// The blocks of an archive's member.
void open_packet_member(PacketInput& packet, Platform& platform, const ArchiveInput& archive,
                        const ZipMember& member);
// The packet's length in bytes: for a member, the length the archive's
// central directory gives.
inline std::uint64_t packet_length(const PacketInput& packet) { return packet.length; }
// The bytes of blocks `first` to `last` (at least one block), as far as
// they lie back to back in the window: at least block `first`. Valid until
// the packet is read again. `first` is never before the window's piece.
// In place where it is called, as it is for every message.
[[gnu::always_inline]] inline std::string_view packet_blocks(PacketInput& packet, long first, long last);
// A copy of block n.
PacketBlock read_packet_block(PacketInput& packet, long block_number);
// Reads what the walk left of the packet: a member is read to its end,
// where its length and CRC are checked ("Disk-media error" when they fail).
void finish_packet_input(PacketInput& packet);
void close_packet_input(PacketInput& packet);

// ---- Implementation

namespace packet_input_detail {
// Reads piece `piece` into the window.
void move_window_to(PacketInput& packet, long piece);
}  // namespace packet_input_detail

[[gnu::always_inline]] inline std::string_view packet_blocks(PacketInput& packet, long first, long last) {
  const long piece = (first - 1) / kPieceBlocks;
  if (piece != packet.window_piece) packet_input_detail::move_window_to(packet, piece);
  const long piece_first = piece * kPieceBlocks + 1;
  const long count = std::min(std::max(last - first + 1, 1L), piece_first + kPieceBlocks - first);
  return std::string_view(packet.window.get() + static_cast<std::size_t>(first - piece_first) * kBlockSize,
                          static_cast<std::size_t>(count) * kBlockSize);
}

}  // namespace quill

#endif  // QUILL_COMMON_PACKET_INPUT_H_
