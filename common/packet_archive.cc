/*
 * Wraps a packet in a one-member zip archive that replaces a target file, and finds and reads
 * members of existing archives. For writing, an ArchiveOutput carries the file handles from open
 * through write to close, and write itself ends by calling close. For reading, open_archive_input
 * must come first: it fills the member list that both lookups search, and a member found there is
 * opened as a stream and read in pieces. Zip problems met while reading go through stop_for.
 */
#include "common/packet_archive.h"

#include "common/packet.h"
#include "common/text.h"

namespace quill {
namespace {

// Everything the zip layer finds wrong with an archive, or a member, is a
// damaged disk to the user.
void stop_for(ZipProblem problem, std::string& detail) {
  // `detail` is a reference, so it shows what the zip call wrote even though both are arguments of
  // the same stop_for call.
  if (problem != ZipProblem::kNone) stop_run(Failure::kDiskMediaError, Site::kReadArchive, std::move(detail));
}

// Cuts after the last separator of either kind: "a/b\X.MSG" gives "X.MSG", and a name ending in a
// separator gives an empty one.
std::string_view without_folders(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool is_packet_name(std::string_view name) {
  // The length is tested first because size() - 4 would wrap around for a shorter name.
  return name.size() >= 4 && equal_ignoring_case(name.substr(name.size() - 4), ".MSG");
}

}  // namespace

void open_archive_output(ArchiveOutput& output, Platform& platform, std::string_view name,
                         PacketArchive archive) {
  output = ArchiveOutput{};
  output.archive = std::move(archive);
  output.target = std::string(name);
  output.part_name = output.target + ".part";
  // The lock comes before the part file. If opening the part file stops the run, `part` is still
  // kNoFile, so close_archive_output releases the lock without removing a file this run does not
  // hold.
  output.target_lock = platform.lock_file(name, Site::kOpenPacketOutput);
  output.part = platform.open_file(output.part_name, OpenMode::kWriteBlocks, Site::kOpenPacketOutput);
}

void write_archive_output(ArchiveOutput& output, Platform& platform, int packet,
                          std::uint64_t packet_length) {
  output.begun = true;
  platform.hold_termination();
  const ByteSource source{packet_length, [&](std::uint64_t offset, char* buffer, std::size_t size) {
                            return platform.read_file_at(packet, offset, buffer, size, Site::kWriteArchive);
                          }};
  ZipWriter writer;
  writer.sink.write = [&](std::uint64_t offset, const char* bytes, std::size_t size) {
    platform.write_file_at(output.part, offset, bytes, size, Site::kWriteArchive);
  };
  add_zip_member(writer, output.archive.member, output.archive.when, source);
  platform.truncate_file(output.part, finish_zip_archive(writer));
  // Whole on the disk before it takes the target's name.
  platform.make_durable(output.part, Site::kWriteArchive);
  platform.rename_file(output.part_name, output.target, Site::kWriteArchive);
  platform.close_file(output.part);
  // After the rename the part file is the target. Clearing the handle keeps close_archive_output
  // from removing anything, so it only releases the lock.
  output.part = kNoFile;
  close_archive_output(output, platform);
}

void close_archive_output(ArchiveOutput& output, Platform& platform) {
  // Removed while it is still locked, so that it is no other run's.
  if (output.part != kNoFile) {
    platform.remove_file(output.part_name);
    platform.close_file(output.part);
    output.part = kNoFile;
  }
  if (output.target_lock != kNoFile) {
    platform.close_file(output.target_lock);
    output.target_lock = kNoFile;
  }
}

void open_archive_input(ArchiveInput& archive, ByteSource source) {
  archive.source = std::move(source);
  std::string detail;
  stop_for(list_zip_members(archive.source, archive.members, detail), detail);
}

const ZipMember& reply_packet_member(const ArchiveInput& archive, std::string_view board) {
  const ZipMember* first = nullptr;
  const ZipMember* named = nullptr;
  std::size_t packet_members = 0;
  std::size_t named_members = 0;
  const std::string wanted_name = std::string(board) + ".MSG";
  for (const ZipMember& member : archive.members) {
    if (!is_packet_name(member.name)) continue;
    ++packet_members;
    if (first == nullptr) first = &member;
    // The count goes up for each match, but `named` stays at the first. With board "B", the
    // members "A.MSG", "x/B.MSG" and "b.msg" give 3 packet members and 2 named ones, which stops
    // the run below.
    if (!board.empty() && equal_ignoring_case(without_folders(member.name), wanted_name) &&
        ++named_members == 1) {
      named = &member;
    }
  }
  if (packet_members == 0)
    stop_run(Failure::kFileNotFound, Site::kReadArchive, "the archive holds no .MSG member");
  const ZipMember* chosen = first;
  // A lone .MSG member is taken whatever its name; `board` matters only among several.
  if (packet_members > 1) {
    const std::string several = "the archive holds " + std::to_string(packet_members) + " .MSG members";
    if (board.empty()) stop_run(Failure::kTooManyFiles, Site::kReadArchive, several);
    const std::string wanted = shown_zip_name(wanted_name);
    if (named_members == 0)
      stop_run(Failure::kTooManyFiles, Site::kReadArchive, several + ", none " + wanted);
    if (named_members > 1) {
      stop_run(Failure::kTooManyFiles, Site::kReadArchive,
               several + ", " + std::to_string(named_members) + " of them " + wanted);
    }
    chosen = named;
  }
  // This is the listed size, checked before the member is opened; one of exactly the limit passes.
  if (chosen->size > kLongestHeldPacket) {
    stop_run(
        Failure::kOverflow, Site::kReadArchive,
        shown_zip_name(chosen->name) + " holds more than " + std::to_string(kLongestHeldPacket) + " bytes");
  }
  // The reference points into archive.members, so it holds only while that vector is left
  // unchanged.
  return *chosen;
}

const ZipMember* find_archive_member(const ArchiveInput& archive, std::string_view name) {
  for (const ZipMember& member : archive.members) {
    // Folders are stripped from the member's name only, so a `name` containing a separator matches
    // nothing.
    if (equal_ignoring_case(without_folders(member.name), name)) return &member;
  }
  return nullptr;
}

void open_archive_member(ZipMemberStream& stream, const ArchiveInput& archive, const ZipMember& member) {
  std::string detail;
  stop_for(open_zip_member(stream, archive.source, member, detail), detail);
}

std::size_t read_archive_member(ZipMemberStream& stream, char* buffer, std::size_t size) {
  std::size_t got = 0;
  std::string detail;
  // A caller that stops at the listed length has not had the end checked; take_from_member
  // therefore asks for one byte more.
  stop_for(read_zip_member(stream, buffer, size, got, detail), detail);
  return got;
}

}  // namespace quill
