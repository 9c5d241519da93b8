// The zip archive a board takes a reply packet in: BOARDID.REP holding the
// packet as BOARDID.MSG. The packet files are written and read as they are;
// these make one into its archive and take one out of its archive.
#ifndef QUILL_COMMON_PACKET_ARCHIVE_H_
#define QUILL_COMMON_PACKET_ARCHIVE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform.h"
#include "common/zip_archive.h"

namespace quill {

// A packet written inside a zip archive, as boards take it: the archive's
// one member, and its date.
struct PacketArchive {
  std::string member;  // empty: the packet is written as it is
  ZipTime when{};
};

// The longest archive read from a pipe: room for a packet and more members.
inline constexpr std::uint64_t kLongestHeldArchive = std::uint64_t{64} << 20;

// Makes the packet in the file `handle`, its first `packet_length` bytes,
// into its archive in place and cuts the file there: with signals held, as
// every step that puts the file in order.
void archive_packet_in_place(Platform& platform, int handle, std::uint64_t packet_length,
                             const PacketArchive& archive);

// The packet member of the archive in the file `handle`, `length` bytes
// long, or of `held`, an archive read whole from a stream, when that is not
// empty. The member is the one ending in ".MSG"; of several, the one named
// after the archive `name`. An archive without one stops the run with "File
// not found" or "Too many files", a damaged one with "Disk-media error", a
// member too large for a packet with "Overflow", each saying what was wrong.
std::string packet_member_of_archive(Platform& platform, int handle, std::uint64_t length, std::string held,
                                     std::string_view name);

}  // namespace quill

#endif  // QUILL_COMMON_PACKET_ARCHIVE_H_
