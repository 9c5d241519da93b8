// read_text_line over any bytes, checked against a byte-at-a-time model of
// the line rules of DOS and Unix texts (text_input.h). The file is handed out in short reads of a
// size taken from the first input byte, so that every rule is also met
// across the edges of what one read gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/stop.h"
#include "common/text.h"
#include "common/text_input.h"
#include "tests/memory_platform.h"

namespace {

constexpr std::size_t kLargestInput = 1 << 20;

class ShortReads : public quill::MemoryPlatform {
 public:
  std::size_t chunk = 1;
  std::size_t read_file(int file, char* buffer, std::size_t size, quill::Site site) override {
    return MemoryPlatform::read_file(file, buffer, size < chunk ? size : chunk, site);
  }
};

// What one read of the file gives: a line, or the failure it stops with.
struct Outcome {
  std::string line;
  bool stopped = false;
  quill::Failure failure = quill::Failure::kDeviceFault;
  bool operator==(const Outcome&) const = default;
};

struct Model {
  std::string_view bytes;
  std::size_t at = 0;
  bool ended = false;
  char first_line_end = 0;  // the first CR or LF met decides the convention

  bool at_end() {
    if (!ended && (at >= bytes.size() || bytes[at] == 0x1A)) ended = true;
    return ended;
  }

  Outcome read_line() {
    Outcome out;
    if (at_end()) {
      out.stopped = true;
      out.failure = quill::Failure::kInputPastEndOfFile;
      return out;
    }
    bool after_lf = false;
    while (at < bytes.size()) {
      const char c = bytes[at++];
      if (c == 0x1A) {
        ended = true;
        return out;
      }
      if (c == '\0') {
        after_lf = false;
        continue;
      }
      if ((c == '\r' || c == '\n') && first_line_end == 0) first_line_end = c;
      const bool unix_text = first_line_end == '\n';
      if (c == '\n' && unix_text) return out;
      if (c == '\r' && (!after_lf || unix_text)) {
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        return out;
      }
      out.line.push_back(c);
      after_lf = c == '\n';
      if (out.line.size() > static_cast<std::size_t>(quill::kMaxTextLength)) {
        out.stopped = true;
        out.failure = quill::Failure::kOutOfStringSpace;
        out.line.clear();
        return out;
      }
    }
    ended = true;
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kLargestInput) return 0;
  // The first byte: bit 7 reads lines starting with "#" only (the others
  // are passed over), bit 6 hands the file out in whole buffers, the rest
  // is the size of the short reads otherwise.
  const bool seeking = (data[0] & 0x80) != 0;
  ShortReads platform;
  platform.chunk = (data[0] & 0x40) != 0 ? std::size_t{1} << 16 : 1 + (data[0] & 0x3F);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  platform.files["T"] = std::string(bytes);

  quill::TextInputFile file;
  quill::open_text_input(file, platform, "T");
  Model model{bytes};
  long model_lines = 0;
  std::string line;
  // Every read consumes a byte or ends the file, so this many reads reach the end.
  for (std::size_t reads = 0; reads <= bytes.size() + 1; ++reads) {
    if (quill::at_end_of_text(file) != model.at_end()) std::abort();
    Outcome expected;
    Outcome got;
    if (!seeking) {
      expected = model.read_line();
      // Reading at the end stops before a line is begun.
      if (expected.failure != quill::Failure::kInputPastEndOfFile) ++model_lines;
      try {
        got.line = quill::read_text_line(file, line);
      } catch (const quill::RunStop& stop) {
        got.stopped = true;
        got.failure = stop.failure();
      }
    } else {
      // The model reads on until a line starts with "#", or the end.
      bool found = false;
      while (!model.at_end()) {
        expected = model.read_line();
        ++model_lines;
        if (expected.stopped || (!expected.line.empty() && expected.line.front() == '#')) {
          found = true;
          break;
        }
      }
      if (!found) expected = Outcome{};
      try {
        const auto seen = quill::read_line_starting_with(file, '#', line);
        if (seen) got.line = *seen;
        if (seen.has_value() != found) std::abort();
      } catch (const quill::RunStop& stop) {
        got.stopped = true;
        got.failure = stop.failure();
      }
      if (!found && !got.stopped) {
        if (!quill::at_end_of_text(file)) std::abort();
        break;
      }
    }
    if (!(got == expected)) std::abort();
    // The number of the line read, or of the one being read when it stopped.
    if (quill::text_line_number(file) != model_lines) std::abort();
    if (got.stopped) break;
  }
  quill::close_text_input(file);
  if (platform.open_count != 0) std::abort();
  return 0;
}
