#include "common/packet_archive.h"

#include <cstring>

#include "common/packet.h"

namespace quill {

void archive_packet_in_place(Platform& platform, int handle, std::uint64_t packet_length,
                             const PacketArchive& archive) {
  platform.hold_termination();
  const ByteSource source{packet_length, [&](std::uint64_t offset, char* buffer, std::size_t size) {
                            return platform.read_file_at(handle, offset, buffer, size, Site::kWriteArchive);
                          }};
  const ByteSink sink{[&](std::uint64_t offset, const char* bytes, std::size_t size) {
    platform.write_file_at(handle, offset, bytes, size, Site::kWriteArchive);
  }};
  platform.truncate_file(handle, write_zip_archive(source, archive.member, archive.when, sink));
}

std::string packet_member_of_archive(Platform& platform, int handle, std::uint64_t length, std::string held,
                                     std::string_view name) {
  const std::string archive = std::move(held);
  const bool in_memory = !archive.empty();
  const ByteSource source{in_memory ? archive.size() : length,
                          [&](std::uint64_t offset, char* buffer, std::size_t size) -> std::size_t {
                            if (!in_memory)
                              return platform.read_file_at(handle, offset, buffer, size, Site::kReadArchive);
                            if (offset >= archive.size()) return 0;
                            const std::size_t count = std::min<std::size_t>(size, archive.size() - offset);
                            std::memcpy(buffer, archive.data() + offset, count);
                            return count;
                          }};
  std::string member;
  std::string detail;
  // The member named after the archive, when there are several.
  const std::string base = name == kStandardStreamName ? std::string() : board_id(name);
  switch (read_packet_member(source, base, kLongestHeldPacket, member, detail)) {
    case ZipProblem::kNone: break;
    case ZipProblem::kNoPacketMember: stop_run(Failure::kFileNotFound, Site::kReadArchive, detail);
    case ZipProblem::kSeveralPacketMembers: stop_run(Failure::kTooManyFiles, Site::kReadArchive, detail);
    case ZipProblem::kDamaged: stop_run(Failure::kDiskMediaError, Site::kReadArchive, detail);
    case ZipProblem::kTooLarge: stop_run(Failure::kOverflow, Site::kReadArchive, detail);
  }
  return member;
}

}  // namespace quill
