// The whole writer over any text held in memory. The input's first line
// (up to the first LF) is the rest of the command line, after the two
// names, cut into separate arguments at each 0x1F; the bytes after it are
// the text of replies.
//
// An error stop is an answer; whatever the run ends with, both files must
// be closed, and the packet must hold whole blocks whose headers, each
// counting at least two blocks, chain from block 2 to exactly the last block.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/packet.h"
#include "quillpack/writer.h"
#include "tests/memory_platform.h"

namespace {

// Packets may reach 32767 blocks (4 MiB) whatever the size of the text;
// the cap keeps the text itself, and so a run, small.
constexpr std::size_t kLargestInput = 1 << 16;

// The count a header's block count field holds, as the writer writes one
// (decimal digits, then blanks); 0 for any other field.
long block_count(std::string_view field) {
  long count = 0;
  for (std::size_t i = 0; i < field.size() && field[i] >= '0' && field[i] <= '9' && count <= 99999; ++i) {
    count = count * 10 + (field[i] - '0');
  }
  quill::MessageHeader written = quill::blank_header();
  quill::set_block_count(written, count);
  return quill::field_text(written, quill::header::kBlockCount) == field ? count : 0;
}

bool headers_chain(const std::string& packet) {
  const long blocks = static_cast<long>(packet.size() / quill::kBlockSize);
  if (blocks > quill::kMaxBlockNumber) return false;
  long at = 2;
  while (at <= blocks) {
    const std::string_view count(packet.data() + static_cast<std::size_t>(at - 1) * quill::kBlockSize +
                                     quill::header::kBlockCount.offset,
                                 quill::header::kBlockCount.width);
    const long n = block_count(count);
    if (n < 2) return false;
    at += n;
  }
  return at == blocks + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kLargestInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lf = input.find('\n');
  const std::string_view directives = lf == std::string_view::npos ? input : input.substr(0, lf);
  const std::string_view text = lf == std::string_view::npos ? std::string_view() : input.substr(lf + 1);

  quill::MemoryPlatform platform;
  platform.files["IN.TXT"] = std::string(text);
  std::vector<std::string> arguments = {"in.txt", "home.rep"};
  for (std::string_view rest = directives;;) {
    const std::size_t cut = rest.find('\x1f');
    arguments.emplace_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  const int status = quill::run_quillpack(platform, arguments);
  if (platform.open_count != 0) std::abort();
  if (status == 1 && platform.output.find(" of module QUILLPACK at address ") == std::string::npos)
    std::abort();
  if (status != 0 && status != 1) std::abort();
  const auto packet_file = platform.files.find(platform.file_of("home.rep"));
  if (packet_file == platform.files.end()) {
    if (status != 1) std::abort();  // only a run stopped before it opens the packet leaves none
    return 0;
  }
  const std::string& packet = packet_file->second;
  if (packet.size() % quill::kBlockSize != 0 || packet.empty() || !headers_chain(packet)) std::abort();
  return 0;
}
