#include "bench/measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {
namespace {

double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Starts `command` in `folder`, standard output to `output` (standard error
// too when `quiet`), and waits for it.
rusage run_waiting(const std::vector<std::string>& command, const std::string& folder,
                   const std::string& output, bool quiet) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
    if (quiet && dup2(out, STDERR_FILENO) < 0) _exit(126);
    close(out);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("failed: " + joined(command));
  }
  return usage;
}

}  // namespace

Measurement run_timed(const std::vector<std::string>& command, const std::string& folder,
                      const std::string& output) {
  const double start = now_seconds();
  const rusage usage = run_waiting(command, folder, output, false);
  return Measurement{now_seconds() - start, usage.ru_maxrss};  // ru_maxrss is in KiB on Linux
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

double callgrind_instructions(const std::vector<std::string>& command, const std::string& folder) {
  std::vector<std::string> words = {"valgrind", "--tool=callgrind",
                                    "--callgrind-out-file=callgrind.out"};
  words.insert(words.end(), command.begin(), command.end());
  run_waiting(words, folder, "callgrind.log", true);
  // The event totals stand on the line "summary: <Ir>".
  std::ifstream counts(folder + "/callgrind.out");
  for (std::string line; std::getline(counts, line);) {
    if (line.rfind("summary: ", 0) == 0) return std::strtod(line.c_str() + 9, nullptr);
  }
  throw std::runtime_error("no summary in the callgrind output");
}

}  // namespace bench
