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

// ---- Writing

// The archive of a packet being written: the archive is whole or the old
// file stays. The packet is written as it is first, elsewhere; once that
// holds all that is to stay of it, its archive is made into a file beside
// the target, named like it with ".part" after, which is made durable and
// only then renamed over the target. The existing target and that file are
// held locked while the run lasts.
struct ArchiveOutput {
  PacketArchive archive;
  std::string target;     // the name the archive replaces
  std::string part_name;  // the archive being made
  int target_lock = kNoFile;
  int part = kNoFile;
  bool begun = false;  // the archive was begun: it is not begun again
};

// Locks the existing target `name` and creates the archive's file beside
// it, locked: when another run holds either, the run stops with "File
// already open" and both are left as they are.
void open_archive_output(ArchiveOutput& output, Platform& platform, std::string_view name,
                         PacketArchive archive);
// Makes the archive of the packet, the first `packet_length` bytes of the
// file `packet`, and renames it over the target: with signals held, as
// every step that puts the files in order.
void write_archive_output(ArchiveOutput& output, Platform& platform, int packet, std::uint64_t packet_length);
// Lets go of the files: the archive's file is removed unless it became the
// target, whose old file then stays as it is. Nothing here fails.
void close_archive_output(ArchiveOutput& output, Platform& platform);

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
