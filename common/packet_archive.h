// The zip archives of the QWK world over the zip layer (zip_archive.h): the
// archive a board takes a reply packet in (BOARDID.REP holding the packet
// as BOARDID.MSG), and the members of any archive, such as a board's
// download packet, found by name and read as streams. What is wrong with
// an archive stops the run, each stop with what was wrong on standard
// error: "File not found", "Too many files", "Disk-media error", "Overflow".
#ifndef QUILL_COMMON_PACKET_ARCHIVE_H_
#define QUILL_COMMON_PACKET_ARCHIVE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform.h"
#include "common/zip_archive.h"

namespace quill {

// A packet written inside a zip archive, as boards take it: the archive's
// one member, and its date.
struct PacketArchive {
  std::string member;  // empty: the packet is written as it is
  ZipTime when{};
};

// Makes the packet in the file `handle`, its first `packet_length` bytes,
// into its archive in place and cuts the file there: with signals held, as
// every step that puts the file in order.
void archive_packet_in_place(Platform& platform, int handle, std::uint64_t packet_length,
                             const PacketArchive& archive);

// ---- Reading

// An archive open for reading: its bytes and its members.
struct ArchiveInput {
  ByteSource source;
  std::vector<ZipMember> members;
};

// Lists the archive in `source`. One that cannot be listed stops the run
// with "Disk-media error".
void open_archive_input(ArchiveInput& archive, ByteSource source);

// The member that holds the reply packet: the one whose name ends in
// ".MSG" (any case); of several, the one whose name without folders is
// `board` + ".MSG" ignoring case. An archive without one stops the run with
// "File not found"; with several and none or more than one so named, or no
// `board` to tell them apart, with "Too many files"; a member larger than a
// packet can be with "Overflow".
const ZipMember& reply_packet_member(const ArchiveInput& archive, std::string_view board);

// The first member whose name, without the folders before it ("/" or "\"),
// is `name` ignoring ASCII case; nullptr when none is.
const ZipMember* find_archive_member(const ArchiveInput& archive, std::string_view name);

// Opens `member` of `archive` as a stream (zip_archive.h): a member that
// cannot be read stops the run with "Disk-media error".
void open_archive_member(ZipMemberStream& stream, const ArchiveInput& archive, const ZipMember& member);
// Up to `size` (1 or more) of the member's next bytes into `buffer`; 0 once
// its end is checked. A member that comes out shorter or longer than the
// directory says, or fails its CRC, stops the run with "Disk-media error"
// there.
std::size_t read_archive_member(ZipMemberStream& stream, char* buffer, std::size_t size);

}  // namespace quill

#endif  // QUILL_COMMON_PACKET_ARCHIVE_H_
