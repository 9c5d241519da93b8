// Running a program the way the benchmark times it.
#ifndef QUILL_BENCH_MEASURE_H_
#define QUILL_BENCH_MEASURE_H_

#include <string>
#include <vector>

namespace bench {

struct Measurement {
  double seconds = 0;  // wall-clock time from start to exit
  long peak_kib = 0;   // peak resident memory of the process
};

// Runs `command` in `folder` with standard output sent to the file
// `output` (relative to the folder) and returns its time and peak memory.
// A command that fails or cannot start throws.
Measurement run_timed(const std::vector<std::string>& command, const std::string& folder,
                      const std::string& output);

// Whether `program` can be found on PATH.
bool on_path(const std::string& program);

// The instructions `command` executes, counted by callgrind.
double callgrind_instructions(const std::vector<std::string>& command, const std::string& folder);

}  // namespace bench

#endif  // QUILL_BENCH_MEASURE_H_
