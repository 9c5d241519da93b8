// Zip archives: any bytes read as an archive, and any bytes archived and
// read back.
//
// As an archive, the input may give any answer, but no crash, hang or
// sanitizer report: a member read without a problem gives exactly the
// length the directory lists, and the same bytes and answer whether it is
// read alone in small pieces or in large ones beside another member.
// Archived (with its first half as a second member), the input must come
// back whole from an archive no longer than the stored form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/zip_archive.h"

namespace {

// Members read past this many bytes are left there: a small input may
// claim, and inflate to, far more. A member read a few bytes at a time is
// left sooner.
constexpr std::size_t kLongestRead = 1 << 22;
constexpr std::size_t kLongestReadInSmallPieces = 1 << 16;
constexpr std::size_t kMembersRead = 4;
// Headers, names and end record of an archive of two stored members,
// "HOME.MSG" and "HALF.MSG".
constexpr std::size_t kStoredOverhead = 2 * (30 + 8 + 46 + 8) + 22;

quill::ByteSource source_of(const std::string& bytes) {
  return {bytes.size(), [&bytes](std::uint64_t offset, char* buffer, std::size_t size) {
            const std::size_t n =
                offset >= bytes.size() ? 0 : std::min<std::size_t>(size, bytes.size() - offset);
            std::memcpy(buffer, bytes.data() + offset, n);
            return n;
          }};
}

quill::ByteSink sink_into(std::string& bytes) {
  return {[&bytes](std::uint64_t offset, const char* from, std::size_t size) {
    if (bytes.size() < offset + size) bytes.resize(offset + size);
    std::memcpy(bytes.data() + offset, from, size);
  }};
}

struct Read {
  quill::ZipProblem problem = quill::ZipProblem::kNone;
  std::string bytes;
  bool whole = false;  // read to its checked end
};

// One step of reading: `piece` bytes more of the member into `read`.
void step(quill::ZipMemberStream& stream, std::size_t piece, Read& read) {
  static std::string buffer(1 << 16, '\0');
  if (piece > buffer.size()) std::abort();
  std::size_t got = 0;
  std::string detail;
  read.problem = quill::read_zip_member(stream, buffer.data(), piece, got, detail);
  if (read.problem != quill::ZipProblem::kNone) {
    if (detail.empty() || got > piece) std::abort();
    return;
  }
  if (got == 0) read.whole = true;
  read.bytes.append(buffer, 0, got);
}

Read open(const quill::ByteSource& source, const quill::ZipMember& member, quill::ZipMemberStream& stream) {
  Read read;
  std::string detail;
  read.problem = quill::open_zip_member(stream, source, member, detail);
  if (read.problem != quill::ZipProblem::kNone && detail.empty()) std::abort();
  return read;
}

bool going(const Read& read, std::size_t longest = kLongestRead) {
  return read.problem == quill::ZipProblem::kNone && !read.whole && read.bytes.size() < longest;
}

void check(const Read& read, const quill::ZipMember& member) {
  if (read.whole && read.bytes.size() != member.size) std::abort();
}

// Each member alone a few bytes at a time, then two at once in large
// pieces: the same answers.
void read_members(const std::string& archive) {
  const quill::ByteSource source = source_of(archive);
  std::vector<quill::ZipMember> members;
  std::string detail;
  if (quill::list_zip_members(source, members, detail) != quill::ZipProblem::kNone) {
    if (detail.empty() || !members.empty()) std::abort();
    return;
  }
  if (members.size() > quill::kMaxZipMembers) std::abort();
  const std::size_t count = std::min(members.size(), kMembersRead);
  std::vector<Read> alone(count);
  for (std::size_t i = 0; i < count; ++i) {
    quill::ZipMemberStream stream;
    alone[i] = open(source, members[i], stream);
    while (going(alone[i], kLongestReadInSmallPieces)) step(stream, 1 + alone[i].bytes.size() % 7, alone[i]);
    check(alone[i], members[i]);
  }
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    quill::ZipMemberStream streams[2];
    Read together[2] = {open(source, members[i], streams[0]), open(source, members[i + 1], streams[1])};
    while (going(together[0]) || going(together[1])) {
      for (int k = 0; k < 2; ++k) {
        if (going(together[k])) step(streams[k], 4093, together[k]);
      }
    }
    for (int k = 0; k < 2; ++k) {
      // What was read alone, the reading together read too, and more.
      const Read& a = alone[i + k];
      const Read& b = together[k];
      if (a.problem != quill::ZipProblem::kNone && b.problem != a.problem) std::abort();
      if (a.whole && (!b.whole || b.bytes != a.bytes)) std::abort();
      if (b.whole && a.problem != quill::ZipProblem::kNone) std::abort();
      const std::size_t both = std::min(a.bytes.size(), b.bytes.size());
      if (a.bytes.compare(0, both, b.bytes, 0, both) != 0) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  read_members(input);

  std::string archive;
  const std::string half = input.substr(0, size / 2);
  quill::ZipWriter writer{sink_into(archive), 0, {}};
  quill::add_zip_member(writer, "HOME.MSG", {2026, 12, 22, 14, 6, 8}, source_of(input));
  quill::add_zip_member(writer, "HALF.MSG", {2026, 12, 22, 14, 6, 8}, source_of(half));
  const std::uint64_t length = quill::finish_zip_archive(writer);
  if (length > size + half.size() + kStoredOverhead || length != archive.size()) std::abort();
  if (!quill::starts_like_zip(archive)) std::abort();
  const quill::ByteSource source = source_of(archive);
  std::vector<quill::ZipMember> members;
  std::string detail;
  if (quill::list_zip_members(source, members, detail) != quill::ZipProblem::kNone || members.size() != 2)
    std::abort();
  for (std::size_t i = 0; i < 2; ++i) {
    quill::ZipMemberStream stream;
    Read read = open(source, members[i], stream);
    while (going(read)) step(stream, 65536, read);
    if (!read.whole || read.bytes != (i == 0 ? input : half)) std::abort();
  }
  return 0;
}
