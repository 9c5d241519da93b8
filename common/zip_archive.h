// Zip archives of one packet: the archive a board takes a reply packet in
// (BOARDID.REP holding BOARDID.MSG), written and read over the caller's own
// bytes, so that its file layer does all the reading and writing.
//
// The module holds no file and stops no run: a failure of the caller's
// source or sink (thrown) goes through to the caller unchanged, after the
// module has let go of everything it took. Running out of memory is
// std::bad_alloc.
#ifndef QUILL_COMMON_ZIP_ARCHIVE_H_
#define QUILL_COMMON_ZIP_ARCHIVE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quill {

// Bytes read at an offset: up to `size` bytes at `offset`, fewer only at the end.
struct ByteSource {
  std::uint64_t length;
  std::function<std::size_t(std::uint64_t offset, char* buffer, std::size_t size)> read;
};

// Bytes written at an offset; a failure throws (the caller's own exception), which the module lets through.
struct ByteSink {
  std::function<void(std::uint64_t offset, const char* bytes, std::size_t size)> write;
};

// A local date and time; the archive keeps it as a DOS date and time.
struct ZipTime {
  int year, month, day, hour, minute, second;
};

// Writes, from offset 0 of `sink`, a zip archive holding one member named `member_name` whose bytes are all
// of `source`, and returns the archive's length (the caller cuts the file there).
//
// The member is deflated, or stored as it is when deflating does not make it smaller. Its DOS date and time
// are `when`, to the even second below; a field outside its range takes the nearest value in it, years
// 1980 to 2107 included. There is no data descriptor (general-purpose bit 3 clear), no extra field (local
// or central), no zip64 record and no comment: the plain form old board software reads.
//
// All of `source` is read before the first byte is written, so source and sink may be the same file. The
// deflated bytes are held in memory while they are made; the raw bytes are held only when they are stored
// (a packet is at most about 4 MiB).
//
// `member_name` is 1 to 65535 bytes, none of them NUL, and `source` is shorter than 4 GiB; otherwise
// std::invalid_argument is thrown before anything is read or written.
std::uint64_t write_zip_archive(const ByteSource& source, std::string_view member_name, const ZipTime& when,
                                const ByteSink& sink);

// Whether `first_bytes` begin with the zip local-file signature "PK\3\4".
bool starts_like_zip(std::string_view first_bytes);

enum class ZipProblem { kNone, kDamaged, kNoPacketMember, kSeveralPacketMembers, kTooLarge };

// Reads the packet member of the archive in `source` into `bytes`.
//
// The packet member is the member whose name ends in ".MSG" (any case). When there are several, it is the
// one whose name without directories ("/" or "\" before it) is `base_name` + ".MSG" ignoring case; when
// none or more than one is, or `base_name` is empty, the answer is kSeveralPacketMembers. No ".MSG" member
// at all is kNoPacketMember.
//
// A member larger than `max_bytes`, as its header states it, is kTooLarge, and nothing of it is read. Its
// bytes are checked against the length and CRC its header states; a mismatch, an encrypted member, a
// compression other than deflate or none, and an archive truncated or otherwise unreadable are kDamaged.
// Headers are taken for what they are worth: no archive makes the reader read, or hold, more than the
// archive itself and `max_bytes`.
//
// `bytes` holds the member's bytes with kNone and nothing otherwise. `detail` says in a few words what was
// wrong, for the line on standard error ("the archive holds no .MSG member", "HOME.MSG fails its CRC
// check"), and with kNone names the member taken. A name from the archive is shown with its control bytes
// as "?" and cut after 64 bytes, so that the line stays one harmless line.
ZipProblem read_packet_member(const ByteSource& source, std::string_view base_name, std::size_t max_bytes,
                              std::string& bytes, std::string& detail);

}  // namespace quill

#endif  // QUILL_COMMON_ZIP_ARCHIVE_H_
