// The figures of each workload beside its targets, printed as they come and
// once more as a Markdown table at the end.
#ifndef QUILL_BENCH_REPORT_H_
#define QUILL_BENCH_REPORT_H_

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

inline constexpr std::size_t kMiB = 1024 * 1024;

// "512 B", "4.0 MiB", "1.0 GiB".
std::string size_text(double bytes);

// Zero where a workload has no such target.
struct Targets {
  double instructions_per_byte = 0;
  double ratio = 0;        // program time / yardstick time
  double floor_ratio = 0;  // program time / floor time
  long peak_kib = 0;       // 0: kMaxPeakKiB
};

// Every run of every program stays at or below this peak.
inline constexpr long kMaxPeakKiB = 2 * 1024;
// A packet written inside an archive takes the deflate state and a few pieces more.
inline constexpr long kMaxArchivePeakKiB = 4 * 1024;

struct Result {
  std::string name;
  double input_bytes = 0;
  Targets targets;
  std::string skipped;  // why the workload was not run, if it was not

  // Times, as medians of the rounds; ratios, as medians of the rounds'
  // ratios. The floor moves the program's bytes and does nothing else.
  std::string yardstick;  // what else the program is timed against; empty: the floor alone
  double program_seconds = 0;
  double cat_seconds = 0;
  double ratio = 0;  // program / yardstick
  double floor_seconds = 0;
  double floor_ratio = 0;  // program / floor
  long peak_kib = 0;
  long cat_peak_kib = 0;

  // Instructions, when counted: per byte of `counted_bytes`, or for a
  // start-up in all, beside cat's.
  bool counted = false;
  bool start_up = false;
  double instructions = 0;
  double counted_bytes = 0;
  double cat_instructions = 0;
  std::string count_note;  // why not counted, or what was counted instead
};

void print_timing_heading();
void print_timing(const Result& r);
void print_count(const Result& r);
void print_summary(const std::vector<Result>& results);

}  // namespace bench

#endif  // QUILL_BENCH_REPORT_H_
