#include "bench/workloads.h"

#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "bench/inputs.h"

namespace bench {
namespace {

constexpr std::size_t kHeaderlessBytes = 64 * kMiB;
// Callgrind runs some fifty times slower; a smaller text of the same kind
// gives the same count per byte.
constexpr std::size_t kCountedHeaderlessBytes = 16 * kMiB;
constexpr std::size_t kSmallNulBytes = 16 * kMiB;
constexpr std::size_t kDownloadBytes = 40 * kMiB;

// A packet the scans read, made by a first run of the writer and checked
// to be of the size its text was made for.
void make_packet(const Runner& runner, const Command& pack, const std::string& packet, long blocks) {
  runner.run(pack);
  const double bytes = file_bytes(runner.folder() + "/" + packet);
  if (bytes != static_cast<double>(blocks * kBlockSize)) {
    char message[128];
    std::snprintf(message, sizeof message, "%s has %.0f bytes, not the %ld blocks of %ld bytes",
                  packet.c_str(), bytes, blocks, kBlockSize);
    throw std::runtime_error(message);
  }
}

}  // namespace

std::vector<Workload> workloads(const std::string& programs) {
  const std::string pack = programs + "/quillpack";
  const std::string scan = programs + "/quillscan";
  std::vector<Workload> all;
  // A program timed against cat copying its input to a file; the reference
  // is good until the next one is added.
  auto add = [&all](std::string name, std::vector<std::string> words, Targets targets) -> Workload& {
    Workload& w = all.emplace_back();
    w.name = std::move(name);
    w.counted_input = words[1];
    w.cat = {{"cat", words[1]}, "CAT.OUT"};
    w.program = {std::move(words), "CONSOLE.OUT"};
    w.yardstick = "cat to a file";
    w.targets = targets;
    return w;
  };
  add("pack-A", {pack, "A.TXT", "A.MSG"}, {.instructions_per_byte = 2.2, .floor_ratio = 1.25}).packet_blocks =
      kFullPacketBlocks;
  {
    // What the archive adds to the packet is what it costs: timed against
    // pack-A's own run in the place of cat.
    Workload& w = add("pack-A-zip", {pack, "-z", "A.TXT", "A.ZIP.REP"}, {.peak_kib = kMaxArchivePeakKiB});
    w.input_word = 2;
    w.counted_input = "A.TXT";
    w.cat = {{pack, "A.TXT", "A.MSG"}, "CAT.OUT"};
    w.yardstick = "pack-A";
  }
  add("pack-B1", {pack, "B1.TXT", "B1.MSG"}, {.instructions_per_byte = 12}).packet_blocks = kFullPacketBlocks;
  add("pack-C", {pack, "C.TXT", "C.MSG", "LCX:32767"}, {.instructions_per_byte = 1.1}).packet_blocks =
      kFullPacketBlocks;
  {
    // Every line is read and dropped, so reading is all there is to beat;
    // the warning that the text holds no message is no part of that.
    Workload& w = add("pack-D", {pack, "-w", "D.TXT", "D.MSG"}, {.instructions_per_byte = 0.22});
    w.input_word = 2;
    w.cat.words[1] = "D.TXT";
    w.cat.output = "/dev/null";
    w.yardstick = "cat to /dev/null";
    w.counted_input = "D16.TXT";
    w.count_note = " (a smaller text of the same kind)";
  }
  add("scan-A", {scan, "A.MSG", "A.LST"}, {.instructions_per_byte = 0.95, .floor_ratio = 1.15});
  add("scan-B1", {scan, "B1.MSG", "B1.LST"}, {.instructions_per_byte = 2.5});
  add("scan-C", {scan, "C.MSG", "C.LST"}, {.instructions_per_byte = 0.6});
  // A board's download packet of 40 MiB, unpacked: at no more instructions
  // a byte than a reply packet's scan.
  add("scan-DL", {scan, "DL/MESSAGES.DAT", "DL.LST"}, {.instructions_per_byte = 0.95});
  // Next to no input, so the start is all there is: against cat on an
  // empty file. START.MSG, made by start-pack's first run, holds one
  // message of one line.
  auto add_start = [&add](std::string name, std::vector<std::string> words) -> Workload& {
    Workload& w = add(std::move(name), std::move(words), {.ratio = 1.0});
    w.cat.words[1] = "EMPTY.TXT";
    w.yardstick = "cat on an empty file";
    w.start_up = true;
    return w;
  };
  {
    Workload& w = add_start("start-pack", {pack, "START.TXT", "START.MSG"});
    w.counted_input = "START.TXT";
    w.packet_blocks = 3;
  }
  add_start("start-scan", {scan, "START.MSG", "START.LST"});
  // Whether the cost of a long line grows in step with its length: timed
  // against the floor alone, no targets.
  auto add_nul = [&add, &pack](std::string name, std::string input) -> Workload& {
    Workload& w = add(std::move(name), {pack, std::move(input), "NUL.MSG"}, {});
    w.cat = {};
    w.yardstick.clear();
    return w;
  };
  add_nul("nul-16M", "NUL16M.TXT");
  Workload& large = add_nul("nul-1G", "NUL1G.TXT");
  large.large = true;
  large.counted_input.clear();
  large.count_note = "not counted: callgrind on nul-16M only";
  return all;
}

// All but the large text are made whatever is chosen: they take a second,
// and the scans need the packets.
void make_inputs(const Runner& runner, const std::vector<Workload>& all, bool large) {
  const std::string& work = runner.folder();
  write_medium_messages(work + "/A.TXT");
  write_one_line_messages(work + "/B1.TXT");
  write_one_long_message(work + "/C.TXT");
  write_headerless_text(work + "/D.TXT", kHeaderlessBytes);
  write_headerless_text(work + "/D16.TXT", kCountedHeaderlessBytes);
  write_empty_file(work + "/EMPTY.TXT");
  write_smallest_message(work + "/START.TXT");
  write_nul_line_text(work + "/NUL16M.TXT", kSmallNulBytes);
  write_download_packet(work + "/DL", kDownloadBytes);
  if (large) write_nul_line_text(work + "/NUL1G.TXT", kLargeNulBytes);
  for (const Workload& w : all) {
    if (w.packet_blocks != 0)
      make_packet(runner, w.program, w.program.words[w.input_word + 1], w.packet_blocks);
  }
}

Command counted_command(const Workload& w) {
  Command counted = w.program;
  counted.words[w.input_word] = w.counted_input;
  return counted;
}

double file_bytes(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("missing " + path);
  return static_cast<double>(info.st_size);
}

}  // namespace bench
