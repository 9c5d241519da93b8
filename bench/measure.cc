/*
 * Starts commands through the launcher in the work folder and turns the line it prints into
 * figures. Timed rounds and callgrind counts share the same single run, so a command that fails
 * throws from there in both. The callgrind count is then read from a file left in the folder, not
 * from the launcher's report. The medians take plain lists of such figures.
 */
#include "bench/measure.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace bench {
namespace {

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Everything the launcher printed to the pipe until it closed it.
std::string read_all(int fd) {
  std::string text;
  char buffer[256];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) throw std::runtime_error("reading from the launcher");
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

Runner::Runner(std::string launcher, std::string folder)
    : launcher_(std::move(launcher)), folder_(std::move(folder)) {}

Measurement Runner::run(const Command& command) const {
  std::vector<std::string> words = {launcher_, command.output};
  words.insert(words.end(), command.words.begin(), command.words.end());
  // These pointers look into the strings of `words`, so `words` must be complete before the loop
  // and unchanged until execv.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    throw std::runtime_error("fork");
  }
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (chdir(folder_.c_str()) != 0 || dup2(pipe_fds[1], STDOUT_FILENO) < 0) _exit(126);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent's copy of the write end has to go before reading, or read_all would never see the
  // end of the pipe.
  close(pipe_fds[1]);
  std::string report;
  try {
    report = read_all(pipe_fds[0]);
  } catch (...) {
    close(pipe_fds[0]);
    // Reaped on this path too, or the child would stay a zombie.
    waitpid(child, nullptr, 0);
    throw;
  }
  close(pipe_fds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid");
  Measurement m;
  // The child's exits 126 and 127 land here like the launcher's own failures; the report is parsed
  // only after a zero exit.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(report.c_str(), "%lf %ld", &m.seconds, &m.peak_kib) != 2) {
    throw std::runtime_error("failed: " + joined(command.words));
  }
  return m;
}

Rounds Runner::run_rounds(const std::vector<Command>& commands, int runs) const {
  const std::size_t n = commands.size();
  Rounds r;
  r.seconds.resize(n);
  r.peak_kib.assign(n, 0);
  for (int round = 0; round < runs; ++round) {
    for (std::size_t place = 0; place < n; ++place) {
      // With three commands, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. Entry k of a command's
      // times still comes from round k, which is what lets median_ratio pair them.
      const std::size_t i = (static_cast<std::size_t>(round) + place) % n;
      const Measurement m = run(commands[i]);
      r.seconds[i].push_back(m.seconds);
      r.peak_kib[i] = std::max(r.peak_kib[i], m.peak_kib);
    }
  }
  return r;
}

double Runner::callgrind_instructions(const Command& command,
                                      const std::vector<std::string>& environment) const {
  // Found here, since env -i leaves no PATH to find it by.
  const std::string valgrind = path_of("valgrind");
  if (valgrind.empty()) throw std::runtime_error("valgrind is not on PATH");
  Command counted = command;
  counted.words.clear();
  if (!environment.empty()) {
    counted.words = {"env", "-i"};
    counted.words.insert(counted.words.end(), environment.begin(), environment.end());
  }
  // The relative names land in the work folder, since the child changes to it before exec.
  counted.words.insert(
      counted.words.end(),
      {valgrind, "--tool=callgrind", "--callgrind-out-file=callgrind.out", "--log-file=callgrind.log"});
  counted.words.insert(counted.words.end(), command.words.begin(), command.words.end());
  run(counted);
  // The event totals stand on the line "summary: <Ir>".
  std::ifstream counts(folder_ + "/callgrind.out");
  for (std::string line; std::getline(counts, line);) {
    // rfind at position 0 matches only the start of the line; 9 is the length of that prefix.
    if (line.rfind("summary: ", 0) == 0) return std::strtod(line.c_str() + 9, nullptr);
  }
  throw std::runtime_error("no summary in the callgrind output");
}

// Taken by value, so sorting leaves the caller's order alone. An even count averages the middle
// two: 4, 1, 3, 2 gives 2.5. No values give 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Entries past the end of the shorter list are left out. Times 2, 6 against 1, 2 give the ratios 2
// and 3, so 2.5.
double median_ratio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
  return median(std::move(ratios));
}

// Folders are tried in PATH order and the first hit wins; empty entries are skipped.
std::string path_of(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + program;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

}  // namespace bench
