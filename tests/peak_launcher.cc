// quill_peak_launcher PEAK-FILE COMMAND [ARGUMENT...]
//
// Runs COMMAND with everything as given (standard streams, signal
// dispositions, limits), writes its peak resident memory in KiB, as wait4
// reports it, into PEAK-FILE, and ends with its exit status (128 + the
// signal that ended it).
//
// The kernel carries the resident high-water mark of a process across
// exec, and a forked child starts from its parent's: a program started
// straight from a test, a large process, would report the test's memory as
// its own. Started from this small launcher, it reports its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quill_peak_launcher PEAK-FILE COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("quill_peak_launcher: fork");
    return 126;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  if (FILE* peak = std::fopen(argv[1], "w")) {
    std::fprintf(peak, "%ld\n", usage.ru_maxrss);
    std::fclose(peak);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
