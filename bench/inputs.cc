#include "bench/inputs.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace bench {
namespace {

// Every body line has this many bytes, so a message's blocks follow from its
// line count alone: a line takes its bytes and one separator in the packet.
constexpr long kLineLength = 70;
// Below the 93 lines after which the writer continues a message in the next.
constexpr long kLinesPerMessage = 90;

constexpr std::string_view kWords[] = {
    "the",   "board", "reply", "packet", "mail",   "offline", "message", "thanks",
    "for",   "your",  "note",  "about",  "files",  "we",      "will",    "meet",
    "on",    "friday", "at",   "noon",   "sysop",  "upload",  "door",    "game",
    "and",   "then",  "later", "again",  "modem",  "line",    "night",   "call",
};

// The same words in the same order on every run.
std::uint32_t next_random(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

std::string body_line(std::uint32_t& state) {
  std::string line;
  while (line.size() < static_cast<std::size_t>(kLineLength)) {
    if (!line.empty()) line.push_back(' ');
    line.append(kWords[next_random(state) % std::size(kWords)]);
  }
  line.resize(static_cast<std::size_t>(kLineLength));
  return line;
}

// The header block and the body blocks of a message of `lines` body lines.
long message_blocks(long lines) {
  return 1 + (lines * (kLineLength + 1) + kBlockSize - 1) / kBlockSize;
}

class OutputFile {
 public:
  explicit OutputFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) throw std::runtime_error("cannot create " + path);
  }
  ~OutputFile() { std::fclose(file_); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      throw std::runtime_error("cannot write an input file");
    }
  }

 private:
  std::FILE* file_;
};

}  // namespace

void write_full_reply_text(const std::string& path) {
  OutputFile out(path);
  std::uint32_t state = 12345;
  long blocks_left = kFullPacketBlocks - 1;  // block 1 is the board block
  for (long message = 1; blocks_left > 0; ++message) {
    long lines = kLinesPerMessage;
    if (message_blocks(lines) > blocks_left) {
      // The last message: as many lines as its body blocks hold, which
      // leaves the last block partly filled and the count exact.
      lines = (blocks_left - 1) * kBlockSize / (kLineLength + 1);
    }
    if (message_blocks(lines) > blocks_left) throw std::logic_error("block arithmetic");
    blocks_left -= message_blocks(lines);
    out.write("#TO:All FROM:Bench SUBJ:Bench message " + std::to_string(message) +
              " CONF:1\r\n");
    for (long line = 0; line < lines; ++line) out.write(body_line(state) + "\r\n");
  }
}

void write_headerless_text(const std::string& path, std::size_t bytes) {
  std::uint32_t state = 54321;
  std::string chunk;
  while (chunk.size() < 1024 * 1024) chunk += body_line(state) + "\r\n";
  OutputFile out(path);
  for (std::size_t done = 0; done < bytes; done += chunk.size()) {
    out.write(std::string_view(chunk).substr(0, bytes - done));
  }
}

}  // namespace bench
