// The benchmark behind `make bench`: both programs on inputs at the
// format's limit, each timed against cat copying the same input to a file.
//
//   quill_bench PROGRAM-FOLDER WORK-FOLDER [RUNS]
//
// PROGRAM-FOLDER holds the built quillpack and quillscan; the inputs are
// made in WORK-FOLDER, which the caller removes afterwards.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "bench/inputs.h"
#include "bench/measure.h"

namespace bench {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kHeaderlessBytes = 256 * kMiB;
// Callgrind runs some fifty times slower; a smaller text of the same kind
// gives the same count per byte.
constexpr std::size_t kCallgrindHeaderlessBytes = 16 * kMiB;
// The targets: a program may take at most this many times cat's time, and
// stay below this peak memory.
constexpr double kMaxRatio = 2.0;
constexpr long kMaxPeakKiB = 8 * 1024;

struct Case {
  std::string title;
  std::vector<std::string> command;  // run in the work folder
  std::string input;                 // the file it reads, which cat copies
  std::string callgrind_input;       // the same kind of input for callgrind
};

struct Timing {
  std::vector<double> program;
  std::vector<double> cat;
  long peak_kib = 0;
};

double file_bytes(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("missing " + path);
  return static_cast<double>(info.st_size);
}

double minimum(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One untimed run of each first, so that every timed run finds its input
// in the page cache; then program and cat take turns, so that both see the
// same machine.
Timing time_case(const Case& c, const std::string& work, int runs) {
  const std::vector<std::string> cat = {"cat", c.input};
  run_timed(c.command, work, "console.out");
  run_timed(cat, work, "CAT.OUT");
  Timing t;
  for (int run = 0; run < runs; ++run) {
    const Measurement m = run_timed(c.command, work, "console.out");
    t.program.push_back(m.seconds);
    t.peak_kib = std::max(t.peak_kib, m.peak_kib);
    t.cat.push_back(run_timed(cat, work, "CAT.OUT").seconds);
  }
  return t;
}

void report(const Case& c, const Timing& t, double bytes) {
  const double ratio_min = minimum(t.program) / minimum(t.cat);
  const double ratio_median = median(t.program) / median(t.cat);
  const bool met = ratio_median <= kMaxRatio && t.peak_kib < kMaxPeakKiB;
  std::printf("%-34s %5.1f MiB %7.1f %7.1f %7.1f %7.1f %6.2f %6.2f %6.2f MiB  %s\n",
              c.title.c_str(), bytes / kMiB, minimum(t.program) * 1e3, median(t.program) * 1e3,
              minimum(t.cat) * 1e3, median(t.cat) * 1e3, ratio_min, ratio_median,
              static_cast<double>(t.peak_kib) / 1024, met ? "target met" : "TARGET MISSED");
}

int run(const std::string& programs, const std::string& work, int runs) {
  std::printf("Making the inputs...\n");
  std::fflush(stdout);
  write_full_reply_text(work + "/REPLIES.TXT");
  write_headerless_text(work + "/NOHEADER.TXT", kHeaderlessBytes);
  const std::string quillpack = programs + "/quillpack";
  const std::string quillscan = programs + "/quillscan";
  run_timed({quillpack, "REPLIES.TXT", "REPLIES.REP"}, work, "console.out");
  const double packet_bytes = file_bytes(work + "/REPLIES.REP");
  if (packet_bytes != static_cast<double>(kFullPacketBlocks * kBlockSize)) {
    std::fprintf(stderr, "the packet has %.0f bytes, not %ld blocks\n", packet_bytes,
                 kFullPacketBlocks);
    return 1;
  }

  const std::vector<Case> cases = {
      {"quillpack, text to a full packet", {quillpack, "REPLIES.TXT", "OUT.REP"}, "REPLIES.TXT",
       "REPLIES.TXT"},
      {"quillscan, full packet to listing", {quillscan, "REPLIES.REP", "LISTING.TXT"},
       "REPLIES.REP", "REPLIES.REP"},
      {"quillpack, text without headers", {quillpack, "NOHEADER.TXT", "EMPTY.REP"},
       "NOHEADER.TXT", "SMALL.TXT"},
  };

  std::printf("\n%u cores; each program and cat run %d times, after one untimed run.\n",
              std::thread::hardware_concurrency(), runs);
  std::printf("Ratio: program time / cat time. Peak: the program's peak resident memory.\n");
  std::printf("Targets: median ratio at most %.0f, peak below %ld MiB.\n\n", kMaxRatio,
              kMaxPeakKiB / 1024);
  std::printf("%-34s %9s %15s %15s %13s %10s\n", "", "input", "program (ms)", "cat (ms)", "ratio",
              "peak");
  std::printf("%-34s %9s %7s %7s %7s %7s %6s %6s\n", "", "", "min", "median", "min", "median",
              "min", "median");
  for (const Case& c : cases) report(c, time_case(c, work, runs), file_bytes(work + "/" + c.input));

  if (!on_path("valgrind")) {
    std::printf("\nvalgrind is not installed: no instruction counts.\n");
    return 0;
  }
  write_headerless_text(work + "/SMALL.TXT", kCallgrindHeaderlessBytes);
  std::printf("\nInstructions per input byte (callgrind):\n");
  for (const Case& c : cases) {
    std::vector<std::string> command = c.command;
    command[1] = c.callgrind_input;
    const double bytes = file_bytes(work + "/" + c.callgrind_input);
    std::printf("%-34s %7.2f  (on %.1f MiB)\n", c.title.c_str(),
                callgrind_instructions(command, work) / bytes, bytes / kMiB);
  }
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: quill_bench PROGRAM-FOLDER WORK-FOLDER [RUNS]\n");
    return 2;
  }
  const int runs = argc == 4 ? std::atoi(argv[3]) : 21;
  if (runs < 1) {
    std::fprintf(stderr, "RUNS must be at least 1\n");
    return 2;
  }
  try {
    return bench::run(argv[1], argv[2], runs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quill_bench: %s\n", e.what());
    return 1;
  }
}
