// The instruction ratchet behind `make bench-check`: every workload that
// bench/budgets names, run once under callgrind, its instructions per input
// byte held to its budget.
//
//   quill_bench_check PROGRAM-FOLDER WORK-FOLDER BUDGETS
//
// PROGRAM-FOLDER holds the built quillpack and quillscan; the inputs are
// made in WORK-FOLDER, which the caller removes afterwards. The status is 1
// when a figure is over its budget (or the check could not be made), else 0.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/budgets.h"
#include "bench/measure.h"
#include "bench/report.h"
#include "bench/workloads.h"

#if !defined(QUILL_PEAK)
#error "QUILL_PEAK must name the launcher (bench/CMakeLists.txt sets it)"
#endif

namespace bench {
namespace {

// All that valgrind and the programs see of the world beyond their files:
// the same every run, whoever starts the check. The programs are started by
// the same short names too, from links in the work folder, since even the
// bytes of the environment and of the arguments move a count a little.
const std::vector<std::string> kEnvironment = {"LC_ALL=C.UTF-8"};
constexpr const char* kPrograms[] = {"quillpack", "quillscan"};
// valgrind gives the program the folder it runs in as PWD, whatever its
// environment: the runs are made in a folder whose path is always this long.
constexpr std::size_t kFolderPathBytes = 200;

std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string real_path(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) throw std::runtime_error("no folder " + path);
  std::string resolved(real);
  std::free(real);
  return resolved;
}

// A folder in `work` whose path is kFolderPathBytes long, with links to the
// programs in `programs`.
std::string run_folder(const std::string& programs, const std::string& work) {
  std::string path = real_path(work);
  if (path.size() + 2 > kFolderPathBytes) {
    throw std::runtime_error("the path of " + work + " is longer than " +
                             std::to_string(kFolderPathBytes - 2) + " bytes");
  }
  path += "/" + std::string(kFolderPathBytes - path.size() - 1, 'w');
  if (mkdir(path.c_str(), 0700) != 0) throw std::runtime_error("cannot make a folder in " + work);
  const std::string targets = real_path(programs);
  for (const char* program : kPrograms) {
    const std::string link = path + "/" + program;
    if (symlink((targets + "/" + program).c_str(), link.c_str()) != 0) {
      throw std::runtime_error("cannot link " + link);
    }
  }
  return path;
}

// The workload a budget is for, which callgrind must count per byte.
const Workload& workload_of(const Budget& budget, const std::vector<Workload>& all,
                            const std::string& source) {
  std::string counted;
  for (const Workload& w : all) {
    if (w.counted_input.empty() || w.start_up) continue;
    if (w.name == budget.workload) return w;
    counted += " " + w.name;
  }
  throw std::runtime_error(source + ", line " + std::to_string(budget.line) + ": " + budget.workload +
                           " is no workload counted per byte; those are" + counted);
}

// The workload's instructions per byte of its counted input.
double figure_of(const Runner& runner, const Workload& w) {
  const Command counted = counted_command(w);
  // A plain run first, so that the counted one finds its output there
  // already, as every later run would, and looks for no other name.
  runner.run(counted);
  return runner.callgrind_instructions(counted, kEnvironment) /
         file_bytes(runner.folder() + "/" + w.counted_input);
}

// What a figure over its budget, or well under it, calls for.
std::string verdict(Standing standing, const std::string& name, double figure, double budget) {
  char line[256];
  if (standing == Standing::kOver) {
    std::snprintf(line, sizeof line, "%s: %.3f instructions a byte, %.1f %% over its budget of %.3f",
                  name.c_str(), figure, (figure - budget) / budget * 100, budget);
  } else {
    std::snprintf(line, sizeof line,
                  "%s: %.3f instructions a byte, %.1f %% under its budget of %.3f: the budget may be lowered "
                  "to %.3f",
                  name.c_str(), figure, (budget - figure) / budget * 100, budget, as_budget(figure));
  }
  return line;
}

int run(const std::string& programs, const std::string& work, const std::string& source) {
  const std::vector<Budget> budgets = parse_budgets(file_text(source), source);
  const std::vector<Workload> all = workloads(".");
  std::vector<const Workload*> checked;
  for (const Budget& budget : budgets) checked.push_back(&workload_of(budget, all, source));
  if (path_of("valgrind").empty()) throw std::runtime_error("valgrind is not installed");

  const Runner runner(QUILL_PEAK, run_folder(programs, work));
  std::printf("Making the inputs...\n");
  std::fflush(stdout);
  make_inputs(runner, all, false);

  std::printf(
      "\nInstructions per input byte, counted by callgrind in the C.UTF-8 locale, against %s:\n"
      "more than 1 %% over a budget fails, more than 3 %% under it the budget may be lowered.\n\n",
      source.c_str());
  std::printf("%-11s %9s %9s %9s %8s\n", "workload", "input", "figure", "budget", "room");
  std::vector<std::string> over;
  std::vector<std::string> well_under;
  for (std::size_t i = 0; i < budgets.size(); ++i) {
    const Workload& w = *checked[i];
    const double budget = budgets[i].per_byte;
    const double figure = figure_of(runner, w);
    std::printf("%-11s %9s %9.3f %9.3f %6.1f %%\n", w.name.c_str(),
                size_text(file_bytes(runner.folder() + "/" + w.counted_input)).c_str(), figure, budget,
                (budget - figure) / budget * 100);
    std::fflush(stdout);
    const Standing standing_now = standing(figure, budget);
    if (standing_now == Standing::kOver) over.push_back(verdict(standing_now, w.name, figure, budget));
    if (standing_now == Standing::kWellUnder)
      well_under.push_back(verdict(standing_now, w.name, figure, budget));
  }
  std::printf("\n");
  for (const std::string& line : well_under) std::printf("%s\n", line.c_str());
  if (!over.empty()) {
    std::fflush(stdout);
    for (const std::string& line : over) std::fprintf(stderr, "%s\n", line.c_str());
    std::fprintf(stderr, "bench-check: %zu of %zu workloads over their budgets\n", over.size(),
                 budgets.size());
    return 1;
  }
  std::printf("bench-check: all %zu workloads within their budgets\n", budgets.size());
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quill_bench_check PROGRAM-FOLDER WORK-FOLDER BUDGETS\n");
    return 2;
  }
  try {
    return bench::run(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fflush(stdout);  // the figures so far come before the error
    std::fprintf(stderr, "quill_bench_check: %s\n", e.what());
    return 1;
  }
}
