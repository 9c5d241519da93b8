// A board's download packet, BBSID.QWK, opened for reading: a zip archive
// of CONTROL.DAT (the board and its conferences), MESSAGES.DAT (the
// messages, 128-byte blocks), and from some boards TOREADER.EXT (the
// extended format) and HEADERS.DAT (whole fields, UTF-8 bodies); member
// names in any case, folders ignored; the *.NDX indexes and any text files
// are not read. Or the unpacked MESSAGES.DAT, named so (in any case), with
// the files of its folder beside it.
//
// What kind a packet is follows from its content: an archive is a download
// packet when it holds a CONTROL.DAT, a plain file when it is named
// MESSAGES.DAT; anything else is a reply packet.
#ifndef QUILL_COMMON_DOWNLOAD_PACKET_H_
#define QUILL_COMMON_DOWNLOAD_PACKET_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/headers_dat.h"
#include "common/packet_input.h"
#include "common/platform.h"

namespace quill {

// The most of CONTROL.DAT or TOREADER.EXT that is read: far more than any
// board's, a conference a line.
inline constexpr std::size_t kLongestBoardFile = 4 << 20;

// Whether the file opened as `file`, under `name` (kStandardStreamName for
// standard input, which has none), is a download packet.
bool is_download_packet(const InputFile& file, std::string_view name);

// A file of the packet read as a stream: an archive's member or a file of
// the folder.
struct DownloadPart {
  Platform* platform = nullptr;
  const ZipMember* member = nullptr;  // in the archive
  ZipMemberStream stream;
  int handle = kNoFile;  // in the folder
  std::uint64_t length = 0;
  std::uint64_t offset = 0;  // read so far, of a file
  bool present = false;
};

struct DownloadPacket {
  Platform* platform = nullptr;
  const InputFile* file = nullptr;      // the archive, or MESSAGES.DAT itself
  std::string folder;                   // of an unpacked MESSAGES.DAT, with its "/"; "" for the current one
  std::optional<std::string> control;   // CONTROL.DAT's bytes, at most kLongestBoardFile of them
  std::optional<std::string> toreader;  // TOREADER.EXT's
  bool control_cut = false;             // it was longer
  bool toreader_cut = false;
  bool has_messages = false;  // MESSAGES.DAT is there (some boards leave it out when there is no mail)
  bool has_headers = false;   // HEADERS.DAT
};

// Opens the download packet `file`, named `path` as the file system knows
// it, and reads its CONTROL.DAT and TOREADER.EXT. A member that cannot be
// read stops the run with "Disk-media error".
void open_download_packet(DownloadPacket& packet, const InputFile& file, std::string_view path);

// MESSAGES.DAT's blocks: an unpacked one as it is; an archive's member
// inflated into a scratch file first, which `scratch` holds (to be
// closed), so that the blocks may be walked more than once.
ByteSource messages_blocks(const DownloadPacket& packet, int& scratch);

// Opens HEADERS.DAT (when the packet has one) to be read as a stream.
void open_headers_part(const DownloadPacket& packet, DownloadPart& part);
// Up to `size` of the part's next bytes; 0 at its end.
std::size_t read_download_part(DownloadPart& part, char* buffer, std::size_t size);
void close_download_part(DownloadPart& part);

// HEADERS.DAT read forward beside a walk of MESSAGES.DAT, a piece at a
// time; its problems go to `problems`. Without one it finds nothing.
class HeadersReader {
 public:
  HeadersReader(const DownloadPacket& packet, std::vector<std::string>& problems);
  ~HeadersReader();
  HeadersReader(const HeadersReader&) = delete;
  HeadersReader& operator=(const HeadersReader&) = delete;

  // The section for the header at block `header_block` (from 2) of
  // MESSAGES.DAT, or null; blocks asked for only grow.
  const HeaderSection* section_for_block(long header_block);

 private:
  DownloadPart part_;
  std::unique_ptr<char[]> piece_;
  std::optional<HeadersDatLookup> lookup_;
};

// A file of the board named `name` (CONTROL.DAT, TOREADER.EXT), whole: from
// the download packet `path`, an archive, or the folder of an unpacked one
// (or of any file in it). Nothing when there is none; `cut` when it was
// longer than kLongestBoardFile. Failures stop the run as opening the
// packet does.
std::optional<std::string> read_board_file(Platform& platform, std::string_view path, std::string_view name,
                                           bool& cut);

}  // namespace quill

#endif  // QUILL_COMMON_DOWNLOAD_PACKET_H_
