#include "common/packet_output.h"

#include <algorithm>
#include <cstring>

namespace quill {
namespace {

constexpr std::size_t kBlock = kBlockSize;

std::uint64_t offset_of(long block_number) { return static_cast<std::uint64_t>(block_number - 1) * kBlock; }
long piece_of(long block_number) { return (block_number - 1) / kPieceBlocks; }

// ---- The window of the packet being written --------------------------------

// The bytes of block n, which lies in the window.
char* block_in_window(PacketOutput& packet, long block_number) {
  const long piece = piece_of(block_number);
  const std::size_t in_piece = static_cast<std::size_t>((block_number - 1) % kPieceBlocks) * kBlock;
  return packet.window.get() + static_cast<std::size_t>(piece % 2) * kPieceBytes + in_piece;
}

bool in_window(const PacketOutput& packet, long block_number) {
  const long piece = piece_of(block_number);
  return piece >= packet.first_piece && piece < packet.first_piece + 2;
}

// The whole messages that are now in the file, the file's bytes reaching
// `end_block`.
void note_in_file(PacketOutput& packet, long end_block) {
  auto& ends = packet.whole_in_window;
  const auto written = std::upper_bound(ends.begin(), ends.end(), end_block);
  if (written != ends.begin()) packet.whole_in_file = std::max(packet.whole_in_file, written[-1]);
  ends.erase(ends.begin(), written);
}

// Writes the window's piece `piece`, its blocks below `end_block` only when
// it ends there.
void write_piece(PacketOutput& packet, long piece, long end_block) {
  const long first = piece * kPieceBlocks + 1;
  const long end = std::min(end_block, first + kPieceBlocks);
  if (end <= first) return;
  packet.platform->write_file_at(packet.handle, offset_of(first), block_in_window(packet, first),
                                 static_cast<std::size_t>(end - first) * kBlock, Site::kWritePacketBlock);
  note_in_file(packet, end);
}

// Writes both pieces of the window, their blocks below `end_block`.
void write_window(PacketOutput& packet, long end_block) {
  write_piece(packet, packet.first_piece, end_block);
  write_piece(packet, packet.first_piece + 1, end_block);
}

// Moves the window on so that it holds block n: the pieces it leaves are
// written. A piece that holds the reserved header of the message under way
// stays while it can; a message longer than a piece takes it along.
void move_window_to(PacketOutput& packet, long block_number) {
  while (piece_of(block_number) >= packet.first_piece + 2) {
    const long first = packet.first_piece;
    const bool header_waits = packet.header_block != 0 && piece_of(packet.header_block) == first;
    write_piece(packet, first, packet.next_block);
    if (header_waits) write_piece(packet, first + 1, packet.next_block);
    packet.first_piece += header_waits ? 2 : 1;
  }
}

// For a failing run: writes out the whole messages still in the window,
// cuts the file after the last whole message that reached it, makes the
// archive of them, and closes the file.
void cut_back_to_whole_message(PacketOutput& packet) {
  Platform& platform = *packet.platform;
  if (!packet.whole_in_window.empty()) {
    const long whole = packet.whole_in_window.back();
    try {
      write_window(packet, whole);
    } catch (...) {
      // The failure that ends the run is the one reported.
    }
  }
  long keep = packet.whole_in_file;
  try {
    // A write that failed part way (a full disk) may still have brought
    // some whole messages into the file: its bytes arrive in order, so the
    // file's length tells how far.
    const std::optional<std::uint64_t> length = platform.file_length(packet.handle, Site::kWritePacketBlock);
    for (const long end : packet.whole_in_window) {
      if (length && offset_of(end) <= *length) keep = end;
    }
  } catch (...) {
  }
  platform.truncate_file(packet.handle, offset_of(keep));
  // An archive of those messages, unless making one already failed, or
  // not even block 1 is there: the old file is then worth more.
  if (packet.archived && !packet.archive.begun && keep > 1) {
    try {
      write_archive_output(packet.archive, platform, packet.handle, offset_of(keep));
    } catch (...) {
    }
  }
  platform.close_file(packet.handle);
  packet.handle = kNoFile;
}

}  // namespace

void open_packet_output(PacketOutput& packet, Platform& platform, std::string_view name,
                        const PacketBlock& board, PacketArchive archive) {
  packet = PacketOutput{};
  packet.platform = &platform;
  packet.window = std::make_unique_for_overwrite<char[]>(2 * kPieceBytes);
  // One end per message of at least two blocks: the window never holds more.
  packet.whole_in_window.reserve(static_cast<std::size_t>(kPieceBlocks) + 2);
  std::memcpy(block_in_window(packet, 1), board.data(), kBlock);
  packet.next_block = 2;
  packet.whole_in_window.push_back(2);
  // Block 1 is whole before the file exists, so that a run that stops at
  // any moment from here on leaves it there.
  if (archive.member.empty()) {
    packet.handle = platform.open_file(name, OpenMode::kWriteBlocks, Site::kOpenPacketOutput);
    return;
  }
  packet.archived = true;
  open_archive_output(packet.archive, platform, name, std::move(archive));
  packet.handle = platform.open_scratch_file(name, Site::kOpenPacketOutput);
}

void reserve_header_block(PacketOutput& packet) {
  move_window_to(packet, packet.next_block);
  // Zero until the header is written: a run killed before that leaves a
  // header that says it is none.
  std::memset(block_in_window(packet, packet.next_block), 0, kBlock);
  packet.header_block = packet.next_block++;
  packet.pending = 0;
}

void append_body_line(PacketOutput& packet, std::string_view line) {
  // Which blocks the line and its separator complete is what counts ("Bad
  // record number"): the pending block once it is full, every block filled
  // after it, but not a last part of 1 to 128 bytes, which waits for what
  // comes next. (A line that fills the pending block exactly writes it.)
  const std::size_t total = packet.pending + line.size() + 1;
  // The common line goes into the pending block, which has room for it and
  // its separator and more: one copy, and no block completed.
  if (packet.pending != 0 && total < kBlock) {
    char* const at = block_in_window(packet, packet.next_block) + packet.pending;
    std::memcpy(at, line.data(), line.size());
    at[line.size()] = kLineSeparator;
    packet.pending = total;
    return;
  }
  const long completed = static_cast<long>((total - (total > kBlock ? 1 : 0)) / kBlock);
  // With nothing completed the pending block is at most block 32768, which
  // the window can hold, not yet written.
  if (packet.next_block + completed - 1 > kMaxBlockNumber) {
    stop_run(Failure::kBadRecordNumber, Site::kWritePacketBlock);
  }
  std::string_view rest = line;
  bool separator_left = true;
  while (!rest.empty() || separator_left) {
    if (packet.pending == kBlock) {
      ++packet.next_block;
      packet.pending = 0;
    }
    move_window_to(packet, packet.next_block);
    // Straight on to the end of the piece: the blocks of a piece lie back
    // to back.
    const long piece_end = (piece_of(packet.next_block) + 1) * kPieceBlocks + 1;
    char* const at = block_in_window(packet, packet.next_block) + packet.pending;
    const std::size_t room =
        static_cast<std::size_t>(piece_end - packet.next_block) * kBlock - packet.pending;
    const std::size_t now = std::min(room, rest.size());
    std::memcpy(at, rest.data(), now);
    rest.remove_prefix(now);
    std::size_t taken = now;
    if (rest.empty() && now < room) {
      at[now] = kLineSeparator;
      separator_left = false;
      ++taken;
    }
    // The last block touched stays pending, even when full.
    const std::size_t filled = packet.pending + taken;
    const long whole = static_cast<long>((filled - 1) / kBlock);
    packet.next_block += whole;
    packet.pending = filled - static_cast<std::size_t>(whole) * kBlock;
  }
  // A line that ends by filling the pending block exactly has written it.
  if (total == kBlock) {
    ++packet.next_block;
    packet.pending = 0;
  }
}

bool body_is_empty(const PacketOutput& packet) {
  return packet.next_block == packet.header_block + 1 && packet.pending == 0;
}

long finish_body(PacketOutput& packet) {
  if (packet.pending > 0) {
    if (packet.next_block > kMaxBlockNumber) stop_run(Failure::kBadRecordNumber, Site::kWritePacketBlock);
    char* const block = block_in_window(packet, packet.next_block);
    std::memset(block + packet.pending, ' ', kBlock - packet.pending);
    ++packet.next_block;
    packet.pending = 0;
  }
  return packet.next_block - packet.header_block;
}

void write_header_block(PacketOutput& packet, const PacketBlock& header) {
  const long block_number = packet.header_block;
  packet.header_block = 0;
  if (in_window(packet, block_number)) {
    std::memcpy(block_in_window(packet, block_number), header.data(), kBlock);
    packet.whole_in_window.push_back(packet.next_block);
    return;
  }
  // A message longer than a piece: its header's piece is in the file. The
  // rest of its body goes there first, then the header.
  write_window(packet, packet.next_block);
  packet.platform->write_file_at(packet.handle, offset_of(block_number), header.data(), kBlock,
                                 Site::kWritePacketBlock);
  packet.whole_in_file = packet.next_block;
}

void close_packet_output(PacketOutput& packet) {
  if (packet.handle == kNoFile) return;
  // A failure leaves the file open, for the failing run to cut back.
  write_window(packet, packet.next_block);
  if (packet.archived)
    write_archive_output(packet.archive, *packet.platform, packet.handle, offset_of(packet.next_block));
  packet.platform->close_file(packet.handle);
  packet.handle = kNoFile;
}

void close_packet_output_at_whole_message(PacketOutput& packet) {
  if (packet.platform == nullptr) return;
  Platform& platform = *packet.platform;
  if (packet.handle != kNoFile) cut_back_to_whole_message(packet);
  close_archive_output(packet.archive, platform);
}

}  // namespace quill
