// Running commands the way the benchmark measures them.
#ifndef QUILL_BENCH_MEASURE_H_
#define QUILL_BENCH_MEASURE_H_

#include <string>
#include <vector>

namespace bench {

// A command run in the work folder, its standard output sent to `output`
// (a name in the work folder, or /dev/null).
struct Command {
  std::vector<std::string> words;
  std::string output;
};

struct Measurement {
  double seconds = 0;  // wall time from start to exit
  long peak_kib = 0;   // peak resident memory of the process
};

// The program's runs and, when it has one, its yardstick's, taken in pairs.
struct PairedRuns {
  std::vector<double> program_seconds;
  std::vector<double> cat_seconds;  // empty without a yardstick
  std::vector<double> ratios;       // program / cat, pair by pair
  long program_peak_kib = 0;        // the highest of all the program's runs
  long cat_peak_kib = 0;
};

class Runner {
 public:
  // `launcher` is quill_peak, which every command is started through.
  Runner(std::string launcher, std::string folder);

  const std::string& folder() const { return folder_; }

  // One run; a command that fails or cannot start throws.
  Measurement run(const Command& command) const;

  // One untimed run of each first, so that every timed run finds its input
  // in the page cache; then `runs` pairs, program and cat taking turns at
  // going first so that neither always runs on the other's leftovers. An
  // empty `cat` times the program alone.
  PairedRuns run_paired(const Command& program, const Command& cat, int runs) const;

  // The instructions `command` executes, counted by callgrind.
  double callgrind_instructions(const Command& command) const;

 private:
  std::string launcher_;
  std::string folder_;
};

double median(std::vector<double> values);

// Whether `program` can be found on PATH.
bool on_path(const std::string& program);

}  // namespace bench

#endif  // QUILL_BENCH_MEASURE_H_
