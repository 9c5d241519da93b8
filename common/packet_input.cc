#include "common/packet_input.h"

#include <algorithm>
#include <cstring>

#include "common/packet_archive.h"
#include "common/zip_archive.h"

namespace quill {
namespace {

constexpr std::size_t kBlock = kBlockSize;

std::uint64_t offset_of(long block_number) { return static_cast<std::uint64_t>(block_number - 1) * kBlock; }

// Reads a stream to its end, as far as `longest`.
void read_stream(PacketInput& packet, std::uint64_t longest) {
  while (packet.held.size() < longest) {
    const std::size_t had = packet.held.size();
    const std::size_t wanted = std::min<std::size_t>(kPieceBytes, longest - had);
    packet.held.resize(had + wanted);
    const std::size_t got =
        packet.platform->read_file(packet.handle, packet.held.data() + had, wanted, Site::kReadPacketBlock);
    packet.held.resize(had + got);
    if (got == 0) break;
  }
}

}  // namespace

void open_packet_input(PacketInput& packet, Platform& platform, std::string_view name) {
  packet = PacketInput{};
  packet.platform = &platform;
  packet.handle = name == kStandardStreamName
                      ? platform.open_standard_stream(OpenMode::kReadBlocks, Site::kOpenPacketInput)
                      : platform.open_file(name, OpenMode::kReadBlocks, Site::kOpenPacketInput);
  if (const auto length = platform.file_length(packet.handle, Site::kMeasurePacket)) {
    packet.length = *length;
    char first[4] = {};
    const std::size_t got =
        platform.read_file_at(packet.handle, 0, first, sizeof first, Site::kReadPacketBlock);
    if (!starts_like_zip(std::string_view(first, got))) {
      packet.buffer = std::make_unique_for_overwrite<char[]>(kPieceBytes);
      return;
    }
  } else {
    // A stream cannot be read again: its bytes are kept as they arrive, and
    // reading stops where a packet, or an archive, is certain to be too
    // long.
    packet.held_whole = true;
    read_stream(packet, kLongestHeldPacket);
    if (starts_like_zip(packet.held)) {
      read_stream(packet, kLongestHeldArchive + 1);
      if (packet.held.size() > kLongestHeldArchive) {
        stop_run(Failure::kOverflow, Site::kReadArchive, "an archive longer than 64 MiB");
      }
    }
  }
  if (!packet.held_whole || starts_like_zip(packet.held)) {
    packet.held = packet_member_of_archive(platform, packet.handle, packet.length,
                                           packet.held_whole ? std::move(packet.held) : std::string(), name);
    packet.held_whole = true;
  }
  packet.length = packet.held.size();
  packet.held.resize((packet.held.size() + kBlock - 1) / kBlock * kBlock, '\0');
}

bool names_same_file(const PacketInput& packet, std::string_view name) {
  return packet.handle != kNoFile && packet.platform->is_same_file(packet.handle, name);
}

std::string_view packet_blocks(PacketInput& packet, long first, long last) {
  const std::uint64_t offset = offset_of(first);
  if (packet.held_whole) {
    static constexpr char kZeros[kBlockSize] = {};
    if (offset >= packet.held.size()) return std::string_view(kZeros, kBlock);
    const auto count = static_cast<std::size_t>(std::max(last - first + 1, 1L)) * kBlock;
    return std::string_view(packet.held).substr(static_cast<std::size_t>(offset), count);
  }
  const bool held =
      packet.first_block != 0 && first >= packet.first_block && first < packet.first_block + kPieceBlocks;
  if (!held) {
    const std::size_t got = packet.platform->read_file_at(packet.handle, offset, packet.buffer.get(),
                                                          kPieceBytes, Site::kReadPacketBlock);
    std::memset(packet.buffer.get() + got, 0, kPieceBytes - got);
    packet.first_block = first;
  }
  const long count = std::min(std::max(last - first + 1, 1L), packet.first_block + kPieceBlocks - first);
  return std::string_view(packet.buffer.get() + static_cast<std::size_t>(first - packet.first_block) * kBlock,
                          static_cast<std::size_t>(count) * kBlock);
}

PacketBlock read_packet_block(PacketInput& packet, long block_number) {
  PacketBlock block;
  std::memcpy(block.data(), packet_blocks(packet, block_number, block_number).data(), kBlock);
  return block;
}

void close_packet_input(PacketInput& packet) {
  if (packet.handle != kNoFile) packet.platform->close_file(packet.handle);
  packet.handle = kNoFile;
}

}  // namespace quill
