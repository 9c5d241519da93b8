#include "common/packet_file.h"

#include <algorithm>
#include <cstring>

namespace quill {
namespace {

constexpr long kBufferBlocks = 512;  // 64 KiB
constexpr std::size_t kBufferBytes = static_cast<std::size_t>(kBufferBlocks) * kBlockSize;
// Blocks lie back to back, so that a buffer of them is read as bytes.
static_assert(sizeof(PacketBlock[2]) == 2 * kBlockSize);

std::uint64_t offset_of(long block_number) {
  return static_cast<std::uint64_t>(block_number - 1) * kBlockSize;
}

char* slot(PacketOutput& packet, long block_number) {
  return packet.buffer.get() + (block_number - packet.first_block) * kBlockSize;
}

// Writes the buffered blocks from the buffer's first up to `end` and keeps
// the rest where they are; the whole messages among them are then in the
// file.
void write_blocks_below(PacketOutput& packet, long end) {
  const long first = packet.first_block;
  if (end <= first) return;
  try {
    packet.platform->write_file_at(packet.handle, offset_of(first), packet.buffer.get(),
                                   static_cast<std::size_t>(end - first) * kBlockSize,
                                   Site::kWritePacketBlock);
  } catch (const RunStop&) {
    // A write that failed is not tried again. (One that a signal stopped
    // is: the blocks stay for the packet to be put in order.)
    packet.first_block = packet.end_block;
    throw;
  }
  auto& ends = packet.whole_in_buffer;
  const auto written = std::upper_bound(ends.begin(), ends.end(), end);
  if (written != ends.begin()) packet.whole_on_disk = written[-1];
  ends.erase(ends.begin(), written);
}

// The buffer starts again at block `keep`: the blocks below it are
// written, those from it on move to the start, with the filled part of the
// block after them.
void restart_buffer_at(PacketOutput& packet, long keep) {
  write_blocks_below(packet, keep);
  const std::size_t kept =
      static_cast<std::size_t>(packet.end_block - keep) * kBlockSize + packet.partial_bytes;
  if (kept > 0) std::memmove(packet.buffer.get(), slot(packet, keep), kept);
  packet.first_block = keep;
}

// Writes the buffered blocks below `limit`; what lies above it is dropped.
void write_buffered_below(PacketOutput& packet, long limit) {
  write_blocks_below(packet, std::min(packet.end_block, limit));
  packet.first_block = packet.end_block;
}

}  // namespace

void open_packet_output(PacketOutput& packet, Platform& platform, std::string_view name) {
  packet.platform = &platform;
  packet.buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  packet.first_block = packet.end_block = 1;
  packet.partial_bytes = 0;
  packet.whole_on_disk = 1;
  packet.whole_in_buffer.clear();
  // One end per message of at least two blocks: the buffer never holds more.
  packet.whole_in_buffer.reserve(kBufferBlocks / 2 + 2);
  packet.handle = platform.open_file(name, OpenMode::kWriteBlocks, Site::kOpenPacketOutput);
}

void write_packet_block(PacketOutput& packet, long block_number, const PacketBlock& block) {
  if (block_number < 1 || block_number > kMaxBlockNumber) {
    stop_run(Failure::kBadRecordNumber, Site::kWritePacketBlock);
  }
  if (block_number < packet.first_block) {
    // Below what is buffered: a header whose body outgrew the buffer. Its
    // body goes to the file first, so that the file never holds a header
    // without the blocks it counts.
    flush_packet_output(packet);
    packet.platform->write_file_at(packet.handle, offset_of(block_number), block.data(), kBlockSize,
                                   Site::kWritePacketBlock);
    return;
  }
  if (block_number >= packet.first_block + kBufferBlocks) {
    flush_packet_output(packet);
    packet.first_block = packet.end_block = block_number;
  }
  if (block_number > packet.end_block) {
    // Blocks skipped on the way (a header reserved before its body) stay zero
    // until they are written.
    std::memset(slot(packet, packet.end_block), 0,
                static_cast<std::size_t>(block_number - packet.end_block) * kBlockSize);
  }
  packet.end_block = std::max(packet.end_block, block_number + 1);
  std::memcpy(slot(packet, block_number), block.data(), kBlockSize);
}

char* packet_room(PacketOutput& packet, long block_number, long count) {
  if (block_number + count > packet.first_block + kBufferBlocks) {
    // The message under way moves along to the start of the buffer, its
    // reserved header block with it, so that the header goes out with the
    // body in one write. A message longer than the buffer cannot.
    const long message =
        packet.whole_in_buffer.empty() ? packet.whole_on_disk : packet.whole_in_buffer.back();
    if (message > packet.first_block && message <= packet.end_block &&
        block_number + count - message <= kBufferBlocks) {
      restart_buffer_at(packet, message);
    } else {
      flush_packet_output(packet);
      // A message starting here leaves its header block out of the buffer.
      if (block_number > packet.end_block) packet.first_block = packet.end_block = block_number;
    }
  }
  if (block_number > packet.end_block) {
    // Blocks skipped on the way (a header reserved before its body) stay
    // zero until they are written.
    std::memset(slot(packet, packet.end_block), 0,
                static_cast<std::size_t>(block_number - packet.end_block) * kBlockSize);
    packet.end_block = block_number;
  }
  return slot(packet, block_number);
}

void mark_blocks_written(PacketOutput& packet, long end_block, std::size_t partial_bytes) {
  packet.end_block = std::max(packet.end_block, end_block);
  packet.partial_bytes = partial_bytes;
}

void mark_whole_messages(PacketOutput& packet, long end_block) {
  // Everything below the buffer is in the file already.
  if (end_block <= packet.first_block) {
    packet.whole_on_disk = end_block;
  } else {
    packet.whole_in_buffer.push_back(end_block);
  }
}

void flush_packet_output(PacketOutput& packet) {
  if (packet.handle == kNoFile || packet.end_block == packet.first_block) return;
  restart_buffer_at(packet, packet.end_block);
}

void close_packet_output(PacketOutput& packet) {
  if (packet.handle == kNoFile) return;
  // A failure leaves the file open, for the failing run to cut back.
  flush_packet_output(packet);
  packet.platform->close_file(packet.handle);
  packet.handle = kNoFile;
}

void close_packet_output_at_whole_message(PacketOutput& packet) {
  if (packet.handle == kNoFile) return;
  Platform& platform = *packet.platform;
  try {
    if (!packet.whole_in_buffer.empty()) write_buffered_below(packet, packet.whole_in_buffer.back());
  } catch (...) {
    // The failure that ends the run is the one reported.
  }
  long keep = packet.whole_on_disk;
  try {
    // A write that failed part way (a full disk) may still have brought some
    // whole messages into the file: its bytes arrive in order, so the
    // file's length tells how far.
    const std::optional<std::uint64_t> length = platform.file_length(packet.handle, Site::kWritePacketBlock);
    for (const long end : packet.whole_in_buffer) {
      if (length && offset_of(end) <= *length) keep = end;
    }
  } catch (...) {
  }
  platform.truncate_file(packet.handle, offset_of(keep));
  platform.close_file(packet.handle);
  packet.handle = kNoFile;
}

void open_packet_input(PacketInput& packet, Platform& platform, std::string_view name) {
  packet.platform = &platform;
  packet.buffer = std::make_unique_for_overwrite<PacketBlock[]>(kBufferBlocks);
  packet.first_block = 0;
  packet.length = 0;
  packet.is_stream = false;
  packet.handle = platform.open_file(name, OpenMode::kReadBlocks, Site::kOpenPacketInput);
  if (const auto length = platform.file_length(packet.handle, Site::kMeasurePacket)) {
    packet.length = *length;
    return;
  }
  // A stream cannot be read again: its bytes are kept as they arrive, and
  // reading stops where the packet is certain to be too long.
  packet.is_stream = true;
  packet.streamed.clear();
  while (packet.streamed.size() < kLongestStreamedPacket) {
    const std::size_t had = packet.streamed.size();
    const std::size_t wanted = std::min<std::size_t>(kBufferBytes, kLongestStreamedPacket - had);
    packet.streamed.resize(had + wanted);
    const std::size_t got =
        platform.read_file(packet.handle, packet.streamed.data() + had, wanted, Site::kReadPacketBlock);
    packet.streamed.resize(had + got);
    if (got == 0) break;
  }
  packet.length = packet.streamed.size();
}

const PacketBlock& packet_block(PacketInput& packet, long block_number) {
  const bool held = packet.first_block != 0 && block_number >= packet.first_block &&
                    block_number < packet.first_block + kBufferBlocks;
  if (!held) {
    char* bytes = reinterpret_cast<char*>(packet.buffer.get());
    const std::uint64_t offset = offset_of(block_number);
    std::size_t got = 0;
    if (packet.is_stream) {
      if (offset < packet.streamed.size()) {
        got = std::min<std::size_t>(kBufferBytes, packet.streamed.size() - offset);
        std::memcpy(bytes, packet.streamed.data() + offset, got);
      }
    } else {
      got = packet.platform->read_file_at(packet.handle, offset, bytes, kBufferBytes, Site::kReadPacketBlock);
    }
    std::memset(bytes + got, 0, kBufferBytes - got);
    packet.first_block = block_number;
  }
  return packet.buffer[block_number - packet.first_block];
}

bool names_same_file(const PacketInput& packet, std::string_view name) {
  return packet.handle != kNoFile && packet.platform->is_same_file(packet.handle, name);
}

long blocks_held_from(const PacketInput& packet, long block_number) {
  return packet.first_block + kBufferBlocks - block_number;
}

void close_packet_input(PacketInput& packet) {
  if (packet.handle != kNoFile) packet.platform->close_file(packet.handle);
  packet.handle = kNoFile;
}

}  // namespace quill
