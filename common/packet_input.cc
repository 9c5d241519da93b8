#include "common/packet_input.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace quill {
namespace {

constexpr std::size_t kBlock = kBlockSize;

// A file without a length cannot be read again, nor held in memory
// whatever its length: it is copied into a scratch file, as far as a
// packet, or (when it begins as one does) an archive, can be long, and a
// byte more. Returns the length copied.
std::uint64_t copy_stream(InputFile& file, const InputRest* rest) {
  Platform& platform = *file.platform;
  file.copy = platform.open_scratch_file("", Site::kCopyPacketInput);
  const std::unique_ptr<char[]> piece = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  char* const buffer = piece.get();
  std::uint64_t copied = 0;
  std::size_t filled = 0;  // in the buffer, after `copied`
  std::uint64_t longest = kLongestHeldPacket;
  bool looked = false;
  // What the console read ahead of its answers is the stream's first part;
  // an LF still due after an answer's CR goes with that answer.
  std::string_view ahead = rest != nullptr ? std::string_view(rest->bytes) : std::string_view();
  bool lf_due = rest != nullptr && rest->state == LineState::kAfterCr;
  for (;;) {
    const std::uint64_t room = longest - copied - filled;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes - filled, room));
    std::size_t got = std::min(wanted, ahead.size());
    if (got > 0) {
      std::memcpy(buffer + filled, ahead.data(), got);
      ahead.remove_prefix(got);
    } else if (room > 0) {
      got = platform.read_file(file.handle, buffer + filled, wanted, Site::kReadPacketBlock);
    }
    if (lf_due && got > 0) {
      lf_due = false;
      if (buffer[filled] == kLF) {
        std::memmove(buffer + filled, buffer + filled + 1, --got);
        if (got == 0) continue;
      }
    }
    filled += got;
    if (!looked && (filled >= 4 || got == 0)) {
      looked = true;
      if (starts_like_zip(std::string_view(buffer, filled))) longest = kLongestCopiedArchive + 1;
    }
    const bool done = got == 0 || copied + filled == longest;
    if (filled == kPieceBytes || (done && filled > 0)) {
      platform.write_file_at(file.copy, copied, buffer, filled, Site::kCopyPacketInput);
      copied += filled;
      filled = 0;
    }
    if (done) break;
  }
  if (copied > kLongestCopiedArchive)
    stop_run(Failure::kOverflow, Site::kReadArchive, "an archive longer than 1 GiB");
  return copied;
}

// The bytes of the file opened, or of its copy, read at their offsets.
ByteSource file_bytes(const InputFile& file, std::uint64_t length, Site site) {
  return {length, [platform = file.platform, handle = file.copy != kNoFile ? file.copy : file.handle, site](
                      std::uint64_t offset, char* buffer, std::size_t size) {
            return platform->read_file_at(handle, offset, buffer, size, site);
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

}  // namespace

void packet_input_detail::move_window_to(PacketInput& packet, long piece) {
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

void open_input_file(InputFile& file, Platform& platform, std::string_view name, const InputRest* rest) {
  file = InputFile{};
  file.platform = &platform;
  file.handle = name == kStandardStreamName
                    ? platform.open_standard_stream(OpenMode::kReadBlocks, Site::kOpenPacketInput)
                    : platform.open_file(name, OpenMode::kReadBlocks, Site::kOpenPacketInput);
  // Standard input that answers were read from goes on where they end, and
  // its offsets are no longer the file's.
  const bool continued = rest != nullptr && rest->began;
  const std::optional<std::uint64_t> file_length =
      continued ? std::nullopt : platform.file_length(file.handle, Site::kMeasurePacket);
  const std::uint64_t length = file_length ? *file_length : copy_stream(file, continued ? rest : nullptr);
  char first[4] = {};
  const std::size_t got = file_bytes(file, length, Site::kReadPacketBlock).read(0, first, sizeof first);
  file.is_archive = starts_like_zip(std::string_view(first, got));
  file.bytes = file_bytes(file, length, file.is_archive ? Site::kReadArchive : Site::kReadPacketBlock);
  if (file.is_archive) open_archive_input(file.archive, file.bytes);
}

bool names_same_file(const InputFile& file, std::string_view name) {
  return file.handle != kNoFile && file.platform->is_same_file(file.handle, name);
}

void close_input_file(InputFile& file) {
  for (int* handle : {&file.copy, &file.handle}) {
    if (*handle != kNoFile) file.platform->close_file(*handle);
    *handle = kNoFile;
  }
}

void open_packet_blocks(PacketInput& packet, Platform& platform, ByteSource bytes) {
  packet = PacketInput{};
  packet.platform = &platform;
  packet.window = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  packet.length = bytes.length;
  packet.file = std::move(bytes);
  packet_input_detail::move_window_to(packet, 0);
}

void open_packet_member(PacketInput& packet, Platform& platform, const ArchiveInput& archive,
                        const ZipMember& member) {
  packet = PacketInput{};
  packet.platform = &platform;
  packet.window = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  open_archive_member(packet.member, archive, member);
  packet.in_archive = true;
  packet.length = member.size;
  packet_input_detail::move_window_to(packet, 0);
}

void open_packet_input(PacketInput& packet, InputFile& file, std::string_view board) {
  if (!file.is_archive) return open_packet_blocks(packet, *file.platform, file.bytes);
  open_packet_member(packet, *file.platform, file.archive, reply_packet_member(file.archive, board));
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
  packet.member = ZipMemberStream();
  packet.window.reset();
}

}  // namespace quill
