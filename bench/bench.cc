// The benchmark behind `make bench`: both programs on inputs at the
// format's limits, each timed against cat and against the floor (a run that
// only moves the program's bytes, bench/floor.cc) on the same input, with
// the peak memory of every run and, under callgrind, the instructions per
// byte.
//
//   quill_bench PROGRAM-FOLDER WORK-FOLDER [RUNS]
//
// PROGRAM-FOLDER holds the built quillpack and quillscan; the inputs are
// made in WORK-FOLDER, which the caller removes afterwards. In the
// environment, BENCH_ONLY=NAME,... runs only the workloads named and
// BENCH_SKIP_LARGE=1 leaves out the 1 GiB one.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "bench/report.h"
#include "bench/workloads.h"

#if !defined(QUILL_PEAK) || !defined(QUILL_FLOOR)
#error "QUILL_PEAK and QUILL_FLOOR must name the launcher and the floor (bench/CMakeLists.txt sets them)"
#endif

namespace bench {
namespace {

// Room for the large text should it not stay a hole, and for the rest.
constexpr double kLargeFreeBytes = 3.0 * 1024 * kMiB;

double free_bytes(const std::string& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return 0;
  return static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize);
}

// The names in BENCH_ONLY, or none for all of them.
std::set<std::string> chosen_names(const std::vector<Workload>& all) {
  std::set<std::string> names;
  const char* only = std::getenv("BENCH_ONLY");
  std::istringstream list(only != nullptr ? only : "");
  for (std::string name; std::getline(list, name, ',');) {
    if (name.empty()) continue;
    bool known = false;
    for (const Workload& w : all) known = known || w.name == name;
    if (!known) {
      std::string valid;
      for (const Workload& w : all) valid += " " + w.name;
      throw std::runtime_error("BENCH_ONLY names " + name + "; the workloads are" + valid);
    }
    names.insert(name);
  }
  return names;
}

// Why the large workload is left out, or nothing.
std::string large_skip_reason(const std::string& work) {
  const char* skip = std::getenv("BENCH_SKIP_LARGE");
  if (skip != nullptr && std::string(skip) == "1") return "BENCH_SKIP_LARGE=1";
  const double free = free_bytes(work);
  if (free < kLargeFreeBytes) return "only " + size_text(free) + " free for the inputs";
  return "";
}

// The bytes a run wrote to `path`, as a word of a command line; a file the
// run did not make (a scan lists no empty packet) holds none.
std::string written_bytes(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return "0";
  return std::to_string(static_cast<long long>(info.st_size));
}

// The floor of a run of `program`: its input read, and as many bytes
// written to a file and to standard output as the program's last run wrote.
Command floor_command(const Runner& runner, const Workload& w) {
  const std::string& work = runner.folder();
  const std::vector<std::string>& words = w.program.words;
  return {{QUILL_FLOOR, words[w.input_word], "FLOOR.OUT", written_bytes(work + "/" + words[w.input_word + 1]),
           written_bytes(work + "/" + w.program.output)},
          "FLOOR.CON"};
}

Result time_workload(const Runner& runner, const Workload& w, int runs) {
  Result r;
  r.name = w.name;
  r.targets = w.targets;
  r.yardstick = w.yardstick;
  r.input_bytes =
      file_bytes(runner.folder() + "/" + w.program.words[w.input_word]);  // what the program reads
  // Untimed runs first: the program's gives the floor its byte counts, and
  // all of them leave the inputs in the page cache.
  runner.run(w.program);
  std::vector<Command> commands = {w.program, floor_command(runner, w)};
  const bool against_cat = !w.cat.words.empty();
  if (against_cat) commands.push_back(w.cat);
  for (std::size_t i = 1; i < commands.size(); ++i) runner.run(commands[i]);
  const Rounds rounds = runner.run_rounds(commands, runs);
  const std::vector<double>& program = rounds.seconds[0];
  r.program_seconds = median(program);
  r.peak_kib = rounds.peak_kib[0];
  r.floor_seconds = median(rounds.seconds[1]);
  r.floor_ratio = median_ratio(program, rounds.seconds[1]);
  if (against_cat) {
    r.cat_seconds = median(rounds.seconds[2]);
    r.ratio = median_ratio(program, rounds.seconds[2]);
    r.cat_peak_kib = rounds.peak_kib[2];
  }
  return r;
}

void count_workload(const Runner& runner, const Workload& w, Result& r) {
  r.count_note = w.count_note;
  if (w.counted_input.empty()) return;
  r.counted = true;
  r.instructions = runner.callgrind_instructions(counted_command(w));
  r.counted_bytes = file_bytes(runner.folder() + "/" + w.counted_input);
  r.start_up = w.start_up;
  if (w.start_up) r.cat_instructions = runner.callgrind_instructions(w.cat);
}

int run(const std::string& programs, const std::string& work, int runs) {
  const Runner runner(QUILL_PEAK, work);
  const std::vector<Workload> all = workloads(programs);
  const std::set<std::string> names = chosen_names(all);
  auto chosen = [&](const Workload& w) { return names.empty() || names.count(w.name) != 0; };
  const std::string large_skipped = large_skip_reason(work);
  bool large = false;  // whether the large input is to be made
  for (const Workload& w : all) large = large || (w.large && chosen(w));
  large = large && large_skipped.empty();

  std::printf("Making the inputs...\n");
  std::fflush(stdout);
  make_inputs(runner, all, large);

  std::printf(
      "\n%u cores; every workload: one untimed run of each command, then %d rounds of\n"
      "the program, cat and the floor on the same input, the order turning by one\n"
      "every round. The floor reads the input and writes as many bytes as the\n"
      "program, 64 KiB at a time, and does nothing else.\n",
      std::thread::hardware_concurrency(), runs);
  std::printf("Times: medians. x cat, x floor: the medians of the rounds' program time / its time.\n");
  std::printf("Peak: the highest peak resident memory of the runs, through quill_peak.\n\n");
  print_timing_heading();
  // The workload behind each result; none for one left out.
  std::vector<const Workload*> measured;
  std::vector<Result> results;
  for (const Workload& w : all) {
    if (!chosen(w)) continue;
    if (w.large && !large_skipped.empty()) {
      Result r;
      r.name = w.name;
      r.input_bytes = static_cast<double>(kLargeNulBytes);
      r.skipped = large_skipped;
      measured.push_back(nullptr);
      results.push_back(r);
    } else {
      measured.push_back(&w);
      results.push_back(time_workload(runner, w, runs));
    }
    print_timing(results.back());
  }

  std::printf("\nInstructions (callgrind):\n");
  if (path_of("valgrind").empty()) {
    std::printf("valgrind is not installed: no instruction counts.\n");
  } else {
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (measured[i] == nullptr) continue;
      count_workload(runner, *measured[i], results[i]);
      print_count(results[i]);
    }
  }

  std::printf("\n");
  print_summary(results);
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
    std::fflush(stdout);  // the figures so far come before the error
    std::fprintf(stderr, "quill_bench: %s\n", e.what());
    return 1;
  }
}
