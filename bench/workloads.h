// The benchmark's workloads: what each runs, on which input, and what it is
// held to. `make bench` times and counts them; `make bench-check` counts
// those with a budget.
#ifndef QUILL_BENCH_WORKLOADS_H_
#define QUILL_BENCH_WORKLOADS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/report.h"

namespace bench {

inline constexpr std::size_t kLargeNulBytes = 1024 * kMiB;

// The program's second word is the input it reads and its third the file
// it writes: the input's size, the counted run and the floor take them from
// there.
struct Workload {
  std::string name;
  Command program;
  Command cat;  // no words: the program is timed against the floor alone
  std::string yardstick;
  std::string counted_input;  // what it reads under callgrind; empty: not counted
  std::string count_note;
  bool start_up = false;   // its input is next to nothing: counted in all, beside cat
  long packet_blocks = 0;  // the size its packet (the output word) was made for; 0: unchecked
  // Where the program's input is among its words; its output is the word
  // after it.
  std::size_t input_word = 1;
  Targets targets;
  bool large = false;
};

// Every workload, with the programs in the folder `programs`.
std::vector<Workload> workloads(const std::string& programs);

// The run whose instructions are counted: the program on its counted input.
Command counted_command(const Workload& w);

// Makes every input in the runner's folder, the large one only when asked,
// and the packets the scans read.
void make_inputs(const Runner& runner, const std::vector<Workload>& all, bool large);

// The size of a file; a missing one throws.
double file_bytes(const std::string& path);

}  // namespace bench

#endif  // QUILL_BENCH_WORKLOADS_H_
