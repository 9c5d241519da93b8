// Zip archives: any bytes read as an archive, and any bytes archived and
// read back.
//
// As an archive, the input may give any answer, but no crash, hang or
// sanitizer report: a packet member taken is all there, so a limit one byte
// below its length makes it too large, and the limit of its length gives it
// again; any other answer gives no bytes. Archived (the archive written over
// the input itself, as over a packet file), the input must come back whole
// from an archive no longer than the stored form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/zip_archive.h"

namespace {

constexpr std::size_t kLimit = 1 << 20;
// Headers, names and end record of an archive of one stored "HOME.MSG".
constexpr std::size_t kStoredOverhead = 30 + 8 + 46 + 8 + 22;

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

quill::ZipProblem read(const std::string& archive, std::string_view base_name, std::size_t limit,
                       std::string& bytes) {
  std::string detail;
  const quill::ZipProblem problem =
      quill::read_packet_member(source_of(archive), base_name, limit, bytes, detail);
  if (detail.empty()) std::abort();
  if (problem != quill::ZipProblem::kNone && !bytes.empty()) std::abort();
  if (bytes.size() > limit) std::abort();
  return problem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  for (std::string_view base_name : {"HOME", ""}) {
    std::string member;
    if (read(input, base_name, kLimit, member) != quill::ZipProblem::kNone) continue;
    std::string again;
    if (!member.empty() && read(input, base_name, member.size() - 1, again) != quill::ZipProblem::kTooLarge) {
      std::abort();
    }
    if (read(input, base_name, member.size(), again) != quill::ZipProblem::kNone || again != member)
      std::abort();
  }

  std::string file = input;
  const std::uint64_t length =
      quill::write_zip_archive(source_of(file), "HOME.MSG", {2026, 12, 22, 14, 6, 8}, sink_into(file));
  if (length > size + kStoredOverhead || length > file.size()) std::abort();
  file.resize(length);
  if (!quill::starts_like_zip(file)) std::abort();
  std::string member;
  if (read(file, "HOME", size, member) != quill::ZipProblem::kNone || member != input) std::abort();
  return 0;
}
