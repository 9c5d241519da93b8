// read_text_line over any bytes, checked against a byte-at-a-time model of
// the line rules of DOS and Unix texts (text_input.h). The file is handed out in short reads of a
// size taken from the first input byte, so that every rule is also met
// across the edges of what one read gives. Runs of plain lines
// (read_plain_lines) may come between the reads, and give the model's
// lines too.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/stop.h"
#include "common/text.h"
#include "common/text_input.h"
#include "tests/memory_platform.h"

namespace {

constexpr std::size_t kLargestInput = 1 << 20;

// Reads, and the reads again that count skipped lines, give at most `chunk` bytes.
class ShortReads : public quill::MemoryPlatform {
 public:
  std::size_t chunk = 1;
  std::size_t read_file(int file, char* buffer, std::size_t size, quill::Site site) override {
    return MemoryPlatform::read_file(file, buffer, size < chunk ? size : chunk, site);
  }
  std::size_t read_file_at(int file, std::uint64_t offset, char* buffer, std::size_t size,
                           quill::Site site) override {
    return MemoryPlatform::read_file_at(file, offset, buffer, size < chunk ? size : chunk, site);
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

  // Reads on until a line starts with `first`, or with a byte-order mark
  // and holds `first` (or a read stops): that line, or nothing at the end,
  // with `lines` counting every line read.
  std::optional<Outcome> seek_line(char first, long& lines) {
    while (!at_end()) {
      Outcome out = read_line();
      ++lines;
      if (out.stopped || (!out.line.empty() && out.line.front() == first) ||
          (out.line.starts_with("\xEF\xBB\xBF") && out.line.find(first) != std::string::npos))
        return out;
    }
    return std::nullopt;
  }
};

// What the file gives for one read, as an Outcome.
template <typename Read>
Outcome outcome_of(Read read) {
  Outcome out;
  try {
    out.line = read();
  } catch (const quill::RunStop& stop) {
    out.stopped = true;
    out.failure = stop.failure();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kLargestInput) return 0;
  // The first byte: bit 7 puts a run of plain lines before every read, bit
  // 6 hands the file out in whole buffers, the rest is the size of the
  // short reads otherwise. The second: bit i says whether
  // reads i, i + 8, ... ask for the next line starting with "#" (the lines
  // before it are passed over) rather than for the next line, as the writer
  // mixes the two.
  ShortReads platform;
  platform.chunk = (data[0] & 0x40) != 0 ? std::size_t{1} << 16 : 1 + (data[0] & 0x3F);
  const bool runs = (data[0] & 0x80) != 0;
  const std::uint8_t seeks = data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  platform.files["T"] = std::string(bytes);

  quill::TextInputFile file;
  quill::open_text_input(file, platform, "T");
  // A byte-order mark at the very start is no part of the text.
  Model model{bytes};
  if (bytes.starts_with("\xEF\xBB\xBF")) model.at = 3;
  long model_lines = 0;
  std::string line;
  std::string_view run[8];
  // Every read consumes a byte or ends the file, so this many reads reach the end.
  for (std::size_t reads = 0; reads <= bytes.size() + 1; ++reads) {
    if (runs) {
      const std::size_t longest = 1 + reads % 100;
      const std::size_t taken = quill::read_plain_lines(file, run, 1 + reads % 8, longest, '#');
      for (std::size_t i = 0; i < taken; ++i) {
        const Outcome expected = model.read_line();
        ++model_lines;
        if (expected.stopped || expected.line != run[i]) std::abort();
        if (run[i].empty() || run[i].size() > longest || (run[i].front() == '#' && i + 1 != taken))
          std::abort();
        for (const char c : run[i]) {
          if (c < 0x20) std::abort();
        }
      }
      if (taken > 0 && (!file.line_is_ascii || quill::text_line_number(file) != model_lines)) std::abort();
    }
    if (quill::at_end_of_text(file) != model.at_end()) std::abort();
    Outcome expected;
    Outcome got;
    if ((seeks >> (reads % 8) & 1) == 0) {
      expected = model.read_line();
      // Reading at the end stops before a line is begun.
      if (expected.failure != quill::Failure::kInputPastEndOfFile) ++model_lines;
      got = outcome_of([&] { return std::string(quill::read_text_line(file, line)); });
    } else {
      const std::optional<Outcome> seen = model.seek_line('#', model_lines);
      bool found = false;
      got = outcome_of([&] {
        const auto got_line = quill::read_line_starting_with(file, '#', line);
        found = got_line.has_value();
        return std::string(got_line.value_or(""));
      });
      if (!got.stopped && found != seen.has_value()) std::abort();
      if (!seen && !got.stopped) {
        // The end, with the lines passed over counted as read.
        if (!quill::at_end_of_text(file) || quill::text_line_number(file) != model_lines) std::abort();
        break;
      }
      expected = seen.value_or(Outcome{});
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
