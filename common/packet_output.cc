#include "common/packet_output.h"

#include <algorithm>
#include <cstring>

namespace quill {
namespace {

constexpr std::uint64_t kBlock = kBlockSize;
constexpr std::uint64_t kPiece = kPieceBytes;
constexpr std::uint64_t kWindowBytes = 2 * kPiece;
// A block counted written at this offset or later would be block 32768.
constexpr std::uint64_t kCountedLimit = kMaxBlockNumber * kBlock;
constexpr std::uint64_t kNoHeader = PacketOutput::kNoHeader;

// ---- The window of the packet being written --------------------------------

// The bytes at `offset`, which lies in the window.
char* in_buffer(PacketOutput& packet, std::uint64_t offset) {
  return packet.window.get() + (offset & (kWindowBytes - 1));
}

bool in_window(const PacketOutput& packet, std::uint64_t offset) {
  return offset >= packet.window_start && offset - packet.window_start < kWindowBytes;
}

// How far the stream may go on from `end` in place: to the window's end,
// or to the buffer's where the window's second piece lies at its start.
std::uint64_t room_end_at(const PacketOutput& packet, std::uint64_t end) {
  return std::min(packet.window_start + kWindowBytes, (end | (kWindowBytes - 1)) + 1);
}

std::uint64_t offset_of(long block_number) { return static_cast<std::uint64_t>(block_number - 1) * kBlock; }
long block_at(std::uint64_t offset) { return static_cast<long>(offset / kBlock) + 1; }
// The block the body stream fills: the first not counted written.
long next_block(const PacketOutput& packet) { return block_at(packet.counted); }

// The whole messages that are now in the file, the file's bytes reaching
// `end`.
void note_in_file(PacketOutput& packet, std::uint64_t end) {
  auto& ends = packet.whole_in_window;
  const auto written = std::upper_bound(ends.begin(), ends.end(), block_at(end));
  if (written != ends.begin()) packet.whole_in_file = std::max(packet.whole_in_file, written[-1]);
  ends.erase(ends.begin(), written);
}

// Writes the window's piece at `start`, its bytes below `end` only when it
// ends there.
void write_piece(PacketOutput& packet, std::uint64_t start, std::uint64_t end) {
  const std::uint64_t stop = std::min(end, start + kPiece);
  if (stop <= start) return;
  // A header reserved reaches the file zero until it is written: a run
  // killed before that leaves a header that says it is none.
  if (packet.header != kNoHeader && packet.header >= start && packet.header < stop) {
    std::memset(in_buffer(packet, packet.header), 0, kBlock);
  }
  packet.platform->write_file_at(packet.handle, start, in_buffer(packet, start),
                                 static_cast<std::size_t>(stop - start), Site::kWritePacketBlock);
  note_in_file(packet, stop);
}

// Writes both pieces of the window, their blocks below `end_block`.
void write_window(PacketOutput& packet, long end_block) {
  write_piece(packet, packet.window_start, offset_of(end_block));
  write_piece(packet, packet.window_start + kPiece, offset_of(end_block));
}

// Moves the window on so that it holds the byte at `offset`: the pieces it
// leaves, all of whose bytes are made, are written. A piece that holds the
// reserved header of the message under way stays while it can; a message
// longer than a piece takes it along.
void move_window_to(PacketOutput& packet, std::uint64_t offset) {
  while (offset - packet.window_start >= kWindowBytes) {
    const std::uint64_t first = packet.window_start;
    const bool header_waits = packet.header != kNoHeader && packet.header - first < kPiece;
    write_piece(packet, first, first + kPiece);
    if (header_waits) write_piece(packet, first + kPiece, first + 2 * kPiece);
    packet.window_start += header_waits ? 2 * kPiece : kPiece;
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

// The blocks counted once the stream, whose blocks before `counted` were,
// reaches `end`: every one it filled, but a last one that it filled only in
// part, or whole after it began in an earlier one.
std::uint64_t counted_at(std::uint64_t counted, std::uint64_t end) {
  if (end - counted < kBlock) return counted;
  return end - counted == kBlock ? end : (end - 1) & ~(kBlock - 1);
}

// The complete path: the bytes go into the window as far as its room goes,
// and it moves on for the rest.
void append_across(PacketOutput& packet, std::string_view bytes) {
  while (!bytes.empty()) {
    move_window_to(packet, packet.end);
    const std::size_t now = static_cast<std::size_t>(
        std::min<std::uint64_t>(room_end_at(packet, packet.end) - packet.end, bytes.size()));
    std::memcpy(in_buffer(packet, packet.end), bytes.data(), now);
    bytes.remove_prefix(now);
    packet.end += now;
  }
  packet.room_end = room_end_at(packet, packet.end);
}

}  // namespace

void open_packet_output(PacketOutput& packet, Platform& platform, std::string_view name,
                        const PacketBlock& board, PacketArchive archive) {
  packet = PacketOutput{};
  packet.platform = &platform;
  packet.window = std::make_unique_for_overwrite<char[]>(kWindowBytes);
  // One end per message of at least two blocks: the window never holds more.
  packet.whole_in_window.reserve(static_cast<std::size_t>(kPieceBlocks) + 2);
  std::memcpy(in_buffer(packet, 0), board.data(), kBlock);
  packet.end = packet.counted = kBlock;
  packet.room_end = room_end_at(packet, packet.end);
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
  const std::uint64_t at = packet.counted;
  move_window_to(packet, at);
  // Its bytes wait in the window until the header is written over them
  // (or the piece goes to the file first, write_piece).
  packet.header = at;
  packet.end = packet.counted = at + kBlock;
  packet.room_end = room_end_at(packet, packet.end);
}

void append_body_line(PacketOutput& packet, std::string_view line) {
  const std::uint64_t end = packet.end + line.size() + 1;
  // Which blocks the line and its separator complete is what counts ("Bad
  // record number").
  const std::uint64_t counted = counted_at(packet.counted, end);
  if (counted > kCountedLimit) stop_run(Failure::kBadRecordNumber, Site::kWritePacketBlock);
  if (end <= packet.room_end) {
    // The common line: one copy.
    char* const at = in_buffer(packet, packet.end);
    std::memcpy(at, line.data(), line.size());
    at[line.size()] = kLineSeparator;
    packet.end = end;
  } else {
    append_across(packet, line);
    append_across(packet, std::string_view(&kLineSeparator, 1));
  }
  packet.counted = counted;
}

std::uint64_t body_room(const PacketOutput& packet) {
  // A stream that ends by block 32767 counts no block past it.
  const std::uint64_t room_end = std::min(packet.room_end, kCountedLimit);
  return room_end > packet.end ? room_end - packet.end : 0;
}

// A function of its own, called once a run, so that its loop has the
// registers to itself.
[[gnu::noinline]] void append_body_lines(PacketOutput& packet, const std::string_view* lines,
                                         std::size_t count) {
  // The stream as it stands, kept here while the lines that fit go in: in
  // the room they lie back to back in the buffer, so a pointer follows the
  // stream's end, which is `to_end` more than it.
  const std::uint64_t room_end = std::min(packet.room_end, kCountedLimit);
  char* at = packet.window.get() + (packet.end & (kWindowBytes - 1));
  const std::uint64_t to_end = packet.end - reinterpret_cast<std::uintptr_t>(at);
  std::uint64_t counted = packet.counted;
  const std::string_view* line = lines;
  const std::string_view* const last = lines + count;
  for (; line != last; ++line) {
    const std::uint64_t line_end = reinterpret_cast<std::uintptr_t>(at) + to_end + line->size() + 1;
    if (line_end > room_end) break;
    at = static_cast<char*>(std::memcpy(at, line->data(), line->size())) + line->size();
    *at++ = kLineSeparator;
    counted = counted_at(counted, line_end);
  }
  packet.end = reinterpret_cast<std::uintptr_t>(at) + to_end;
  packet.counted = counted;
  for (; line != last; ++line) append_body_line(packet, *line);
}

bool body_is_empty(const PacketOutput& packet) { return packet.end == packet.header + kBlock; }

long finish_body(PacketOutput& packet) {
  if (packet.end != packet.counted) {
    // Its last block is under way, and would be block 32768.
    if (packet.counted >= kCountedLimit) stop_run(Failure::kBadRecordNumber, Site::kWritePacketBlock);
    const std::uint64_t block_end = packet.counted + kBlock;
    std::memset(in_buffer(packet, packet.end), ' ', static_cast<std::size_t>(block_end - packet.end));
    packet.end = packet.counted = block_end;
  }
  return static_cast<long>((packet.counted - packet.header) / kBlock);
}

void write_header_block(PacketOutput& packet, const PacketBlock& header) {
  const std::uint64_t at = packet.header;
  packet.header = kNoHeader;
  if (in_window(packet, at)) {
    std::memcpy(in_buffer(packet, at), header.data(), kBlock);
    packet.whole_in_window.push_back(next_block(packet));
    return;
  }
  // A message longer than a piece: its header's piece is in the file. The
  // rest of its body goes there first, then the header.
  write_window(packet, next_block(packet));
  packet.platform->write_file_at(packet.handle, at, header.data(), kBlock, Site::kWritePacketBlock);
  packet.whole_in_file = next_block(packet);
}

void close_packet_output(PacketOutput& packet) {
  if (packet.handle == kNoFile) return;
  // A failure leaves the file open, for the failing run to cut back.
  write_window(packet, next_block(packet));
  if (packet.archived)
    write_archive_output(packet.archive, *packet.platform, packet.handle, offset_of(next_block(packet)));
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
