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

// The timed runs of several commands on one input, taken in rounds.
struct Rounds {
  std::vector<std::vector<double>> seconds;  // for each command, its time in every round
  std::vector<long> peak_kib;                // for each command, the highest peak of its runs
};

class Runner {
 public:
  // `launcher` is quill_peak, which every command is started through.
  Runner(std::string launcher, std::string folder);

  const std::string& folder() const { return folder_; }

  // One run; a command that fails or cannot start throws.
  Measurement run(const Command& command) const;

  // `runs` rounds of one run of each command, the order turning by one
  // from round to round, so that each takes every place in turn and none
  // always runs first or on the same one's leftovers. The caller makes one
  // untimed run of each before, so that every timed run finds its input in
  // the page cache.
  Rounds run_rounds(const std::vector<Command>& commands, int runs) const;

  // The instructions `command` executes, counted by callgrind. Given an
  // `environment` (NAME=VALUE words), valgrind and the program see those
  // variables alone, so that nothing of the caller's moves the count; none
  // given, they see the runner's own.
  double callgrind_instructions(const Command& command,
                                const std::vector<std::string>& environment = {}) const;

 private:
  std::string launcher_;
  std::string folder_;
};

double median(std::vector<double> values);
// The median of the ratios a[i] / b[i]: figures paired by the round they
// were taken in, so that what slows a whole round cancels out.
double median_ratio(const std::vector<double>& a, const std::vector<double>& b);

// Where `program` is found on PATH, or nothing.
std::string path_of(const std::string& program);

}  // namespace bench

#endif  // QUILL_BENCH_MEASURE_H_
