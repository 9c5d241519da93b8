/*
 * Gives one view of a download packet, whether it is an archive or loose files in a folder.
 * Opening it reads the small board files into memory and notes which larger parts exist. The
 * messages are then offered as a source readable at any offset, while the headers part is streamed
 * from start to end, directly or through HeadersReader's lookup by block. The packet keeps a
 * pointer to its InputFile, which must therefore stay open and in place while the packet is used.
 */
#include "common/download_packet.h"

#include <algorithm>
#include <memory>

#include "common/text.h"

namespace quill {
namespace {

constexpr std::string_view kControlName = "CONTROL.DAT";
constexpr std::string_view kMessagesName = "MESSAGES.DAT";
constexpr std::string_view kToreaderName = "TOREADER.EXT";
constexpr std::string_view kHeadersName = "HEADERS.DAT";

std::string_view without_folders(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The slash is kept so that a file name can be appended directly: "mail/MESSAGES.DAT" gives
// "mail/", and a bare name gives an empty prefix.
std::string folder_of(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// A member's bytes, at most kLongestBoardFile of them.
std::string read_member_whole(const ArchiveInput& archive, const ZipMember& member, bool& cut) {
  ZipMemberStream stream;
  open_archive_member(stream, archive, member);
  std::string bytes;
  // Whether the member is cut follows from the size the archive states, as no byte past the limit
  // is read here.
  cut = member.size > kLongestBoardFile;
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(member.size, kLongestBoardFile)));
  std::size_t done = 0;
  // A read may give less than was asked, so reading goes on until the buffer is full or a read
  // gives nothing. The final resize then drops the unfilled tail of a member shorter than its
  // stated size.
  while (done < bytes.size()) {
    const std::size_t got = read_archive_member(stream, bytes.data() + done, bytes.size() - done);
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

// A file's bytes, at most kLongestBoardFile of them; nothing when there is
// no such file.
std::optional<std::string> read_file_whole(Platform& platform, const std::string& name, bool& cut) {
  if (!platform.file_exists(name)) return std::nullopt;
  const int handle = platform.open_file(name, OpenMode::kReadBlocks, Site::kOpenPacketInput);
  // Closes the handle on every way out, including an exception from the allocation or the read
  // below.
  struct Closer {
    Platform& platform;
    int handle;
    ~Closer() { platform.close_file(handle); }
  } closer{platform, handle};
  // An unknown length counts as one over the limit. The buffer has room for that one extra byte,
  // and receiving it is what shows that the file is too long; it is dropped again before
  // returning.
  const std::uint64_t length =
      platform.file_length(handle, Site::kMeasurePacket).value_or(std::uint64_t{kLongestBoardFile} + 1);
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(length, kLongestBoardFile + 1)), '\0');
  const std::size_t got =
      platform.read_file_at(handle, 0, bytes.data(), bytes.size(), Site::kReadPacketBlock);
  cut = got > kLongestBoardFile;
  bytes.resize(std::min(got, kLongestBoardFile));
  return bytes;
}

std::optional<std::string> board_file(const DownloadPacket& packet, std::string_view name, bool& cut) {
  // Cleared here because a missing file returns before either reader sets it. Nothing means the
  // file is absent, while an empty string means it is there without bytes.
  cut = false;
  if (!packet.file->is_archive)
    return read_file_whole(*packet.platform, packet.folder + std::string(name), cut);
  const ZipMember* member = find_archive_member(packet.file->archive, name);
  if (member == nullptr) return std::nullopt;
  return read_member_whole(packet.file->archive, *member, cut);
}

}  // namespace

// An archive is known by holding CONTROL.DAT, a loose file by its own name, in any case and any
// folder. Standard input has no folder to find the other files in, so it does not count.
bool is_download_packet(const InputFile& file, std::string_view name) {
  if (file.is_archive) return find_archive_member(file.archive, kControlName) != nullptr;
  return name != kStandardStreamName && equal_ignoring_case(without_folders(name), kMessagesName);
}

void open_download_packet(DownloadPacket& packet, const InputFile& file, std::string_view path) {
  packet = DownloadPacket{};
  // The platform, file and folder must be set before the first board_file call, which finds its
  // files through them.
  packet.platform = file.platform;
  packet.file = &file;
  if (!file.is_archive) packet.folder = folder_of(path);
  packet.control = board_file(packet, kControlName, packet.control_cut);
  packet.toreader = board_file(packet, kToreaderName, packet.toreader_cut);
  if (file.is_archive) {
    packet.has_messages = find_archive_member(file.archive, kMessagesName) != nullptr;
    packet.has_headers = find_archive_member(file.archive, kHeadersName) != nullptr;
  } else {
    // For loose files the input itself is the messages file; messages_blocks hands out its bytes
    // directly.
    packet.has_messages = true;
    packet.has_headers = file.platform->file_exists(packet.folder + std::string(kHeadersName));
  }
}

// `scratch` is set only when an archive's messages are unpacked, and is left as it was otherwise.
// The returned source reads through that handle, so it must stay open as long as the source is in
// use; nothing here closes it.
ByteSource messages_blocks(const DownloadPacket& packet, int& scratch) {
  Platform& platform = *packet.platform;
  if (!packet.file->is_archive) return packet.file->bytes;
  const ZipMember* member = find_archive_member(packet.file->archive, kMessagesName);
  if (member == nullptr) return {0, [](std::uint64_t, char*, std::size_t) -> std::size_t { return 0; }};
  // Inflated once, to be walked twice: once for the conferences' counts,
  // once to list.
  scratch = platform.open_scratch_file("", Site::kCopyPacketInput);
  ZipMemberStream stream;
  open_archive_member(stream, packet.file->archive, *member);
  const std::unique_ptr<char[]> piece = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  // Serves as the write offset while copying and as the source's length afterwards.
  std::uint64_t length = 0;
  for (;;) {
    const std::size_t got = read_archive_member(stream, piece.get(), kPieceBytes);
    if (got == 0) break;
    platform.write_file_at(scratch, length, piece.get(), got, Site::kCopyPacketInput);
    length += got;
  }
  return {length, [&platform, handle = scratch](std::uint64_t offset, char* buffer, std::size_t size) {
            return platform.read_file_at(handle, offset, buffer, size, Site::kReadPacketBlock);
          }};
}

void open_headers_part(const DownloadPacket& packet, DownloadPart& part) {
  part = DownloadPart{};
  part.platform = packet.platform;
  if (!packet.has_headers) return;
  part.present = true;
  if (packet.file->is_archive) {
    // has_headers came from this same lookup when the packet was opened, so the member is found
    // again and can be dereferenced.
    part.member = find_archive_member(packet.file->archive, kHeadersName);
    open_archive_member(part.stream, packet.file->archive, *part.member);
    part.length = part.member->size;
    return;
  }
  part.handle = packet.platform->open_file(packet.folder + std::string(kHeadersName), OpenMode::kReadBlocks,
                                           Site::kOpenPacketInput);
}

std::size_t read_download_part(DownloadPart& part, char* buffer, std::size_t size) {
  if (!part.present || size == 0) return 0;
  if (part.member != nullptr) return read_archive_member(part.stream, buffer, size);
  // A loose file is read by position, so the offset must advance by what was really read for the
  // next call to continue there. A result of 0 means the end.
  const std::size_t got =
      part.platform->read_file_at(part.handle, part.offset, buffer, size, Site::kReadPacketBlock);
  part.offset += got;
  return got;
}

void close_download_part(DownloadPart& part) {
  if (part.handle != kNoFile) part.platform->close_file(part.handle);
  // Forgetting the handle makes a second close harmless, and clearing `present` makes later reads
  // give 0.
  part.handle = kNoFile;
  part.stream = ZipMemberStream();
  part.present = false;
}

HeadersReader::HeadersReader(const DownloadPacket& packet, std::vector<std::string>& problems) {
  open_headers_part(packet, part_);
  if (!part_.present) return;
  piece_ = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  // The callback refills the one buffer, so each view it returns is overwritten by the next call;
  // an empty view marks the end. It captures `this`, so the reader must not change its address.
  lookup_.emplace(
      [this] { return std::string_view(piece_.get(), read_download_part(part_, piece_.get(), kPieceBytes)); },
      problems);
}

HeadersReader::~HeadersReader() { close_download_part(part_); }

const HeaderSection* HeadersReader::section_for_block(long header_block) {
  if (!lookup_) return nullptr;
  // Blocks count from 1, so block 1 is at offset 0 and block 3 at 2 * kBlockSize; a number below 1
  // must not be passed.
  return lookup_->section_for(static_cast<std::uint64_t>(header_block - 1) * kBlockSize);
}

std::optional<std::string> read_board_file(Platform& platform, std::string_view path, std::string_view name,
                                           bool& cut) {
  InputFile file;
  open_input_file(file, platform, path);
  struct Closer {
    InputFile& file;
    ~Closer() { close_input_file(file); }
  } closer{file};
  // Only the three fields board_file uses are filled in; open_download_packet would also read
  // files that are not asked for. The result owns its bytes, so it outlives the closing of the
  // input.
  DownloadPacket packet;
  packet.platform = &platform;
  packet.file = &file;
  if (!file.is_archive) packet.folder = folder_of(path);
  return board_file(packet, name, cut);
}

}  // namespace quill
