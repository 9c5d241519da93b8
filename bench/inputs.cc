#include "bench/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "quillpack/directives.h"

namespace bench {
namespace {

// A line takes its bytes and one separator in the packet's body stream.
constexpr long kSeparator = sizeof quill::kLineSeparator;
constexpr long kShortestLine = 20;
constexpr long kLongestLine = 100;
constexpr long kFewestLines = 5;
constexpr long kMostLines = 60;
// The writer's default cut.
constexpr long kLongLine = quill::LineLimits{}.max_line_length;

constexpr std::string_view kWords[] = {
    "the",   "board", "reply", "packet", "mail",  "offline", "message", "thanks", "for",   "your",  "note",
    "about", "files", "we",    "will",   "meet",  "on",      "friday",  "at",     "noon",  "sysop", "upload",
    "door",  "game",  "and",   "then",   "later", "again",   "modem",   "line",   "night", "call",
};

// xorshift: the same inputs on every machine and every run.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  long between(long low, long high) {
    return low + static_cast<long>(next() % static_cast<std::uint32_t>(high - low + 1));
  }

 private:
  std::uint32_t state_;
};

// Words never start with "#", so no body line is taken for a header.
std::string body_line(Random& random, long length) {
  std::string line;
  while (line.size() < static_cast<std::size_t>(length)) {
    if (!line.empty()) line.push_back(' ');
    line.append(kWords[random.next() % std::size(kWords)]);
  }
  line.resize(static_cast<std::size_t>(length));
  return line;
}

// The header block and the body blocks of a message of these lines.
long message_blocks(const std::vector<long>& lengths) {
  long stream = 0;
  for (long length : lengths) stream += length + kSeparator;
  return 1 + (stream + kBlockSize - 1) / kBlockSize;
}

std::vector<long> random_message(Random& random) {
  std::vector<long> lengths(static_cast<std::size_t>(random.between(kFewestLines, kMostLines)));
  for (long& length : lengths) length = random.between(kShortestLine, kLongestLine);
  return lengths;
}

// Lines within the usual bounds whose message takes exactly `blocks` blocks
// (2 to the most a random message can take): the body stream is just past
// `blocks - 2` full blocks, spread evenly over as few lines as it needs.
std::vector<long> message_of_blocks(long blocks) {
  const long least = (blocks - 2) * kBlockSize + 1;
  const long widest = kLongestLine + kSeparator;
  const long lines = std::max(kFewestLines, (least + widest - 1) / widest);
  const long stream = std::min((blocks - 1) * kBlockSize, lines * widest);
  std::vector<long> lengths(static_cast<std::size_t>(lines), stream / lines - kSeparator);
  for (long i = 0; i < stream % lines; ++i) ++lengths[static_cast<std::size_t>(i)];
  if (lines > kMostLines || lengths.back() < kShortestLine || message_blocks(lengths) != blocks) {
    throw std::logic_error("no message of " + std::to_string(blocks) + " blocks");
  }
  return lengths;
}

class OutputFile {
 public:
  explicit OutputFile(const std::string& path)
      : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666)), path_(path) {
    if (fd_ < 0) throw std::runtime_error("cannot create " + path);
  }
  ~OutputFile() {
    flush();
    close(fd_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= 1024 * 1024) flush();
  }
  void write_line(std::string_view line) {
    write(line);
    write("\r\n");
  }
  void write_message(long number, Random& random, const std::vector<long>& lengths) {
    write_line("#TO:All FROM:Bench SUBJ:Bench message " + std::to_string(number) + " CONF:1");
    for (long length : lengths) write_line(body_line(random, length));
  }
  // A hole of `bytes` zero bytes, read back as NULs.
  void skip(std::size_t bytes) {
    flush();
    if (lseek(fd_, static_cast<off_t>(bytes), SEEK_CUR) < 0) fail();
  }
  void flush() {
    std::string_view rest = pending_;
    while (!rest.empty()) {
      const ssize_t put = ::write(fd_, rest.data(), rest.size());
      if (put <= 0) fail();
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
    pending_.clear();
  }

 private:
  [[noreturn]] void fail() { throw std::runtime_error("cannot write " + path_); }

  int fd_;
  std::string path_;
  std::string pending_;
};

}  // namespace

void write_medium_messages(const std::string& path) {
  OutputFile out(path);
  Random random(12345);
  long blocks_left = kFullPacketBlocks - 1;  // block 1 is the board block
  for (long number = 1; blocks_left > 0;) {
    std::vector<long> lengths = random_message(random);
    const long blocks = message_blocks(lengths);
    // No message takes a single block, so none may be left over; the last
    // message is made to the size that is left.
    if (blocks_left - blocks == 1) continue;
    if (blocks > blocks_left) lengths = message_of_blocks(blocks_left);
    blocks_left -= message_blocks(lengths);
    out.write_message(number++, random, lengths);
  }
}

void write_one_line_messages(const std::string& path) {
  OutputFile out(path);
  Random random(23456);
  // A header block and one body block each.
  for (long number = 1; number <= (kFullPacketBlocks - 1) / 2; ++number) {
    out.write_message(number, random, {random.between(kShortestLine, kLongestLine)});
  }
}

void write_one_long_message(const std::string& path) {
  // All blocks after the board block: one header block, the rest body.
  const long body_blocks = kFullPacketBlocks - 2;
  const long lines = ((body_blocks - 1) * kBlockSize + kLongLine + kSeparator) / (kLongLine + kSeparator);
  if (lines * (kLongLine + kSeparator) > body_blocks * kBlockSize) throw std::logic_error("long lines");
  OutputFile out(path);
  Random random(34567);
  out.write_message(1, random, std::vector<long>(static_cast<std::size_t>(lines), kLongLine));
}

void write_headerless_text(const std::string& path, std::size_t bytes) {
  Random random(54321);
  std::string chunk;
  while (chunk.size() < 1024 * 1024) chunk += body_line(random, 70) + "\r\n";
  OutputFile out(path);
  for (std::size_t done = 0; done < bytes; done += chunk.size()) {
    out.write(std::string_view(chunk).substr(0, bytes - done));
  }
}

void write_nul_line_text(const std::string& path, std::size_t nul_bytes) {
  OutputFile out(path);
  out.write("#TO:x\r\n");
  out.skip(nul_bytes);
  out.write("\r\n");
}

void write_empty_file(const std::string& path) { OutputFile out(path); }

namespace {

// A text left-justified in a field of `width` bytes, blank-filled.
std::string field(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// A download header block: the message's number where a reply has its
// conference, the conference in binary.
std::string download_header(long number, long blocks, int conference) {
  std::string h = " " + field(std::to_string(number), 7) + "12-24-2621:00" + field("ANN READER", 25) +
                  field("BOB SMITH", 25) + field("Bench message " + std::to_string(number), 25) +
                  std::string(12, ' ') + field("0", 8) + field(std::to_string(blocks), 6);
  h += static_cast<char>(quill::kActiveFlag);
  h += static_cast<char>(conference);
  h += std::string(3, '\0');
  h += ' ';
  if (h.size() != static_cast<std::size_t>(kBlockSize)) throw std::logic_error("download header");
  return h;
}

}  // namespace

void write_download_packet(const std::string& folder, std::size_t bytes) {
  mkdir(folder.c_str(), 0755);
  {
    OutputFile control(folder + "/CONTROL.DAT");
    control.write(
        "Bench BBS\r\nTown\r\n555\r\nSam Sysop, Sysop\r\n1,BENCH\r\n12-24-2026,21:15:30\r\n"
        "ANN READER\r\n\r\n0\r\n0\r\n9\r\n");
    for (int c = 0; c < 10; ++c)
      control.write(std::to_string(c) + "\r\nConference " + std::to_string(c) + "\r\n");
    control.write("HELLO\r\nNEWS\r\nBYE\r\n");
  }
  OutputFile out(folder + "/MESSAGES.DAT");
  out.write(field("Produced by Bench BBS", static_cast<std::size_t>(kBlockSize)));
  Random random(45678);
  std::size_t written = static_cast<std::size_t>(kBlockSize);
  for (long number = 1; written < bytes; ++number) {
    std::string body;
    for (const long length : random_message(random))
      body += body_line(random, length) + quill::kLineSeparator;
    body.resize((body.size() + kBlockSize - 1) / kBlockSize * kBlockSize, ' ');
    out.write(download_header(number, 1 + static_cast<long>(body.size()) / kBlockSize,
                              static_cast<int>(number % 10)));
    out.write(body);
    written += static_cast<std::size_t>(kBlockSize) + body.size();
  }
}

void write_smallest_message(const std::string& path) {
  OutputFile out(path);
  out.write_line("#TO:All FROM:Bench SUBJ:Start");
  out.write_line("Hello");
}

}  // namespace bench
