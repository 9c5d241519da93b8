// Round trip, two ways, chosen by the input's first byte.
//
// The whole programs: a reply text, a packet name and command-line words
// from the input are packed by quillpack; a run that ends with status 0 and
// no warning writes a packet that quillscan -c passes. The text is made of
// header lines of the kinds that leave fields a board trips over (no
// addressee, a blank line of "#"), body lines, and names longer than boards
// take, so that the warnings that must be told are met often.
//
// The packer and the extractor: messages packed by the writer's packer and
// taken apart again by the reader's extractor give back what was packed.
//
// The messages (header fields and body lines) come from the input. Each
// body line is first stored the way the writer stores a line of its text:
// an empty line as one blank, a long one cut at the line length limit. Then
// the extractor must give back every stored line, with a blank in front of
// one that starts with "#", and one last line per message: the blank fill
// of its last block, empty when the body ends exactly at a block's end. A
// message without lines reads back as one empty line and its fill.
// Every header field must read back as assigned by the fixed-field rule.
//
// The header fields are either any bytes, or made the way the writer makes
// them: its fresh fields, a date and time from a clock reading, and a
// header line's directives. The checks a board makes must find nothing in
// the packet's length and board block, nor in any block count or active
// flag (fields the input never sets), nothing at all in a header made the
// writer's way, and show no control byte in any problem.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/number.h"
#include "common/packet.h"
#include "common/packet_input.h"
#include "common/packet_output.h"
#include "common/stop.h"
#include "common/text.h"
#include "common/text_output.h"
#include "quillpack/directives.h"
#include "quillpack/packer.h"
#include "quillpack/writer.h"
#include "quillscan/extractor.h"
#include "quillscan/packet_check.h"
#include "quillscan/reader.h"
#include "tests/memory_platform.h"

namespace {

namespace h = quill::header;

constexpr std::size_t kMostMessages = 64;
constexpr std::size_t kMostLinesPerMessage = 256;
// Far below the 32767 blocks a packet may hold, yet past the blocks the
// packet files buffer, so that headers are also written behind the buffer.
constexpr std::size_t kMostBodyBytes = 512 << 10;
// A stored line and its separator must fit in a text.
constexpr int kLongestStoredLine = quill::kMaxTextLength - 1;

struct Message {
  quill::MessageHeader header;
  bool written = false;             // made the writer's way
  std::vector<std::string> stored;  // the lines as the packer is given them
  std::size_t body_bytes = 0;       // lines and separators
};

std::string stored_line(std::string line, int max_line_length) {
  if (line.empty()) line = " ";
  if (static_cast<int>(line.size()) > max_line_length) line.resize(static_cast<std::size_t>(max_line_length));
  return line;
}

std::string raw_line(FuzzedDataProvider& in) {
  std::string line;
  if (in.ConsumeBool()) {
    line = in.ConsumeRandomLengthString(300);
  } else {
    // A run of one byte: lines over many blocks from a few input bytes.
    const char c = in.ConsumeIntegral<char>();
    line.assign(in.ConsumeIntegralInRange<std::size_t>(0, 40000), c);
  }
  // The separator cannot be carried inside a line: it would end it.
  for (char& c : line) {
    if (c == quill::kLineSeparator) c = 'x';
  }
  return line;
}

quill::MessageHeader header_from(FuzzedDataProvider& in) {
  quill::MessageHeader header = quill::blank_header();
  for (quill::FieldSpot spot : {h::kStatus, h::kConferenceText, h::kDate, h::kTime, h::kTo, h::kFrom,
                                h::kSubject, h::kPassword, h::kReference}) {
    quill::set_field(header, spot, in.ConsumeRandomLengthString(static_cast<std::size_t>(spot.width) + 8));
  }
  quill::encode_int16(quill::field_of(header.block, h::kConferenceNumber),
                      in.ConsumeIntegral<std::int16_t>());
  return header;
}

// The fields the writer starts each message with, then its directives.
quill::MessageHeader written_header(FuzzedDataProvider& in) {
  // Up to a leap second, as a clock may give it.
  const quill::ClockReading clock{in.ConsumeIntegralInRange(0, 9999), in.ConsumeIntegralInRange(1, 12),
                                  in.ConsumeIntegralInRange(1, 31),   in.ConsumeIntegralInRange(0, 23),
                                  in.ConsumeIntegralInRange(0, 59),   in.ConsumeIntegralInRange(0, 60),
                                  in.ConsumeIntegralInRange(0, 99)};
  const quill::StartStamp stamp = quill::start_stamp(clock);
  quill::MessageHeader header = quill::blank_header();
  quill::set_field(header, h::kConferenceText, "0");
  quill::set_field(header, h::kReference, "0");
  quill::set_field(header, h::kDate, stamp.date);
  quill::set_field(header, h::kTime, stamp.time);
  // The directives whose fields are checked are put in front often, as
  // random bytes seldom spell them.
  std::string line;
  if (in.ConsumeBool()) line += "PVT ";
  if (in.ConsumeBool()) line += "CONF:" + in.ConsumeRandomLengthString(12) + " ";
  if (in.ConsumeBool()) line += "TO:";
  line += in.ConsumeRandomLengthString(200);
  quill::LineLimits limits;
  try {
    quill::parse_directives(line, header, limits);
  } catch (const quill::RunStop&) {
    // A number out of range stops the writer; the fields set before it
    // were set the writer's way all the same.
  }
  return header;
}

// Whether every problem found shows its fields without a control byte.
bool shown_safely(const std::vector<quill::PacketProblem>& problems) {
  for (const quill::PacketProblem& p : problems) {
    for (const char c : p.what) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
  }
  return true;
}

// Whether a problem concerns a field the input never sets.
bool of_a_field_not_set(const quill::PacketProblem& problem) {
  return problem.what.starts_with("block count") || problem.what.starts_with("active flag");
}

std::vector<std::string> expected_lines(const Message& m) {
  std::vector<std::string> lines;
  if (m.stored.empty()) lines.emplace_back();
  for (const std::string& line : m.stored) {
    lines.push_back(!line.empty() && line.front() == '#' ? " " + line : line);
  }
  const std::size_t fill = m.body_bytes % quill::kBlockSize;
  lines.push_back(fill == 0 ? std::string() : std::string(quill::kBlockSize - fill, ' '));
  return lines;
}

// ---- The whole programs

std::string line_of_text(FuzzedDataProvider& in) {
  static const char* const kHeaders[] = {
      "#TO:All SUBJ:Hi", "# note",     "#SUBJ:x",       "#TO: SUBJ:x", "#   ",         "#CONF:1",
      "#PVT TO:bob",     "#TO:a REF:", "#CONF:-5 TO:x", "#1",          "#TO:\xC3\xA9", "#TO:\xEF\xBB\xBF",
  };
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return kHeaders[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kHeaders) - 1)];
    case 1: return "#" + in.ConsumeRandomLengthString(60);
    case 2: return in.ConsumeRandomLengthString(200);
    default: return "body";
  }
}

std::string packet_name(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: return "home.msg";
    case 1: return "out/abcdefghi.rep";
    case 2: return std::string(in.ConsumeIntegralInRange<std::size_t>(1, 200), 'b') + ".msg";
    case 3: return ".rep";
    default: {
      std::string name = in.ConsumeRandomLengthString(20);
      // A name the in-memory platform takes: no NUL, not a stream.
      for (char& c : name) {
        if (c == '\0') c = '_';
      }
      return name.empty() || name == "-" ? "p" : name;
    }
  }
}

void whole_programs(FuzzedDataProvider& in) {
  quill::MemoryPlatform platform;
  std::vector<std::string> arguments;
  if (in.ConsumeBool()) arguments.push_back("-z");
  if (in.ConsumeBool()) arguments.push_back("--qwke");
  if (in.ConsumeBool()) arguments.push_back("-b");
  const std::string name = packet_name(in);
  arguments.push_back("--");
  arguments.push_back("in.txt");
  arguments.push_back(name);
  if (in.ConsumeBool()) arguments.push_back(in.ConsumeRandomLengthString(40));
  const char* const line_end = in.ConsumeBool() ? "\r\n" : "\n";
  std::string text;
  for (int lines = in.ConsumeIntegralInRange(0, 40); lines > 0 && in.remaining_bytes() > 0; --lines) {
    text += line_of_text(in) + line_end;
  }
  platform.files["IN.TXT"] = text;
  if (quill::run_quillpack(platform, arguments) != 0 || !platform.errors.empty()) return;
  // What was packed with no word checks clean.
  if (quill::run_quillscan(platform, {"-c", "--", name}) != 0) std::abort();
  if (!platform.errors.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    whole_programs(in);
    return 0;
  }
  const int max_line_length = in.ConsumeBool() ? 150 : in.ConsumeIntegralInRange(0, kLongestStoredLine);

  std::vector<Message> messages;
  std::size_t total = 0;
  while (in.remaining_bytes() > 0 && messages.size() < kMostMessages && total < kMostBodyBytes) {
    Message m;
    m.written = in.ConsumeBool();
    m.header = m.written ? written_header(in) : header_from(in);
    const std::size_t lines = in.ConsumeIntegralInRange<std::size_t>(0, kMostLinesPerMessage);
    for (std::size_t i = 0; i < lines && in.remaining_bytes() > 0 && total < kMostBodyBytes; ++i) {
      m.stored.push_back(stored_line(raw_line(in), max_line_length));
      m.body_bytes += m.stored.back().size() + 1;
      total += m.stored.back().size() + 1;
    }
    if (m.stored.empty()) m.body_bytes = 1;  // the packer's lone separator
    messages.push_back(std::move(m));
  }

  quill::MemoryPlatform platform;
  quill::PackerState pack;
  quill::open_packer(pack, platform, "P", "BOARD");
  for (const Message& m : messages) {
    pack.header = m.header;
    quill::start_message(pack);
    for (const std::string& line : m.stored) quill::add_line(pack, line);
    quill::finish_message(pack);
  }
  quill::close_packer(pack);

  // Taken apart the way the reader walks a packet.
  quill::ScanState scan;
  quill::InputFile file;
  quill::open_input_file(file, platform, "P");
  quill::open_packet_input(scan.packet, file, "P");
  if (quill::packet_length(scan.packet) % quill::kBlockSize != 0) std::abort();
  if (quill::read_packet_block(scan.packet, 1) != quill::text_block("BOARD")) std::abort();
  scan.total_blocks = static_cast<long>(quill::packet_length(scan.packet) / quill::kBlockSize);
  std::vector<quill::PacketProblem> problems;
  quill::check_packet_length(quill::packet_length(scan.packet), problems);
  quill::check_board_block(quill::read_packet_block(scan.packet, 1), "board", problems);
  quill::check_has_messages(scan.total_blocks, problems);
  if (problems.size() != (messages.empty() ? 1u : 0u)) std::abort();
  long number = 0;
  scan.current_block = 2;
  quill::TextOutputFile listing;
  quill::open_text_output(listing, platform, "L");
  std::string want;
  for (const Message& m : messages) {
    if (scan.current_block > scan.total_blocks) std::abort();
    quill::MessageHeader header;
    header.block = quill::read_packet_block(scan.packet, scan.current_block);
    const std::size_t body_blocks = (m.body_bytes + quill::kBlockSize - 1) / quill::kBlockSize;
    quill::MessageHeader expected = m.header;
    quill::set_field(expected, h::kBlockCount, std::to_string(1 + body_blocks));
    if (header.block != expected.block) std::abort();
    problems.clear();
    quill::check_header(header, quill::plain_block_count(header), ++number, scan.current_block,
                        scan.total_blocks, problems);
    if (!shown_safely(problems)) std::abort();
    for (const quill::PacketProblem& p : problems) {
      if (of_a_field_not_set(p)) std::abort();
    }
    // A header line without TO: leaves the addressee blank, and the writer
    // packs it so: that one check is skipped where the directives set none.
    const bool blank_to = quill::field_text(header, h::kTo) == std::string(h::kTo.width, ' ');
    if (m.written && problems.size() != (blank_to ? 1u : 0u)) std::abort();
    if (m.written && blank_to && problems[0].what != "the addressee is blank") std::abort();
    quill::start_message(scan, header, quill::plain_block_count(header));
    quill::list_body_lines(scan, listing);
    for (const std::string& line : expected_lines(m)) want += line + "\r\n";
  }
  if (scan.current_block != scan.total_blocks + 1) std::abort();
  quill::close_text_output(listing);
  if (platform.files["L"] != want) std::abort();
  quill::close_packet_input(scan.packet);
  quill::close_input_file(file);
  if (platform.open_count != 0) std::abort();
  return 0;
}
