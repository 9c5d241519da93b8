#include "common/packet_input.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quill {
namespace {

constexpr std::size_t kBlock = kBlockSize;

long piece_of(long block_number) { return (block_number - 1) / kPieceBlocks; }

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

// The bytes of the file opened: read at their offsets, or from what was held.
ByteSource file_bytes(PacketInput& packet, std::uint64_t length, Site site) {
  if (packet.held.empty() && length > 0) {
    return {length, [platform = packet.platform, handle = packet.handle, site](
                        std::uint64_t offset, char* buffer, std::size_t size) {
              return platform->read_file_at(handle, offset, buffer, size, site);
            }};
  }
  return {packet.held.size(), [held = &packet.held](std::uint64_t offset, char* buffer, std::size_t size) {
            const std::size_t count =
                offset >= held->size() ? 0 : std::min<std::size_t>(size, held->size() - offset);
            std::memcpy(buffer, held->data() + offset, count);
            return count;
          }};
}

// Up to `size` of the member's next bytes; once the member's length is
// taken, its end is read and checked too.
std::size_t take_from_member(PacketInput& packet, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size && packet.taken < packet.length) {
    const std::size_t got = read_archive_member(packet.member, buffer + done, size - done);
    if (got == 0) break;
    done += got;
    packet.taken += got;
  }
  if (packet.taken == packet.length && !packet.member_checked) {
    char beyond;
    read_archive_member(packet.member, &beyond, 1);
    packet.member_checked = true;
  }
  return done;
}

// Moves the member on to `offset` (or its end), through the window.
void skip_member_to(PacketInput& packet, std::uint64_t offset) {
  packet.window_piece = -1;
  const std::uint64_t to = std::min(offset, packet.length);
  while (packet.taken < to)
    take_from_member(packet, packet.window.get(),
                     static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, to - packet.taken)));
  if (packet.taken == packet.length) take_from_member(packet, packet.window.get(), 0);
}

void move_window_to(PacketInput& packet, long piece) {
  const std::uint64_t start = static_cast<std::uint64_t>(piece) * kPieceBytes;
  const auto wanted =
      start >= packet.length
          ? 0
          : static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, packet.length - start));
  std::size_t got = 0;
  if (!packet.in_archive) {
    if (wanted > 0) got = packet.file.read(start, packet.window.get(), wanted);
  } else {
    if (start < packet.taken) throw std::logic_error("a packet in an archive is read forward only");
    skip_member_to(packet, start);
    got = take_from_member(packet, packet.window.get(), wanted);
  }
  std::memset(packet.window.get() + got, 0, kPieceBytes - got);
  packet.window_piece = piece;
}

}  // namespace

void open_packet_input(PacketInput& packet, Platform& platform, std::string_view name) {
  packet = PacketInput{};
  packet.platform = &platform;
  packet.handle = name == kStandardStreamName
                      ? platform.open_standard_stream(OpenMode::kReadBlocks, Site::kOpenPacketInput)
                      : platform.open_file(name, OpenMode::kReadBlocks, Site::kOpenPacketInput);
  packet.window = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  std::uint64_t length = 0;
  if (const auto file_length = platform.file_length(packet.handle, Site::kMeasurePacket)) {
    length = *file_length;
  } else {
    // A stream cannot be read again: its bytes are kept as they arrive, and
    // reading stops where a packet, or an archive, is certain to be too
    // long.
    read_stream(packet, kLongestHeldPacket);
    if (starts_like_zip(packet.held)) {
      read_stream(packet, kLongestHeldArchive + 1);
      if (packet.held.size() > kLongestHeldArchive) {
        stop_run(Failure::kOverflow, Site::kReadArchive, "an archive longer than 64 MiB");
      }
    }
    length = packet.held.size();
  }
  char first[4] = {};
  const std::size_t got = file_bytes(packet, length, Site::kReadPacketBlock).read(0, first, sizeof first);
  if (!starts_like_zip(std::string_view(first, got))) {
    packet.file = file_bytes(packet, length, Site::kReadPacketBlock);
    packet.length = length;
  } else {
    packet.file = file_bytes(packet, length, Site::kReadArchive);
    open_archive_input(packet.archive, packet.file);
    // The member named after the archive, when there are several.
    const ZipMember& member =
        reply_packet_member(packet.archive, name == kStandardStreamName ? std::string() : board_id(name));
    open_archive_member(packet.member, packet.archive, member);
    packet.in_archive = true;
    packet.length = member.size;
  }
  move_window_to(packet, 0);
}

bool names_same_file(const PacketInput& packet, std::string_view name) {
  return packet.handle != kNoFile && packet.platform->is_same_file(packet.handle, name);
}

std::string_view packet_blocks(PacketInput& packet, long first, long last) {
  const long piece = piece_of(first);
  if (piece != packet.window_piece) move_window_to(packet, piece);
  const long piece_first = piece * kPieceBlocks + 1;
  const long count = std::min(std::max(last - first + 1, 1L), piece_first + kPieceBlocks - first);
  return std::string_view(packet.window.get() + static_cast<std::size_t>(first - piece_first) * kBlock,
                          static_cast<std::size_t>(count) * kBlock);
}

PacketBlock read_packet_block(PacketInput& packet, long block_number) {
  PacketBlock block;
  std::memcpy(block.data(), packet_blocks(packet, block_number, block_number).data(), kBlock);
  return block;
}

void finish_packet_input(PacketInput& packet) {
  if (packet.in_archive && !packet.member_checked) skip_member_to(packet, packet.length);
}

void close_packet_input(PacketInput& packet) {
  if (packet.handle != kNoFile) packet.platform->close_file(packet.handle);
  packet.handle = kNoFile;
  packet.member = ZipMemberStream();
}

}  // namespace quill
