// The whole reader over any packet held in memory.
//
// An error stop is an answer, and so are problems told (status 3);
// whatever the run ends with, both files must be closed. A run that ends
// otherwise has made its listing, and has told the end of the file when
// the listing holds a message: a packet of no message lists nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quillscan/reader.h"
#include "tests/memory_platform.h"

namespace {

// 8192 blocks: more than the reader buffers at once, far fewer than a
// packet may hold, so that a run stays quick.
constexpr std::size_t kLargestInput = 1 << 20;

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kLargestInput) return 0;
  quill::MemoryPlatform platform;
  platform.files["P.REP"] = std::string(reinterpret_cast<const char*>(data), size);
  const int status = quill::run_quillscan(platform, {"p.rep", "list.txt"});
  if (platform.open_count != 0) std::abort();
  if (status != 0 && status != 1 && status != 3) std::abort();
  const auto listing = platform.files.find(platform.file_of("list.txt"));
  if (status != 1) {
    if (listing == platform.files.end()) std::abort();
    if (listing->second.empty() == ends_with(platform.output, "---End of File---\r\n")) std::abort();
  }
  if (status == 1 && platform.output.find(" of module QUILLSCAN at address ") == std::string::npos) {
    std::abort();
  }
  return 0;
}
