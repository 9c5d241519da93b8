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

}  // namespace

void open_packet_output(PacketOutput& packet, Platform& platform, std::string_view name) {
  packet.platform = &platform;
  packet.buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  packet.first_block = packet.end_block = 1;
  packet.handle = platform.open_file(name, OpenMode::kWriteBlocks, Site::kOpenPacketOutput);
}

void write_packet_block(PacketOutput& packet, long block_number, const PacketBlock& block) {
  if (block_number < 1 || block_number > kMaxBlockNumber) {
    stop_run(Failure::kBadRecordNumber, Site::kWritePacketBlock);
  }
  if (block_number < packet.first_block) {
    // Below what is buffered, everything is already in the file: a header
    // whose body outgrew the buffer.
    packet.platform->write_file_at(packet.handle, offset_of(block_number), block.data(),
                                   kBlockSize, Site::kWritePacketBlock);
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

void flush_packet_output(PacketOutput& packet) {
  if (packet.handle == kNoFile || packet.end_block == packet.first_block) return;
  const long first = packet.first_block;
  const std::size_t bytes = static_cast<std::size_t>(packet.end_block - first) * kBlockSize;
  // Taken out of the buffer before the write: a failed write is not retried.
  packet.first_block = packet.end_block;
  packet.platform->write_file_at(packet.handle, offset_of(first), packet.buffer.get(), bytes,
                                 Site::kWritePacketBlock);
}

void close_packet_output(PacketOutput& packet) {
  if (packet.handle == kNoFile) return;
  struct Closer {
    PacketOutput& packet;
    ~Closer() {
      packet.platform->close_file(packet.handle);
      packet.handle = kNoFile;
    }
  } closer{packet};
  flush_packet_output(packet);
}

void open_packet_input(PacketInput& packet, Platform& platform, std::string_view name) {
  packet.platform = &platform;
  packet.buffer = std::make_unique_for_overwrite<PacketBlock[]>(kBufferBlocks);
  packet.first_block = 0;
  packet.handle = platform.open_file(name, OpenMode::kReadBlocks, Site::kOpenPacketInput);
  packet.length =
      packet.handle == kNoFile ? 0 : platform.file_length(packet.handle, Site::kMeasurePacket);
}

const PacketBlock& packet_block(PacketInput& packet, long block_number) {
  const bool held = packet.first_block != 0 && block_number >= packet.first_block &&
                    block_number < packet.first_block + kBufferBlocks;
  if (!held) {
    char* bytes = reinterpret_cast<char*>(packet.buffer.get());
    std::size_t got = 0;
    if (packet.handle != kNoFile) {
      got = packet.platform->read_file_at(packet.handle, offset_of(block_number), bytes,
                                          kBufferBytes, Site::kReadPacketBlock);
    }
    std::memset(bytes + got, 0, kBufferBytes - got);
    packet.first_block = block_number;
  }
  return packet.buffer[block_number - packet.first_block];
}

void read_packet_block(PacketInput& packet, long block_number, PacketBlock& block) {
  block = packet_block(packet, block_number);
}

void close_packet_input(PacketInput& packet) {
  if (packet.handle != kNoFile) packet.platform->close_file(packet.handle);
  packet.handle = kNoFile;
}

}  // namespace quill
